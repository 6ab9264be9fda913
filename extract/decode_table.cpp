// Canonical Huffman decoding tables (a first level of lookup bits, then
// sub-tables for longer codes) and the arena that they are carved from.
// Relies on InflateState's arena members and GlobalAlloc/GlobalLock.
// Never gives space back table by table: a release is one decrement, and
// every block is freed together when the count of users comes back to 0.
#include "extract/decode_table.h"

#include "params/bad_input.h"

namespace {

constexpr LONG kMaxCodeBits = 16;
constexpr DWORD kMaxCodes = 288;

}  // namespace

LPVOID ArenaAlloc(LONG cbSize) {
  if (cbSize > ARENA_MAX_REQUEST) return nullptr;
  TableArenaBlock *lpBlock = g_inflate.lpArenaBlock;
  if (lpBlock != nullptr) {
    LPBYTE lpbEnd = reinterpret_cast<LPBYTE>(lpBlock) + ARENA_BLOCK_SIZE;
    // Strictly more room than asked: an exact fit opens a new block.
    if (lpbEnd - g_inflate.lpArenaFree > cbSize) {
      LPBYTE lpb = g_inflate.lpArenaFree;
      g_inflate.lpArenaFree = lpb + cbSize;
      ++g_inflate.cArenaUsers;
      return lpb;
    }
  }
  HGLOBAL hmem = GlobalAlloc(GMEM_MOVEABLE, ARENA_BLOCK_SIZE);
  if (hmem == nullptr) return nullptr;
  TableArenaBlock *lpNew = static_cast<TableArenaBlock *>(GlobalLock(hmem));
  if (lpNew == nullptr) {
    GlobalFree(hmem);
    return nullptr;
  }
  lpNew->handle = hmem;
  lpNew->next = nullptr;
  if (g_inflate.lpArenaFirst == nullptr) {
    g_inflate.lpArenaFirst = lpNew;
  } else {
    g_inflate.lpArenaBlock->next = lpNew;
  }
  g_inflate.lpArenaBlock = lpNew;
  LPBYTE lpb = reinterpret_cast<LPBYTE>(lpNew + 1);
  g_inflate.lpArenaFree = lpb + cbSize;
  ++g_inflate.cArenaUsers;
  return lpb;
}

void ArenaRelease(void) {
  if (--g_inflate.cArenaUsers != 0) return;
  TableArenaBlock *lpBlock = g_inflate.lpArenaFirst;
  while (lpBlock != nullptr) {
    TableArenaBlock *lpNext = lpBlock->next;
    HGLOBAL hmem = lpBlock->handle;
    GlobalUnlock(hmem);
    GlobalFree(hmem);
    lpBlock = lpNext;
  }
  g_inflate.lpArenaFirst = nullptr;
  g_inflate.lpArenaBlock = nullptr;
  g_inflate.lpArenaFree = nullptr;
}

void FreeDecodeTable(DecodeTableEntry *lpTable) {
  while (lpTable != nullptr) {
    // Read the chain before the release: the last one frees the blocks.
    DecodeTableEntry *lpNext = lpTable[-1].link;
    ArenaRelease();
    lpTable = lpNext;
  }
}

