// Whole payload entries through InflateEntry and the front end's capped
// decode to memory: sound streams of every block kind, the window's
// copies, disk changes, damaged and truncated entries, aborts, short
// writes, framing, and the sticky error state. Every file and memory call
// is the platform's (wine's KERNEL32 in the win32 build).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/inflate_state.h"
#include "support/decode_buffers.h"
#include "support/deflate_bits.h"
#include "support/entry_harness.h"
#include "support/zlib_streams.h"
#ifndef _WIN32
#include "platform/host_testing.h"
#endif

namespace {

using testdeflate::BitWriter;
using testdeflate::Code;
using testdeflate::HuffmanWriter;
using testentry::Bytes;
using testentry::Engine;
using testentry::TempFile;

// What the engine sees, written out instead of taken from the product's
// names: a changed value fails here, not only a changed behaviour.
constexpr LONG kDecodeOk = 0;
constexpr LONG kDecodeErrData = -1;
constexpr LONG kDecodeErrMemory = -2;
constexpr LONG kDecodeErrOversubscribed = -3;
constexpr BYTE kStubErrWrite = 1;    // a short write; 0 is no error
constexpr BYTE kStubErrCorrupt = 2;  // damaged data or a CRC-32 mismatch
constexpr DWORD kPhfLocalHeader = 0x100;
constexpr DWORD kPhfCountWritten = 0x10000;

constexpr DWORD kUntouched = 0xDEADBEEFu;
constexpr BYTE kGuard = 0xCC;
constexpr size_t kGuardBytes = 256;

const auto *const g_buffers = ::testing::AddGlobalTestEnvironment(new DecodeBuffers);

Bytes RandomBytes(size_t cb, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(cb);
  for (uint8_t &x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// What the decoder's output should be: tokens expanded by hand.
struct Expected {
  Bytes out;
  void Literals(HuffmanWriter &hw, const Bytes &b) {
    hw.Literals(b);
    out.insert(out.end(), b.begin(), b.end());
  }
  void Copy(HuffmanWriter &hw, int length, int distance) {
    hw.Copy(length, distance);
    for (int i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  }
};

// A dynamic block with codes of random complete shape (lengths up to 15,
// so that both tables need sub-tables) and random literals and copies.
void PutRandomDynamicBlock(BitWriter &bw, Expected &ex, bool fFinal, std::mt19937 &rng, int cTokens) {
  std::vector<int> litLen = testdeflate::RandomCompleteLengths(286, 15, rng);
  if (litLen[256] == 0) std::swap(litLen[256], *std::find_if(litLen.begin(), litLen.end(), [](int l) { return l; }));
  std::vector<int> dist = testdeflate::RandomCompleteLengths(30, 15, rng);
  testdeflate::PutDynamicHeader(bw, fFinal, litLen, dist);
  Code litLenCode(litLen), distCode(dist);
  HuffmanWriter hw{bw, litLenCode, distCode};
  std::vector<int> literals, lengths, distances;
  for (int s = 0; s < 256; ++s) {
    if (litLen[s]) literals.push_back(s);
  }
  static const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int lengthTop[29] = {3,  4,  5,  6,  7,  8,  9,   10,  12,  14,  16,  18,  22,  26, 30,
                                    34, 42, 50, 58, 66, 82, 98, 114, 130, 162, 194, 226, 257, 258};
  static const int distBase[30] = {1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,    49,    65,    97,    129,
                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  for (int s = 257; s < 286; ++s) {
    if (litLen[s]) lengths.push_back(s - 257);
  }
  for (int d = 0; d < 30; ++d) {
    if (dist[d]) distances.push_back(d);
  }
  for (int t = 0; t < cTokens; ++t) {
    bool fCopy = !lengths.empty() && !ex.out.empty() && (literals.empty() || rng() % 3 == 0);
    if (fCopy) {
      int d = distances[rng() % distances.size()];
      if (distBase[d] > static_cast<int>(ex.out.size())) fCopy = false;
      if (fCopy) {
        int i = lengths[rng() % lengths.size()];
        int length = lengthBase[i] + static_cast<int>(rng() % (lengthTop[i] - lengthBase[i] + 1));
        int top = std::min<int>(d + 1 < 30 ? distBase[d + 1] - 1 : 32768, static_cast<int>(ex.out.size()));
        int distance = distBase[d] + static_cast<int>(rng() % (top - distBase[d] + 1));
        ex.Copy(hw, length, distance);
        continue;
      }
    }
    if (literals.empty()) break;
    ex.Literals(hw, {static_cast<uint8_t>(literals[rng() % literals.size()])});
  }
  hw.EndOfBlock();
}

// A stream of every block kind: stored blocks that start in the middle of
// the window and cross its end, fixed blocks with copies that wrap, and
// dynamic blocks with deep codes; several windows long.
Bytes MixedStream(Bytes *out, int *cBlocks, uint32_t seed) {
  std::mt19937 rng(seed);
  BitWriter bw;
  Expected ex;
  Code fixedLitLen = testdeflate::FixedLitLenCode();
  Code fixedDist = testdeflate::FixedDistCode();
  *cBlocks = 0;
  for (int round = 0; round < 3; ++round) {
    Bytes raw = RandomBytes(33000 + rng() % 30000, rng());
    testdeflate::PutStoredBlock(bw, false, raw);
    ex.out.insert(ex.out.end(), raw.begin(), raw.end());
    testdeflate::PutBlockHeader(bw, false, 1);
    HuffmanWriter hw{bw, fixedLitLen, fixedDist};
    ex.Literals(hw, RandomBytes(100, rng()));
    ex.Copy(hw, 258, 1);
    ex.Copy(hw, 5, 4);
    ex.Copy(hw, 258, 32768);
    ex.Copy(hw, 100, 32000);
    for (int i = 0; i < 200; ++i) ex.Copy(hw, 258, 1 + static_cast<int>(rng() % 32768));
    hw.EndOfBlock();
    PutRandomDynamicBlock(bw, ex, false, rng, 3000);
    *cBlocks += 3;
  }
  testdeflate::PutStoredBlock(bw, true, {});  // empty final block
  ++*cBlocks;
  *out = ex.out;
  return bw.bytes();
}

enum class Dest { kFile, kEngineMemory, kCappedMemory };

struct Outcome {
  LONG lStatus = 0;
  Bytes out;              // file contents, or memory up to the capacity
  size_t cbMemAdvance = 0;  // how far lpMemDest moved (engine memory)
  bool fGuardIntact = true;
  DWORD dwCrc = kUntouched;
  BYTE bError = 0;
  DWORD fAbort = 0;
  LONG lSourceAfter = 0;  // source file position after the call
};

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStubState();
    testentry::InstallEngine(engine_, false);
  }
  void TearDown() override {
    EXPECT_EQ(g_inflate.cArenaUsers, 0u) << "every entry leaves the arena empty";
    testentry::CurrentEngine() = nullptr;
  }

  // Decodes the entry at lEntry of a payload file holding `payload`, with
  // cbPacked stored bytes (default: the rest of the file).
  static constexpr LONG kRestOfFile = INT32_MIN;
  Outcome Decode(const Bytes &payload, Dest dest = Dest::kFile, LONG cbPacked = kRestOfFile,
                 size_t cbCapacity = 1 << 20, LONG lEntry = 0) {
    if (cbPacked == kRestOfFile) cbPacked = static_cast<LONG>(payload.size()) - lEntry;
    payloadFile_.Write(payload);
    HFILE hSource = _lopen(payloadFile_.path().c_str(), OF_READ);
    EXPECT_NE(hSource, HFILE_ERROR);
    _llseek(hSource, lEntry, FILE_BEGIN);
    g_stubParams.hPayloadFile = hSource;
    g_stubParams.lPayloadPos = lEntry;
    Outcome o;
    o.lStatus = DecodeFrom(hSource, dest, cbPacked, cbCapacity, &o);
    o.lSourceAfter = _llseek(hSource, 0, FILE_CURRENT);
    _lclose(hSource);
    return o;
  }

  LONG DecodeFrom(HFILE hSource, Dest dest, LONG cbPacked, size_t cbCapacity, Outcome *o) {
    LONG lStatus;
    if (dest == Dest::kFile) {
      HFILE hDest = _lcreat(outFile_.path().c_str(), 0);
      EXPECT_NE(hDest, HFILE_ERROR);
      lStatus = InflateEntry(hSource, hDest, cbPacked, &o->dwCrc);
      _lclose(hDest);
      o->out = testentry::ReadWholeFile(outFile_.path());
    } else {
      Bytes block(cbCapacity + kGuardBytes, kGuard);
      if (dest == Dest::kEngineMemory) {
        g_stubParams.lpMemDest = block.data();
        lStatus = InflateEntry(hSource, 0, cbPacked, &o->dwCrc);
        o->cbMemAdvance = static_cast<size_t>(g_stubParams.lpMemDest - block.data());
        g_stubParams.lpMemDest = nullptr;
      } else {
        lStatus = InflateEntryToMemory(hSource, cbPacked, block.data(), static_cast<DWORD>(cbCapacity), &o->dwCrc);
        EXPECT_EQ(g_stubParams.lpMemDest, nullptr);
      }
      o->fGuardIntact = std::all_of(block.begin() + static_cast<long>(cbCapacity), block.end(),
                                    [](uint8_t b) { return b == kGuard; });
      o->out.assign(block.begin(), block.begin() + static_cast<long>(cbCapacity));
    }
    o->bError = g_stubParams.bError;
    o->fAbort = g_stubParams.fAbort;
    return lStatus;
  }

  static Bytes Trailer(const Bytes &stream, const Bytes &out) {
    return testentry::TrailerEntry(stream, testentry::Crc32(out));
  }

  Engine engine_;
  TempFile payloadFile_{"payload"};
  TempFile outFile_{"out"};
};

// ------------------------------------------------------------ Sound entries

TEST_F(Entry, MixedBlocksDecodeAlikeInBothFormsAndEveryDestination) {
  Bytes expected;
  int cBlocks;
  Bytes stream = MixedStream(&expected, &cBlocks, 7);
  Bytes zlibOut;
  ASSERT_TRUE(testzlib::Inflate(stream, &zlibOut)) << "the test's own stream must be valid deflate";
  ASSERT_EQ(zlibOut, expected);
  ASSERT_GT(expected.size(), 4u * WINDOW_SIZE);
  uint32_t crc = testentry::Crc32(expected);

  for (bool fLocal : {false, true}) {
    for (Dest dest : {Dest::kFile, Dest::kEngineMemory, Dest::kCappedMemory}) {
      SCOPED_TRACE(std::string(fLocal ? "local header" : "trailer") + ", dest " + std::to_string(static_cast<int>(dest)));
      ResetStubState();
      testentry::InstallEngine(engine_, false);
      engine_.cUpdateScreen = 0;
      g_stubParams.dwHeaderFlags = fLocal ? kPhfLocalHeader : 0;
      Bytes entry = fLocal ? testentry::LocalEntry(stream, crc, "engine.dll") : Trailer(stream, expected);
      Bytes payload = Bytes(37, 0x11);  // bytes in front: the entry starts inside the file
      payload.insert(payload.end(), entry.begin(), entry.end());
      payload.insert(payload.end(), {'N', 'E', 'X', 'T'});
      Outcome o = Decode(payload, dest, static_cast<LONG>(entry.size()), expected.size(), 37);
      EXPECT_EQ(o.lStatus, kDecodeOk);
      EXPECT_EQ(o.bError, 0);
      EXPECT_EQ(o.fAbort, 0u);
      EXPECT_EQ(o.dwCrc, crc);
      EXPECT_TRUE(o.out == expected) << "output differs";
      EXPECT_TRUE(o.fGuardIntact);
      if (dest == Dest::kEngineMemory) { EXPECT_EQ(o.cbMemAdvance, expected.size()); }
      EXPECT_EQ(o.lSourceAfter, 37 + static_cast<LONG>(entry.size())) << "stands right after the entry";
      EXPECT_EQ(engine_.cUpdateScreen, static_cast<UINT>(cBlocks)) << "one UpdateScreen per block";
      LONG cbCounted = fLocal ? static_cast<LONG>(entry.size()) : static_cast<LONG>(stream.size());
      EXPECT_EQ(g_stubParams.lPayloadPos, 37 + cbCounted);
      if (dest == Dest::kFile) {
        for (size_t i = 0; i + 1 < engine_.rgcbWrites.size(); ++i) { EXPECT_EQ(engine_.rgcbWrites[i], WINDOW_SIZE); }
      }
      engine_.rgcbWrites.clear();
      engine_.cWrites = 0;
    }
  }
}

TEST_F(Entry, WithoutUpdateScreenTheOutputIsTheSame) {
  Bytes expected;
  int cBlocks;
  Bytes stream = MixedStream(&expected, &cBlocks, 8);
  g_stubParams.lpfnUpdateScreen = nullptr;
  Outcome o = Decode(Trailer(stream, expected));
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, 0);
  EXPECT_TRUE(o.out == expected);
  EXPECT_EQ(engine_.cUpdateScreen, 0u);
}

TEST_F(Entry, CountsWrittenBytesOnlyUnderItsFlagAndAlsoForAFailedWrite) {
  Bytes data = testzlib::GeneratedData(3 * WINDOW_SIZE + 77, 3);
  Bytes entry = Trailer(testzlib::Deflate(data, 6), data);
  g_stubParams.cbWritten = 5;
  Decode(entry);
  EXPECT_EQ(g_stubParams.cbWritten, 5u);

  ResetStubState();
  testentry::InstallEngine(engine_, false);
  g_stubParams.dwHeaderFlags = kPhfCountWritten;
  engine_.iShortWrite = engine_.cWrites + 4;  // the last, partial window
  Outcome o = Decode(entry);
  EXPECT_EQ(g_stubParams.cbWritten, data.size());
  EXPECT_EQ(o.bError, kStubErrWrite);
}

// The window starts as zeros, and later entries see the bytes of earlier
// ones: a distance that reaches before the entry's first byte copies them.
TEST_F(Entry, DistancesBeforeTheFirstByteCopyZerosThenEarlierEntries) {
  FreeDecodeBuffers();
  ASSERT_TRUE(AllocDecodeBuffers());
  Code fixedLitLen = testdeflate::FixedLitLenCode();
  Code fixedDist = testdeflate::FixedDistCode();
  auto reachBack = [&](int distance) {
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 1);
    HuffmanWriter hw{bw, fixedLitLen, fixedDist};
    hw.Copy(258, distance);
    hw.Literal('!');
    hw.EndOfBlock();
    return bw.bytes();
  };
  // At window position 0 a distance of 32668 reads from position 100 on.
  Bytes expected(258, 0);
  expected.push_back('!');
  Outcome o = Decode(Trailer(reachBack(32668), expected));
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, 0) << "the window must hold zeros before anything is decoded";
  EXPECT_TRUE(o.out == expected);

