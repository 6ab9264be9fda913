// Stored blocks and symbol decoding into the 32 KB ring window.
// Relies on FillBitBuffer/DropBits and FlushOutput. The bit buffer, its
// count and the window position stay in locals for a whole block and go
// back into InflateState only at its normal end and right before a flush;
// on a failure nothing is stored back. Never checks a distance against
// the bytes decoded so far: a copy never leaves the window, and reaching
// before the entry's first byte copies what the window holds.
#include "extract/decode_symbols.h"

#include "extract/bit_input.h"

const WORD g_rgwBitMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                               0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

LONG DecodeStoredBlock(void) {
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;
  DWORD iWindow = g_inflate.iWindow;
  LPBYTE lpWindow = g_inflate.lpWindow;

  // LEN and NLEN start at the next byte boundary; whole bytes already held
  // are the stream's next bytes.
  DropBits(cBits & 7, dwBits, cBits);
  FillBitBuffer(16, dwBits, cBits);
  DWORD cbLen = dwBits & 0xFFFF;
  DropBits(16, dwBits, cBits);
  FillBitBuffer(16, dwBits, cBits);
  if (BAD_INPUT(cbLen != (~dwBits & 0xFFFF))) return DECODE_ERR_DATA;
  DropBits(16, dwBits, cBits);

  while (cbLen-- != 0) {
    if (DecodeMustStop()) return DECODE_ERR_DATA;
    FillBitBuffer(8, dwBits, cBits);
    lpWindow[iWindow++] = static_cast<BYTE>(dwBits);
    if (iWindow == WINDOW_SIZE) {
      g_inflate.iWindow = WINDOW_SIZE;
      FlushOutput();
      iWindow = 0;
    }
    DropBits(8, dwBits, cBits);
  }
  if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;

  g_inflate.iWindow = iWindow;
  g_inflate.dwBitBuf = dwBits;
  g_inflate.cBitBuf = cBits;
  return DECODE_OK;
}

namespace {

// Follows links from a root entry down to a leaf, dropping the bits of
// each level passed. Null when the walk meets a pattern that is no code.
inline const DecodeTableEntry *WalkToLeaf(const DecodeTableEntry *lpEntry, DWORD &dwBits, DWORD &cBits) {
  DWORD op = lpEntry->op;
  while (op > DTE_OP_LINK_BASE) {
    if (BAD_INPUT(op > DTE_OP_LAST_LINK)) return nullptr;
    DropBits(lpEntry->bits, dwBits, cBits);
    op -= DTE_OP_LINK_BASE;
    FillBitBuffer(op, dwBits, cBits);
    lpEntry = lpEntry->link + (dwBits & g_rgwBitMask[op]);
    op = lpEntry->op;
  }
  DropBits(lpEntry->bits, dwBits, cBits);
  return lpEntry;
}

}  // namespace

LONG DecodeSymbols(const DecodeTableEntry *lpLitLenTable, LONG cLitLenBits, const DecodeTableEntry *lpDistTable,
                   LONG cDistBits) {
  const DWORD dwLitLenMask = g_rgwBitMask[cLitLenBits];
  const DWORD dwDistMask = g_rgwBitMask[cDistBits];
  DWORD iWindow = g_inflate.iWindow;
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;
  LPBYTE lpWindow = g_inflate.lpWindow;

  for (;;) {
    if (DecodeMustStop()) return DECODE_ERR_DATA;
    if (BAD_INPUT(lpLitLenTable == nullptr)) return DECODE_ERR_DATA;
    FillBitBuffer(static_cast<DWORD>(cLitLenBits), dwBits, cBits);
    const DecodeTableEntry *lpEntry = WalkToLeaf(lpLitLenTable + (dwBits & dwLitLenMask), dwBits, cBits);
    if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;
    DWORD op = lpEntry->op;

    if (op == DTE_OP_LITERAL) {
      lpWindow[iWindow++] = static_cast<BYTE>(lpEntry->value);
      if (iWindow == WINDOW_SIZE) {
        g_inflate.iWindow = WINDOW_SIZE;
        FlushOutput();
        iWindow = 0;
      }
      continue;
    }
    if (op == DTE_OP_END_OF_BLOCK) {
      if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;
      g_inflate.dwBitBuf = dwBits;
      g_inflate.cBitBuf = cBits;
      g_inflate.iWindow = iWindow;
      return DECODE_OK;
    }

    // A length, then its distance.
    FillBitBuffer(op, dwBits, cBits);
    DWORD cbCopy = lpEntry->value + (dwBits & g_rgwBitMask[op]);
    DropBits(op, dwBits, cBits);

    if (BAD_INPUT(lpDistTable == nullptr)) return DECODE_ERR_DATA;
    FillBitBuffer(static_cast<DWORD>(cDistBits), dwBits, cBits);
    lpEntry = WalkToLeaf(lpDistTable + (dwBits & dwDistMask), dwBits, cBits);
    if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;
    op = lpEntry->op;
    FillBitBuffer(op, dwBits, cBits);
    DWORD dwDistance = lpEntry->value + (dwBits & g_rgwBitMask[op]);
    DropBits(op, dwBits, cBits);

    // Chunks end where the source or the destination reaches the window's
    // end, so the byte loop tests neither for wrapping nor for a flush.
    DWORD iSource = (iWindow - dwDistance) & (WINDOW_SIZE - 1);
    do {
      DWORD cbChunk = WINDOW_SIZE - (iSource > iWindow ? iSource : iWindow);
      if (cbChunk > cbCopy) cbChunk = cbCopy;
      cbCopy -= cbChunk;
      // Forwards, one byte at a time: a distance shorter than the length
      // repeats the bytes that this copy has just written.
      do {
        lpWindow[iWindow++] = lpWindow[iSource++];
      } while (--cbChunk != 0);
      iSource &= WINDOW_SIZE - 1;
      if (iWindow == WINDOW_SIZE) {
        g_inflate.iWindow = WINDOW_SIZE;
        FlushOutput();
        iWindow = 0;
      }
    } while (cbCopy != 0);
  }
}
