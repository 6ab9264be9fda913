// The test engine's payload files: their names and sizes, which one holds
// a payload position, and DiskPrompt, which the front end's extraction
// calls when the open file has no more data.
// Relies on the files not changing during the run. File 1 is the payload
// file open when OrvaMain is called, by the program's own name (a
// hand-over names another file; such runs keep to file 1 and never reopen it).
// Never gives up without fAbort while entry bytes remain.
#include "tests/engine/engine.h"

namespace {

struct Disk {
  CHAR szPath[ENGINE_PATH];
  LONG lBase;  // payload position of the file's first byte
  LONG cb;
};

Disk g_rgDisk[ENGINE_MAX_DISKS + 1];
int g_cDisk;
int g_iDiskOpen = -1;  // the file in hPayloadFile, -1 when not ours to know

LONG FileSize(const char *lpszPath) {
  HFILE hFile = _lopen(lpszPath, OF_READ);
  if (hFile == HFILE_ERROR) return -1;
  LONG cb = _llseek(hFile, 0, FILE_END);
  _lclose(hFile);
  return cb;
}

}  // namespace

BOOL g_fOpenOnPrompt;

void InitDisks(void) {
  StubParams &sp = *g_lpParams;
  Disk &first = g_rgDisk[0];
  GetModuleFileNameA(nullptr, first.szPath, sizeof first.szPath);
  LONG lPos = _llseek(sp.hPayloadFile, 0, FILE_CURRENT);
  first.cb = _llseek(sp.hPayloadFile, 0, FILE_END);
  _llseek(sp.hPayloadFile, lPos, FILE_BEGIN);
  first.lBase = 0;
  g_cDisk = 1;
  g_iDiskOpen = 0;
  for (int i = 0; i < g_script.cDisks; ++i) {
    Disk &disk = g_rgDisk[g_cDisk];
    lstrcpynA(disk.szPath, g_script.rgszDisk[i], sizeof disk.szPath);
    disk.lBase = g_rgDisk[g_cDisk - 1].lBase + g_rgDisk[g_cDisk - 1].cb;
    disk.cb = FileSize(disk.szPath);
    char szKey[32];
    wsprintfA(szKey, "disk.%d.size", g_cDisk + 1);
    Report(szKey, "%ld", static_cast<long>(disk.cb));
    if (disk.cb < 0) break;
    ++g_cDisk;
  }
}

BOOL OpenDiskHolding(LONG lPos) {
  StubParams &sp = *g_lpParams;
  int iDisk = 0;
  while (iDisk < g_cDisk && !(lPos >= g_rgDisk[iDisk].lBase && lPos < g_rgDisk[iDisk].lBase + g_rgDisk[iDisk].cb))
    ++iDisk;
  if (iDisk == g_cDisk) return FALSE;
  if (iDisk == g_iDiskOpen && sp.hPayloadFile != HFILE_ERROR) return TRUE;
  if (sp.hPayloadFile != HFILE_ERROR) _lclose(sp.hPayloadFile);
  sp.hPayloadFile = _lopen(g_rgDisk[iDisk].szPath, OF_READ);
  g_iDiskOpen = sp.hPayloadFile == HFILE_ERROR ? -1 : iDisk;
  sp.lDiskBase = g_rgDisk[iDisk].lBase;
  return sp.hPayloadFile != HFILE_ERROR;
}

extern "C" DWORD WINAPI DiskPrompt(LONG cbRemaining, LONG cbRequest) {
  StubParams &sp = *g_lpParams;
  DWORD dwResult = 1;
  if (cbRemaining != 0 || cbRequest != 0 || g_fOpenOnPrompt) {
    // The open file ran out (or none is open): the file that holds the
    // next position is the one to read on in.
    g_fOpenOnPrompt = FALSE;
    if (OpenDiskHolding(sp.lPayloadPos)) dwResult = 0;
    else if (cbRemaining > 0) sp.fAbort = 1;
  }
  // (0, 0) otherwise: a look past the entry's end; nothing changes.
  ++g_calls.cDiskPrompt;
  char szKey[32];
  wsprintfA(szKey, "prompt.%lu", g_calls.cDiskPrompt);
  Report(szKey, "%ld,%ld,%ld,%lu,%ld", static_cast<long>(cbRemaining), static_cast<long>(cbRequest),
         static_cast<long>(sp.lPayloadPos), dwResult, static_cast<long>(sp.lDiskBase));
  return dwResult;
}
