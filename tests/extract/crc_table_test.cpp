// CRC-32 service, Huffman decoding tables and their arena.
// Cases whose figures depend on 4-byte pointers (8-byte table entries, the
// arena's exact fit) run in the win32 build under wine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "extract/decode_block.h"
#include "extract/decode_table.h"
#include "extract/inflate_state.h"
#include "support/decode_buffers.h"
#include "support/deflate_bits.h"
#ifndef _WIN32
#include "platform/host_testing.h"
#endif

namespace {

#if defined(_WIN32) && !defined(_WIN64)
// True only in 32-bit Windows builds; the cases whose entry counts and arena fit assume 8-byte
// table entries are added or checked only then.
constexpr bool kFourBytePointers = true;
#else
constexpr bool kFourBytePointers = false;
#endif

// The register as the program loaded it, before any test ran.
const DWORD g_dwRegisterAtLoad = g_inflate.dwCrcRegister;

// gtest takes ownership of the environment and runs its SetUp before the first test; keeping the
// result in a namespace-scope constant registers it while the program loads.
const auto *const g_buffers = ::testing::AddGlobalTestEnvironment(new DecodeBuffers);

// ---------------------------------------------------------------- CRC-32

TEST(Crc32, StandardCheckValueAndTableEntries) {
  EXPECT_EQ(g_dwRegisterAtLoad, 0xFFFFFFFFu) << "a first call without reset must start from the preset";
  // A null pointer resets the register, and the call returns the CRC of nothing, 0.
  EXPECT_EQ(UpdateCrc(nullptr, 0), 0u);
  EXPECT_EQ(UpdateCrc("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(g_inflate.lpCrcTable[0], 0u);
  // Entry 128 is byte 0x80: its one bit reaches bit 0 after seven shifts with no XOR, and the
  // eighth shift XORs in the reflected polynomial, which gives that value.
  EXPECT_EQ(g_inflate.lpCrcTable[128], 0xEDB88320u);
}

TEST(Crc32, ResetAndPiecesGiveTheWholeCrc) {
  const char *lpsz = "The quick brown fox jumps over the lazy dog";
  DWORD cb = static_cast<DWORD>(strlen(lpsz));
  // A null pointer resets even with a nonzero count, and nothing is read.
  EXPECT_EQ(UpdateCrc(nullptr, 12345), 0u) << "null data resets whatever the count";
  EXPECT_EQ(UpdateCrc(lpsz, 0), 0u) << "nothing after a reset is the CRC of nothing";
  UpdateCrc(lpsz, 10);
  UpdateCrc(lpsz + 10, 0);
  // Split 10 + 33 with a zero-length call between them; the result must match the one-call CRC of
  // all 43 bytes.
  DWORD dwPieces = UpdateCrc(lpsz + 10, cb - 10);
  EXPECT_EQ(UpdateCrc(lpsz, 0), dwPieces) << "a count of 0 returns the current CRC unchanged";
  UpdateCrc(nullptr, 0);
  EXPECT_EQ(UpdateCrc(lpsz, cb), dwPieces);
  EXPECT_EQ(dwPieces, 0x414FA339u);
}

TEST(Crc32, MatchesZlibOnRandomDataInRandomPieces) {
  // A fixed seed makes a failing length and split repeat from run to run.
  std::mt19937 rng(1234);
  std::vector<BYTE> data(200000);
  for (BYTE &b : data) b = static_cast<BYTE>(rng());
  for (int round = 0; round < 20; ++round) {
    size_t cb = rng() % data.size();
    UpdateCrc(nullptr, 0);
    DWORD dwCrc = 0;
    for (size_t i = 0; i < cb;) {
      // A piece can be 0 bytes, which makes that call return the running CRC without moving i.
      size_t piece = std::min<size_t>(cb - i, rng() % 5000);
      dwCrc = UpdateCrc(data.data() + i, static_cast<DWORD>(piece));
      i += piece;
    }
    // With cb == 0 the loop never runs, so a zero-count call after the reset supplies the value,
    // which must equal zlib's crc32 of nothing, 0.
    if (cb == 0) dwCrc = UpdateCrc(data.data(), 0);
    EXPECT_EQ(dwCrc, crc32(0, data.data(), static_cast<uInt>(cb))) << "length " << cb;
  }
}

// -------------------------------------------------------- Decoding tables

// Space carved from the current block since it was opened, in entries.
size_t EntriesCarved() {
  // The carved space runs from just past the block's header to the free pointer; dividing it by
  // the entry size gives the count.
  return static_cast<size_t>(g_inflate.lpArenaFree - reinterpret_cast<LPBYTE>(g_inflate.lpArenaBlock + 1)) /
         sizeof(DecodeTableEntry);
}

// Decodes one code given in stream order (first bit in bit 0) through the
// tables as the symbol decoder walks them; *lpcUsed receives the bits taken.
const DecodeTableEntry *Walk(const DecodeTableEntry *lpRoot, LONG cBits, uint64_t stream, int *lpcUsed) {
  // The root index is the low cBits of the stream; each link entry then consumes its own bits, and
  // op - DTE_OP_LINK_BASE gives the index width of the sub-table it points to.
  const DecodeTableEntry *e = lpRoot + (stream & ((1u << cBits) - 1));
  *lpcUsed = 0;
  while (e->op > DTE_OP_LINK_BASE && e->op <= DTE_OP_LAST_LINK) {
    *lpcUsed += e->bits;
    stream >>= e->bits;
    e = e->link + (stream & ((1u << (e->op - DTE_OP_LINK_BASE)) - 1));
  }
  *lpcUsed += e->bits;
  return e;
}

uint64_t StreamBits(uint32_t code, int len, bool fOnesAfter) {
  uint64_t s = 0;
  // Reverses the code so that its most significant bit becomes stream bit 0, the order in which a
  // Deflate decoder meets it: code 0xC6 (11000110) of length 8 gives 0x63.
  for (int i = 0; i < len; ++i) s |= static_cast<uint64_t>((code >> (len - 1 - i)) & 1) << i;
  // Ones above the code make any entry that reads past the code's length give a different result
  // than with zeros.
  if (fOnesAfter) s |= ~0ull << len;
  return s;
}

// Every symbol with a code decodes to itself (or its base and extra bits)
// and takes exactly its length, whatever bits follow it.
void ExpectEveryCodeDecodes(const std::vector<DWORD> &lengths, DWORD cSimple, const WORD *lpBase, const WORD *lpExtra,
                            const DecodeTableEntry *lpRoot, LONG cBits) {
  std::vector<int> l(lengths.begin(), lengths.end());
  std::vector<uint32_t> codes = testdeflate::CanonicalCodes(l);
  for (size_t s = 0; s < l.size(); ++s) {
    if (l[s] == 0) continue;
    // Decoding with both zero and one tails checks that every replica of a code's entry across the
    // spare index bits agrees.
    for (bool fOnes : {false, true}) {
      int cUsed;
      const DecodeTableEntry *e = Walk(lpRoot, cBits, StreamBits(codes[s], l[s], fOnes), &cUsed);
      ASSERT_EQ(cUsed, l[s]) << "symbol " << s;
      // Symbols below cSimple decode as themselves: 0 to 255 as literals and 256 as end of block;
      // the rest index the base and extra arrays at s - cSimple, with the extra-bits count held in
      // op.
      if (s < cSimple) {
        ASSERT_EQ(e->value, s);
        ASSERT_EQ(e->op, s < 256 ? DTE_OP_LITERAL : DTE_OP_END_OF_BLOCK) << "symbol " << s;
      } else {
        ASSERT_EQ(e->value, lpBase[s - cSimple]) << "symbol " << s;
        ASSERT_EQ(e->op, static_cast<BYTE>(lpExtra[s - cSimple])) << "symbol " << s;
      }
    }
  }
}

// Expands count-length runs: {{144, 8}, {112, 9}} is 144 eights followed by 112 nines.
std::vector<DWORD> Lengths(std::initializer_list<std::pair<DWORD, DWORD>> runs) {
  std::vector<DWORD> v;
  for (auto [count, len] : runs) v.insert(v.end(), count, len);
  return v;
}

struct TableCase {
  const char *name;
  std::vector<DWORD> lengths;
  DWORD cSimple;
  const WORD *lpBase;
  const WORD *lpExtra;
  LONG cBitsAsked;
  LONG lStatus;
  LONG cBitsUsed;        // checked unless the build is refused
  DWORD cTables;         // tables counted after the build
  size_t cEntriesCarved; // entries with headers taken from the arena; 0 = not checked
  std::function<void(const DecodeTableEntry *)> check;
};

std::vector<TableCase> TableCases() {
  std::vector<TableCase> cases;
  // With 7 root bits: 24 seven-bit codes fill root slots directly; 152 eight-bit codes share 76
  // two-entry sub-tables; 112 nine-bit codes share 28 four-entry ones. That is 24 + 76 + 28 = 128
  // slots, 105 tables, and 392 entries plus 105 headers = 497.
  cases.push_back(
      {"FixedLiteralLength", Lengths({{144, 8}, {112, 9}, {24, 7}, {8, 8}}), 257, g_rgwLengthBase, g_rgwLengthExtra, 7,
       DECODE_OK, 7, 105, 497, [](const DecodeTableEntry *t) {
         // The shortest codes are numbered first, so symbol 256's seven-bit code is 0000000 and
         // sits in root slot 0.
         EXPECT_EQ(t[0].op, DTE_OP_END_OF_BLOCK);
         EXPECT_EQ(t[0].bits, 7);
         EXPECT_EQ(t[0].value, 256);
         int cTwo = 0, cFour = 0;
         for (int i = 0; i < 128; ++i) {
           cTwo += t[i].op == DTE_OP_LINK_BASE + 1;
           cFour += t[i].op == DTE_OP_LINK_BASE + 2;
         }
         EXPECT_EQ(cTwo, 76);
         EXPECT_EQ(cFour, 28);
         // 286 (11000110) and 287 (11000111): one two-entry sub-table.
         int cUsed;
         const DecodeTableEntry *e286 = Walk(t, 7, StreamBits(0xC6, 8, false), &cUsed);
         const DecodeTableEntry *e287 = Walk(t, 7, StreamBits(0xC7, 8, false), &cUsed);
         EXPECT_EQ(e287, e286 + 1);
         for (const DecodeTableEntry *e : {e286, e287}) {
           EXPECT_EQ(e->op, DTE_OP_INVALID);
           EXPECT_EQ(e->value, 0);
           EXPECT_EQ(e->bits, 1);
         }
       }});
  // 30 five-bit codes use 30 of 32 slots, so the build reports DECODE_ERR_DATA yet keeps one table
  // of 32 entries plus a header; code 11110 reverses to index 15 and 11111 to index 31.
  cases.push_back({"FixedDistanceIsIncompleteWithTwoUnusedSlots", Lengths({{30, 5}}), 0, g_rgwDistBase, g_rgwDistExtra,
                   5, DECODE_ERR_DATA, 5, 1, 33, [](const DecodeTableEntry *t) {
                     EXPECT_EQ(t[15].op, DTE_OP_UNUSED);  // code 11110
                     EXPECT_EQ(t[31].op, DTE_OP_UNUSED);  // code 11111
                     for (int i = 0; i < 32; ++i) {
                       if (i != 15 && i != 31) { EXPECT_LE(t[i].op, 13) << i; }
                     }
                   }});
  // One code of length 1 for symbol 7: the 6 lookup bits asked are lowered to 1, giving 2 entries
  // plus a header; index 1 has no code.
  cases.push_back({"LoneOneBitCode", Lengths({{7, 0}, {1, 1}, {22, 0}}), 0, g_rgwDistBase, g_rgwDistExtra, 6,
                   DECODE_OK, 1, 1, 3, [](const DecodeTableEntry *t) {
                     EXPECT_EQ(t[0].value, g_rgwDistBase[7]);
                     EXPECT_EQ(t[0].bits, 1);
                     EXPECT_EQ(t[1].op, DTE_OP_UNUSED);
                   }});
  // Three codes of 1 bit would need 3/2 of the code space.
  cases.push_back({"ThreeOneBitCodesAreOversubscribed", Lengths({{3, 1}, {16, 0}}), 19, nullptr, nullptr, 7,
                   DECODE_ERR_OVERSUBSCRIBED, -1, 0, 0, nullptr});
  // Full after 1, 2, 2: one more code of 15 bits is one too many.
  cases.push_back({"OversubscribedByTheLongestCode", Lengths({{1, 1}, {2, 2}, {1, 15}, {282, 0}}), 257, g_rgwLengthBase, g_rgwLengthExtra, 9,
                   DECODE_ERR_OVERSUBSCRIBED, -1, 0, 0, nullptr});
  // The 7 bits asked are lowered to the longest length, 5; the lengths sum to exactly 1 (1/4 + 1/4
  // + 3/8 + 1/16 + 2/32), so 32 entries and a header with DECODE_OK.
  cases.push_back({"LookupBitsLoweredToLongestLength", {2, 2, 3, 3, 3, 4, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 19,
                   nullptr, nullptr, 7, DECODE_OK, 5, 1, 33, nullptr});
  // The 6 bits asked are raised to 7, the shortest length: 128 entries and a header, with 30 of
  // 128 codes used, so DECODE_ERR_DATA.
  cases.push_back({"LookupBitsRaisedToShortestLength", Lengths({{30, 7}}), 0, g_rgwDistBase, g_rgwDistExtra, 6,
                   DECODE_ERR_DATA, 7, 1, 129, nullptr});
  // A root raised to 12 bits would need 4,096 entries of at least 8 bytes each, more than the
  // arena grants in one request.
  cases.push_back({"TwelveBitShortestCodeIsRefusedWithNothingInUse", Lengths({{286, 12}}), 257, g_rgwLengthBase,
                   g_rgwLengthExtra, 9, DECODE_ERR_MEMORY, -1, 0, 0, nullptr});
  // With no code at all the build succeeds with 0 bits, a null table and nothing counted in the
  // arena.
  cases.push_back({"EveryLengthZeroGivesNoTable", Lengths({{30, 0}}), 0, g_rgwDistBase, g_rgwDistExtra, 6, DECODE_OK, 0,
                   0, 0, [](const DecodeTableEntry *t) { EXPECT_EQ(t, nullptr); }});
  // A complete code with lengths up to 15 and sub-tables two levels deep.
  std::vector<DWORD> deep(286, 0);
  // Lengths 1 to 14 with two of 15 sum to exactly 1 (1 - 2^-14 + 2 * 2^-15), so the code is
  // complete; with 9 root bits, codes of 10 bits or more go through sub-tables.
  for (DWORD s = 0; s < 14; ++s) deep[s] = s + 1;  // 1, 2, ... 14
  deep[14] = 15;
  deep[256] = 15;
  cases.push_back({"LongCodesThroughSubTables", deep, 257, g_rgwLengthBase, g_rgwLengthExtra, 9, DECODE_OK, 9, 0, 0,
                   nullptr});
  if (kFourBytePointers) {
    // 2,048 entries of 8 bytes and a header: the largest table a block holds.
    cases.push_back({"ElevenBitShortestCodeFillsOneLargeTable", Lengths({{286, 11}}), 257, g_rgwLengthBase,
                     g_rgwLengthExtra, 9, DECODE_ERR_DATA, 11, 1, 2049, nullptr});
  }
  return cases;
}

TEST(DecodeTable, BuildsTheCasesOfEachShape) {
  for (const TableCase &c : TableCases()) {
    SCOPED_TRACE(c.name);
    // Each case must start with no table counted, because each one frees everything it built.
    ASSERT_EQ(g_inflate.cArenaUsers, 0u);
    // A non-null marker lets the check below tell a build that left the output untouched from one
    // that wrote to it.
    DecodeTableEntry *lpTable = reinterpret_cast<DecodeTableEntry *>(&g_inflate);  // must be overwritten or kept
    DecodeTableEntry *const lpBefore = lpTable;
    LONG cBits = c.cBitsAsked;
    LONG lStatus = BuildDecodeTable(static_cast<DWORD>(c.lengths.size()), c.cSimple, c.lengths.data(), c.lpBase,
                                    c.lpExtra, &lpTable, &cBits);
    EXPECT_EQ(lStatus, c.lStatus);
    if (c.cBitsUsed >= 0) { EXPECT_EQ(cBits, c.cBitsUsed); }
    // Refused builds leave nothing to free; only the oversubscribed refusal promises an untouched
    // output.
    if (lStatus == DECODE_ERR_OVERSUBSCRIBED || lStatus == DECODE_ERR_MEMORY) {
      EXPECT_EQ(g_inflate.cArenaUsers, 0u);
      EXPECT_EQ(g_inflate.lpArenaFirst, nullptr) << "nothing may stay allocated";
      if (lStatus == DECODE_ERR_OVERSUBSCRIBED) { EXPECT_EQ(lpTable, lpBefore); }
      continue;
    }
    if (c.cTables != 0) { EXPECT_EQ(g_inflate.cArenaUsers, c.cTables); }
    if (c.cEntriesCarved != 0) { EXPECT_EQ(EntriesCarved(), c.cEntriesCarved); }
    // Incomplete builds get only their own checks, since symbols without codes cannot be walked.
    if (lStatus == DECODE_OK && lpTable != nullptr) {
      ExpectEveryCodeDecodes(c.lengths, c.cSimple, c.lpBase, c.lpExtra, lpTable, cBits);
    }
    if (c.check) c.check(lpTable);
    FreeDecodeTable(lpTable);
    EXPECT_EQ(g_inflate.cArenaUsers, 0u);
    EXPECT_EQ(g_inflate.lpArenaFirst, nullptr);
  }
}

// Complete codes of random shape decode every symbol through their tables.
TEST(DecodeTable, RandomCompleteCodesDecodeEverySymbol) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    // Either a literal/length or a distance alphabet, with lengths up to 15 forming a complete
    // code, so every build must return DECODE_OK.
    std::vector<int> shape = testdeflate::RandomCompleteLengths(rng() % 2 ? 286 : 30, 15, rng);
    std::vector<DWORD> lengths(shape.begin(), shape.end());
    bool fLitLen = lengths.size() == 286;
    LONG cBits = fLitLen ? LITLEN_LOOKUP_BITS : DIST_LOOKUP_BITS;
    DecodeTableEntry *lpTable = nullptr;
    const WORD *lpBase = fLitLen ? g_rgwLengthBase : g_rgwDistBase;
    const WORD *lpExtra = fLitLen ? g_rgwLengthExtra : g_rgwDistExtra;
    DWORD cSimple = fLitLen ? 257 : 0;
    ASSERT_EQ(BuildDecodeTable(static_cast<DWORD>(lengths.size()), cSimple, lengths.data(), lpBase, lpExtra, &lpTable,
                               &cBits),
              DECODE_OK)
        << "round " << round;
    ExpectEveryCodeDecodes(lengths, cSimple, lpBase, lpExtra, lpTable, cBits);
    FreeDecodeTable(lpTable);
    ASSERT_EQ(g_inflate.cArenaUsers, 0u);
  }
}

// ------------------------------------------------------------ Table arena

TEST(TableArena, ExactFitOpensOrFillsABlock) {
  // 32,744 is the largest request a block grants when pointers are 4 bytes.
  if (kFourBytePointers) { EXPECT_EQ(ARENA_MAX_REQUEST, 32744); }
  ASSERT_EQ(g_inflate.lpArenaFirst, nullptr);

  // One byte over the limit is refused before any block is opened.
  EXPECT_EQ(ArenaAlloc(ARENA_MAX_REQUEST + 1), nullptr);
  EXPECT_EQ(g_inflate.cArenaUsers, 0u);
  EXPECT_EQ(g_inflate.lpArenaFirst, nullptr) << "a refused request changes nothing";

  LPBYTE lpWhole = static_cast<LPBYTE>(ArenaAlloc(ARENA_MAX_REQUEST));
  ASSERT_NE(lpWhole, nullptr);
  TableArenaBlock *lpFirst = g_inflate.lpArenaFirst;
  // A fresh block's carving starts right after its header.
  EXPECT_EQ(lpWhole, reinterpret_cast<LPBYTE>(lpFirst + 1));
  EXPECT_EQ(g_inflate.lpArenaFree, reinterpret_cast<LPBYTE>(lpFirst) + ARENA_BLOCK_SIZE) << "fills the block exactly";
  std::fill(lpWhole, lpWhole + ARENA_MAX_REQUEST, 0xA5);  // all of it is ours (ASan checks)

  // The first block has no room left, so this opens a second block, linked from the first through
  // next.
  LPVOID lpSmall = ArenaAlloc(64);
  ASSERT_NE(lpSmall, nullptr);
  EXPECT_NE(g_inflate.lpArenaBlock, lpFirst);
  EXPECT_EQ(lpFirst->next, g_inflate.lpArenaBlock);

  // A request of exactly the room left opens another block.
  TableArenaBlock *lpSecond = g_inflate.lpArenaBlock;
  LONG cbRoom = static_cast<LONG>(reinterpret_cast<LPBYTE>(lpSecond) + ARENA_BLOCK_SIZE - g_inflate.lpArenaFree);
  // A request of exactly the room left in the current block is not carved from it but opens a
  // third block; one less than the room fits, as checked below.
  LPVOID lpExact = ArenaAlloc(cbRoom);
  ASSERT_NE(lpExact, nullptr);
  EXPECT_NE(g_inflate.lpArenaBlock, lpSecond);
  EXPECT_EQ(lpSecond->next, g_inflate.lpArenaBlock);
  // One less than the room is carved from the current block.
  TableArenaBlock *lpThird = g_inflate.lpArenaBlock;
  cbRoom = static_cast<LONG>(reinterpret_cast<LPBYTE>(lpThird) + ARENA_BLOCK_SIZE - g_inflate.lpArenaFree);
  EXPECT_NE(ArenaAlloc(cbRoom - 1), nullptr);
  EXPECT_EQ(g_inflate.lpArenaBlock, lpThird);
  // Four requests succeeded, and each counts one user.
  EXPECT_EQ(g_inflate.cArenaUsers, 4u);

  // Blocks go back only when the count reaches 0, and then every block and pointer is cleared.
  for (int i = 0; i < 4; ++i) ArenaRelease();
  EXPECT_EQ(g_inflate.lpArenaFirst, nullptr);
  EXPECT_EQ(g_inflate.lpArenaBlock, nullptr);
  EXPECT_EQ(g_inflate.lpArenaFree, nullptr);

  // Once empty, the next request opens a new first block.
  ASSERT_NE(ArenaAlloc(16), nullptr);
  EXPECT_NE(g_inflate.lpArenaFirst, nullptr);
  EXPECT_EQ(g_inflate.lpArenaFirst, g_inflate.lpArenaBlock);
  ArenaRelease();
  EXPECT_EQ(g_inflate.lpArenaFirst, nullptr);
}

TEST(TableArena, BlocksGoBackOnlyWithTheLastCountedTable) {
  std::vector<DWORD> fixed = Lengths({{144, 8}, {112, 9}, {24, 7}, {8, 8}});
  std::vector<DWORD> dist = Lengths({{30, 5}});
  DecodeTableEntry *lpLitLen = nullptr;
  DecodeTableEntry *lpDist = nullptr;
  LONG cBits = 7;
  ASSERT_EQ(BuildDecodeTable(288, 257, fixed.data(), g_rgwLengthBase, g_rgwLengthExtra, &lpLitLen, &cBits), DECODE_OK);
  cBits = 5;
  ASSERT_EQ(BuildDecodeTable(30, 0, dist.data(), g_rgwDistBase, g_rgwDistExtra, &lpDist, &cBits), DECODE_ERR_DATA);
  // The fixed build counts 105 tables and the incomplete distance build counts 1, as in the cases
  // above.
  EXPECT_EQ(g_inflate.cArenaUsers, 106u);

  // Eight fixed builds do not fit in one block.
  std::vector<DecodeTableEntry *> more;
  for (int i = 0; i < 8; ++i) {
    DecodeTableEntry *lp = nullptr;
    cBits = 7;
    ASSERT_EQ(BuildDecodeTable(288, 257, fixed.data(), g_rgwLengthBase, g_rgwLengthExtra, &lp, &cBits), DECODE_OK);
    more.push_back(lp);
  }
  EXPECT_NE(g_inflate.lpArenaFirst->next, nullptr);

  FreeDecodeTable(lpLitLen);
  // The 8 extra fixed builds count 105 tables each, plus the distance table.
  EXPECT_EQ(g_inflate.cArenaUsers, 1u + 8 * 105);
  EXPECT_NE(g_inflate.lpArenaFirst, nullptr) << "another build is still counted";
  // Its space stays idle: the remaining tables still decode.
  ExpectEveryCodeDecodes(dist, 0, g_rgwDistBase, g_rgwDistExtra, lpDist, 5);
  for (DecodeTableEntry *lp : more) FreeDecodeTable(lp);
  EXPECT_NE(g_inflate.lpArenaFirst, nullptr);
  FreeDecodeTable(lpDist);  // its last release frees every block; ASan sees any later touch
  EXPECT_EQ(g_inflate.cArenaUsers, 0u);
  EXPECT_EQ(g_inflate.lpArenaFirst, nullptr);
}

#ifndef _WIN32
TEST(TableArena, RefusedBlockMidBuildLeavesNothingOfTheBuild) {
  // Live host allocations before the test; both refused builds must return to this count.
  UINT cLive = PlatformLiveAllocations();
  std::vector<DWORD> fixed = Lengths({{144, 8}, {112, 9}, {24, 7}, {8, 8}});

  // The first table is refused: nothing built, nothing counted.
  DecodeTableEntry *lpTable = nullptr;
  LONG cBits = 7;
  // With one allocation set to be refused, the first table's block cannot be had, so the build
  // fails before anything is counted.
  PlatformFailAllocation(1);
  EXPECT_EQ(BuildDecodeTable(288, 257, fixed.data(), g_rgwLengthBase, g_rgwLengthExtra, &lpTable, &cBits),
            DECODE_ERR_MEMORY);
  EXPECT_EQ(lpTable, nullptr);
  EXPECT_EQ(g_inflate.cArenaUsers, 0u);
  EXPECT_EQ(PlatformLiveAllocations(), cLive);

  // A block that runs out part-way: the build releases its own tables and
  // keeps the earlier user.
  ASSERT_NE(ArenaAlloc(ARENA_MAX_REQUEST - 1000), nullptr);
  PlatformFailAllocation(1);
  EXPECT_EQ(BuildDecodeTable(288, 257, fixed.data(), g_rgwLengthBase, g_rgwLengthExtra, &lpTable, &cBits),
            DECODE_ERR_MEMORY);
  // Only the earlier user stays counted; its ArenaRelease then empties the arena.
  EXPECT_EQ(g_inflate.cArenaUsers, 1u);
  ArenaRelease();
  EXPECT_EQ(g_inflate.lpArenaFirst, nullptr);
  EXPECT_EQ(PlatformLiveAllocations(), cLive);
}
#endif

}  // namespace
