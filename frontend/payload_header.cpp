// Payload header reader; see payload_header.h. Field order and sizes are
// the file format: 1 reserved byte, flags, gradient, script offsets,
// sizes, character set, point size, text length, texts.
#include "frontend/payload_header.h"

#include "params/bad_input.h"
#include "params/stub_params.h"

namespace {

BOOL ReadExactly(HFILE hFile, LPVOID lpBuffer, UINT cb) {
  return !BAD_INPUT(_lread(hFile, lpBuffer, cb) != cb);
}

}  // namespace

BOOL ReadPayloadHeader(HFILE hFile, LPSTR lpszTexts) {
  StubParams &sp = g_stubParams;
  BYTE bReserved = 0;
  BYTE rgbFonts[3] = {0, 0, 0};

  // Texts stay terminated however the reads below end.
  for (UINT i = 0; i < PAYLOAD_TEXTS_BUFFER; ++i) lpszTexts[i] = '\0';

  BOOL fWhole = ReadExactly(hFile, &bReserved, 1) &&
                ReadExactly(hFile, &sp.dwHeaderFlags, sizeof sp.dwHeaderFlags) &&
                ReadExactly(hFile, sp.rgsGradient, sizeof sp.rgsGradient) &&
                ReadExactly(hFile, sp.rgdwScriptOffsets, sizeof sp.rgdwScriptOffsets) &&
                ReadExactly(hFile, &sp.sizes, sizeof sp.sizes) && ReadExactly(hFile, rgbFonts, 3);
  sp.bCharSet = rgbFonts[0];
  sp.bPointSize = rgbFonts[1];
  sp.cbTexts = rgbFonts[2];
  if (sp.dwHeaderFlags & PHF_SHOWATONCE) sp.fShowAtOnce = 1;
  sp.lpszTexts = lpszTexts;
  if (!fWhole) return FALSE;
  // cbTexts is at most 255, so the buffer's last byte stays NUL.
  return ReadExactly(hFile, lpszTexts, sp.cbTexts);
}

LPCSTR HeaderText(LPCSTR lpszTexts, UINT iText) {
  UINT i = 0;
  for (UINT iSkip = 0; iSkip < iText; ++iSkip) {
    while (i < PAYLOAD_TEXTS_BUFFER && lpszTexts[i] != '\0') ++i;
    ++i;  // over the NUL
    if (BAD_INPUT(i >= PAYLOAD_TEXTS_BUFFER)) return "";
  }
  return lpszTexts + i;
}
