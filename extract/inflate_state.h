// The decoder's module state: one InflateState for the process, shared by
// every file of payload extraction and by nothing else.
// Relies on extract.h for the public services and sizes. Never touched
// outside extract/ except by tests; not re-entrant (one entry at a time).
#pragma once

#include "extract/extract.h"

struct TableArenaBlock;

struct InflateState {
  // Bit input. Block routines work on local copies and store them back at
  // set points; at most 23 bits are ever held.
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
