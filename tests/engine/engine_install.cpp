// The test engine's installing: each further entry that the script names
// is decoded through the front end's InflateEntry, from the payload file
// that holds it (or from handle -1, leaving the opening to DiskPrompt),
// into a file through the write service or into a memory block.
// Relies on the entries lying back to back behind the third entry, their
// stored sizes in the header's engine words, and payload positions that
// count across files. Clears fAbort and bError before each entry, as a
// flag left by one entry must not count against the next.
#include "tests/engine/engine.h"

namespace {

// Payload position of further entry iEntry (4 is the first).
LONG EntryPosition(int iEntry) {
  const StubParams &sp = *g_lpParams;
  LONG lPos = sp.lPayloadOffset + ENG_HEADER_FIXED + sp.cbTexts + static_cast<LONG>(sp.sizes.cbSplashPacked) +
              static_cast<LONG>(sp.sizes.cbScriptPacked) + static_cast<LONG>(sp.sizes.cbEnginePacked);
  for (int i = 4; i < iEntry; ++i) lPos += static_cast<LONG>(sp.sizes.rgdwEngineSizes[i - 4]);
  return lPos;
}

void InstallEntry(int iOrder, const EntryOrder &order) {
  StubParams &sp = *g_lpParams;
  BOOL fLocal = (sp.dwHeaderFlags & ENG_PHF_LOCALHEADER) != 0;
  LONG lPos = EntryPosition(order.iEntry);
  LONG cbPacked = static_cast<LONG>(sp.sizes.rgdwEngineSizes[order.iEntry - 4]);
  char szKey[48];
  wsprintfA(szKey, "entry.%d.position", iOrder);
  Report(szKey, "%ld", static_cast<long>(lPos));

  HFILE hSource;
  if (order.fClosed) {
    if (sp.hPayloadFile != HFILE_ERROR) _lclose(sp.hPayloadFile);
    sp.hPayloadFile = HFILE_ERROR;
    hSource = HFILE_ERROR;
    g_fOpenOnPrompt = fLocal;
  } else {
    if (!OpenDiskHolding(lPos)) {
      wsprintfA(szKey, "entry.%d.error", iOrder);
      Report(szKey, "no payload file holds position %ld", static_cast<long>(lPos));
      return;
    }
    _llseek(sp.hPayloadFile, lPos - sp.lDiskBase, FILE_BEGIN);
    hSource = sp.hPayloadFile;
  }
  sp.lPayloadPos = lPos;
  sp.fAbort = 0;
  sp.bError = ENG_ERR_NONE;

  HFILE hDest = 0;
  HGLOBAL hmem = nullptr;
  LPBYTE lpbBlock = nullptr;
  if (order.fMemory) {
    hmem = GlobalAlloc(GMEM_MOVEABLE, order.cbMemory);
    lpbBlock = static_cast<LPBYTE>(GlobalLock(hmem));
    sp.lpMemDest = lpbBlock;
  } else {
    hDest = _lcreat(order.szPath, 0);
  }
  DWORD dwCrc = 0;
  LONG lStatus = sp.lpfnInflateEntry(hSource, hDest, cbPacked, &dwCrc);
  g_fOpenOnPrompt = FALSE;
  DWORD cbOut = 0;
  if (order.fMemory) {
    cbOut = static_cast<DWORD>(sp.lpMemDest - lpbBlock);
    sp.lpMemDest = nullptr;
    SaveBytes(order.szPath, lpbBlock, cbOut);
    GlobalUnlock(hmem);
    GlobalFree(hmem);
  } else if (hDest != HFILE_ERROR) {
    cbOut = static_cast<DWORD>(_llseek(hDest, 0, FILE_END));
    _lclose(hDest);
  }
  if (lStatus == ENG_DECODE_OK && sp.fAbort == 0 && sp.bError == ENG_ERR_NONE) ++g_calls.cInstalled;
  wsprintfA(szKey, "entry.%d.status", iOrder);
  Report(szKey, "%ld,%u,%lu,0x%08lx,%lu", static_cast<long>(lStatus), sp.bError, sp.fAbort, dwCrc, cbOut);
  wsprintfA(szKey, "entry.%d.payloadPos", iOrder);
  Report(szKey, "%ld", static_cast<long>(sp.lPayloadPos));
}

}  // namespace

void InstallEntries(void) {
  for (int i = 0; i < g_script.cEntries; ++i) {
    InstallEntry(i, g_script.rgEntry[i]);
    // Let the background window show the progress.
    if (g_lpParams->hwndMain != nullptr) InvalidateRect(g_lpParams->hwndMain, nullptr, FALSE);
    PumpMessages(0);
  }
}
