// One deflate block: its three header bits, and the fixed and dynamic
// Huffman blocks (RFC 1951 3.2.3, 3.2.6, 3.2.7) with their constant tables.
// Relies on the table builder and the symbol decoder.
#pragma once

#include "extract/decode_symbols.h"

#define LITLEN_LOOKUP_BITS 9
#define DIST_LOOKUP_BITS 6

extern const DWORD g_rgdwCodeLengthOrder[19];
extern const WORD g_rgwLengthBase[31];
extern const WORD g_rgwLengthExtra[31];
extern const WORD g_rgwDistBase[30];
extern const WORD g_rgwDistExtra[30];

// Reads a block header at the bit buffer, stores BFINAL at *lpfFinal as
// soon as it is read, and decodes the block. DECODE_OK or the block's
// failing status; the reserved type 3 gives DECODE_ERR_MEMORY.
LONG DecodeBlock(DWORD *lpfFinal);
LONG DecodeFixedBlock(void);
LONG DecodeDynamicBlock(void);