  Bytes first = RandomBytes(1000, 5);
  BitWriter bw;
  testdeflate::PutStoredBlock(bw, true, first);
  Decode(Trailer(bw.bytes(), first));
  // The next entry starts at window position 0 again; 32568 back is the
  // first entry's byte 200.
  Bytes second(first.begin() + 200, first.begin() + 458);
  second.push_back('!');
  o = Decode(Trailer(reachBack(32768 - 200), second));
  EXPECT_EQ(o.bError, 0);
  EXPECT_TRUE(o.out == second);
}

// ------------------------------------------------------ Damaged streams

struct DamagedCase {
  const char *name;
  std::function<Bytes()> stream;
  LONG lStatus;
};

Bytes FixedBlockWith(const std::function<void(BitWriter &, const Code &, const Code &)> &body) {
  BitWriter bw;
  Code lit = testdeflate::FixedLitLenCode(), dist = testdeflate::FixedDistCode();
  testdeflate::PutBlockHeader(bw, true, 1);
  lit.Put(bw, 'a');
  body(bw, lit, dist);
  for (int i = 0; i < 8; ++i) bw.PutByte(0);
  return bw.bytes();
}

// A dynamic header given raw; a complete code-length code with every
// repeat symbol (lengths 0, 1, 2, 8, 9 and 16, 17, 18 at 3 bits).
std::vector<int> RepeatCodeLengthLengths() {
  std::vector<int> l(19, 0);
  for (int s : {0, 1, 2, 8, 9, 16, 17, 18}) l[s] = 3;
  return l;
}

