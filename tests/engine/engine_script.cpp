// The test engine's script: one instruction per line, a keyword and its
// arguments separated by single blanks; '#' starts a comment line.
//   report PATH        write the report there
//   exit N             OrvaMain's return value (decimal or 0x hex)
//   result N           the restart word to leave (untouched without it)
//   command TEXT       the command to leave for the front end to run
//   spare TEXT         text for the second buffer (never to be run)
//   disk PATH          the next payload file (file 1 is the program's own)
//   entry N open|closed file|memory:SIZE PATH
//                      install further entry N (4 is the first) from the
//                      positioned payload file or from handle -1, through
//                      the write service into PATH or into a SIZE-byte
//                      memory block saved to PATH afterwards
//   probe              exercise the window procedure's paths to the engine
//   demo DIR           take pictures of the screens into DIR
//   hold MS            keep the windows up MS milliseconds before ending
// Relies on nothing but the text. Never reads past cbText.
#include <stdlib.h>
#include <string.h>

#include "tests/engine/engine.h"

namespace {

// Copies the rest of a line, cut to the buffer.
void CopyText(char *lpszDest, size_t cbDest, const char *lpsz) {
  size_t cch = strlen(lpsz);
  if (cch >= cbDest) cch = cbDest - 1;
  memcpy(lpszDest, lpsz, cch);
  lpszDest[cch] = '\0';
}

BOOL ParseNumber(const char *lpsz, DWORD *lpdw) {
  char *lpEnd = nullptr;
  *lpdw = strtoul(lpsz, &lpEnd, 0);
  return lpEnd != lpsz && (*lpEnd == '\0' || *lpEnd == ' ');
}

// "N open|closed file|memory:SIZE PATH"
BOOL ParseEntry(const char *lpsz, EngineScript *lpScript) {
  if (lpScript->cEntries >= ENGINE_MAX_ENTRIES) return FALSE;
  EntryOrder &order = lpScript->rgEntry[lpScript->cEntries];
  DWORD dwEntry;
  if (!ParseNumber(lpsz, &dwEntry) || dwEntry < 4 || dwEntry > 13) return FALSE;
  order.iEntry = static_cast<int>(dwEntry);
  lpsz = strchr(lpsz, ' ');
  if (lpsz == nullptr) return FALSE;
  ++lpsz;
  if (strncmp(lpsz, "open ", 5) == 0) {
    order.fClosed = FALSE;
    lpsz += 5;
  } else if (strncmp(lpsz, "closed ", 7) == 0) {
    order.fClosed = TRUE;
    lpsz += 7;
  } else {
    return FALSE;
  }
  if (strncmp(lpsz, "file ", 5) == 0) {
    order.fMemory = FALSE;
    lpsz += 5;
  } else if (strncmp(lpsz, "memory:", 7) == 0) {
    order.fMemory = TRUE;
    if (!ParseNumber(lpsz + 7, &order.cbMemory)) return FALSE;
    lpsz = strchr(lpsz, ' ');
    if (lpsz == nullptr) return FALSE;
    ++lpsz;
  } else {
    return FALSE;
  }
  if (*lpsz == '\0') return FALSE;
  CopyText(order.szPath, sizeof order.szPath, lpsz);
  ++lpScript->cEntries;
  return TRUE;
}

BOOL ParseLine(char *lpszLine, EngineScript *lpScript) {
  if (lpszLine[0] == '\0' || lpszLine[0] == '#') return TRUE;
  char *lpszArg = strchr(lpszLine, ' ');
  if (lpszArg != nullptr) *lpszArg++ = '\0';
  else lpszArg = lpszLine + strlen(lpszLine);
  if (strcmp(lpszLine, "report") == 0) CopyText(lpScript->szReport, sizeof lpScript->szReport, lpszArg);
  else if (strcmp(lpszLine, "exit") == 0) return ParseNumber(lpszArg, &lpScript->dwExit);
  else if (strcmp(lpszLine, "result") == 0) {
    lpScript->fResult = ParseNumber(lpszArg, &lpScript->dwResult);
    return lpScript->fResult;
  }
  else if (strcmp(lpszLine, "command") == 0) CopyText(lpScript->szCommand, sizeof lpScript->szCommand, lpszArg);
  else if (strcmp(lpszLine, "spare") == 0) CopyText(lpScript->szSpare, sizeof lpScript->szSpare, lpszArg);
  else if (strcmp(lpszLine, "disk") == 0 && lpScript->cDisks < ENGINE_MAX_DISKS)
    CopyText(lpScript->rgszDisk[lpScript->cDisks++], ENGINE_PATH, lpszArg);
  else if (strcmp(lpszLine, "entry") == 0) return ParseEntry(lpszArg, lpScript);
  else if (strcmp(lpszLine, "probe") == 0) lpScript->fProbe = TRUE;
  else if (strcmp(lpszLine, "demo") == 0) CopyText(lpScript->szDemoDir, sizeof lpScript->szDemoDir, lpszArg);
  else if (strcmp(lpszLine, "hold") == 0) return ParseNumber(lpszArg, &lpScript->dwHoldMs);
  else return FALSE;
  return TRUE;
}

}  // namespace

BOOL ParseScript(const char *lpText, DWORD cbText, EngineScript *lpScript) {
  memset(lpScript, 0, sizeof *lpScript);
  char szLine[512];
  int iLine = 0;
  DWORD i = 0;
  while (i < cbText) {
    DWORD cch = 0;
    while (i < cbText && lpText[i] != '\n') {
      if (lpText[i] != '\r' && cch + 1 < sizeof szLine) szLine[cch++] = lpText[i];
      ++i;
    }
    ++i;
    szLine[cch] = '\0';
    ++iLine;
    if (!ParseLine(szLine, lpScript) && lpScript->iBadLine == 0) lpScript->iBadLine = iLine;
  }
  return lpScript->iBadLine == 0;
}
