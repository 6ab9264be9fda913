// Stored blocks and symbol decoding into the 32 KB ring window.
// Relies on FillBitBuffer/DropBits and FlushOutput. The bit buffer, its
// count, the input position, the window position and the window's CRC
// register stay in locals for a whole block and go back into InflateState
// only at its normal end and (window position and CRC) right before a
// flush; on a failure nothing is stored back. Never checks a distance
// against the bytes decoded so far: a copy never leaves the window, and
// reaching before the entry's first byte copies what the window holds.
//
// Every byte put into the window also goes through the CRC-32 right away
// (one table lookup a byte, as in UpdateCrc). The lookups form a chain of
// about 7 cycles a byte; run beside the decoding, the processor overlaps
// the two, where a pass over the window at each flush would add them up:
// with the pass, text and binaries at levels 1 to 9 decoded at 0.85 to
// 0.90 times zlib plus the same CRC; beside the decoding, 1.17 to 1.36.
#include "extract/decode_symbols.h"

#include "extract/bit_input.h"

#include <string.h>

const WORD g_rgwBitMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                               0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

namespace {

// Follows links from an entry whose op is above DTE_OP_LINK_BASE down to a
// leaf, dropping the bits of each level passed. Null when the walk meets
// a pattern that is no code.
inline const DecodeTableEntry *WalkSubTables(const DecodeTableEntry *lpEntry, DWORD &dwBits, DWORD &cBits,
                                             InputCursor &in) {
  DWORD op = lpEntry->op;
  while (op > DTE_OP_LINK_BASE) {
    if (BAD_INPUT(op > DTE_OP_LAST_LINK)) return nullptr;
    DropBits(lpEntry->bits, dwBits, cBits);
    op -= DTE_OP_LINK_BASE;
    FillBitBuffer(op, dwBits, cBits, in);
    lpEntry = lpEntry->link + (dwBits & g_rgwBitMask[op]);
    op = lpEntry->op;
  }
  return lpEntry;
}

// The entry of the code at the bit buffer, from a root table of the given
// mask, with the code's bits dropped; null for a pattern that is no code.
inline const DecodeTableEntry *DecodeCode(const DecodeTableEntry *lpTable, DWORD dwMask, DWORD &dwBits, DWORD &cBits,
                                          InputCursor &in) {
  const DecodeTableEntry *lpEntry = lpTable + (dwBits & dwMask);
  if (lpEntry->op > DTE_OP_LINK_BASE) {
    lpEntry = WalkSubTables(lpEntry, dwBits, cBits, in);
    if (BAD_INPUT(lpEntry == nullptr)) return nullptr;
  }
  DropBits(lpEntry->bits, dwBits, cBits);
  return lpEntry;
}

// Puts one byte into the window and through the window's CRC register.
inline void PutByte(LPBYTE lpWindow, DWORD &iWindow, BYTE b, DWORD &dwCrc, const DWORD *lpCrcTable) {
  lpWindow[iWindow++] = b;
  dwCrc = CrcByte(dwCrc, b, lpCrcTable);
}

// Hands a full window to FlushOutput, which reads the window position and
// the CRC of the window's bytes from the state.
inline void FlushFullWindow(DWORD dwCrc) {
  g_inflate.iWindow = WINDOW_SIZE;
  g_inflate.dwWindowCrc = dwCrc;
  FlushOutput();
}

// One decoded byte into the window, flushing the window once it is full.
inline void PutByteAndFlush(LPBYTE lpWindow, DWORD &iWindow, BYTE b, DWORD &dwCrc, const DWORD *lpCrcTable) {
  PutByte(lpWindow, iWindow, b, dwCrc, lpCrcTable);
  if (iWindow == WINDOW_SIZE) {
    FlushFullWindow(dwCrc);
    iWindow = 0;
  }
}

// A block's normal end: its working copies go back into the state.
inline void StoreBlockState(DWORD dwBits, DWORD cBits, DWORD iWindow, DWORD dwCrc, const InputCursor &in) {
  g_inflate.dwBitBuf = dwBits;
  g_inflate.cBitBuf = cBits;
  g_inflate.iWindow = iWindow;
  g_inflate.dwWindowCrc = dwCrc;
  StoreInputCursor(in);
}

}  // namespace