// Damaged streams carry 8 zero bytes behind the damage, so that each
// fails at its damage and not by running out of input.
Bytes DynamicRaw(int cLitLen, int cDist, int cCodeLen, const std::vector<int> &codeLen,
                 const std::vector<testdeflate::LengthOp> &ops) {
  BitWriter bw;
  testdeflate::PutBlockHeader(bw, true, 2);
  testdeflate::PutDynamicHeaderRaw(bw, cLitLen, cDist, cCodeLen, codeLen, ops);
  for (int i = 0; i < 8; ++i) bw.PutByte(0);
  return bw.bytes();
}

// Lengths sent plainly, then symbols through the codes they define.
Bytes DynamicWith(const std::vector<int> &litLen, const std::vector<int> &dist,
                  const std::function<void(BitWriter &, const Code &, const Code &)> &body = nullptr) {
  BitWriter bw;
  testdeflate::PutDynamicHeader(bw, true, litLen, dist);
  Code lit(litLen), d(dist);
  if (body) body(bw, lit, d);
  for (int i = 0; i < 8; ++i) bw.PutByte(0);
  return bw.bytes();
}

// Literal/length lengths (at least 257), 0 but for the symbols given.
std::vector<int> LitLen(std::initializer_list<std::pair<int, int>> coded) {
  int count = 257;
  for (auto [s, len] : coded) count = std::max(count, s + 1);
  std::vector<int> l(count, 0);
  for (auto [s, len] : coded) l[s] = len;
  return l;
}

std::vector<DamagedCase> DamagedCases() {
  using Op = testdeflate::LengthOp;
  // A sound literal/length code: 'a' 1 bit, end 2, length 3 (257) 2.
  std::vector<int> soundLit = LitLen({{'a', 1}, {256, 2}, {257, 2}});
  return {
      {"StoredLengthNotComplemented",
       [] {
         BitWriter bw;
         testdeflate::PutBlockHeader(bw, true, 0);
         bw.AlignToByte();
         bw.Put(5, 16);
         bw.Put((~5u & 0xFFFF) ^ 0x0100, 16);
         for (int i = 0; i < 5; ++i) bw.PutByte('x');
         return bw.bytes();
       },
       kDecodeErrData},
      {"BlockType3",
       [] {
         BitWriter bw;
         testdeflate::PutBlockHeader(bw, true, 3);
         bw.PutByte(0);
         return bw.bytes();
       },
       kDecodeErrMemory},
      {"FixedCode286", [] { return FixedBlockWith([](BitWriter &bw, const Code &l, const Code &) { l.Put(bw, 286); }); },
       kDecodeErrData},
      {"FixedCode287", [] { return FixedBlockWith([](BitWriter &bw, const Code &l, const Code &) { l.Put(bw, 287); }); },
       kDecodeErrData},
      {"FixedDistance30",
       [] {
         return FixedBlockWith([](BitWriter &bw, const Code &l, const Code &d) {
           l.Put(bw, 257);
           d.Put(bw, 30);
         });
       },
       kDecodeErrData},
      {"FixedDistance31",
       [] {
         return FixedBlockWith([](BitWriter &bw, const Code &l, const Code &d) {
           l.Put(bw, 257);
           d.Put(bw, 31);
         });
       },
       kDecodeErrData},
      {"MoreThan286LiteralLengthCodes", [] { return DynamicRaw(287, 1, 19, testdeflate::PlainCodeLengthLengths(), {}); },
       kDecodeErrData},
      {"MoreThan30DistanceCodes", [] { return DynamicRaw(257, 31, 19, testdeflate::PlainCodeLengthLengths(), {}); },
       kDecodeErrData},
      {"CodeLengthCodeOversubscribed",
       [] {
         std::vector<int> cl(19, 0);
         cl[16] = cl[17] = cl[18] = 1;
         return DynamicRaw(257, 1, 4, cl, {});
       },
       kDecodeErrOversubscribed},
      {"CodeLengthCodeIncomplete",
       [] {
         std::vector<int> cl(19, 0);
         cl[0] = cl[8] = cl[1] = 2;
         return DynamicRaw(257, 1, 19, cl, {});
       },
       kDecodeErrData},
      {"CodeLengthCodeAllZero", [] { return DynamicRaw(257, 1, 4, std::vector<int>(19, 0), {}); }, kDecodeErrData},
      {"CodeLengthPatternThatNoCodeUses",
       [] {
         // A lone one-bit code (for length 0); the other one-bit pattern.
         std::vector<int> cl(19, 0);
         cl[0] = 1;
         BitWriter bw;
         testdeflate::PutBlockHeader(bw, true, 2);
         testdeflate::PutDynamicHeaderRaw(bw, 257, 1, 4, cl, {{0, 0}, {0, 0}});
         bw.Put(1, 1);
         bw.PutByte(0);
         return bw.bytes();
       },
       kDecodeErrData},
      {"RepeatOfPreviousPastTheEnd",
       [] {
         // 256 zeros, a 1, then a 16 asking for 3 more where 1 is left.
         return DynamicRaw(257, 1, 19, RepeatCodeLengthLengths(),
                           {Op{18, 127}, Op{18, 107}, Op{1, 0}, Op{16, 0}});
       },
       kDecodeErrData},
      {"RepeatOfZerosPastTheEnd",
       [] { return DynamicRaw(257, 1, 19, RepeatCodeLengthLengths(), {Op{18, 127}, Op{18, 110}}); }, kDecodeErrData},
      {"LiteralLengthCodeOversubscribed", [] { return DynamicWith(LitLen({{'a', 1}, {'b', 1}, {256, 1}}), {1}); },
       kDecodeErrOversubscribed},
      {"LiteralLengthCodeIncomplete", [] { return DynamicWith(LitLen({{'a', 2}, {256, 2}}), {1}); }, kDecodeErrData},
      {"DistanceCodeOversubscribed", [=] { return DynamicWith(soundLit, {1, 1, 1}); }, kDecodeErrOversubscribed},
      {"DistanceCodeIncomplete", [=] { return DynamicWith(soundLit, {2, 2, 0}); }, kDecodeErrData},
      {"LiteralLengthLengthsAllZero", [] { return DynamicWith(LitLen({}), {1, 1}); }, kDecodeErrData},
      {"LengthCodeWithoutDistanceCodes",
       [=] {
         return DynamicWith(soundLit, {0}, [](BitWriter &bw, const Code &l, const Code &) {
           l.Put(bw, 'a');
           l.Put(bw, 257);
         });
       },
       kDecodeErrData},
      {"ShortestLiteralLengthCodeOf12Bits", [] { return DynamicWith(std::vector<int>(286, 12), {1, 1}); },
       kDecodeErrMemory},
  };
}

