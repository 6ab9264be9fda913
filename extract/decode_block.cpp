// Block header, fixed and dynamic Huffman blocks: the code lengths of each
// block, its tables, its symbols, then its tables freed.
// Relies on BuildDecodeTable/FreeDecodeTable and DecodeSymbols. Tables
// live for one block and are never cached; a block that fails leaves the
// tables it still holds to the arena, which the entry reader drains.
#include "extract/decode_block.h"

#include "extract/bit_input.h"

// RFC 1951 3.2.7.
const DWORD g_rgdwCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// RFC 1951 3.2.5, literal/length codes 257 to 287; 286 and 287 carry the
// mark 99, which the symbol decoder takes for no code.
const WORD g_rgwLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const WORD g_rgwLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                   3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const WORD g_rgwDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const WORD g_rgwDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

namespace {

constexpr DWORD kMaxLitLenCodes = 286;
constexpr DWORD kMaxDistCodes = 30;
constexpr LONG kFixedLitLenBits = 7;
constexpr LONG kFixedDistBits = 5;
constexpr LONG kCodeLengthBits = 7;

// Takes n bits from the working pair.
inline DWORD TakeBits(DWORD n, DWORD &dwBits, DWORD &cBits) {
  FillBitBuffer(n, dwBits, cBits);
  DWORD dwValue = dwBits & g_rgwBitMask[n];
  DropBits(n, dwBits, cBits);
  return dwValue;
}

// A Huffman block's codes through its two tables, which are freed when
// the block ends normally; a failing block leaves them to the arena.
LONG DecodeWithTables(DecodeTableEntry *lpLitLen, LONG cLitLenBits, DecodeTableEntry *lpDist, LONG cDistBits) {
  if (DecodeSymbols(lpLitLen, cLitLenBits, lpDist, cDistBits) != DECODE_OK) return DECODE_ERR_DATA;
  FreeDecodeTable(lpLitLen);
  FreeDecodeTable(lpDist);
  return DECODE_OK;
}

}  // namespace

LONG DecodeBlock(DWORD *lpfFinal) {
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;
  *lpfFinal = TakeBits(1, dwBits, cBits);
  DWORD dwType = TakeBits(2, dwBits, cBits);
  g_inflate.dwBitBuf = dwBits;
  g_inflate.cBitBuf = cBits;
  // A header made of look-ahead bits is no block of this entry.
  if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;

  switch (dwType) {
    case 0:
      return DecodeStoredBlock();
    case 1:
      return DecodeFixedBlock();
    case 2:
      return DecodeDynamicBlock();
    default:
      return DECODE_ERR_MEMORY;
  }
}

LONG DecodeFixedBlock(void) {
  DWORD rgdwLengths[288];
  DWORD s = 0;
  for (; s < 144; ++s) rgdwLengths[s] = 8;
  for (; s < 256; ++s) rgdwLengths[s] = 9;
  for (; s < 280; ++s) rgdwLengths[s] = 7;
  for (; s < 288; ++s) rgdwLengths[s] = 8;
  DecodeTableEntry *lpLitLen = nullptr;
  LONG cLitLenBits = kFixedLitLenBits;
  LONG lStatus = BuildDecodeTable(288, 257, rgdwLengths, g_rgwLengthBase, g_rgwLengthExtra, &lpLitLen, &cLitLenBits);
  if (lStatus != DECODE_OK) return lStatus;

  // Thirty five-bit codes leave two patterns unused (distance codes 30 and
  // 31): incomplete by design, and decoded from all the same.
  for (s = 0; s < 30; ++s) rgdwLengths[s] = 5;
  DecodeTableEntry *lpDist = nullptr;
  LONG cDistBits = kFixedDistBits;
  lStatus = BuildDecodeTable(30, 0, rgdwLengths, g_rgwDistBase, g_rgwDistExtra, &lpDist, &cDistBits);
  if (lStatus != DECODE_OK && lStatus != DECODE_ERR_DATA) {
    FreeDecodeTable(lpLitLen);
    return lStatus;
  }

  return DecodeWithTables(lpLitLen, cLitLenBits, lpDist, cDistBits);
}

