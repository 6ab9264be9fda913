// The demo's pictures: the whole screen saved as a 24-bit .bmp file.
// Relies on the display's device context. Never leaves GDI objects behind.
#include "tests/engine/engine.h"

BOOL SaveScreen(const char *lpszPath) {
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  HDC hdcScreen = GetDC(nullptr);
  HDC hdcMem = CreateCompatibleDC(hdcScreen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  // A positive height gives a bottom-up DIB, the row order a .bmp file stores, so the bits can be
  // written out unchanged.
  bi.bmiHeader.biHeight = cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *lpBits = nullptr;
  HBITMAP hbm = CreateDIBSection(hdcScreen, &bi, DIB_RGB_COLORS, &lpBits, nullptr, 0);
  HGDIOBJ hOld = SelectObject(hdcMem, hbm);
  BitBlt(hdcMem, 0, 0, cx, cy, hdcScreen, 0, 0, SRCCOPY);
  // Makes sure the BitBlt into the DIB section has finished before its memory is read through
  // lpBits.
  GdiFlush();
  // Each row is padded to a multiple of 4 bytes: for cx = 1366, 4,098 bytes round up to 4,100.
  DWORD cbBits = static_cast<DWORD>(((cx * 3 + 3) & ~3) * cy);
  BITMAPFILEHEADER bf = {};
  bf.bfType = 0x4D42;
  // A 24-bit bitmap has no colour table, so the pixels start right after the two headers.
  bf.bfOffBits = sizeof bf + sizeof(BITMAPINFOHEADER);
  bf.bfSize = bf.bfOffBits + cbBits;
  BOOL fOk = FALSE;
  HFILE hFile = _lcreat(lpszPath, 0);
  if (hFile != HFILE_ERROR && lpBits != nullptr) {
    fOk = _lwrite(hFile, reinterpret_cast<LPCCH>(&bf), sizeof bf) == sizeof bf &&
          _lwrite(hFile, reinterpret_cast<LPCCH>(&bi.bmiHeader), sizeof bi.bmiHeader) == sizeof bi.bmiHeader &&
          _lwrite(hFile, static_cast<LPCCH>(lpBits), cbBits) == cbBits;
  }
  // The file is closed even after a failed write; the result is FALSE if any write or the close
  // failed.
  if (hFile != HFILE_ERROR) fOk = _lclose(hFile) != HFILE_ERROR && fOk;
  // The old bitmap is put back before hbm is deleted, because a bitmap still selected into a DC
  // cannot be deleted.
  SelectObject(hdcMem, hOld);
  DeleteObject(hbm);
  DeleteDC(hdcMem);
  ReleaseDC(nullptr, hdcScreen);
  return fOk;
}