// The sound neighbours of the damaged cases decode: repeats that start the
// sequence, follow a 17 or 18 (repeating 0), run from the literal/length
// into the distance lengths and end exactly at the total; a lone one-bit
// distance code; no distance code for a block of literals; the smallest
// fixed and stored blocks.
TEST_F(Entry, BoundaryCasesOfBlocksAreSound) {
  using Op = testdeflate::LengthOp;
  struct Sound {
    const char *name;
    Bytes stream;
    Bytes out;
    bool fZlibRefuses = false;  // a repeat of the previous length with none before it
  };
  std::vector<Sound> cases;
  for (int first : {17, 16}) {
    // 0xFF and the end of block at one bit each, distance lengths 1, 1:
    // 3 + 138 + 6 + 10 + 98 zeros, a 1 for 255, and three 1s by a 16.
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 2);
    testdeflate::PutDynamicHeaderRaw(bw, 257, 2, 19, RepeatCodeLengthLengths(),
                                     {Op{first, 0}, Op{18, 127}, Op{16, 3}, Op{17, 7}, Op{18, 87}, Op{1, 0}, Op{16, 0}});
    Code lit(LitLen({{255, 1}, {256, 1}}));
    for (int i = 0; i < 3; ++i) lit.Put(bw, 255);
    lit.Put(bw, 256);
    cases.push_back({first == 16 ? "LeadingRepeatOfPreviousRepeatsZero" : "RepeatsAfterZerosAndIntoTheDistanceLengths",
                     bw.bytes(), {0xFF, 0xFF, 0xFF}, first == 16});
  }
  {
    BitWriter bw;
    std::vector<int> lit = LitLen({{'a', 2}, {'b', 3}, {'c', 3}, {256, 2}, {257, 2}});
    std::vector<int> dist = {0, 0, 0, 1};
    testdeflate::PutDynamicHeader(bw, true, lit, dist);
    Code l(lit), d(dist);
    for (char ch : std::string("abca")) l.Put(bw, ch);
    l.Put(bw, 257);  // length 3
    d.Put(bw, 3);    // distance 4
    l.Put(bw, 256);
    cases.push_back({"LoneOneBitDistanceCode", bw.bytes(), {'a', 'b', 'c', 'a', 'a', 'b', 'c'}});
  }
  {
    BitWriter bw;
    std::vector<int> lit = LitLen({{'a', 1}, {256, 1}});
    testdeflate::PutDynamicHeader(bw, true, lit, {0});
    Code l(lit);
    l.Put(bw, 'a');
    l.Put(bw, 'a');
    l.Put(bw, 256);
    cases.push_back({"LiteralsWithoutAnyDistanceCode", bw.bytes(), {'a', 'a'}});
  }
  cases.push_back({"FixedBlockOfItsEndOnly", {0x03, 0x00}, {}});
  cases.push_back({"EmptyStoredBlock", {0x01, 0x00, 0x00, 0xFF, 0xFF}, {}});

  for (const Sound &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes zlibOut;
    ASSERT_EQ(testzlib::Inflate(c.stream, &zlibOut), !c.fZlibRefuses);
    if (!c.fZlibRefuses) { ASSERT_EQ(zlibOut, c.out); }
    ResetStubState();
    testentry::InstallEngine(engine_, false);
    engine_.cWrites = 0;
    Outcome o = Decode(Trailer(c.stream, c.out));
    EXPECT_EQ(o.lStatus, kDecodeOk);
    EXPECT_EQ(o.bError, 0);
    EXPECT_EQ(o.out, c.out);
    if (c.out.empty()) { EXPECT_EQ(engine_.cWrites, 0u) << "no bytes, no write"; }
  }
}

TEST_F(Entry, DamagedStreamsEndAsDamagedData) {
  for (const DamagedCase &c : DamagedCases()) {
    SCOPED_TRACE(c.name);
    ResetStubState();
    testentry::InstallEngine(engine_, false);
    Bytes stream = c.stream();
    Outcome o = Decode(testentry::TrailerEntry(stream, 0x12345678), Dest::kEngineMemory, kRestOfFile, 4096);
    EXPECT_EQ(o.lStatus, c.lStatus);
    EXPECT_EQ(o.bError, kStubErrCorrupt);
    EXPECT_EQ(o.fAbort, 0u);
    EXPECT_EQ(o.dwCrc, kUntouched) << "nothing handed back for a failing block";
    EXPECT_TRUE(o.fGuardIntact);
    EXPECT_EQ(g_inflate.cArenaUsers, 0u) << "a failing block's tables go with its entry";
    Bytes ignored;
    EXPECT_FALSE(testzlib::Inflate(stream, &ignored)) << "zlib too must refuse it";
  }
}

// ------------------------------------------------- Input that runs out

// A fixed block of n literals and, when fEnd, its end-of-block code.
Bytes FixedLiterals(int n, bool fEnd, uint8_t b = 'z') {
  BitWriter bw;
  Code lit = testdeflate::FixedLitLenCode();
  testdeflate::PutBlockHeader(bw, true, 1);
  for (int i = 0; i < n; ++i) lit.Put(bw, b);
  if (fEnd) lit.Put(bw, 256);
  return bw.bytes();
}

struct RunOutCase {
  const char *name;
  Bytes payload;        // the payload file
  LONG cbPacked;        // the entry's stored size (may exceed the file)
  bool fLocal;
  bool fDiskPrompt;     // the engine is loaded
  bool fAbortOnRefuse;  // and gives up setting fAbort
  BYTE bError;
  DWORD fAbort;
};

std::vector<RunOutCase> RunOutCases() {
  std::vector<RunOutCase> cases;
  Bytes whole = testentry::TrailerEntry(FixedLiterals(1000, true), 0);
  Bytes cut(whole.begin(), whole.begin() + 300);
  LONG cbWhole = static_cast<LONG>(whole.size());
  cases.push_back({"FileEndsInsideTheDataBeforeTheEngineIsLoaded", cut, cbWhole, false, false, false, kStubErrCorrupt, 0});
  cases.push_back({"DiskPromptGivesUpWithoutAbort", cut, cbWhole, false, true, false, kStubErrCorrupt, 0});
  cases.push_back({"DiskPromptGivesUpAndAborts", cut, cbWhole, false, true, true, 0, 1});
  {
    // The file ends among a dynamic header's code lengths, which are read
    // without a poll between them: once the prompt has given up, the
    // reads that follow must not ask again.
    Bytes dynamic = testentry::TrailerEntry(testzlib::Deflate(testzlib::GeneratedData(5000, 4), 6), 0);
    Bytes cutInHeader(dynamic.begin(), dynamic.begin() + 16);
    cases.push_back({"FileEndsInsideADynamicHeaderAndThePromptGivesUp", cutInHeader,
                     static_cast<LONG>(dynamic.size()), false, true, false, kStubErrCorrupt, 0});
  }

  // The stored size covers the file, but the stream stops short of its
  // end, at a byte boundary: look-ahead bits (all ones) would decode as
  // literal 255 without end.
  Bytes stopsShort = testentry::TrailerEntry(FixedLiterals(997, false, 200), 0);
  cases.push_back({"StreamStopsShortOfItsEnd", stopsShort, static_cast<LONG>(stopsShort.size()), false, true, true,
                   kStubErrCorrupt, 0});
  {
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 0);
    bw.AlignToByte();
    bw.Put(1000, 16);
    bw.Put(~1000u & 0xFFFF, 16);
    for (int i = 0; i < 10; ++i) bw.PutByte('s');
    Bytes e = testentry::TrailerEntry(bw.bytes(), 0);
    cases.push_back({"StoredBlockLongerThanItsData", e, static_cast<LONG>(e.size()), false, false, false,
                     kStubErrCorrupt, 0});
  }
  {
    BitWriter bw;
    testdeflate::PutStoredBlock(bw, false, {'a', 'b', 'c'});
    Bytes e = testentry::TrailerEntry(bw.bytes(), testentry::Crc32({'a', 'b', 'c'}));
    cases.push_back({"NonFinalBlockAtTheEndOfTheData", e, static_cast<LONG>(e.size()), false, true, true,
                     kStubErrCorrupt, 0});
  }
  {
    // The stored block's fifth byte is missing; with the look-ahead byte
    // 0xFF in its place the CRC would even match.
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 0);
    bw.AlignToByte();
    bw.Put(5, 16);
    bw.Put(~5u & 0xFFFF, 16);
    for (char ch : std::string("wxyz")) bw.PutByte(static_cast<uint8_t>(ch));
    Bytes e = testentry::LocalEntry(bw.bytes(), testentry::Crc32({'w', 'x', 'y', 'z', 0xFF}));
    cases.push_back({"LastStoredByteWouldComeFromLookAhead", e, static_cast<LONG>(e.size()), true, false, false,
                     kStubErrCorrupt, 0});
  }
  {
    // The file ends one byte short of a full window: the 0xFF that takes
    // the missing byte's place would complete the window and be flushed.
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 0);
    bw.AlignToByte();
    bw.Put(40000, 16);
    bw.Put(~40000u & 0xFFFF, 16);
    Bytes e = bw.bytes();
    Bytes data = RandomBytes(WINDOW_SIZE - 1, 3);
    e.insert(e.end(), data.begin(), data.end());
    cases.push_back({"StoredByteFromBeyondTheFileWouldCompleteAWindow", e,
                     static_cast<LONG>(e.size() - data.size()) + 40000 + 4, false, false, false, kStubErrCorrupt, 0});
  }
  {
    // 32,767 literals fill the entry's data to its last bit; the all-ones
    // look-ahead is the code of literal 255, which would be the window's
    // last byte.
    BitWriter bw;
    Code lit = testdeflate::FixedLitLenCode();
    testdeflate::PutBlockHeader(bw, true, 1);
    for (int i = 0; i < WINDOW_SIZE - 6; ++i) lit.Put(bw, 'z');
    for (int i = 0; i < 5; ++i) lit.Put(bw, 200);
    Bytes e = testentry::TrailerEntry(bw.bytes(), 0);
    cases.push_back({"LiteralFromLookAheadWouldCompleteAWindow", e, static_cast<LONG>(e.size()), false, true, false,
                     kStubErrCorrupt, 0});
  }
  {
    // A dynamic header that ends with its code-length code (0 and 8 at one
    // bit each): the lengths that follow would all come from look-ahead,
    // 286 codes of 8 bits, and be judged over-subscribed.
    std::vector<int> cl(19, 0);
    cl[0] = cl[8] = 1;
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 2);
    testdeflate::PutDynamicHeaderRaw(bw, 286, 1, 5, cl, {});
    Bytes e = testentry::TrailerEntry(bw.bytes(), 0);
    cases.push_back({"DynamicHeaderEndsAfterItsCodeLengthCode", e, static_cast<LONG>(e.size()), false, false, false,
                     kStubErrCorrupt, 0});
  }
  {
    // ...and one that ends after five of its nineteen code-length-code
    // lengths (16 and 17 at one bit, a complete code already): fourteen
    // lengths of 7 from look-ahead would make it over-subscribed.
    std::vector<int> cl(19, 0);
    cl[16] = cl[17] = 1;
    BitWriter bw;
    testdeflate::PutBlockHeader(bw, true, 2);
    testdeflate::PutDynamicHeaderRaw(bw, 257, 1, 19, cl, {});
    Bytes cut(bw.bytes().begin(), bw.bytes().begin() + 4);  // 17 header bits and 5 lengths
    Bytes e = testentry::TrailerEntry(cut, 0);
    cases.push_back({"DynamicHeaderEndsInsideItsCodeLengthCode", e, static_cast<LONG>(e.size()), false, false, false,
                     kStubErrCorrupt, 0});
  }
  return cases;
}

