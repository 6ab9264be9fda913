// The test engine's report: "key=value" lines collected in memory and
// written in one go at the end of the run; the whole-file write that the
// report and the installed memory blocks share; the payload's CRC-32.
// Relies on the C library's formatting and zlib's CRC-32. Never writes the
// report before the run ends, so one on disk belongs to a finished run.
#include <stdarg.h>
#include <stdio.h>

#include <zlib.h>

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
  return SaveBytes(lpszPath, reinterpret_cast<const BYTE *>(g_rgchReport), g_cchReport);
}

BOOL SaveBytes(const char *lpszPath, const BYTE *lpb, DWORD cb) {
  HFILE hFile = _lcreat(lpszPath, 0);
  if (hFile == HFILE_ERROR) return FALSE;
  BOOL fOk = _lwrite(hFile, reinterpret_cast<LPCCH>(lpb), cb) == cb;
  return _lclose(hFile) != HFILE_ERROR && fOk;
}

DWORD EngineCrc32(const BYTE *lpb, DWORD cb) { return crc32(0, lpb, cb); }
