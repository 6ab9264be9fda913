// The decoder's long-lived buffers (window, input buffer, CRC-32 table)
// and the CRC-32 service with its one running register.
// Relies on the platform's movable global memory, locked for the blocks'
// lifetime. Never allocates during a decode; never complements the
// register in place (the finished CRC exists only as UpdateCrc's result).
#include "extract/inflate_state.h"

namespace {

constexpr DWORD kCrcPolynomial = 0xEDB88320u;  // reflected IEEE 802.3

constexpr InflateState StateAtLoad() {
  InflateState s{};
  s.dwCrcRegister = 0xFFFFFFFFu;
  return s;
}

// Allocates and locks one block; on failure nothing stays allocated.
BOOL AllocLocked(SIZE_T cb, UINT uFlags, HGLOBAL *lphmem, LPVOID *lplp) {
  HGLOBAL hmem = GlobalAlloc(GMEM_MOVEABLE | uFlags, cb);
  if (hmem == nullptr) return FALSE;
  LPVOID lp = GlobalLock(hmem);
  if (lp == nullptr) {
    GlobalFree(hmem);
    return FALSE;
  }
  *lphmem = hmem;
  *lplp = lp;
  return TRUE;
}

void FreeLocked(HGLOBAL *lphmem) {
  if (*lphmem == nullptr) return;
  GlobalUnlock(*lphmem);
  GlobalFree(*lphmem);
  *lphmem = nullptr;
}

}  // namespace

InflateState g_inflate = StateAtLoad();

BOOL AllocDecodeBuffers(void) {
  LPVOID lpWindow = nullptr;
  LPVOID lpInput = nullptr;
  LPVOID lpCrcTable = nullptr;
  // The window starts zeroed: a distance that reaches before the first
  // byte ever decoded copies zeros, not whatever the heap held.
  if (!AllocLocked(WINDOW_SIZE, GMEM_ZEROINIT, &g_inflate.hmemWindow, &lpWindow)) return FALSE;
  if (!AllocLocked(INPUT_SIZE, 0, &g_inflate.hmemInput, &lpInput)) {
    FreeLocked(&g_inflate.hmemWindow);
    return FALSE;
  }
  if (!AllocLocked(256 * sizeof(DWORD), 0, &g_inflate.hmemCrcTable, &lpCrcTable)) {
    FreeLocked(&g_inflate.hmemWindow);
    FreeLocked(&g_inflate.hmemInput);
    return FALSE;
  }
  g_inflate.lpWindow = static_cast<LPBYTE>(lpWindow);
  g_inflate.lpInput = static_cast<LPBYTE>(lpInput);
  g_inflate.lpCrcTable = static_cast<DWORD *>(lpCrcTable);

  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
    g_inflate.lpCrcTable[i] = c;
  }
  return TRUE;
}

void FreeDecodeBuffers(void) {
  FreeLocked(&g_inflate.hmemWindow);
  FreeLocked(&g_inflate.hmemInput);
  FreeLocked(&g_inflate.hmemCrcTable);
  g_inflate.lpWindow = nullptr;
  g_inflate.lpInput = nullptr;
  g_inflate.lpCrcTable = nullptr;
}

DWORD WINAPI UpdateCrc(LPCVOID lpData, DWORD cbData) {
  if (lpData == nullptr) {
    g_inflate.dwCrcRegister = 0xFFFFFFFFu;
    return 0;
  }
  DWORD dwCrc = CrcBytes(g_inflate.dwCrcRegister, static_cast<const BYTE *>(lpData), cbData, g_inflate.lpCrcTable);
  g_inflate.dwCrcRegister = dwCrc;
  return ~dwCrc;
}
