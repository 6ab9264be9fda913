// Test helper for the window tests (win32, under wine on an Xvfb display):
// a fresh front-end state with the class registered, message pumping,
// pixel reads, engine stand-ins that record their calls, tear-down of the
// windows, and screenshots of the display for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "support/dib_bytes.h"
#include "support/stub_state.h"

namespace testwin {

inline HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The class is registered once per process, as the start routine does;
// the atom that registration returned.
inline DWORD ClassAtom() {
  static DWORD s_atom = RegisterStubClass(Instance());
  return s_atom;
}
inline void EnsureClassRegistered() { ASSERT_NE(ClassAtom(), 0u); }

// Dispatches whatever arrives for dwMs milliseconds.
inline void Pump(DWORD dwMs) {
  DWORD dwStart = GetTickCount();
  MSG msg;
  do {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  } while (GetTickCount() - dwStart < dwMs);
}

// Removes a pending quit message; TRUE when there was one with exit code 0.
inline BOOL TakeQuitMessage() {
  MSG msg;
  BOOL fQuit = FALSE;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) fQuit = msg.wParam == 0;
  return fQuit;
}

inline COLORREF PixelAt(HWND hwnd, int x, int y) {
  HDC hdc = GetDC(hwnd);
  COLORREF cr = GetPixel(hdc, x, y);
  ReleaseDC(hwnd, hdc);
  return cr;
}

// Paints a window's client area one colour, behind the front end's back.
inline void FillClient(HWND hwnd, COLORREF cr) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HDC hdc = GetDC(hwnd);
  HBRUSH hbr = CreateSolidBrush(cr);
  FillRect(hdc, &rc, hbr);
  DeleteObject(hbr);
  ReleaseDC(hwnd, hdc);
}

// The engine's entry points, recording their calls.
struct EngineCalls {
  std::vector<DWORD> rgUpdateScreen;
  struct Ftp {
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Ftp> rgFtp;
  struct Graphics {
    HWND hwnd;
    HDC hdc;
    HGDIOBJ hpalSelected;
    COLORREF crAt10;  // what the paint had drawn at (10, 10) by then
  };
  std::vector<Graphics> rgGraphics;
};

inline EngineCalls &Calls() {
  static EngineCalls s_calls;
  return s_calls;
}

inline DWORD WINAPI FakeUpdateScreen(DWORD fDecoding) {
  Calls().rgUpdateScreen.push_back(fDecoding);
  return 0;
}

inline DWORD WINAPI FakeHandleFtp(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Calls().rgFtp.push_back({uMsg, wParam, lParam});
  return 77;
}

inline DWORD WINAPI FakeDisplayGraphics(HWND hwnd, HDC hdc) {
  Calls().rgGraphics.push_back({hwnd, hdc, GetCurrentObject(hdc, OBJ_PAL), GetPixel(hdc, 10, 10)});
  return 1;
}

inline void InstallFakeEngine() {
  Calls() = EngineCalls();
  g_stubParams.lpfnUpdateScreen = FakeUpdateScreen;
  g_stubParams.lpfnHandleFtp = FakeHandleFtp;
  g_stubParams.lpfnDisplayGraphics = FakeDisplayGraphics;
}

// Destroys what a run made, drops the quit messages that destruction posts
// and puts the block back to its state at program load.
inline void TearDownWindows() {
  if (g_stubParams.hwndSplash != nullptr && IsWindow(g_stubParams.hwndSplash)) DestroyWindow(g_stubParams.hwndSplash);
  if (g_hwndMain != nullptr && IsWindow(g_hwndMain)) DestroyWindow(g_hwndMain);
  if (g_stubParams.hpalPaint != nullptr) DeleteObject(g_stubParams.hpalPaint);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
  ResetStubState();
}

// The header texts in the start routine's form.
struct Texts {
  char sz[PAYLOAD_TEXTS_BUFFER] = {};
  void Set(const std::string &face, const std::string &title, const std::string &line) {
    std::string all = face + '\0' + title + '\0' + line + '\0';
    std::memset(sz, 0, sizeof sz);
    std::memcpy(sz, all.data(), all.size());
    g_stubParams.lpszTexts = sz;
    g_stubParams.cbTexts = static_cast<BYTE>(all.size());
  }
};

// Points the block at an unpacked splash bitmap of cbSplash bytes.
inline void UseSplash(std::vector<uint8_t> &block, DWORD cbSplash) {
  g_stubParams.lpbiSplash = reinterpret_cast<BITMAPINFOHEADER *>(block.data());
  g_stubParams.sizes.cbSplash = cbSplash;
}
inline void UseSplash(std::vector<uint8_t> &block) { UseSplash(block, static_cast<DWORD>(block.size())); }

// A bottom-up 24-bit bitmap whose pixel (x, y), y counted from the top, is
// crAt(x, y).
template <typename Fn>
std::vector<uint8_t> Bitmap24(int32_t cx, int32_t cy, Fn crAt) {
  testdib::Spec s;
  s.biBitCount = 24;
  s.biWidth = cx;
  s.biHeight = cy;
  uint32_t cbRow = testdib::RowBytes(cx, 24);
  s.bits.assign(cbRow * static_cast<uint32_t>(cy), 0);
  for (int32_t y = 0; y < cy; ++y) {
    for (int32_t x = 0; x < cx; ++x) {
      COLORREF cr = crAt(x, y);
      uint8_t *p = &s.bits[(cy - 1 - y) * cbRow + 3 * x];
      p[0] = GetBValue(cr);
      p[1] = GetGValue(cr);
      p[2] = GetRValue(cr);
    }
  }
  return testdib::Pack(s);
}

// Writes the whole display as build-tree/tests/windows/<stem>.png with xwd
// and netpbm, started as Unix programs through wine; TRUE once the file is
// there. Wine gives no waitable handle for a Unix process, so the file is
// written under another name and renamed when complete.
inline BOOL Screenshot(const char *lpszStem) {
  const char *lpszBinary = std::getenv("STUB_BINARY_DIR");
  if (lpszBinary == nullptr) return FALSE;
  std::string path = std::string(lpszBinary) + "/tests/windows/" + lpszStem + ".png";
  std::string dosPath = "Z:" + path;
  DeleteFileA(dosPath.c_str());
  Pump(300);  // lets wine put every window's pixels on the X display
  std::string cmd = "/bin/sh -c \"xwd -silent -root -display \\\"$DISPLAY\\\" | xwdtopnm 2>/dev/null | pnmtopng > '" +
                    path + ".part' && mv '" + path + ".part' '" + path + "'\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return FALSE;
  for (int i = 0; i < 200; ++i) {
    if (GetFileAttributesA(dosPath.c_str()) != INVALID_FILE_ATTRIBUTES) return TRUE;
    Sleep(50);
  }
  return FALSE;
}

}  // namespace testwin
