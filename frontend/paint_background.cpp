// The background window's paint: its client size into the block, then the
// gradient of 96 bands unless the display flags turn it off.
// Relies on the engine for palette painting: while a paint palette is
// selected, its entries 0 to 95 are the band colours.
// Never draws anything when the gradient is off: the engine draws instead.
#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "frontend/window_layout.h"

void PaintBackground(HDC hdc, BOOL fPaletteIndexes) {
  StubParams &sp = g_stubParams;
  UpdateClientSize();
  if (sp.fsDisplay & (DSF_NOGRADIENT | DSF_UPDATEONLY)) return;

  for (UINT iBand = 0; iBand < GRADIENT_BANDS; ++iBand) {
    LONG yTop = GradientBandTop(sp.cyClient, iBand);
    LONG yBottom = GradientBandBottom(sp.cyClient, iBand);
    COLORREF cr = fPaletteIndexes ? PALETTEINDEX(iBand) : GradientBandColour(sp.rgsGradient, iBand);
    HBRUSH hbr = CreateSolidBrush(cr);
    HGDIOBJ hbrOld = SelectObject(hdc, hbr);
    PatBlt(hdc, 0, yTop, sp.cxClient, yBottom - yTop, PATCOPY);
    SelectObject(hdc, hbrOld);
    DeleteObject(hbr);
  }
}
