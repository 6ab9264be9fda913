// Palette realization for WM_QUERYNEWPALETTE and WM_PALETTECHANGED: the
// engine's palette when it has stored one, else the paint palette.
// Relies on hpalOverride and hpalPaint; the front end never deletes the
// engine's palette.
// Never leaves the palette selected in the window's device context.
#include "params/stub_params.h"
#include "frontend/stub_windows.h"

LRESULT RealizeStubPalette(HWND hwnd) {
  StubParams &sp = g_stubParams;
  HPALETTE hpal = sp.hpalOverride != nullptr ? sp.hpalOverride : sp.hpalPaint;
  if (hpal == nullptr) return 0;

  HDC hdc = GetDC(hwnd);
  HPALETTE hpalOld = SelectPalette(hdc, hpal, FALSE);
  UINT cChanged = RealizePalette(hdc);
  if (cChanged != 0) InvalidateRect(hwnd, nullptr, TRUE);
  SelectPalette(hdc, hpalOld, TRUE);
  RealizePalette(hdc);
  ReleaseDC(hwnd, hdc);
  return cChanged;
}
