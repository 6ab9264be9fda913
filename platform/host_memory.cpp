// Host implementation of movable global memory. A handle is the address of
// a small record that owns the block, so that code which confuses a handle
// with its address fails under ASan as it would on the platform.
// Relies on calloc/malloc; never moves a block (nothing here compacts).
#include "platform/host_testing.h"

#include <stdlib.h>

namespace {

constexpr DWORD kMagic = 0x6D656D47;  // "Gmem"

struct GlobalBlock {
  DWORD dwMagic;
  UINT cLock;
  void *lpData;
};

UINT g_nFailAt;      // countdown to the failing allocation; 0 = none
UINT g_cLive;
UINT g_cCalls;

GlobalBlock *FromHandle(HGLOBAL hMem) {
  GlobalBlock *lpBlock = static_cast<GlobalBlock *>(hMem);
  if (lpBlock == nullptr || lpBlock->dwMagic != kMagic) return nullptr;
  return lpBlock;
}

}  // namespace

void PlatformFailAllocation(UINT nth) { g_nFailAt = nth; }
UINT PlatformLiveAllocations(void) { return g_cLive; }
UINT PlatformAllocationCalls(void) { return g_cCalls; }

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  ++g_cCalls;
  if (g_nFailAt != 0 && --g_nFailAt == 0) return nullptr;
  GlobalBlock *lpBlock = static_cast<GlobalBlock *>(malloc(sizeof(GlobalBlock)));
  if (lpBlock == nullptr) return nullptr;
  // Zero-sized blocks still get an address of their own.
  SIZE_T cb = dwBytes ? dwBytes : 1;
  lpBlock->lpData = (uFlags & GMEM_ZEROINIT) ? calloc(1, cb) : malloc(cb);
  if (lpBlock->lpData == nullptr) {
    free(lpBlock);
    return nullptr;
  }
  lpBlock->dwMagic = kMagic;
  lpBlock->cLock = 0;
  ++g_cLive;
  return lpBlock;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  GlobalBlock *lpBlock = FromHandle(hMem);
  if (lpBlock == nullptr) return nullptr;
  ++lpBlock->cLock;
  return lpBlock->lpData;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  GlobalBlock *lpBlock = FromHandle(hMem);
  if (lpBlock == nullptr || lpBlock->cLock == 0) return FALSE;
  return --lpBlock->cLock != 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  GlobalBlock *lpBlock = FromHandle(hMem);
  if (lpBlock == nullptr) return hMem;
  lpBlock->dwMagic = 0;
  free(lpBlock->lpData);
  free(lpBlock);
  --g_cLive;
  return nullptr;
}