// No row holds a whole window of bytes that its data decode to, so
// nothing may reach the destination: a window flushed would hold a byte
// decoded from bits that the input never held.
TEST_F(Entry, InputThatRunsOutEndsTheEntryAsDamagedWithoutOverrun) {
  for (const RunOutCase &c : RunOutCases()) {
    for (Dest dest : {Dest::kEngineMemory, Dest::kFile}) {
      SCOPED_TRACE(std::string(c.name) + (dest == Dest::kFile ? " to a file" : " to memory"));
      ResetStubState();
      Engine engine;
      engine.fRefuse = true;
      engine.fAbortOnRefuse = c.fAbortOnRefuse;
      testentry::InstallEngine(engine, c.fDiskPrompt);
      g_stubParams.dwHeaderFlags = (c.fLocal ? kPhfLocalHeader : 0) | kPhfCountWritten;
      // To memory with no capacity known: an endless decode would run past
      // the block into the guard bytes.
      Outcome o = Decode(c.payload, dest, c.cbPacked, 2 * WINDOW_SIZE);
      EXPECT_EQ(o.lStatus, kDecodeErrData);
      EXPECT_EQ(o.bError, c.bError);
      EXPECT_EQ(o.fAbort, c.fAbort);
      EXPECT_TRUE(o.fGuardIntact);
      EXPECT_EQ(o.dwCrc, kUntouched);
      EXPECT_EQ(dest == Dest::kFile ? o.out.size() : o.cbMemAdvance, 0u) << "nothing handed on";
      EXPECT_EQ(g_stubParams.cbWritten, 0u);
      EXPECT_LE(engine.prompts.size(), 3u) << "prompting stops once the entry is known damaged";
      if (c.fDiskPrompt && c.cbPacked > static_cast<LONG>(c.payload.size())) {
        ASSERT_EQ(engine.prompts.size(), 1u);
        EXPECT_GT(engine.prompts[0].first, 0) << "asked with the bytes still to read";
      }
    }
  }
}

// ---------------------------------------------------------- Disk changes

class DiskChange : public Entry {
 protected:
  void SetUp() override {
    Entry::SetUp();
    data_ = testzlib::GeneratedData(150000, 11);
    stream_ = testzlib::Deflate(data_, 6);
    ASSERT_GT(stream_.size(), 2u * INPUT_SIZE);
  }

  // The payload: kLead bytes (the payload header), then the entry. Each
  // cut is a logical position where the next disk begins.
  Outcome DecodeSplit(const Bytes &entry, const std::vector<size_t> &cuts, bool fSourceClosed = false) {
    Bytes payload(kLead, 0x5A);
    payload.insert(payload.end(), entry.begin(), entry.end());
    split_.Make(engine_, payload, cuts);
    testentry::InstallEngine(engine_, true);
    HFILE hSource = fSourceClosed ? HFILE_ERROR : engine_.Open(0);
    if (!fSourceClosed) _llseek(hSource, kLead, FILE_BEGIN);
    g_stubParams.hPayloadFile = hSource;
    g_stubParams.lPayloadPos = kLead;
    g_stubParams.lDiskBase = 0;
    Outcome o;
    o.lStatus = DecodeFrom(hSource, Dest::kFile, static_cast<LONG>(entry.size()), 0, &o);
    return o;
  }

  void TearDown() override {
    engine_.opened.Close();
    Entry::TearDown();
  }

  static constexpr LONG kLead = 100;
  Bytes data_;
  Bytes stream_;
  testentry::SplitPayload split_;
};

TEST_F(DiskChange, EntrySplitOverDisksAtAwkwardPlacesDecodesWhole) {
  const size_t cbStream = stream_.size();
  struct Split {
    const char *name;
    std::vector<size_t> cuts;  // relative to the entry's first byte
  };
  const std::vector<Split> splits = {
      {"InsideTheData", {5000}},
      {"ThreeDisksOneAfterTheFirstByte", {1, cbStream / 2}},
      {"ThreeDisksAtAnInputBufferEdge", {INPUT_SIZE, INPUT_SIZE + 7}},
      {"LastDataByteAloneOnTheNextDisk", {cbStream - 1}},
  };
  for (const Split &sp : splits) {
    SCOPED_TRACE(sp.name);
    ResetStubState();
    engine_ = Engine();
    split_ = testentry::SplitPayload();
    std::vector<size_t> cuts;
    for (size_t c : sp.cuts) cuts.push_back(kLead + c);
    Outcome o = DecodeSplit(Trailer(stream_, data_), cuts);
    EXPECT_EQ(o.lStatus, kDecodeOk);
    EXPECT_EQ(o.bError, 0);
    EXPECT_TRUE(o.out == data_);
    EXPECT_EQ(engine_.prompts.size(), sp.cuts.size());
    for (const auto &[cbRemaining, cbRequest] : engine_.prompts) {
      EXPECT_GT(cbRemaining, 0);
      EXPECT_EQ(cbRequest, std::min<LONG>(cbRemaining, INPUT_SIZE));
    }
    EXPECT_EQ(g_stubParams.lPayloadPos, kLead + static_cast<LONG>(cbStream));
  }
}

// A trailer that does not lie whole in the file where the data end is a
// framing read that comes up short: the entry counts as damaged.
TEST_F(DiskChange, TrailerOnTheNextDiskIsDamaged) {
  for (size_t cbInto : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(cbInto);
    ResetStubState();
    engine_ = Engine();
    split_ = testentry::SplitPayload();
    Outcome o = DecodeSplit(Trailer(stream_, data_), {kLead + stream_.size() + cbInto});
    EXPECT_EQ(o.lStatus, kDecodeErrData);
    EXPECT_EQ(o.bError, kStubErrCorrupt);
    EXPECT_TRUE(o.out == data_) << "all the data were flushed before the trailer";
    EXPECT_EQ(o.dwCrc, kUntouched);
  }
}

