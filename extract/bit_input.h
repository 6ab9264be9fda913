// The decoder's two edges: bits in from the input buffer (RFC 1951 bit
// order: the stream's next bit is bit 0 of the bit buffer) and bytes out
// of the window to the write service or to memory.
// Relies on InflateState and StubParams. The bit routines work on the
// caller's working pair, never on InflateState's copy.
#pragma once

#include "extract/bad_input.h"
#include "extract/inflate_state.h"

// First byte of a fresh read of the entry's data (0 to 255), or -1 when no
// data could be had. Only FillBitBuffer calls it, once its buffer is used up.
LONG RefillInput(void);

// Hands the iWindow bytes at the window's start to the destination, runs
// them through the CRC-32 and empties the window.
void FlushOutput(void);

// Tops the pair up to at least n bits (n at most 16). Bytes that cannot be
// had enter as 0xFF; the block routines learn of it through
// DecodeMustStop and ReadPastEnd.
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

inline void DropBits(DWORD n, DWORD &dwBits, DWORD &cBits) {
  dwBits >>= n;
  cBits -= n;
}

// Polled before each code and each stored byte: a cancel, a failed write,
// or an entry already known to be damaged ends the block.
inline BOOL DecodeMustStop(void) {
  return g_stubParams.fAbort != 0 || BAD_INPUT(g_inflate.fEntryDamaged);
}

// Checked where a block ends normally, with the working bit count: TRUE
// when the block used bits that lie past the entry's data (the 0xFF
// look-ahead sits above every real bit, so any of it consumed means fewer
// bits held than were added), or the entry is otherwise damaged.
inline BOOL ReadPastEnd(DWORD cBits) {
  return g_inflate.fEntryDamaged || cBits < 8 * g_inflate.cbPastEnd;
}
