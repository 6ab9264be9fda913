// Stored blocks and symbol decoding into the 32 KB ring window.
// Relies on FillBitBuffer/DropBits and FlushOutput. The bit buffer, its
// count, the input position, the window position and the window's CRC
// register stay in locals for a whole block and go back into InflateState
// only at its normal end, (window position and CRC) right before a flush,
// and around each code decoded near the end of the input buffer. Never
// puts into the window a byte decoded from bits that lie past the
// entry's data. Never checks a distance against the bytes decoded so far:
// a copy never leaves the window, and reaching before the entry's first
// byte copies what the window holds.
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

// The symbol loop's helpers go into it whatever the compiler weighs: out
// of line, the working pair and the cursor that they take by reference
// live in memory (27 to 34 per cent more instructions on text and
// binaries). The loop's code for the end of the input buffer stays out of
// it, so that it takes none of the loop's registers.
#if defined(__GNUC__) || defined(__clang__)
#define LOOP_INLINE inline __attribute__((always_inline))
#define NEAR_END_NOINLINE __attribute__((noinline))
#else
#define LOOP_INLINE inline
#define NEAR_END_NOINLINE
#endif

namespace {

// Follows links from an entry whose op is above DTE_OP_LINK_BASE down to a
// leaf, dropping the bits of each level passed. Null when the walk meets
// a pattern that is no code.
LOOP_INLINE const DecodeTableEntry *WalkSubTables(const DecodeTableEntry *lpEntry, DWORD &dwBits, DWORD &cBits,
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
LOOP_INLINE const DecodeTableEntry *DecodeCode(const DecodeTableEntry *lpTable, DWORD dwMask, DWORD &dwBits,
                                               DWORD &cBits, InputCursor &in) {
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

// The rest of a length code: its extra bits, the distance code and its
// extra bits. FALSE when the block has no distance code or the distance
// is no code.
LOOP_INLINE BOOL TakeLengthAndDistance(const DecodeTableEntry *lpLength, const DecodeTableEntry *lpDistTable,
                                       DWORD dwDistMask, DWORD cDistBits, DWORD &dwBits, DWORD &cBits, InputCursor &in,
                                       DWORD *lpcbCopy, DWORD *lpdwDistance) {
  DWORD op = lpLength->op;
  FillBitBuffer(op, dwBits, cBits, in);
  *lpcbCopy = lpLength->value + (dwBits & g_rgwBitMask[op]);
  DropBits(op, dwBits, cBits);

  if (BAD_INPUT(lpDistTable == nullptr)) return FALSE;
  FillBitBuffer(cDistBits, dwBits, cBits, in);
  const DecodeTableEntry *lpEntry = DecodeCode(lpDistTable, dwDistMask, dwBits, cBits, in);
  if (BAD_INPUT(lpEntry == nullptr)) return FALSE;
  op = lpEntry->op;
  FillBitBuffer(op, dwBits, cBits, in);
  *lpdwDistance = lpEntry->value + (dwBits & g_rgwBitMask[op]);
  DropBits(op, dwBits, cBits);
  return TRUE;
}

// A length/distance copy into the window. Chunks end where the source or
// the destination reaches the window's end, so the byte loop tests
// neither for wrapping nor for a flush.
LOOP_INLINE void CopyInWindow(LPBYTE lpWindow, DWORD &iWindow, DWORD cbCopy, DWORD dwDistance, DWORD &dwCrc,
                              const DWORD *lpCrcTable) {
  DWORD iSource = (iWindow - dwDistance) & (WINDOW_SIZE - 1);
  do {
    DWORD cbChunk = WINDOW_SIZE - (iSource > iWindow ? iSource : iWindow);
    if (cbChunk > cbCopy) cbChunk = cbCopy;
    cbCopy -= cbChunk;
    // Forwards, one byte at a time: a distance shorter than the length
    // repeats the bytes that this copy has just written. The CRC goes
    // byte by byte here, not through CrcBytes: most copies are short, and
    // binaries decoded 9 per cent slower that way.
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

// Bytes that the symbol loop's fast path wants buffered: after its top-up
// (which takes at most 3 of them) the rest give 40 bits to the 24 or more
// that it holds, 64 in all, and the most that a literal, a length code
// and its copy can take is 63 (15, 15, 5 extra bits, 15 and 13). No bit of
// those can then come from the fill, which only enters an empty buffer.
constexpr LONG kFastPathBytes = 8;

// What DecodeCodeNearEnd made of one code.
struct NearEndCode {
  LONG lKind;  // NEC_*
  DWORD cbCopy;
  DWORD dwDistance;
};

enum {
  NEC_LITERAL,       // a literal went into the window
  NEC_COPY,          // a copy is due: cbCopy bytes from dwDistance back
  NEC_END_OF_BLOCK,  // the block's end, with no bit of the fill used
  NEC_DAMAGED,       // no code, or bits taken from the fill
};

// One code where fewer than kFastPathBytes are buffered, on the working
// state that the symbol loop stored back into InflateState (so that the
// loop's locals never have their address taken): byte by byte, through
// the refill and, past the data's end, the look-ahead. A literal or a
// copy whose bits reached into the fill is damage (UsedFillBits), checked
// here only: out of line, so that the fast loop's registers stay as they
// were. A copy is left to the loop, which has its code already.
NEAR_END_NOINLINE NearEndCode DecodeCodeNearEnd(const DecodeTableEntry *lpLitLenTable, DWORD dwLitLenMask,
                                                DWORD cLitLenNeed, const DecodeTableEntry *lpDistTable,
                                                DWORD dwDistMask, DWORD cDistBits) {
  NearEndCode c = {NEC_DAMAGED, 0, 0};
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;
  DWORD iWindow = g_inflate.iWindow;
  DWORD dwCrc = g_inflate.dwWindowCrc;
  InputCursor in = TakeInputCursor();
  FillBitBuffer(cLitLenNeed, dwBits, cBits, in);
  const DecodeTableEntry *lpEntry = DecodeCode(lpLitLenTable, dwLitLenMask, dwBits, cBits, in);
  if (BAD_INPUT(lpEntry == nullptr)) return c;
  if (lpEntry->op == DTE_OP_LITERAL) {
    if (BAD_INPUT(UsedFillBits(cBits))) return c;
    PutByteAndFlush(g_inflate.lpWindow, iWindow, static_cast<BYTE>(lpEntry->value), dwCrc, g_inflate.lpCrcTable);
    c.lKind = NEC_LITERAL;
  } else if (lpEntry->op == DTE_OP_END_OF_BLOCK) {
    if (BAD_INPUT(ReadPastEnd(cBits))) return c;
    c.lKind = NEC_END_OF_BLOCK;
  } else {
    if (!TakeLengthAndDistance(lpEntry, lpDistTable, dwDistMask, cDistBits, dwBits, cBits, in, &c.cbCopy,
                               &c.dwDistance)) {
      return c;
    }
    if (BAD_INPUT(UsedFillBits(cBits))) return c;
    c.lKind = NEC_COPY;
  }
  StoreBlockState(dwBits, cBits, iWindow, dwCrc, in);
  return c;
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
      BYTE b = static_cast<BYTE>(dwBits);
      DropBits(8, dwBits, cBits);
      if (BAD_INPUT(UsedFillBits(cBits))) return DECODE_ERR_DATA;
      PutByte(lpWindow, iWindow, b, dwCrc, lpCrcTable);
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

  // A block without literal/length codes fails at its first code.
  if (BAD_INPUT(lpLitLenTable == nullptr)) return DECODE_ERR_DATA;
  // No byte may be decoded from the fill. Checked before every literal and
  // copy, that cost 11 per cent more instructions on noise and 3 to 5 on
  // text and binaries; checked before the copies alone, still 3.5 on noise
  // (the loop's registers were allocated anew, the bit buffer spilled).
  // With kFastPathBytes buffered no check is needed, so the fast loop runs
  // while they are, and the codes near the end of the buffer go one at a
  // time through DecodeCodeNearEnd, which makes them: instructions within
  // 1 per cent of the loop without the checks, branches unchanged.
  for (;;) {
    while (in.lpbEnd - in.lpbNext >= kFastPathBytes) {
      if (DecodeMustStop()) return DECODE_ERR_DATA;
      TopUpBitBuffer(dwBits, cBits, in);  // cannot fail here
      const DecodeTableEntry *lpEntry = DecodeCode(lpLitLenTable, dwLitLenMask, dwBits, cBits, in);
      if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;

      if (lpEntry->op == DTE_OP_LITERAL) {
        PutByteAndFlush(lpWindow, iWindow, static_cast<BYTE>(lpEntry->value), dwCrc, lpCrcTable);
        // The top-up mostly leaves enough bits for a second code: decoding
        // it without one keeps the top-up off the decoding chain every
        // other code (noise: 5 to 7 per cent faster).
        if (DecodeMustStop()) return DECODE_ERR_DATA;
        if (cBits < cLitLenNeed) continue;
        lpEntry = DecodeCode(lpLitLenTable, dwLitLenMask, dwBits, cBits, in);
        if (BAD_INPUT(lpEntry == nullptr)) return DECODE_ERR_DATA;
        if (lpEntry->op == DTE_OP_LITERAL) {
          PutByteAndFlush(lpWindow, iWindow, static_cast<BYTE>(lpEntry->value), dwCrc, lpCrcTable);
          continue;
        }
      }

      if (lpEntry->op == DTE_OP_END_OF_BLOCK) {
        if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;
        StoreBlockState(dwBits, cBits, iWindow, dwCrc, in);
        return DECODE_OK;
      }
      DWORD cbCopy;
      DWORD dwDistance;
      if (!TakeLengthAndDistance(lpEntry, lpDistTable, dwDistMask, static_cast<DWORD>(cDistBits), dwBits, cBits, in,
                                 &cbCopy, &dwDistance)) {
        return DECODE_ERR_DATA;
      }
      CopyInWindow(lpWindow, iWindow, cbCopy, dwDistance, dwCrc, lpCrcTable);
    }

    // Fewer than kFastPathBytes buffered: one code, out of line.
    if (DecodeMustStop()) return DECODE_ERR_DATA;
    StoreBlockState(dwBits, cBits, iWindow, dwCrc, in);
    NearEndCode c = DecodeCodeNearEnd(lpLitLenTable, dwLitLenMask, cLitLenNeed, lpDistTable, dwDistMask,
                                      static_cast<DWORD>(cDistBits));
    if (BAD_INPUT(c.lKind == NEC_DAMAGED)) return DECODE_ERR_DATA;
    if (c.lKind == NEC_END_OF_BLOCK) return DECODE_OK;
    dwBits = g_inflate.dwBitBuf;
    cBits = g_inflate.cBitBuf;
    iWindow = g_inflate.iWindow;
    dwCrc = g_inflate.dwWindowCrc;
    in = TakeInputCursor();
    if (c.lKind == NEC_COPY) CopyInWindow(lpWindow, iWindow, c.cbCopy, c.dwDistance, dwCrc, lpCrcTable);
  }
}