// From a closed payload file: the local-header form asks DiskPrompt(0, 0)
// to open it; the trailer form's first read fails and prompts for data.
// A disk change inside the data then re-seeks to the right byte, the
// local header and name being counted in lPayloadPos.
TEST_F(DiskChange, ClosedPayloadFileIsOpenedByThePromptInBothForms) {
  for (bool fLocal : {true, false}) {
    SCOPED_TRACE(fLocal ? "local header" : "trailer");
    ResetStubState();
    engine_ = Engine();
    split_ = testentry::SplitPayload();
    g_stubParams.dwHeaderFlags = fLocal ? kPhfLocalHeader : 0;
    engine_.fOpenOnZeroPrompt = fLocal;
    engine_.iNextDisk = 0;
    Bytes entry = fLocal ? testentry::LocalEntry(stream_, testentry::Crc32(data_), "data\\file.bin")
                         : Trailer(stream_, data_);
    Outcome o = DecodeSplit(entry, {kLead + 7000}, true);
    EXPECT_EQ(o.lStatus, kDecodeOk);
    EXPECT_EQ(o.bError, 0);
    EXPECT_TRUE(o.out == data_);
    ASSERT_EQ(engine_.prompts.size(), 2u);
    if (fLocal) { EXPECT_EQ(engine_.prompts[0], std::make_pair(LONG{0}, LONG{0})); }
    EXPECT_EQ(g_stubParams.lPayloadPos, kLead + static_cast<LONG>(fLocal ? entry.size() : stream_.size()));
  }
}

// A sound stream whose last code is shorter than the lookup bits makes the
// decoder look past the entry's last byte: DiskPrompt(0, 0), which gives
// up and changes nothing, and the entry is sound.
TEST_F(DiskChange, LookAheadPastTheLastByteAsksZeroZeroAndStaysSound) {
  std::vector<int> lit = LitLen({{256, 1}, {'a', 2}, {'b', 3}, {'c', 4}, {'d', 5}, {'e', 6}, {'f', 7}, {'g', 8},
                                 {'h', 9}, {'i', 9}});
  BitWriter bw;
  testdeflate::PutDynamicHeader(bw, true, lit, {0});
  Code l(lit);
  for (char ch : std::string("abcdefghi")) l.Put(bw, ch);
  l.Put(bw, 256);
  Bytes out = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
  Bytes zlibOut;
  ASSERT_TRUE(testzlib::Inflate(bw.bytes(), &zlibOut));
  for (bool fEngineLoaded : {true, false}) {
    SCOPED_TRACE(fEngineLoaded ? "DiskPrompt" : "no DiskPrompt");
    ResetStubState();
    engine_ = Engine();
    split_ = testentry::SplitPayload();
    Outcome o;
    if (fEngineLoaded) {
      o = DecodeSplit(Trailer(bw.bytes(), out), {});
    } else {
      testentry::InstallEngine(engine_, false);
      o = Decode(Trailer(bw.bytes(), out));
    }
    EXPECT_EQ(o.lStatus, kDecodeOk);
    EXPECT_EQ(o.bError, 0);
    EXPECT_EQ(o.out, out);
    if (fEngineLoaded) {
      ASSERT_FALSE(engine_.prompts.empty());
      for (const auto &p : engine_.prompts) { EXPECT_EQ(p, std::make_pair(LONG{0}, LONG{0})); }
      EXPECT_EQ(g_stubParams.lPayloadPos, kLead + static_cast<LONG>(bw.bytes().size()));
    }
  }
}

// ------------------------------------------------ Aborts and short writes

class Flags : public Entry {
 protected:
  void SetUp() override {
    Entry::SetUp();
    stream_ = MixedStream(&expected_, &cBlocks_, 21);
    entry_ = Trailer(stream_, expected_);
    cbFirstBlock_ = 0;
    // The first block is a stored one of at least 33,000 bytes.
    cbFirstBlock_ = static_cast<size_t>(stream_[1] | stream_[2] << 8);
  }
  Bytes expected_, stream_, entry_;
  int cBlocks_ = 0;
  size_t cbFirstBlock_ = 0;
};

TEST_F(Flags, AbortBeforeTheCallWritesNothingAndLeavesTheErrorByte) {
  g_stubParams.fAbort = 1;
  Outcome o = Decode(entry_);
  // The refill reads nothing once fAbort is set: the first header comes
  // from 0xFF bytes, the reserved block type.
  EXPECT_EQ(o.lStatus, kDecodeErrMemory);
  EXPECT_EQ(o.bError, 0);
  EXPECT_TRUE(o.out.empty());
  EXPECT_EQ(engine_.cUpdateScreen, 1u);
  EXPECT_EQ(o.dwCrc, kUntouched);
}

TEST_F(Flags, AbortDuringTheDecodeStopsAtTheNextPoll) {
  // Set by a window procedure that UpdateScreen dispatched, before block 2.
  engine_.iAbortInUpdate = 2;
  Outcome o = Decode(entry_);
  EXPECT_EQ(o.lStatus, kDecodeErrData);
  EXPECT_EQ(o.bError, 0);
  EXPECT_EQ(o.out.size(), cbFirstBlock_ / WINDOW_SIZE * WINDOW_SIZE) << "full windows only";
  EXPECT_TRUE(std::equal(o.out.begin(), o.out.end(), expected_.begin()));

  // Set inside the first write (a cancel while writing): that window is
  // written whole and nothing more.
  ResetStubState();
  engine_ = Engine();
  testentry::InstallEngine(engine_, false);
  engine_.iAbortInWrite = 1;
  o = Decode(entry_);
  EXPECT_EQ(o.lStatus, kDecodeErrData);
  EXPECT_EQ(o.bError, 0);
  EXPECT_EQ(o.out.size(), size_t{WINDOW_SIZE});
  EXPECT_EQ(engine_.cWrites, 1u);
}

TEST_F(Flags, ShortWriteStopsTheEntryAndMarksTheWrite) {
  engine_.iShortWrite = 1;
  Outcome o = Decode(entry_);
  EXPECT_EQ(o.lStatus, kDecodeErrData);
  EXPECT_EQ(o.fAbort, 1u);
  EXPECT_EQ(o.bError, kStubErrWrite);
  EXPECT_EQ(o.out.size(), size_t{WINDOW_SIZE} - 1);
  EXPECT_EQ(engine_.cWrites, 1u);

  // At the last flush: the entry is otherwise whole, the stored CRC is
  // handed back, and the write's error is not replaced by a CRC verdict.
  ResetStubState();
  engine_ = Engine();
  testentry::InstallEngine(engine_, false);
  engine_.iShortWrite = static_cast<UINT>(expected_.size() / WINDOW_SIZE) + 1;
  o = Decode(entry_);
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, kStubErrWrite);
  EXPECT_EQ(o.dwCrc, testentry::Crc32(expected_));
  EXPECT_EQ(o.out.size(), expected_.size() - 1);
}

