// Builds the splash palette from the splash bitmap's colour table.
// Relies on the caller having checked that the 40-byte header and the
// palette's entries lie within the bitmap's block (SplashTableFits).
// Never looks at biClrUsed or biSize: the table is read at 40, with 2 to
// the power biBitCount entries.
#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "frontend/window_layout.h"

#include <stddef.h>

void CreateSplashPalette(const BITMAPINFOHEADER *lpbi) {
  UINT cEntries = SplashPaletteEntries(lpbi->biBitCount);
  if (cEntries == 0) return;

  HGLOBAL hmem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8 + 4 * cEntries);
  if (hmem == nullptr) return;
  LOGPALETTE *lplp = (LOGPALETTE *)GlobalLock(hmem);
  if (lplp == nullptr) {
    GlobalFree(hmem);
    return;
  }
  lplp->palVersion = 0x300;
  lplp->palNumEntries = (WORD)cEntries;
  // The entries run past the structure's declared one-element array.
  PALETTEENTRY *lppe = (PALETTEENTRY *)((LPBYTE)lplp + offsetof(LOGPALETTE, palPalEntry));
  const RGBQUAD *lprgbq = (const RGBQUAD *)((const BYTE *)lpbi + sizeof(BITMAPINFOHEADER));
  for (UINT i = 0; i < cEntries; ++i) {
    lppe[i].peRed = lprgbq[i].rgbRed;
    lppe[i].peGreen = lprgbq[i].rgbGreen;
    lppe[i].peBlue = lprgbq[i].rgbBlue;
    lppe[i].peFlags = 0;
  }
  g_stubParams.hpalPaint = CreatePalette(lplp);
  GlobalUnlock(hmem);
  GlobalFree(hmem);
}
