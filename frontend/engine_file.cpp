// The engine's temporary file: named in the temporary directory, then
// filled with the third payload entry through the write service.
// Relies on hPayloadFile standing at that entry and lpMemDest being null.
// Never creates or opens a file under a name that was not made whole.
#include "extract/extract.h"
#include "frontend/run_rules.h"
#include "frontend/start.h"

BOOL MakeTempEnginePath(LPSTR lpszName) {
  CHAR szDir[STUB_PATH_BUFFER];
  DWORD cchDir = GetTempPathA(STUB_PATH_BUFFER, szDir);
  if (!TempDirFits(cchDir, STUB_PATH_BUFFER)) return FALSE;
  return GetTempFileNameA(szDir, "ZVQ", 0, lpszName) != 0;
}

BOOL UnpackEngine(LPSTR lpszEngineFile) {
  StubParams &sp = g_stubParams;
  if (!MakeTempEnginePath(lpszEngineFile)) return FALSE;
  _lclose(_lcreat(lpszEngineFile, 0));
  HFILE hFile = _lopen(lpszEngineFile, OF_READWRITE);
  if (hFile < 0) return FALSE;
  // Damage or a short write shows in bError, which the hand-off looks at.
  InflateEntry(sp.hPayloadFile, hFile, static_cast<LONG>(sp.sizes.cbEnginePacked), nullptr);
  _lclose(hFile);
  return TRUE;
}
