// The decoder's two edges: bits in from the input buffer (RFC 1951 bit
// order: the stream's next bit is bit 0 of the bit buffer) and bytes out
// of the window to the write service or to memory.
// Relies on InflateState and StubParams. The bit routines work on the
// caller's working pair, never on InflateState's copy.
#pragma once

#include "params/bad_input.h"
#include "extract/inflate_state.h"

// First byte of a fresh read of the entry's data (0 to 255), or -1 when no
// data could be had. Only FillBitBuffer calls it, once its buffer is used up.
LONG RefillInput(void);

// Hands the iWindow bytes at the window's start to the destination, takes
// the CRC-32 of everything flushed from dwWindowCrc (the block routines
// store it with iWindow) and empties the window.
void FlushOutput(void);

// Tops the pair up to at least n bits (n at most 16), one byte at a time.
// Bytes that cannot be had enter as 0xFF; the block routines learn of it
// through DecodeMustStop, UsedFillBits and ReadPastEnd. The block headers
// use this form; the symbol and stored-byte loops use the cursor's below.
inline void FillBitBuffer(DWORD n, DWORD &dwBits, DWORD &cBits) {
  while (cBits < n) {
    DWORD dwByte;
    if (g_inflate.iInput < g_inflate.cbInput) {
      dwByte = g_inflate.lpInput[g_inflate.iInput++];
    } else {
      dwByte = static_cast<DWORD>(RefillInput()) & 0xFF;
    }
    dwBits |= dwByte << cBits;
    cBits += 8;
  }
}

// The input buffer's read position and end, held in locals by the symbol
// and stored-byte loops instead of iInput and cbInput: every window store
// goes through a byte pointer, which may alias InflateState, so members
// would be reloaded after each byte.
struct InputCursor {
  const BYTE *lpbNext;
  const BYTE *lpbEnd;
};

inline InputCursor TakeInputCursor(void) {
  return {g_inflate.lpInput + g_inflate.iInput, g_inflate.lpInput + g_inflate.cbInput};
}

inline void StoreInputCursor(const InputCursor &in) {
  g_inflate.iInput = static_cast<DWORD>(in.lpbNext - g_inflate.lpInput);
}

// Tops the working pair up from the input buffer in one step, to 24 to 31
// bits, taking the whole bytes that fit; FALSE, changing nothing, when
// fewer than four bytes are buffered. The symbol loop calls it before
// every code instead of adding one byte at a time while fewer bits are
// held than asked: that test changes its outcome from code to code and
// mispredicts (against zlib with the same CRC, text went from 1.17 to 1.35
// times, binaries from 1.30 to 1.56, noise from 1.17 to 1.54). Only
// buffered bytes are taken, so the refill, the disk prompts and the
// look-ahead past the entry's end happen exactly where the byte-wise fill
// has them: a refill is still asked for only when fewer bits are held
// than needed and the buffer is used up.
// Bits above the count may hold the part of the next byte that the word
// brought: every fill ORs a byte in at the count, so the next fill adds
// the same bits there, and a reader that takes bytes straight from the
// buffer clears them first.
inline BOOL TopUpBitBuffer(DWORD &dwBits, DWORD &cBits, InputCursor &in) {
  if (in.lpbEnd - in.lpbNext < 4) return FALSE;
  const BYTE *lpb = in.lpbNext;
  DWORD dwWord = lpb[0] | static_cast<DWORD>(lpb[1]) << 8 | static_cast<DWORD>(lpb[2]) << 16 |
                 static_cast<DWORD>(lpb[3]) << 24;
  dwBits |= dwWord << cBits;
  in.lpbNext += (31 - cBits) >> 3;
  cBits |= 24;
  return TRUE;
}

// FillBitBuffer at the end of the input buffer: the byte-wise fill with its
// refill, and the cursor taken anew from InflateState. Works on copies so
// that the caller's working pair never has its address taken: taken, the
// pair would live in memory, and each bit-buffer update would go through a
// store and a reload (binaries and noise decoded 5 to 15 per cent slower).
struct BitFill {
  DWORD dwBits;
  DWORD cBits;
  InputCursor in;
};
BitFill FillBitBufferAtEnd(DWORD n, BitFill fill);

// FillBitBuffer through the cursor: at least n bits (n at most 16).
inline void FillBitBuffer(DWORD n, DWORD &dwBits, DWORD &cBits, InputCursor &in) {
  if (cBits >= n || TopUpBitBuffer(dwBits, cBits, in)) return;
  BitFill fill = FillBitBufferAtEnd(n, {dwBits, cBits, in});
  dwBits = fill.dwBits;
  cBits = fill.cBits;
  in = fill.in;
}

inline void DropBits(DWORD n, DWORD &dwBits, DWORD &cBits) {
  dwBits >>= n;
  cBits -= n;
}

// Checked before a byte or a copy decoded where the bit buffer may hold
// fill goes into the window, with the working bit count after its bits
// were dropped: TRUE when those bits reached into the fill, which sits
// above every bit of data. The fill comes only once the input buffer is
// used up for the rest of the entry, so a successful TopUpBitBuffer means
// that none is held.
inline BOOL UsedFillBits(DWORD cBits) { return cBits < 8 * g_inflate.cbFill; }

// Polled before each code and each stored byte: a cancel, a failed write,
// or an entry already known to be damaged ends the block.
inline BOOL DecodeMustStop(void) {
  return g_stubParams.fAbort != 0 || BAD_INPUT(g_inflate.fEntryDamaged);
}

// Checked where a block ends normally and before a dynamic header's
// lengths are built into a code, with the working bit count: TRUE when the
// block used bits that lie past the entry's data (the 0xFF look-ahead sits
// above every real bit, so any of it consumed means fewer bits held than
// were added), or the entry is otherwise damaged.
inline BOOL ReadPastEnd(DWORD cBits) {
  return g_inflate.fEntryDamaged || cBits < 8 * g_inflate.cbPastEnd;
}
