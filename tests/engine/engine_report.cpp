// The test engine's report: "key=value" lines collected in memory and
// written in one go at the end of the run, and the payload's CRC-32.
// Relies on nothing but the C library's formatting. Never writes before
// the run ends, so a report on disk always belongs to a finished run.
#include <stdarg.h>
#include <stdio.h>

#include "tests/engine/engine.h"

namespace {

char g_rgchReport[65536];
DWORD g_cchReport;

}  // namespace

void Report(const char *lpszKey, const char *lpszFormat, ...) {
  char szValue[1024];
  va_list args;
  va_start(args, lpszFormat);
  vsnprintf(szValue, sizeof szValue, lpszFormat, args);
  va_end(args);
  int cch = snprintf(g_rgchReport + g_cchReport, sizeof g_rgchReport - g_cchReport, "%s=%s\n", lpszKey, szValue);
  if (cch > 0 && g_cchReport + cch < sizeof g_rgchReport) g_cchReport += cch;
}

BOOL WriteReport(const char *lpszPath) {
  if (lpszPath[0] == '\0') return FALSE;
  HFILE hFile = _lcreat(lpszPath, 0);
  if (hFile == HFILE_ERROR) return FALSE;
  BOOL fOk = _lwrite(hFile, g_rgchReport, g_cchReport) == g_cchReport;
  return _lclose(hFile) != HFILE_ERROR && fOk;
}

DWORD EngineCrc32(const BYTE *lpb, DWORD cb) {
  DWORD dwCrc = 0xFFFFFFFF;
  for (DWORD i = 0; i < cb; ++i) {
    dwCrc ^= lpb[i];
    for (int k = 0; k < 8; ++k) dwCrc = (dwCrc >> 1) ^ (0xEDB88320 & (0 - (dwCrc & 1)));
  }
  return ~dwCrc;
}