// A cancel or a short write in a flush lets the literal or copy under way
// finish, and the next poll stops the entry. In a Huffman block that poll
// comes before the next code, whether the fast loop decodes it or the
// one-code path near the input's end: 1 MiB is 32 windows, and the 32nd
// flush comes in the block's last copy, which the one-code path decodes.
TEST_F(Entry, CancelOrShortWriteInAFlushStopsAtTheNextPoll) {
  const Bytes zeros(32 * WINDOW_SIZE, 0);
  const Bytes piece = RandomBytes(3000, 12);
  Bytes pattern;
  while (pattern.size() < zeros.size()) pattern.insert(pattern.end(), piece.begin(), piece.end());
  pattern.resize(zeros.size());
  const Bytes fixedZeros = testzlib::Deflate(zeros, 9, Z_FIXED);
  const Bytes dynamicPattern = testzlib::Deflate(pattern, 9);
  // One final block of each kind (header bits BFINAL 1, then the type).
  ASSERT_EQ(fixedZeros.at(0) & 7, 1 | 1 << 1);
  ASSERT_EQ(dynamicPattern.at(0) & 7, 1 | 2 << 1);
  // Two flushes after which the next poll is no poll before a code of the
  // same block: the last byte of a stored block fills the first window,
  // and the poll between blocks ends the entry (status 0, as when it
  // finds the error byte set); a literal right after a copy fills the
  // second, and its block's end is the second code of the fast loop's pair.
  BitWriter bw;
  testdeflate::PutStoredBlock(bw, false, RandomBytes(WINDOW_SIZE, 13));
  testdeflate::PutBlockHeader(bw, false, 1);
  const Code fixedLitLen = testdeflate::FixedLitLenCode();
  const Code fixedDist = testdeflate::FixedDistCode();
  HuffmanWriter hw{bw, fixedLitLen, fixedDist};
  for (int i = 0; i < 126; ++i) hw.Copy(258, WINDOW_SIZE);
  hw.Copy(256, WINDOW_SIZE);
  hw.Copy(3, 1);
  hw.Literal('!');
  hw.EndOfBlock();
  testdeflate::PutBlockHeader(bw, true, 1);
  for (int i = 0; i < 100; ++i) hw.Literal('.');
  hw.EndOfBlock();
  const Bytes blockEnds = bw.bytes();

  struct Case {
    const char *name;
    const Bytes &stream;
    UINT iAbortInWrite;
    UINT iShortWrite;
    LONG lStatus;
    BYTE bError;
    UINT cWrites;
  };
  const Case cases[] = {
      {"CancelInAFixedBlock", fixedZeros, 1, 0, kDecodeErrData, 0, 1},
      {"ShortWriteInAFixedBlock", fixedZeros, 0, 2, kDecodeErrData, kStubErrWrite, 2},
      {"CancelAtAFixedBlocksLastCopy", fixedZeros, 32, 0, kDecodeErrData, 0, 32},
      {"ShortWriteAtAFixedBlocksLastCopy", fixedZeros, 0, 32, kDecodeErrData, kStubErrWrite, 32},
      {"CancelInADynamicBlock", dynamicPattern, 2, 0, kDecodeErrData, 0, 2},
      {"ShortWriteInADynamicBlock", dynamicPattern, 0, 1, kDecodeErrData, kStubErrWrite, 1},
      {"CancelAtADynamicBlocksLastCopy", dynamicPattern, 32, 0, kDecodeErrData, 0, 32},
      {"ShortWriteAtADynamicBlocksLastCopy", dynamicPattern, 0, 32, kDecodeErrData, kStubErrWrite, 32},
      {"CancelAtAStoredBlocksLastByte", blockEnds, 1, 0, kDecodeOk, 0, 1},
      {"CancelAtALiteralBeforeTheBlocksEnd", blockEnds, 2, 0, kDecodeErrData, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes original;
    ASSERT_TRUE(testzlib::Inflate(c.stream, &original));
    ResetStubState();
    engine_ = Engine();
    testentry::InstallEngine(engine_, false);
    engine_.iAbortInWrite = c.iAbortInWrite;
    engine_.iShortWrite = c.iShortWrite;
    Outcome o = Decode(Trailer(c.stream, original));
    EXPECT_EQ(o.lStatus, c.lStatus);
    EXPECT_EQ(o.bError, c.bError);
    EXPECT_EQ(o.fAbort, 1u);
    EXPECT_EQ(engine_.cWrites, c.cWrites);
    EXPECT_EQ(o.out.size(), c.cWrites * size_t{WINDOW_SIZE} - (c.iShortWrite != 0 ? 1 : 0));
    EXPECT_TRUE(o.out.size() <= original.size() && std::equal(o.out.begin(), o.out.end(), original.begin()))
        << "a prefix of what zlib decodes";
  }
}

// With no write service in StubParams nothing can be written: a short
// write, not a call through a null pointer.
TEST_F(Flags, MissingWriteServiceIsAShortWrite) {
  g_stubParams.lpfnFileWrite = nullptr;
  Outcome o = Decode(entry_);
  EXPECT_EQ(o.lStatus, kDecodeErrData);
  EXPECT_EQ(o.fAbort, 1u);
  EXPECT_EQ(o.bError, kStubErrWrite);
  EXPECT_TRUE(o.out.empty());
}

TEST_F(Flags, CrcMismatchMarksTheEntryButKeepsItsOutput) {
  uint32_t crcStored = testentry::Crc32(expected_) ^ 0x80;
  Outcome o = Decode(testentry::TrailerEntry(stream_, crcStored));
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, kStubErrCorrupt);
  EXPECT_EQ(o.fAbort, 0u);
  EXPECT_TRUE(o.out == expected_);
  EXPECT_EQ(o.dwCrc, crcStored) << "the stored value, not the computed one";
}

// The error byte and the abort flag are never cleared by a decode, and a
// byte already set shapes the next entry: its loop ends after one block.
TEST_F(Flags, ErrorStateIsSticky) {
  g_stubParams.bError = kStubErrWrite;
  Outcome o = Decode(entry_);
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, kStubErrWrite) << "no CRC verdict replaces it";
  EXPECT_EQ(o.out.size(), cbFirstBlock_);
  EXPECT_TRUE(std::equal(o.out.begin(), o.out.end(), expected_.begin()));
  // The trailer is the four bytes behind the input read so far: two whole
  // reads, since the first block (stored) ends inside the second.
  const size_t iTrailer = 2 * INPUT_SIZE;
  ASSERT_EQ(o.lSourceAfter, static_cast<LONG>(iTrailer) + 4);
  EXPECT_EQ(o.dwCrc, entry_[iTrailer] | entry_[iTrailer + 1] << 8 | entry_[iTrailer + 2] << 16 |
                         static_cast<DWORD>(entry_[iTrailer + 3]) << 24);

  // A sound entry with a wrong CRC leaves an earlier error as it is...
  ResetStubState();
  testentry::InstallEngine(engine_, false);
  g_stubParams.bError = kStubErrWrite;
  o = Decode(testentry::TrailerEntry(FixedLiterals(10, true), 1));
  EXPECT_EQ(o.bError, kStubErrWrite);
  // ...while a failing block marks the data damaged whatever it held.
  o = Decode(testentry::TrailerEntry({0x07, 0x00}, 0));
  EXPECT_EQ(o.lStatus, kDecodeErrMemory);
  EXPECT_EQ(o.bError, kStubErrCorrupt);
  // A sound entry after it decodes, and the byte stays.
  Bytes ten(10, 'z');
  o = Decode(Trailer(FixedLiterals(10, true), ten));
  EXPECT_EQ(o.out, ten);
  EXPECT_EQ(o.bError, kStubErrCorrupt);
  EXPECT_EQ(o.fAbort, 0u);
}

// ------------------------------------------------------------- Framing

TEST_F(Entry, StoredSizesOfNoEntryOrJustTheFramingDecodeNothing) {
  Bytes stream = FixedLiterals(10, true);
  struct Case {
    const char *name;
    bool fLocal;
    LONG cbPacked;
    LONG lPosAfter;  // source position after the call
  };
  const LONG cbLocalFraming = 30 + 9;  // "setup.dat"
  for (const Case &c : {Case{"NoEntry", false, 0, 0}, Case{"NoEntryLocal", true, 0, 0},
                        Case{"TrailerOnly", false, 4, 0}, Case{"HeaderAndNameOnly", true, cbLocalFraming, cbLocalFraming}}) {
    SCOPED_TRACE(c.name);
    ResetStubState();
    engine_ = Engine();
    testentry::InstallEngine(engine_, false);
    g_stubParams.dwHeaderFlags = c.fLocal ? kPhfLocalHeader : 0;
    UpdateCrc(nullptr, 0);
    UpdateCrc("abc", 3);
    Bytes entry = c.fLocal ? testentry::LocalEntry(stream, 0) : testentry::TrailerEntry(stream, 0);
    Outcome o = Decode(entry, Dest::kFile, c.cbPacked);
    EXPECT_EQ(o.lStatus, kDecodeOk);
    EXPECT_EQ(o.bError, 0) << "no CRC verdict";
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.dwCrc, kUntouched);
    EXPECT_EQ(o.lSourceAfter, c.lPosAfter);
    EXPECT_EQ(engine_.cUpdateScreen + engine_.cWrites, 0u);
    EXPECT_EQ(UpdateCrc("", 0), 0x352441C2u) << "the CRC register was left alone";
  }
}

