// The decoder's module state: one InflateState for the process, shared by
// every file of payload extraction and by nothing else.
// Relies on extract.h for the public services and sizes. Never touched
// outside extract/ except by tests; not re-entrant (one entry at a time).
#pragma once

#include "extract/extract.h"

struct TableArenaBlock;

struct InflateState {
  // Bit input. Block routines work on local copies and store them back at
  // set points. At most 31 bits are held: the symbol loop tops the buffer
  // up from buffered bytes (TopUpBitBuffer); the byte-wise fill never goes
  // past 23.
  DWORD dwBitBuf;
  DWORD cBitBuf;

  // The 32 KB window; iWindow counts its bytes not yet flushed.
  LPBYTE lpWindow;
  DWORD iWindow;

  // The input buffer and the entry's data still unread.
  LPBYTE lpInput;
  DWORD iInput;
  DWORD cbInput;
  LONG lRemaining;

  HFILE hSourceFile;
  HFILE hDestFile;

  // CRC-32: the finished value of the entry so far, and the one running
  // register (unfinished form) that UpdateCrc shares with the engine.
  DWORD dwComputedCrc;
  DWORD dwCrcRegister;
  DWORD *lpCrcTable;
  // The register run over every byte put into the window in this entry.
  // The block routines run each byte through it as they write it (a
  // working copy, stored back with the window position), and a flush
  // makes it the register: the same CRC as running the flushed bytes
  // through UpdateCrc, whose table lookups would otherwise follow the
  // decoding instead of overlapping it.
  DWORD dwWindowCrc;

  HGLOBAL hmemWindow;
  HGLOBAL hmemInput;
  HGLOBAL hmemCrcTable;

  // Decoding-table arena.
  TableArenaBlock *lpArenaFirst;
  TableArenaBlock *lpArenaBlock;
  LPBYTE lpArenaFree;
  DWORD cArenaUsers;

  // 0xFF bytes that the bit input received past the end of the entry's
  // data. A sound stream needs at most two as look-ahead and never
  // consumes one of their bits.
  DWORD cbPastEnd;
  // Every 0xFF byte that the bit input received in place of a byte that
  // could not be had: the look-ahead, and what came after the input ran
  // out or was cancelled. They sit above every bit of data, and nothing
  // decoded from them is ever stored in the window.
  DWORD cbFill;
  // The entry is known to be damaged: its input ran out while data were
  // due, it consumed bits past its end, or it unpacked to more than its
  // memory block holds. The block routines stop at their next poll.
  BOOL fEntryDamaged;
  // End of the memory destination's block when its capacity is known
  // (the front end's own decodes); null for the engine's decodes.
  LPBYTE lpbMemLimit;
};

extern InflateState g_inflate;

// One byte through a CRC-32 register: one table lookup.
inline DWORD CrcByte(DWORD dwCrc, BYTE b, const DWORD *lpTable) {
  return (dwCrc >> 8) ^ lpTable[(dwCrc ^ b) & 0xFF];
}

// Keeps a value as computed, so that the compiler cannot fold it into the
// chain that it was computed to shorten (CrcBytes).
#if defined(__GNUC__) || defined(__clang__)
#define KEEP_AS_COMPUTED(v) __asm__("" : "+r"(v))
#else
#define KEEP_AS_COMPUTED(v) ((void)0)
#endif

// cb bytes through a CRC-32 register, one table lookup a byte, as
// CrcByte does them one by one. The lookups form a chain; here each index
// is the previous entry XOR a value ready before that entry arrives,
// (register >> 8) ^ byte, so one xor and a byte extension lie between two
// lookups instead of two xors and the extension. UpdateCrc alone runs at
// 440 MB/s so, the loop of CrcByte at 385; stored data (level 0) decode
// 1.13 times as fast as with that loop.
inline DWORD CrcBytes(DWORD dwCrc, const BYTE *lpb, DWORD cb, const DWORD *lpTable) {
  if (cb == 0) return dwCrc;
  DWORD iIndex = (dwCrc ^ *lpb++) & 0xFF;
  DWORD dwHigh = dwCrc >> 8;
  while (--cb != 0) {
    DWORD dwNext = dwHigh ^ *lpb++;
    KEEP_AS_COMPUTED(dwNext);
    DWORD dwEntry = lpTable[iIndex];
    iIndex = (dwEntry ^ dwNext) & 0xFF;
    dwHigh = (dwEntry ^ dwHigh) >> 8;
  }
  return lpTable[iIndex] ^ dwHigh;
}
