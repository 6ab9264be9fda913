// Decoding of one block's contents into the window: a stored block's
// bytes, or a Huffman block's literals and length/distance copies up to
// its end-of-block code (RFC 1951 3.2.4, 3.2.5).
// Relies on the bit input, the window flush and the tables' layout.
#pragma once

#include "extract/decode_table.h"

// Entry n is 2^n - 1: the low n bits of the bit buffer.
extern const WORD g_rgwBitMask[17];

// A stored block whose three header bits have been consumed. DECODE_OK or
// DECODE_ERR_DATA.
LONG DecodeStoredBlock(void);

// The codes of a Huffman block up to its end-of-block code, from the root
// tables as the builder returned them (null with 0 bits when a code has
// no lengths). DECODE_OK at the end of the block, else DECODE_ERR_DATA.
LONG DecodeSymbols(const DecodeTableEntry *lpLitLenTable, LONG cLitLenBits, const DecodeTableEntry *lpDistTable,
                   LONG cDistBits);
