// The splash bitmap's colour count, bits offset, palette size and the
// bounds of what the window code reads of it; see window_layout.h.
// The bitmap is outside input (payload entry 1): every size it claims is
// checked against the block before anything behind its header is read.
// Sums are taken in 64 bits, so no claim can wrap past a check.
#include "params/bad_input.h"
#include "frontend/window_layout.h"

namespace {

// Bytes of header, masks and colour table that the platform's drawing call
// itself may read: a colour table of biClrUsed entries (the whole 32-bit
// value, at most 256) whatever the bit count, 2 to the power biBitCount
// when it is 0 and there are at most 8 bits per pixel, behind the header
// and, for a bit-field bitmap, its three masks. Painting's own colour count
// keeps only the low 16 bits and none for 16 bits and up, so it can read
// less than the drawing call does; the bounds must cover the larger reach.
ULONGLONG DrawnTableEnd(const BITMAPINFOHEADER *lpbi) {
  ULONGLONG cEntries = lpbi->biClrUsed < 256 ? lpbi->biClrUsed : 256;
  if (cEntries == 0 && lpbi->biBitCount <= 8) cEntries = 1u << lpbi->biBitCount;
  ULONGLONG cbHeader = lpbi->biSize;
  if (lpbi->biCompression == BI_BITFIELDS && cbHeader < sizeof(BITMAPINFOHEADER) + 3 * 4) {
    cbHeader = sizeof(BITMAPINFOHEADER) + 3 * 4;
  }
  return cbHeader + 4 * cEntries;
}

// Bytes of pixel data that the header claims behind its colour table.
ULONGLONG ClaimedImageBytes(const BITMAPINFOHEADER *lpbi, DWORD cbSplash) {
  if (lpbi->biCompression != BI_RGB && lpbi->biCompression != BI_BITFIELDS) {
    return lpbi->biSizeImage;  // compressed data: the header states its size
  }
  LONGLONG cx = lpbi->biWidth, cy = lpbi->biHeight;  // top-down bitmaps are negative
  ULONGLONG cbRow = ((ULONGLONG)(cx < 0 ? -cx : cx) * lpbi->biBitCount + 31) / 32 * 4;
  // A row longer than the block can never fit; stopping here keeps the
  // product below 2^63.
  if (BAD_INPUT(cbRow > cbSplash)) return (ULONGLONG)cbSplash + 1;
  return cbRow * (ULONGLONG)(cy < 0 ? -cy : cy);
}

}  // namespace

UINT SplashPaletteEntries(WORD biBitCount) { return biBitCount <= 8 ? 1u << biBitCount : 0; }

WORD SplashColourCount(const BITMAPINFOHEADER *lpbi) {
  // biClrUsed ends at byte 36; a shorter header does not hold it.
  WORD cColours = lpbi->biSize >= 36 ? (WORD)lpbi->biClrUsed : 0;
  if (cColours == 0 && lpbi->biBitCount != 24) {
    cColours = lpbi->biBitCount < 16 ? (WORD)(1u << lpbi->biBitCount) : 0;
  }
  return cColours;
}

DWORD SplashBitsOffset(const BITMAPINFOHEADER *lpbi) {
  return lpbi->biSize + 4 * (DWORD)SplashColourCount(lpbi);
}

BOOL SplashTableFits(const BITMAPINFOHEADER *lpbi, DWORD cbSplash) {
  if (lpbi == nullptr) return FALSE;
  if (BAD_INPUT(cbSplash < sizeof(BITMAPINFOHEADER))) return FALSE;
  // The palette's table begins at 40 whatever biSize says.
  ULONGLONG cbPalette = sizeof(BITMAPINFOHEADER) + 4 * (ULONGLONG)SplashPaletteEntries(lpbi->biBitCount);
  if (BAD_INPUT(cbPalette > cbSplash)) return FALSE;
  return !BAD_INPUT((ULONGLONG)lpbi->biSize + 4 * (ULONGLONG)SplashColourCount(lpbi) > cbSplash);
}

BOOL SplashImageFits(const BITMAPINFOHEADER *lpbi, DWORD cbSplash) {
  if (!SplashTableFits(lpbi, cbSplash)) return FALSE;
  // A shorter header is read by the drawing call in another form (or not
  // at all), so its reads cannot be bounded by these fields.
  if (BAD_INPUT(lpbi->biSize < sizeof(BITMAPINFOHEADER))) return FALSE;
  if (BAD_INPUT(DrawnTableEnd(lpbi) > cbSplash)) return FALSE;
  ULONGLONG cbEnd = (ULONGLONG)lpbi->biSize + 4 * (ULONGLONG)SplashColourCount(lpbi) +
                    ClaimedImageBytes(lpbi, cbSplash);
  return !BAD_INPUT(cbEnd > cbSplash);
}
