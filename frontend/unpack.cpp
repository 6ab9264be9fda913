// Services, unpacking into memory and the size check; see unpack.h.
#include "frontend/unpack.h"

#include "extract/extract.h"
#include "params/bad_input.h"

namespace {

// Entry at hPayloadFile into a new movable block of cbUnpacked + 1 bytes,
// locked for good, decoding at most cbUnpacked bytes. The block's address,
// its handle in *lphmem; null, and *lphmem untouched, when no block can be had.
LPBYTE UnpackToBlock(DWORD cbUnpacked, DWORD cbPacked, HGLOBAL *lphmem) {
  // The size is the header's: one that leaves no room for the extra byte
  // would wrap to an empty block.
  if (BAD_INPUT(cbUnpacked == 0xFFFFFFFFu)) return nullptr;
  // Zero-filled: the block's last byte, and all that a short entry leaves
  // undecoded, must never show what the heap held before.
  HGLOBAL hmem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cbUnpacked + 1);
  if (hmem == nullptr) return nullptr;
  LPBYTE lpb = static_cast<LPBYTE>(GlobalLock(hmem));
  if (lpb == nullptr) return nullptr;
  *lphmem = hmem;
  InflateEntryToMemory(g_stubParams.hPayloadFile, static_cast<LONG>(cbPacked), lpb, cbUnpacked, nullptr);
  return lpb;
}

}  // namespace

UINT WINAPI StubFileWrite(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer) {
  return _lwrite(hFile, static_cast<LPCCH>(lpBuffer), cbBuffer);
}

void StoreServices(void) {
  g_stubParams.lpfnInflateEntry = InflateEntry;
  g_stubParams.lpfnUpdateCrc = UpdateCrc;
  g_stubParams.lpfnFileWrite = StubFileWrite;
}

BOOL UnpackSplash(void) {
  StubParams &sp = g_stubParams;
  LPBYTE lpb = UnpackToBlock(sp.sizes.cbSplash, sp.sizes.cbSplashPacked, &sp.hmemSplash);
  if (lpb == nullptr) return FALSE;
  sp.lpbiSplash = reinterpret_cast<BITMAPINFOHEADER *>(lpb);
  return TRUE;
}

BOOL UnpackScript(void) {
  StubParams &sp = g_stubParams;
  sp.lpScript = UnpackToBlock(sp.sizes.cbScript, sp.sizes.cbScriptPacked, &sp.hmemScript);
  return sp.lpScript != nullptr;
}

BOOL PayloadSizeMatches(void) {
  StubParams &sp = g_stubParams;
  if (sp.sizes.cbPayloadFile == 0) return TRUE;
  HFILE hFile = sp.hPayloadFile;
  LONG lPos = _llseek(hFile, 0, FILE_CURRENT);
  LONG lSize = _llseek(hFile, 0, FILE_END);
  _llseek(hFile, lPos, FILE_BEGIN);
  return !BAD_INPUT(lSize == HFILE_ERROR || static_cast<DWORD>(lSize) != sp.sizes.cbPayloadFile);
}
