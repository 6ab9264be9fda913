// The splash window's paint: the splash bitmap one to one at the top-left
// corner, the title at (8, 6) and the splash line centred on the bitmap's
// width with its top at half its height, in white bold text.
// Relies on lpbiSplash and sizes.cbSplash describing the unpacked block.
// Never reads outside that block: a bitmap whose colour table or pixel
// data the block does not hold is not drawn, while the texts still are.
#include "params/bad_input.h"
#include "frontend/payload_header.h"
#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "frontend/window_layout.h"

namespace {

HFONT CreateSplashFont(HDC hdc) {
  StubParams &sp = g_stubParams;
  int cyFont = -MulDiv(sp.bPointSize, GetDeviceCaps(hdc, LOGPIXELSY), 72);
  return CreateFontA(cyFont, 0, 0, 0, FW_BOLD, 0, 0, 0, sp.bCharSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, StubText(HEADER_TEXT_FONTFACE));
}

void DrawSplashBitmap(HDC hdc, const BITMAPINFOHEADER *lpbi) {
  const BYTE *lpBits = (const BYTE *)lpbi + SplashBitsOffset(lpbi);
  StretchDIBits(hdc, 0, 0, lpbi->biWidth, lpbi->biHeight, 0, 0, lpbi->biWidth, lpbi->biHeight, lpBits,
                (const BITMAPINFO *)lpbi, DIB_RGB_COLORS, SRCCOPY);
}

void DrawSplashTexts(HDC hdc, const BITMAPINFOHEADER *lpbi) {
  LPCSTR lpszTitle = StubText(HEADER_TEXT_TITLE);
  TextOutA(hdc, 8, 6, lpszTitle, lstrlenA(lpszTitle));

  LPCSTR lpszLine = StubText(HEADER_TEXT_SPLASH);
  int cchLine = lstrlenA(lpszLine);
  SIZE size = {0, 0};
  GetTextExtentPointA(hdc, lpszLine, cchLine, &size);
  TextOutA(hdc, CentredOrigin(lpbi->biWidth, size.cx), lpbi->biHeight / 2, lpszLine, cchLine);
}

}  // namespace

void PaintSplash(HDC hdc) {
  StubParams &sp = g_stubParams;
  const BITMAPINFOHEADER *lpbi = sp.lpbiSplash;
  if (lpbi == nullptr) return;
  // The texts' places come from the header, so it must be in the block.
  if (BAD_INPUT(sp.sizes.cbSplash < sizeof(BITMAPINFOHEADER))) return;

  HFONT hfont = CreateSplashFont(hdc);
  if (SplashImageFits(lpbi, sp.sizes.cbSplash)) DrawSplashBitmap(hdc, lpbi);

  HGDIOBJ hfontOld = hfont != nullptr ? SelectObject(hdc, hfont) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(255, 255, 255));
  DrawSplashTexts(hdc, lpbi);
  if (hfontOld != nullptr) SelectObject(hdc, hfontOld);
  if (hfont != nullptr) DeleteObject(hfont);
}
