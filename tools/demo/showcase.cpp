// Demo program (win32): shows a packed installer's screens with the front
// end's own code, the way the start routine and an engine bring them up,
// and saves a picture of each. It reads the payload header, unpacks the
// splash bitmap, makes the windows, waits out the splash like an engine,
// drops the splash palette, then shows the background window maximized.
//   showcase.exe SETUP.EXE OUTDIR    -> OUTDIR\splash.bmp, OUTDIR\gradient.bmp
// Relies on the display being there; exits non-zero when a step fails.
#include <windows.h>

#include <cstdio>
#include <string>

#include "extract/extract.h"
#include "frontend/payload_header.h"
#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "payload_pack.h"

namespace {

CHAR g_szTexts[PAYLOAD_TEXTS_BUFFER];

void PumpFor(DWORD dwMs) {
  DWORD dwStart = GetTickCount();
  while (GetTickCount() - dwStart < dwMs) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(20);
  }
}

// The whole screen as a 24-bit .bmp file.
bool SaveScreen(const std::string &path) {
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  HDC hdcScreen = GetDC(nullptr);
  HDC hdcMem = CreateCompatibleDC(hdcScreen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *lpBits = nullptr;
  HBITMAP hbm = CreateDIBSection(hdcScreen, &bi, DIB_RGB_COLORS, &lpBits, nullptr, 0);
  HGDIOBJ hOld = SelectObject(hdcMem, hbm);
  BitBlt(hdcMem, 0, 0, cx, cy, hdcScreen, 0, 0, SRCCOPY);
  GdiFlush();
  DWORD cbBits = static_cast<DWORD>(((cx * 3 + 3) & ~3) * cy);
  BITMAPFILEHEADER bf = {};
  bf.bfType = 0x4D42;
  bf.bfOffBits = sizeof bf + sizeof(BITMAPINFOHEADER);
  bf.bfSize = bf.bfOffBits + cbBits;
  FILE *f = std::fopen(path.c_str(), "wb");
  bool fOk = f != nullptr && std::fwrite(&bf, sizeof bf, 1, f) == 1 &&
             std::fwrite(&bi.bmiHeader, sizeof(BITMAPINFOHEADER), 1, f) == 1 &&
             std::fwrite(lpBits, 1, cbBits, f) == cbBits;
  if (f != nullptr) fOk = std::fclose(f) == 0 && fOk;
  SelectObject(hdcMem, hOld);
  DeleteObject(hbm);
  DeleteDC(hdcMem);
  ReleaseDC(nullptr, hdcScreen);
  return fOk;
}

int Fail(const char *lpszWhat) {
  std::fprintf(stderr, "showcase: %s\n", lpszWhat);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return Fail("usage: showcase.exe SETUP.EXE OUTDIR");
  std::string outDir = argv[2];

  // Find the payload the way stub.exe does: through the offset word that
  // the build tool filled in.
  stubpack::Bytes setup;
  if (!stubpack::ReadFile(argv[1], &setup)) return Fail("cannot read the installer");
  long lWord = stubpack::FindPayloadOffsetWord(setup);
  if (lWord < 0) return Fail("no payload offset word");
  g_lPayloadOffset = static_cast<LONG>(setup[lWord] | (setup[lWord + 1] << 8) | (setup[lWord + 2] << 16) |
                                       (static_cast<DWORD>(setup[lWord + 3]) << 24));

  StubParams &sp = g_stubParams;
  sp.hPayloadFile = _lopen(argv[1], OF_READ);
  if (sp.hPayloadFile < 0 || !AllocDecodeBuffers()) return Fail("cannot open the payload");
  sp.lPayloadOffset = sp.lPayloadPos = g_lPayloadOffset;
  _llseek(sp.hPayloadFile, g_lPayloadOffset, FILE_BEGIN);
  if (!ReadPayloadHeader(sp.hPayloadFile, g_szTexts)) return Fail("short payload header");

  sp.hmemSplash = GlobalAlloc(GMEM_MOVEABLE, sp.sizes.cbSplash + 1);
  sp.lpbiSplash = static_cast<BITMAPINFOHEADER *>(GlobalLock(sp.hmemSplash));
  InflateEntryToMemory(sp.hPayloadFile, static_cast<LONG>(sp.sizes.cbSplashPacked),
                       reinterpret_cast<LPBYTE>(sp.lpbiSplash), sp.sizes.cbSplash + 1, nullptr);
  if (sp.bError != STUB_ERR_NONE) return Fail("the splash bitmap is damaged");
  if (sp.dwHeaderFlags & PHF_NOGRADIENT) sp.fsDisplay = DSF_NOGRADIENT;

  HINSTANCE hInstance = GetModuleHandleA(nullptr);
  if (!RegisterStubClass(hInstance) || !CreateStubWindows(hInstance)) return Fail("cannot make the windows");
  sp.hwndMain = g_hwndMain;
  sp.lpGradient = sp.rgsGradient;

  PumpFor(1500);
  if (!SaveScreen(outDir + "\\splash.bmp")) return Fail("cannot save the splash picture");

  // As an engine would: wait for the splash's time to pass, take it down,
  // show the background window.
  while (sp.fSplashWait) PumpFor(100);
  if (sp.hwndSplash) DestroyWindow(sp.hwndSplash);
  sp.hwndSplash = nullptr;
  // The splash palette goes with the splash; the bands then take their
  // colours from the header's gradient.
  if (sp.hpalPaint) DeleteObject(sp.hpalPaint);
  sp.hpalPaint = nullptr;
  ShowWindow(g_hwndMain, SW_SHOWMAXIMIZED);
  UpdateWindow(g_hwndMain);
  PumpFor(1500);
  if (!SaveScreen(outDir + "\\gradient.bmp")) return Fail("cannot save the gradient picture");
  std::printf("showcase: background %ldx%ld, splash %ldx%ld\n", static_cast<long>(sp.cxClient),
              static_cast<long>(sp.cyClient), static_cast<long>(sp.lpbiSplash->biWidth),
              static_cast<long>(sp.lpbiSplash->biHeight));
  return 0;
}
