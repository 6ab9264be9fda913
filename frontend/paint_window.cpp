// WM_PAINT of either window: the paint palette around the window's own
// painting, then the engine's graphics on the background window.
// Relies on hwndSplash to tell the splash window from the background.
// Never leaves the paint palette selected while the engine draws.
#include "params/stub_params.h"
#include "frontend/stub_windows.h"

void PaintStubWindow(HWND hwnd) {
  StubParams &sp = g_stubParams;
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);

  HPALETTE hpal = sp.hpalPaint;
  HPALETTE hpalOld = nullptr;
  if (hpal != nullptr) {
    hpalOld = SelectPalette(hdc, hpal, FALSE);
    RealizePalette(hdc);
  }

  BOOL fSplash = hwnd == sp.hwndSplash;
  if (fSplash) {
    PaintSplash(hdc);
  } else {
    PaintBackground(hdc, hpal != nullptr);
  }

  if (hpalOld != nullptr) SelectPalette(hdc, hpalOld, TRUE);
  if (!fSplash && sp.lpfnDisplayGraphics != nullptr) sp.lpfnDisplayGraphics(hwnd, hdc);
  EndPaint(hwnd, &ps);
}
