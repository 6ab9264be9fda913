// Huffman decoding tables built from code lengths (RFC 1951 3.2.2), and the
// arena that their memory comes from.
// Relies on InflateState's arena members and the platform's movable
// global memory. Tables live for one block; the arena's blocks go back to
// the system whenever no table is counted as in use.
#pragma once

#include "extract/inflate_state.h"

// One table entry: 8 bytes on the platform (a 4-byte link).
struct DecodeTableEntry {
  DecodeTableEntry *link;  // link: the sub-table; header: the build's next table
  WORD value;              // symbol, or base value of a length or distance
  BYTE bits;               // code bits taken at this level; in a link, the lookup bits
  BYTE op;                 // DTE_OP_* or the number of extra bits
};

// The first bytes of every arena block.
struct TableArenaBlock {
  HGLOBAL handle;         // this block's own handle
  TableArenaBlock *next;  // the block opened after this one
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DecodeTableEntry) == 8, "table entries are 8 bytes");
static_assert(sizeof(TableArenaBlock) == 8, "arena block header is 8 bytes");
#endif

#define ARENA_BLOCK_SIZE 0x7FF0
#define ARENA_MAX_REQUEST (ARENA_BLOCK_SIZE - static_cast<LONG>(sizeof(TableArenaBlock)))

// Values of DecodeTableEntry::op besides extra-bit counts (0 to 13).
#define DTE_OP_END_OF_BLOCK 15  // simple symbol 256 or above
#define DTE_OP_LITERAL 16       // simple symbol below 256
#define DTE_OP_LINK_BASE 16     // 17 to 32: a sub-table of op - 16 index bits
#define DTE_OP_LAST_LINK 32     // anything above is no code at all
#define DTE_OP_INVALID 99       // extra-bit mark of literal/length codes 286 and 287
#define DTE_OP_UNUSED 255       // a pattern that no code takes

// Builds the tables of one code from cCodes lengths (1 to 288, each at most
// 16). Symbols below cSimple stand for themselves; the others take their
// value and op from lpBase and lpExtra at symbol - cSimple. *lpcBits holds
// the lookup bits asked and receives those used. Returns DECODE_OK
// (complete, a lone one-bit code, or every length 0: null table),
// DECODE_ERR_DATA (incomplete: the tables are built and the caller frees
// them), DECODE_ERR_MEMORY (nothing left in use) or
// DECODE_ERR_OVERSUBSCRIBED (nothing allocated).
LONG BuildDecodeTable(DWORD cCodes, DWORD cSimple, const DWORD *lpLengths, const WORD *lpBase,
                      const WORD *lpExtra, DecodeTableEntry **lplpTable, LONG *lpcBits);

// Ends the arena use of every table of one build; null does nothing.
void FreeDecodeTable(DecodeTableEntry *lpTable);

// cbSize bytes of arena space, or null when refused.
LPVOID ArenaAlloc(LONG cbSize);
// Ends one use; frees every block when no use is left.
void ArenaRelease(void);