LONG DecodeStoredBlock(void) {
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;
  DWORD iWindow = g_inflate.iWindow;
  LPBYTE lpWindow = g_inflate.lpWindow;
  InputCursor in = TakeInputCursor();
  DWORD dwCrc = g_inflate.dwWindowCrc;
  const DWORD *lpCrcTable = g_inflate.lpCrcTable;

  // LEN and NLEN start at the next byte boundary; whole bytes already held
  // are the stream's next bytes.
  DropBits(cBits & 7, dwBits, cBits);
  FillBitBuffer(16, dwBits, cBits, in);
  DWORD cbLen = dwBits & 0xFFFF;
  DropBits(16, dwBits, cBits);
  FillBitBuffer(16, dwBits, cBits, in);
  if (BAD_INPUT(cbLen != (~dwBits & 0xFFFF))) return DECODE_ERR_DATA;
  DropBits(16, dwBits, cBits);

  while (cbLen != 0) {
    if (DecodeMustStop()) return DECODE_ERR_DATA;
    if (cBits == 0 && in.lpbNext != in.lpbEnd) {
      // A run straight from the input buffer, as far as the buffer, the
      // window and the block allow, instead of one byte at a time through
      // the bit buffer (with the CRC beside it, level 0 went from 0.72 to
      // 1.00 times zlib plus the same CRC, and to 1.13 with CrcBytes).
      // Nothing inside a run can set the abort flag or mark the entry
      // damaged (only a refill or a flush calls out), so one poll per run
      // stands for one per byte.
      DWORD cbRun = static_cast<DWORD>(in.lpbEnd - in.lpbNext);
      if (cbRun > WINDOW_SIZE - iWindow) cbRun = WINDOW_SIZE - iWindow;
      if (cbRun > cbLen) cbRun = cbLen;
      cbLen -= cbRun;
      memcpy(lpWindow + iWindow, in.lpbNext, cbRun);
      dwCrc = CrcBytes(dwCrc, lpWindow + iWindow, cbRun, lpCrcTable);
      in.lpbNext += cbRun;
      iWindow += cbRun;
      // Bits that a top-up left above the count belong to bytes that the
      // run has just taken.
      dwBits = 0;
    } else {
      // Bytes still in the bit buffer, or the one that a refill brings.
      FillBitBuffer(8, dwBits, cBits, in);
      PutByte(lpWindow, iWindow, static_cast<BYTE>(dwBits), dwCrc, lpCrcTable);
      DropBits(8, dwBits, cBits);
      --cbLen;
    }
    if (iWindow == WINDOW_SIZE) {
      FlushFullWindow(dwCrc);
      iWindow = 0;
    }
  }
  if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;

  StoreBlockState(dwBits, cBits, iWindow, dwCrc, in);
  return DECODE_OK;
}

LONG DecodeSymbols(const DecodeTableEntry *lpLitLenTable, LONG cLitLenBits, const DecodeTableEntry *lpDistTable,
                   LONG cDistBits) {
  const DWORD dwLitLenMask = g_rgwBitMask[cLitLenBits];
  const DWORD dwDistMask = g_rgwBitMask[cDistBits];
  const DWORD cLitLenNeed = static_cast<DWORD>(cLitLenBits);
  DWORD iWindow = g_inflate.iWindow;
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;
  LPBYTE lpWindow = g_inflate.lpWindow;
  InputCursor in = TakeInputCursor();
  DWORD dwCrc = g_inflate.dwWindowCrc;
  const DWORD *lpCrcTable = g_inflate.lpCrcTable;

  for (;;) {
    if (DecodeMustStop()) return DECODE_ERR_DATA;
    if (BAD_INPUT(lpLitLenTable == nullptr)) return DECODE_ERR_DATA;
    if (!TopUpBitBuffer(dwBits, cBits, in)) FillBitBuffer(cLitLenNeed, dwBits, cBits, in);
    const DecodeTableEntry *lpEntry = DecodeCode(lpLitLenTable, dwLitLenMask, dwBits, cBits, in);
    if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;

    if (lpEntry->op == DTE_OP_LITERAL) {
      PutByteAndFlush(lpWindow, iWindow, static_cast<BYTE>(lpEntry->value), dwCrc, lpCrcTable);
      // The top-up mostly leaves enough bits for a second code: decoding
      // it without one keeps the top-up off the decoding chain every other
      // code (noise: 5 to 7 per cent faster).
      if (DecodeMustStop()) return DECODE_ERR_DATA;
      if (cBits < cLitLenNeed) continue;
      lpEntry = DecodeCode(lpLitLenTable, dwLitLenMask, dwBits, cBits, in);
      if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;
      if (lpEntry->op == DTE_OP_LITERAL) {
        PutByteAndFlush(lpWindow, iWindow, static_cast<BYTE>(lpEntry->value), dwCrc, lpCrcTable);
        continue;
      }
    }

    DWORD op = lpEntry->op;
    if (op == DTE_OP_END_OF_BLOCK) {
      if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;
      StoreBlockState(dwBits, cBits, iWindow, dwCrc, in);
      return DECODE_OK;
    }

    // A length, then its distance.
    FillBitBuffer(op, dwBits, cBits, in);
    DWORD cbCopy = lpEntry->value + (dwBits & g_rgwBitMask[op]);
    DropBits(op, dwBits, cBits);

    if (BAD_INPUT(lpDistTable == nullptr)) return DECODE_ERR_DATA;
    FillBitBuffer(static_cast<DWORD>(cDistBits), dwBits, cBits, in);
    lpEntry = DecodeCode(lpDistTable, dwDistMask, dwBits, cBits, in);
    if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;
    op = lpEntry->op;
    FillBitBuffer(op, dwBits, cBits, in);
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
      // repeats the bytes that this copy has just written. The CRC goes
      // byte by byte here, not through CrcBytes: most copies are short,
      // and binaries decoded 9 per cent slower that way.
      do {
        PutByte(lpWindow, iWindow, lpWindow[iSource++], dwCrc, lpCrcTable);
      } while (--cbChunk != 0);
      iSource &= WINDOW_SIZE - 1;
      if (iWindow == WINDOW_SIZE) {
        FlushFullWindow(dwCrc);
        iWindow = 0;
      }
    } while (cbCopy != 0);
  }
}
