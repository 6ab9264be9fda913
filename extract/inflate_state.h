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