LONG BuildDecodeTable(DWORD cCodes, DWORD cSimple, const DWORD *lpLengths, const WORD *lpBase,
                      const WORD *lpExtra, DecodeTableEntry **lplpTable, LONG *lpcBits) {
  // Codes per length.
  DWORD rgcLength[kMaxCodeBits + 1] = {};
  for (DWORD s = 0; s < cCodes; ++s) ++rgcLength[lpLengths[s]];
  if (rgcLength[0] == cCodes) {
    *lplpTable = nullptr;
    *lpcBits = 0;
    return DECODE_OK;
  }

  // Shortest and longest lengths; the lookup bits lie between them.
  LONG cShortest = 1;
  while (rgcLength[cShortest] == 0) ++cShortest;
  LONG cLongest = kMaxCodeBits;
  while (rgcLength[cLongest] == 0) --cLongest;
  LONG cLookup = *lpcBits;
  if (cLookup < cShortest) cLookup = cShortest;
  if (cLookup > cLongest) cLookup = cLongest;
  *lpcBits = cLookup;

  // Code space left free; negative means over-subscribed.
  LONG cFree = 1L << cShortest;
  for (LONG len = cShortest; len < cLongest; ++len) {
    cFree -= static_cast<LONG>(rgcLength[len]);
    if (BAD_INPUT(cFree < 0)) return DECODE_ERR_OVERSUBSCRIBED;
    cFree <<= 1;
  }
  cFree -= static_cast<LONG>(rgcLength[cLongest]);
  if (BAD_INPUT(cFree < 0)) return DECODE_ERR_OVERSUBSCRIBED;
  // The free patterns become unused codes of the longest length, so the
  // walk below always fills the whole code space.
  rgcLength[cLongest] += static_cast<DWORD>(cFree);

  // Symbols ordered by length, then by symbol: the canonical code order.
  DWORD rgiOffset[kMaxCodeBits + 2];
  rgiOffset[1] = 0;
  for (LONG len = 1; len < cLongest; ++len) rgiOffset[len + 1] = rgiOffset[len] + rgcLength[len];
  WORD rgwSymbols[kMaxCodes];
  for (DWORD s = 0; s < cCodes; ++s) {
    if (lpLengths[s] != 0) rgwSymbols[rgiOffset[lpLengths[s]]++] = static_cast<WORD>(s);
  }
  DWORD cUsed = cCodes - rgcLength[0];
  DWORD iSymbol = 0;

  // Walk the codes in canonical order. dwCode holds the current code with
  // its first bit in bit 0, the order in which the bits arrive.
  DecodeTableEntry *rglpLevel[kMaxCodeBits];  // table of each open level
  DWORD rgdwOpenedAt[kMaxCodeBits];           // code at which each level opened
  DecodeTableEntry *lpFirst = nullptr;
  DecodeTableEntry *lpLastOpened = nullptr;
  DecodeTableEntry *lpTable = nullptr;  // current table
  DWORD cEntries = 0;                   // its size
  DWORD dwCode = 0;
  LONG iLevel = -1;
  LONG cAbove = -cLookup;  // code bits that the levels above the current table take
  rgdwOpenedAt[0] = 0;

  for (LONG len = cShortest; len <= cLongest; ++len) {
    DWORD cLeft = rgcLength[len];
    while (cLeft-- != 0) {
      // cLeft codes of this length follow this one.
      while (len > cAbove + cLookup) {
        ++iLevel;
        cAbove += cLookup;
        // The smallest table that the codes still to place fill, at most
        // cLookup bits and no wider than the longest code needs.
        LONG cLimit = cLongest - cAbove < cLookup ? cLongest - cAbove : cLookup;
        LONG cIndex = len - cAbove;
        DWORD cPatterns = 1u << cIndex;
        if (cPatterns > cLeft + 1 && cIndex < cLimit) {
          cPatterns -= cLeft + 1;
          while (++cIndex < cLimit) {
            cPatterns <<= 1;
            if (cPatterns <= rgcLength[cAbove + cIndex]) break;
            cPatterns -= rgcLength[cAbove + cIndex];
          }
        }
        cEntries = 1u << cIndex;
        DecodeTableEntry *lpHeader =
            static_cast<DecodeTableEntry *>(ArenaAlloc(static_cast<LONG>((cEntries + 1) * sizeof(DecodeTableEntry))));
        if (lpHeader == nullptr) {
          if (iLevel > 0) FreeDecodeTable(lpFirst);
          return DECODE_ERR_MEMORY;
        }
        lpTable = lpHeader + 1;
        if (lpFirst == nullptr) {
          lpFirst = lpTable;
          *lplpTable = lpTable;
        } else {
          lpLastOpened[-1].link = lpTable;
        }
        lpHeader->link = nullptr;
        lpLastOpened = lpTable;
        rglpLevel[iLevel] = lpTable;
        if (iLevel > 0) {
          rgdwOpenedAt[iLevel] = dwCode;
          DecodeTableEntry link;
          link.link = lpTable;
          link.value = 0;
          link.bits = static_cast<BYTE>(cLookup);
          link.op = static_cast<BYTE>(DTE_OP_LINK_BASE + cIndex);
          rglpLevel[iLevel - 1][dwCode >> (cAbove - cLookup)] = link;
        }
      }

      DecodeTableEntry entry;
      entry.link = nullptr;
      entry.bits = static_cast<BYTE>(len - cAbove);
      if (iSymbol < cUsed) {
        DWORD s = rgwSymbols[iSymbol++];
        if (s < cSimple) {
          entry.value = static_cast<WORD>(s);
          entry.op = s < 256 ? DTE_OP_LITERAL : DTE_OP_END_OF_BLOCK;
        } else {
          entry.value = lpBase[s - cSimple];
          entry.op = static_cast<BYTE>(lpExtra[s - cSimple]);
        }
      } else {
        entry.value = 0;
        entry.op = DTE_OP_UNUSED;
      }

      // Every index whose low bits are this code's, whatever follows.
      DWORD dwStep = 1u << (len - cAbove);
      for (DWORD i = dwCode >> cAbove; i < cEntries; i += dwStep) lpTable[i] = entry;

      // Next code: add 1 counted from the code's last bit.
      DWORD dwBit = 1u << (len - 1);
      while (dwCode & dwBit) {
        dwCode ^= dwBit;
        dwBit >>= 1;
      }
      dwCode ^= dwBit;

      // Leave the levels that this code has filled. The next code is at
      // least as long, so it opens a new table before anything is stored.
      while ((dwCode & ((1u << cAbove) - 1)) != rgdwOpenedAt[iLevel]) {
        --iLevel;
        cAbove -= cLookup;
      }
    }
  }
  return (cFree != 0 && cLongest != 1) ? DECODE_ERR_DATA : DECODE_OK;
}