TEST_F(Entry, FramingThatCannotBeHadIsDamagedData) {
  Bytes stream = FixedLiterals(10, true);
  Bytes local = testentry::LocalEntry(stream, 0);
  Bytes trailer = testentry::TrailerEntry(stream, testentry::Crc32(Bytes(10, 'z')));
  struct Case {
    const char *name;
    bool fLocal;
    Bytes payload;
    LONG cbPacked;
    bool fSourceClosed;
    bool fDecodes;  // the failure comes after the data (an abort would stop it sooner)
    bool fDiskPrompt = false;  // the engine is loaded and opens the payload file at (0, 0)
    BYTE bErrorBefore = 0;     // left by an earlier entry, with fAbort cleared
  };
  const std::vector<Case> cases = {
      {"TrailerSizeOfOne", false, trailer, 1, false, false},
      {"TrailerSizeOfThree", false, trailer, 3, false, false},
      {"NegativeSize", false, trailer, -5, false, false},
      {"LocalSizeBelowTheHeader", true, local, 29, false, false},
      {"LocalSizeBelowHeaderAndName", true, local, 30 + 8, false, false},
      {"FileEndsInsideTheLocalHeader", true, Bytes(local.begin(), local.begin() + 20), 100, false, false},
      {"FileEndsInsideTheTrailer", false, Bytes(trailer.begin(), trailer.end() - 2), static_cast<LONG>(trailer.size()),
       false, true},
      {"LocalFormFromAClosedFileWithoutDiskPrompt", true, local, static_cast<LONG>(local.size()), true, false},
      // The prompt opens the file before the size is judged.
      {"LocalSizeBelowTheHeaderFromAClosedFile", true, local, 29, true, false, true},
      {"FileEndsInsideTheTrailerAfterAnEarlierError", false, Bytes(trailer.begin(), trailer.end() - 2),
       static_cast<LONG>(trailer.size()), false, true, false, kStubErrWrite},
  };
  for (const Case &c : cases) {
    for (DWORD fAbort : {0u, 1u}) {
      if (fAbort && c.fDecodes) continue;
      SCOPED_TRACE(std::string(c.name) + (fAbort ? " with fAbort" : ""));
      ResetStubState();
      engine_ = Engine();
      testentry::InstallEngine(engine_, c.fDiskPrompt);
      g_stubParams.dwHeaderFlags = c.fLocal ? kPhfLocalHeader : 0;
      g_stubParams.fAbort = fAbort;
      g_stubParams.bError = c.bErrorBefore;
      Outcome o;
      if (c.fSourceClosed) {
        payloadFile_.Write(c.payload);
        engine_.disks.push_back({payloadFile_.path(), 0});
        engine_.fOpenOnZeroPrompt = true;
        o.lStatus = DecodeFrom(HFILE_ERROR, Dest::kFile, c.cbPacked, 0, &o);
        engine_.opened.Close();
      } else {
        o = Decode(c.payload, Dest::kFile, c.cbPacked);
      }
      EXPECT_EQ(o.lStatus, kDecodeErrData);
      // An abort, or an error already set, tells already.
      EXPECT_EQ(o.bError, c.bErrorBefore != 0 ? c.bErrorBefore : fAbort ? 0 : kStubErrCorrupt);
      EXPECT_EQ(o.dwCrc, kUntouched);
      EXPECT_EQ(engine_.prompts.size(), c.fDiskPrompt ? 1u : 0u);
    }
  }
}

TEST_F(Entry, LocalHeaderFormSkipsTheNameButNoExtraField) {
  Bytes data = testzlib::GeneratedData(70000, 4);
  Bytes stream = testzlib::Deflate(data, 9);
  g_stubParams.dwHeaderFlags = kPhfLocalHeader;
  Outcome o = Decode(testentry::LocalEntry(stream, testentry::Crc32(data), "a\\long\\name.txt", 12));
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, 0);
  EXPECT_TRUE(o.out == data);
}

TEST_F(Entry, ClosedPayloadFileWhoseDiskPromptGivesUpIsNoEntry) {
  g_stubParams.dwHeaderFlags = kPhfLocalHeader;
  testentry::InstallEngine(engine_, true);
  UpdateCrc(nullptr, 0);
  Outcome o;
  o.lStatus = DecodeFrom(HFILE_ERROR, Dest::kFile, 500, 0, &o);
  EXPECT_EQ(o.lStatus, kDecodeOk);
  EXPECT_EQ(o.bError, 0);
  EXPECT_EQ(engine_.prompts.size(), 1u);
  EXPECT_EQ(engine_.cUpdateScreen, 0u);
  EXPECT_EQ(UpdateCrc("", 0), 0u) << "the CRC register was left alone";
}

// ------------------------------------- The front end's capped decodes

TEST_F(Entry, CappedMemoryDecodeTakesExactlyTheSizeAndNeverWritesPastItsBlock) {
  Bytes data = testzlib::GeneratedData(3 * WINDOW_SIZE + 100, 6);
  Bytes entry = Trailer(testzlib::Deflate(data, 6), data);
  const uint32_t dwCrc = testentry::Crc32(data);
  struct Case {
    const char *name;
    size_t cbCapacity;
    LONG lStatus;
    BYTE bError;
    DWORD dwCrcBack;
    size_t cbLanded;  // bytes of the data in the block; the rest untouched
  };
  // Short of its size, the entry is judged after its data, as a CRC
  // mismatch is: the stored CRC-32 is still handed back. Too long, it ends
  // at the first flush that does not fit, of which nothing lands.
  const size_t cbWindows = 3 * WINDOW_SIZE;
  for (const Case &c :
       {Case{"ExactFit", data.size(), kDecodeOk, 0, dwCrc, data.size()},
        Case{"EntryOneByteShortOfItsSize", data.size() + 1, kDecodeOk, kStubErrCorrupt, dwCrc, data.size()},
        Case{"EntryAWindowShortOfItsSize", data.size() + WINDOW_SIZE, kDecodeOk, kStubErrCorrupt, dwCrc, data.size()},
        Case{"OneByteTooLongAtTheLastFlush", data.size() - 1, kDecodeErrData, kStubErrCorrupt, kUntouched, cbWindows},
        Case{"LongerThanOneWindow", 1000, kDecodeErrData, kStubErrCorrupt, kUntouched, 0},
        Case{"NoRoomAtAll", 0, kDecodeErrData, kStubErrCorrupt, kUntouched, 0}}) {
    SCOPED_TRACE(c.name);
    ResetStubState();
    testentry::InstallEngine(engine_, false);
    Outcome o = Decode(entry, Dest::kCappedMemory, kRestOfFile, c.cbCapacity);
    EXPECT_TRUE(o.fGuardIntact);
    EXPECT_EQ(o.lStatus, c.lStatus);
    EXPECT_EQ(o.bError, c.bError);
    EXPECT_EQ(o.fAbort, 0u);
    EXPECT_EQ(o.dwCrc, c.dwCrcBack);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<long>(c.cbLanded), o.out.begin()));
    EXPECT_TRUE(std::all_of(o.out.begin() + static_cast<long>(c.cbLanded), o.out.end(),
                            [](uint8_t b) { return b == kGuard; }))
        << "nothing past what fitted was written";
  }
  // A short entry leaves an error already set as it is.
  ResetStubState();
  testentry::InstallEngine(engine_, false);
  g_stubParams.bError = kStubErrWrite;
  EXPECT_EQ(Decode(entry, Dest::kCappedMemory, kRestOfFile, data.size() + 1).bError, kStubErrWrite);
  ResetStubState();
  EXPECT_EQ(InflateEntryToMemory(HFILE_ERROR, 10, nullptr, 10, nullptr), kDecodeErrMemory);
  EXPECT_EQ(g_stubParams.bError, kStubErrCorrupt);
}

#ifndef _WIN32
TEST(DecodeBuffers, AllocationFailureLeavesNothingAllocated) {
  FreeDecodeBuffers();
  UINT cLive = PlatformLiveAllocations();
  for (UINT nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    PlatformFailAllocation(nth);
    EXPECT_FALSE(AllocDecodeBuffers());
    PlatformFailAllocation(0);
    EXPECT_EQ(PlatformLiveAllocations(), cLive);
  }
  ASSERT_TRUE(AllocDecodeBuffers());
  EXPECT_EQ(PlatformLiveAllocations(), cLive + 3);
}
#endif

}  // namespace
