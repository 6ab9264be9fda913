// Centring of the splash window and of its text line, and the header
// texts as the window code reads them; see window_layout.h.
// Differences are taken in 64 bits: a bitmap's width is outside input and
// may be any 32-bit value.
#include "frontend/payload_header.h"
#include "params/stub_params.h"
#include "frontend/window_layout.h"

LONG CentredOrigin(LONG cOuter, LONG cInner) {
  return (LONG)(((LONGLONG)cOuter - (LONGLONG)cInner) / 2);
}

LPCSTR StubText(UINT iText) {
  return g_stubParams.lpszTexts != nullptr ? HeaderText(g_stubParams.lpszTexts, iText) : "";
}