LONG DecodeDynamicBlock(void) {
  // Literal/length lengths, then the distance lengths without a gap, so
  // that a repeat may run from one into the other.
  DWORD rgdwLengths[kMaxLitLenCodes + kMaxDistCodes];
  DWORD dwBits = g_inflate.dwBitBuf;
  DWORD cBits = g_inflate.cBitBuf;

  DWORD cLitLen = TakeBits(5, dwBits, cBits) + 257;
  DWORD cDist = TakeBits(5, dwBits, cBits) + 1;
  DWORD cCodeLen = TakeBits(4, dwBits, cBits) + 4;
  if (BAD_INPUT(cLitLen > kMaxLitLenCodes || cDist > kMaxDistCodes)) return DECODE_ERR_DATA;

  DWORD j = 0;
  for (; j < cCodeLen; ++j) rgdwLengths[g_rgdwCodeLengthOrder[j]] = TakeBits(3, dwBits, cBits);
  for (; j < 19; ++j) rgdwLengths[g_rgdwCodeLengthOrder[j]] = 0;
  // Lengths read from look-ahead are no code: the entry's input ran out,
  // whatever the builder would make of them.
  if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;

  DecodeTableEntry *lpCodeLen = nullptr;
  LONG cCodeLenBits = kCodeLengthBits;
  LONG lStatus = BuildDecodeTable(19, 19, rgdwLengths, nullptr, nullptr, &lpCodeLen, &cCodeLenBits);
  if (lStatus != DECODE_OK) {
    if (lStatus == DECODE_ERR_DATA) FreeDecodeTable(lpCodeLen);
    return lStatus;
  }
  if (BAD_INPUT(lpCodeLen == nullptr)) return DECODE_ERR_DATA;

  // No code-length code is longer than 7 bits: one level, no links.
  const DWORD dwCodeLenMask = g_rgwBitMask[cCodeLenBits];
  DWORD cTotal = cLitLen + cDist;
  DWORD iLength = 0;
  DWORD dwPrevious = 0;
  while (iLength < cTotal) {
    FillBitBuffer(static_cast<DWORD>(cCodeLenBits), dwBits, cBits);
    const DecodeTableEntry *lpEntry = lpCodeLen + (dwBits & dwCodeLenMask);
    DropBits(lpEntry->bits, dwBits, cBits);
    if (BAD_INPUT(lpEntry->op == DTE_OP_UNUSED)) return DECODE_ERR_DATA;
    DWORD dwSymbol = lpEntry->value;
    if (dwSymbol < 16) {
      rgdwLengths[iLength++] = dwPrevious = dwSymbol;
      continue;
    }
    DWORD cRepeat;
    DWORD dwRepeated;
    if (dwSymbol == 16) {
      cRepeat = 3 + TakeBits(2, dwBits, cBits);
      dwRepeated = dwPrevious;
    } else if (dwSymbol == 17) {
      cRepeat = 3 + TakeBits(3, dwBits, cBits);
      dwRepeated = 0;
    } else {
      cRepeat = 11 + TakeBits(7, dwBits, cBits);
      dwRepeated = 0;
    }
    if (BAD_INPUT(iLength + cRepeat > cTotal)) return DECODE_ERR_DATA;
    while (cRepeat-- != 0) rgdwLengths[iLength++] = dwRepeated;
    dwPrevious = dwRepeated;
  }
  FreeDecodeTable(lpCodeLen);
  if (BAD_INPUT(ReadPastEnd(cBits))) return DECODE_ERR_DATA;
  g_inflate.dwBitBuf = dwBits;
  g_inflate.cBitBuf = cBits;

  DecodeTableEntry *lpLitLen = nullptr;
  LONG cLitLenBits = LITLEN_LOOKUP_BITS;
  lStatus = BuildDecodeTable(cLitLen, 257, rgdwLengths, g_rgwLengthBase, g_rgwLengthExtra, &lpLitLen, &cLitLenBits);
  if (lStatus != DECODE_OK) {
    if (lStatus == DECODE_ERR_DATA) FreeDecodeTable(lpLitLen);
    return lStatus;
  }
  // Unlike the fixed block's, an incomplete distance code is refused; a
  // lone one-bit code and no code at all pass as DECODE_OK.
  DecodeTableEntry *lpDist = nullptr;
  LONG cDistBits = DIST_LOOKUP_BITS;
  lStatus = BuildDecodeTable(cDist, 0, rgdwLengths + cLitLen, g_rgwDistBase, g_rgwDistExtra, &lpDist, &cDistBits);
  if (lStatus != DECODE_OK) {
    FreeDecodeTable(lpLitLen);
    if (lStatus == DECODE_ERR_DATA) FreeDecodeTable(lpDist);
    return lStatus;
  }

  return DecodeWithTables(lpLitLen, cLitLenBits, lpDist, cDistBits);
}
