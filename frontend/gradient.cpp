// The background gradient's band edges and colours; see window_layout.h.
// The divisor of the colour is 95, not 96, so that band 0 has the start
// colour and the last band the start plus the whole change. Products are
// taken in 64 bits: the results equal the 32-bit ones for every real
// client height and no value of the block can overflow them.
#include "frontend/window_layout.h"

LONG GradientBandTop(LONG cyClient, UINT iBand) {
  return iBand == 0 ? -1 : GradientBandBottom(cyClient, iBand - 1);
}

LONG GradientBandBottom(LONG cyClient, UINT iBand) {
  return (LONG)((LONGLONG)cyClient * (LONGLONG)(iBand + 1) / GRADIENT_BANDS);
}

BYTE GradientComponent(SHORT sStart, SHORT sChange, UINT iBand) {
  LONG lValue = (LONG)sStart + (LONG)sChange * (LONG)iBand / (GRADIENT_BANDS - 1);
  if (lValue < 0) return 0;
  if (lValue > 255) return 255;
  return (BYTE)lValue;
}

COLORREF GradientBandColour(const SHORT *lpsGradient, UINT iBand) {
  return RGB(GradientComponent(lpsGradient[0], lpsGradient[3], iBand),
             GradientComponent(lpsGradient[1], lpsGradient[4], iBand),
             GradientComponent(lpsGradient[2], lpsGradient[5], iBand));
}
