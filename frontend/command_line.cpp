// Command-line tail, switch and hand-over; see command_line.h.
// Only 0x20 is a blank here: a tab belongs to the word it follows.
#include "frontend/command_line.h"

#include "params/bad_input.h"
#include "params/stub_params.h"

namespace {

const char kHandOver = 0x7F;

}  // namespace

LPSTR FindCommandTail(LPSTR lpszCmdLine) {
  LPSTR lpch = lpszCmdLine;
  if (*lpch == '"') {
    ++lpch;
    while (*lpch != '\0' && *lpch != '"') ++lpch;
    if (*lpch == '"') ++lpch;
  } else {
    while (*lpch != '\0' && *lpch != ' ') ++lpch;
  }
  while (*lpch == ' ') ++lpch;
  return lpch;
}

void ReadSwitch(LPCSTR lpszTail) {
  if (lpszTail[0] != '/') return;
  if (lpszTail[1] == 'S' || lpszTail[1] == 's') g_stubParams.fSilent = 1;
  if ((lpszTail[1] == 'M' || lpszTail[1] == 'm') && lpszTail[2] == '4') g_stubParams.fShowAtOnce = 1;
}

BOOL SelectPayloadFile(LPSTR lpszTail, LPSTR lpszFileName, DWORD cchModuleName) {
  LPSTR lpch = lpszTail;
  while (*lpch != '\0' && *lpch != kHandOver) ++lpch;
  if (*lpch == '\0') {
    // Our own file. A module name of the buffer's full length was cut short.
    return !BAD_INPUT(cchModuleName == 0 || cchModuleName >= STUB_PATH_BUFFER);
  }

  *lpch++ = '\0';
  // Unsigned arithmetic wraps like the platform's 32-bit registers instead
  // of overflowing; the hand-over is the caller's and is taken as given.
  DWORD dwValue = 0;
  while (*lpch != '\0' && *lpch != ' ') {
    dwValue = dwValue * 10 + static_cast<DWORD>(static_cast<BYTE>(*lpch) - 48);
    ++lpch;
  }
  g_lPayloadOffset = static_cast<LONG>(static_cast<DWORD>(g_lPayloadOffset) + dwValue);

  if (*lpch == '\0') {
    // No blank and name behind the number: the payload stays in our own
    // file, further on by the number.
    return !BAD_INPUT(cchModuleName == 0 || cchModuleName >= STUB_PATH_BUFFER);
  }
  ++lpch;
  DWORD cch = 0;
  while (lpch[cch] != '\0') ++cch;
  // Never truncate: a cut name could open some other file.
  if (BAD_INPUT(cch >= STUB_PATH_BUFFER)) return FALSE;
  for (DWORD i = 0; i <= cch; ++i) lpszFileName[i] = lpch[i];
  return TRUE;
}
