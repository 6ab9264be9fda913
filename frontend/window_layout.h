// The window code's arithmetic that needs no window: the background
// gradient's band edges and colours, the splash bitmap's colour count, bits
// offset, palette size and the bounds of what painting may read, and the
// centring of the splash window and its text line.
// Relies on platform.h types only, so the host builds and tests it too.
// Never calls the window system and never writes anything.
#pragma once

#include "platform/platform.h"

// The background window's gradient: bands 0 to GRADIENT_BANDS - 1, top down.
#define GRADIENT_BANDS 96

// Top edge of band iBand (-1 for band 0: that row lies above the client
// area and is clipped) and its bottom edge, which is excluded.
LONG GradientBandTop(LONG cyClient, UINT iBand);
LONG GradientBandBottom(LONG cyClient, UINT iBand);

// One colour component of band iBand: sStart + sChange * iBand / 95,
// truncated toward zero and clamped to 0..255.
BYTE GradientComponent(SHORT sStart, SHORT sChange, UINT iBand);

// RGB colour of band iBand from the six gradient values (start red, green,
// blue, then the change of each).
COLORREF GradientBandColour(const SHORT *lpsGradient, UINT iBand);

// Entries of the splash palette: 2 to the power biBitCount up to 8 bits per
// pixel (a bit count of 0 gives 1), none above.
UINT SplashPaletteEntries(WORD biBitCount);

// Colour-table entries that painting steps over to find the pixel bits:
// the low 16 bits of biClrUsed where the header is long enough to hold it,
// else (or when that is 0) 2 to the power biBitCount kept in 16 bits, and 0
// for 24 bits per pixel.
WORD SplashColourCount(const BITMAPINFOHEADER *lpbi);

// Byte offset of the pixel bits from the bitmap's start: biSize plus the
// colour table. Meaningful only once SplashTableFits has accepted lpbi.
DWORD SplashBitsOffset(const BITMAPINFOHEADER *lpbi);

// The splash bitmap in a block of cbSplash bytes: TRUE when its 40-byte
// header, the palette's colour table (read at 40) and the colour table
// that painting steps over (at biSize) lie within the block. A splash window
// and palette are made only for such a bitmap. FALSE for a null lpbi.
BOOL SplashTableFits(const BITMAPINFOHEADER *lpbi, DWORD cbSplash);

// TRUE when drawing the bitmap reads inside the block: a header of at least
// BITMAPINFOHEADER's size, every colour entry or mask the drawing call
// reads, and the pixel data that the header claims, behind SplashBitsOffset.
BOOL SplashImageFits(const BITMAPINFOHEADER *lpbi, DWORD cbSplash);

// Origin that centres cInner on cOuter: (cOuter - cInner) / 2, truncated
// toward zero (5 wider than the outer gives -2, not -3).
LONG CentredOrigin(LONG cOuter, LONG cInner);

// The iText-th header text (HEADER_TEXT_*) at lpszTexts of the parameter
// block; an empty string when the block names no texts or the text is missing.
LPCSTR StubText(UINT iText);
