// libFuzzer target for payload extraction. Each input is a few bytes of
// settings followed by data, and is decoded two ways:
//  - as a payload entry just as the fuzzer gave it (either stored form,
//    split over payload files that a DiskPrompt hands in, optionally with
//    a cancel or a short write injected), to a write service that keeps
//    what it is given, to memory through the front end's capped decode,
//    and to memory as the engine does it, the three checked against each
//    other; and what they hand on must be the start of what zlib makes of
//    the entry's data before it stops (a damaged or cut stream decodes
//    alike as far as it goes, and nothing is made up after that);
//  - differentially: when zlib decodes the data as a raw deflate stream
//    to its end, the stream is framed as a sound entry and must decode to
//    zlib's bytes with no error, to the write service and to memory.
// zlib starts from a window of zeros, as the decoder's window is at each
// decode here, so that a distance reaching before the stream's first byte
// copies zeros in both.
// Relies on memfd payload files, the host platform's allocation count and
// InflateState for the window and the arena. Never writes a real file.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/inflate_state.h"
#include "payload_pack.h"
#include "platform/host_testing.h"
#include "support/deflate_bits.h"
#include "support/zlib_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testdeflate::BitWriter;
using testdeflate::Code;

constexpr size_t kSettingsSize = 12;
constexpr int kMaxCuts = 3;
// Deflate expands at most about 1032 times; beyond this the settings'
// capacity is cut so that one input never allocates much.
constexpr DWORD kMaxCapacity = 1u << 22;

[[noreturn]] void Fail(const char *lpszWhat) {
  fprintf(stderr, "inflate_fuzz: %s\n", lpszWhat);
  abort();
}

#define CHECK(cond)                  \
  do {                               \
    if (!(cond)) Fail(#cond);        \
  } while (0)

// Settings, from the input's first bytes.
struct Settings {
  bool fLocalHeader;      // byte 0 bit 0
  bool fSourceClosed;     // bit 1: hSource -1, the entry begins at lPayloadPos
  bool fDiskPrompt;       // bit 2: the engine is loaded
  bool fAbortOnRefuse;    // bit 3: a refused prompt leaves fAbort set
  bool fCountWritten;     // bit 4: PHF_COUNTWRITTEN
  bool fUpdateScreen;     // bit 5
  int iInjection;         // bits 6-7: 0 none, 1 cancel in UpdateScreen, 2 short write, 3 cancel in a write
  int cCuts;              // byte 1 bits 0-1
  UINT iInjectAt;         // byte 1 bits 2-7, plus 1: the call that injects
  uint16_t rgwCuts[kMaxCuts];  // bytes 2-7
  DWORD cbCapacity;       // bytes 8-9, times 4: the capped decode's block
  uint8_t cbTail;         // byte 10: payload bytes after the entry, not in cbPacked
  bool fGenerate;         // byte 11 bit 0: the data drive an encoder
};

Settings ParseSettings(const uint8_t *lpb) {
  Settings s;
  s.fLocalHeader = lpb[0] & 0x01;
  s.fSourceClosed = lpb[0] & 0x02;
  s.fDiskPrompt = lpb[0] & 0x04;
  s.fAbortOnRefuse = lpb[0] & 0x08;
  s.fCountWritten = lpb[0] & 0x10;
  s.fUpdateScreen = lpb[0] & 0x20;
  s.iInjection = lpb[0] >> 6;
  s.cCuts = lpb[1] & 0x03;
  s.iInjectAt = (lpb[1] >> 2) + 1u;
  for (int i = 0; i < kMaxCuts; ++i) s.rgwCuts[i] = static_cast<uint16_t>(lpb[2 + 2 * i] | lpb[3 + 2 * i] << 8);
  s.cbCapacity = std::min<DWORD>(static_cast<DWORD>(lpb[8] | lpb[9] << 8) * 4u, kMaxCapacity);
  s.cbTail = lpb[10];
  s.fGenerate = lpb[11] & 1;
  return s;
}

// One payload file in memory, read through the platform's file calls.
struct Disk {
  int fd = -1;
  LONG lBase = 0;
};

// The payload split into disks; disk k holds the bytes from its base to
// the next disk's base. Cuts are distinct and inside the payload, so no
// disk is empty.
struct Payload {
  std::vector<Disk> disks;
  Payload(const Bytes &bytes, std::vector<size_t> cuts) {
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [&](size_t c) { return c == 0 || c >= bytes.size(); }),
               cuts.end());
    cuts.push_back(bytes.size());
    size_t begin = 0;
    for (size_t end : cuts) {
      Disk d;
      d.fd = memfd_create("payload", MFD_CLOEXEC);
      CHECK(d.fd >= 0);
      if (end > begin) CHECK(write(d.fd, bytes.data() + begin, end - begin) == static_cast<ssize_t>(end - begin));
      d.lBase = static_cast<LONG>(begin);
      disks.push_back(d);
      begin = end;
    }
  }
  Payload(const Payload &) = delete;
  Payload &operator=(const Payload &) = delete;
  ~Payload() {
    for (Disk &d : disks) close(d.fd);
  }
};

// The engine's side of one decode: its callbacks and what it was given.
struct Engine {
  const Payload *lpPayload = nullptr;
  size_t iNextDisk = 1;
  bool fOpenOnLookAheadPrompt = false;  // local-header form from a closed file
  bool fAbortOnRefuse = false;
  int iInjection = 0;
  UINT iInjectAt = 0;
  UINT cUpdateScreen = 0;
  UINT cWrites = 0;
  Bytes written;  // what the write service was handed, in order
};

Engine *g_lpEngine;

DWORD WINAPI FuzzDiskPrompt(LONG cbRemaining, LONG cbRequest) {
  Engine &e = *g_lpEngine;
  const std::vector<Disk> &disks = e.lpPayload->disks;
  if (cbRemaining == 0 && cbRequest == 0) {
    // The look-ahead prompt changes nothing, except when it is the one that
    // opens the payload file for a local-header entry.
    if (!e.fOpenOnLookAheadPrompt) return 1;
    e.fOpenOnLookAheadPrompt = false;
    size_t i = 0;
    while (i + 1 < disks.size() && disks[i + 1].lBase <= g_stubParams.lPayloadPos) ++i;
    g_stubParams.hPayloadFile = disks[i].fd;
    g_stubParams.lDiskBase = disks[i].lBase;
    e.iNextDisk = i + 1;
    return 0;
  }
  if (e.iNextDisk >= disks.size()) {
    if (e.fAbortOnRefuse) g_stubParams.fAbort = 1;
    return 1;
  }
  g_stubParams.hPayloadFile = disks[e.iNextDisk].fd;
  g_stubParams.lDiskBase = disks[e.iNextDisk].lBase;
  ++e.iNextDisk;
  return 0;
}

DWORD WINAPI FuzzUpdateScreen(DWORD fDecoding) {
  Engine &e = *g_lpEngine;
  CHECK(fDecoding == 1);
  if (++e.cUpdateScreen == e.iInjectAt && e.iInjection == 1) g_stubParams.fAbort = 1;
  return 0;
}

UINT WINAPI FuzzFileWrite(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer) {
  Engine &e = *g_lpEngine;
  CHECK(hFile == 7);
  CHECK(cbBuffer > 0 && cbBuffer <= WINDOW_SIZE);
  const uint8_t *lpb = static_cast<const uint8_t *>(lpBuffer);
  e.written.insert(e.written.end(), lpb, lpb + cbBuffer);
  if (++e.cWrites == e.iInjectAt) {
    if (e.iInjection == 2) return cbBuffer - 1;
    if (e.iInjection == 3) g_stubParams.fAbort = 1;
  }
  return cbBuffer;
}

// What one decode did.
struct Outcome {
  LONG lStatus;
  DWORD fAbort;
  BYTE bError;
  DWORD dwCrc;        // the stored CRC handed back, or kCrcUntouched
  DWORD cWrites;
  Bytes out;          // the bytes written, or the used part of the engine's block
  std::unique_ptr<uint8_t[]> block;  // the capped decode's block
};

constexpr DWORD kCrcUntouched = 0xA5A5A5A5u;
constexpr HFILE kDestHandle = 7;

enum class Dest { kFile, kCappedMemory, kEngineMemory };

// A fresh process's state, except for the buffers set up once; the window
// is zeroed again so that every input decodes the same way.
void ResetState(const Settings &s) {
  memset(&g_stubParams, 0, sizeof g_stubParams);
  g_lpfnDiskPrompt = nullptr;
  memset(g_inflate.lpWindow, 0, WINDOW_SIZE);
  g_inflate.dwCrcRegister = 0xFFFFFFFFu;
  if (s.fLocalHeader) g_stubParams.dwHeaderFlags |= PHF_LOCALHEADER;
  if (s.fCountWritten) g_stubParams.dwHeaderFlags |= PHF_COUNTWRITTEN;
}

// Decodes the entry at the payload's start. iInjection as in Settings;
// cbBlock is the memory block's size for the two memory destinations.
Outcome Decode(const Payload &payload, LONG cbPacked, const Settings &s, int iInjection, Dest dest, size_t cbBlock) {
  ResetState(s);
  Engine e;
  e.lpPayload = &payload;
  e.fAbortOnRefuse = s.fAbortOnRefuse;
  e.iInjection = iInjection;
  e.iInjectAt = s.iInjectAt;
  g_lpEngine = &e;
  g_stubParams.lpfnFileWrite = FuzzFileWrite;
  if (s.fUpdateScreen) g_stubParams.lpfnUpdateScreen = FuzzUpdateScreen;
  if (s.fDiskPrompt) g_lpfnDiskPrompt = FuzzDiskPrompt;

  HFILE hSource = payload.disks[0].fd;
  CHECK(lseek(hSource, 0, SEEK_SET) == 0);
  if (s.fSourceClosed) {
    hSource = HFILE_ERROR;
    e.iNextDisk = 0;
    e.fOpenOnLookAheadPrompt = s.fLocalHeader;
  }
  UINT cLiveBefore = PlatformLiveAllocations();

  Outcome o;
  o.dwCrc = kCrcUntouched;
  if (dest == Dest::kFile) {
    o.lStatus = InflateEntry(hSource, kDestHandle, cbPacked, &o.dwCrc);
    o.out = e.written;
    CHECK(g_stubParams.cbWritten == (s.fCountWritten ? e.written.size() : 0));
  } else {
    // Exactly the block's size, so that ASan sees any byte written past it.
    std::unique_ptr<uint8_t[]> block(new uint8_t[cbBlock]);
    if (dest == Dest::kCappedMemory) {
      o.lStatus = InflateEntryToMemory(hSource, cbPacked, block.get(), static_cast<DWORD>(cbBlock), &o.dwCrc);
      CHECK(g_stubParams.lpMemDest == nullptr);
      // The decode hands on whole windows and then the rest, each only
      // when it fits: the caller compares the prefix it expects.
      o.block = std::move(block);
    } else {
      g_stubParams.lpMemDest = block.get();
      o.lStatus = InflateEntry(hSource, 0, cbPacked, &o.dwCrc);
      CHECK(g_stubParams.lpMemDest >= block.get() && g_stubParams.lpMemDest <= block.get() + cbBlock);
      o.out.assign(block.get(), g_stubParams.lpMemDest);
    }
    CHECK(e.written.empty());
    CHECK(g_stubParams.cbWritten == 0);
  }
  o.fAbort = g_stubParams.fAbort;
  o.bError = g_stubParams.bError;
  o.cWrites = e.cWrites;
  g_lpEngine = nullptr;

  // Every failing status marks the entry damaged unless an abort tells;
  // nothing of the entry outlives it.
  CHECK(o.lStatus == DECODE_OK || o.lStatus == DECODE_ERR_DATA || o.lStatus == DECODE_ERR_MEMORY ||
        o.lStatus == DECODE_ERR_OVERSUBSCRIBED);
  if (o.lStatus != DECODE_OK) {
    CHECK(o.dwCrc == kCrcUntouched);
    if (o.fAbort == 0) CHECK(o.bError == STUB_ERR_CORRUPT);
  }
  CHECK(g_inflate.cArenaUsers == 0);
  CHECK(PlatformLiveAllocations() == cLiveBefore);
  return o;
}

bool SameVerdict(const Outcome &a, const Outcome &b) {
  return a.lStatus == b.lStatus && a.fAbort == b.fAbort && a.bError == b.bError && a.dwCrc == b.dwCrc;
}

bool HasPrefix(const Bytes &whole, const Bytes &prefix, size_t cb) {
  return cb <= whole.size() && cb <= prefix.size() && std::equal(prefix.begin(), prefix.begin() + cb, whole.begin());
}

// The first cb bytes of the capped decode's block are those of expected.
bool BlockStartsWith(const Outcome &capped, const Bytes &expected, size_t cb) {
  return cb <= expected.size() && (cb == 0 || memcmp(capped.block.get(), expected.data(), cb) == 0);
}

// zlib's bytes for a raw stream, as far as it decodes it, from a window
// of zeros: true when the stream ends, *cbUsed being the stream bytes it
// used; *lpstrStop receives zlib's message when it stopped on damage.
// It gives up once more than kMaxCapacity bytes have come out.
bool ZlibInflate(const Bytes &stream, Bytes *out, size_t *cbUsed, std::string *lpstrStop = nullptr) {
  static const Bytes s_zeros(WINDOW_SIZE, 0);
  return testzlib::InflatePrefix(stream, out, cbUsed, kMaxCapacity, s_zeros, lpstrStop);
}

// The deflate data of the entry in the fuzzer's bytes, framed as the
// decoder frames them; empty when the stored size leaves none.
Bytes EntryData(const Settings &s, const Bytes &bytes, LONG cbPacked) {
  size_t iFirst = 0;
  size_t iEnd = static_cast<size_t>(cbPacked);
  if (s.fLocalHeader) {
    if (bytes.size() < 30) return {};
    iFirst = 30 + (bytes[26] | bytes[27] << 8);
  } else {
    iEnd = iEnd >= 4 ? iEnd - 4 : 0;
  }
  if (iFirst >= iEnd) return {};
  return Bytes(bytes.begin() + static_cast<long>(iFirst), bytes.begin() + static_cast<long>(iEnd));
}

// Where zlib stops on a dynamic header that the decoder deliberately
// accepts: a repeat code 16 with no length before it in the block ("invalid
// bit length repeat"), a code-length code of one one-bit code ("invalid
// code lengths set"), and a block without an end-of-block code, which
// zlib refuses at once and the decoder decodes until its codes or its data
// fail ("invalid code -- missing end-of-block"). Each message stands for
// damage that both refuse too.
bool DecoderMayGoFurther(const std::string &strStop) {
  return strStop == "invalid bit length repeat" || strStop == "invalid code lengths set" ||
         strStop == "invalid code -- missing end-of-block";
}

// The bytes that a decode of the entry handed on are the start of zlib's
// bytes for its data: as far as zlib goes, past the differences above only
// as far as both go. So are the bytes that it put into the window after
// them, not yet handed on, which no failing entry hands on: every window
// position holds zlib's byte for it, or what it held before (the window
// handed on last, or the zeros of the start).
void CheckAgainstZlib(const Settings &s, const Bytes &bytes, LONG cbPacked, const Bytes &handedOn) {
  Bytes zlibOut;
  size_t cbUsed = 0;
  std::string strStop;
  ZlibInflate(EntryData(s, bytes, cbPacked), &zlibOut, &cbUsed, &strStop);
  bool fMayGoFurther = DecoderMayGoFurther(strStop);
  size_t cbCompared = handedOn.size();
  if (fMayGoFurther) cbCompared = std::min(cbCompared, zlibOut.size());
  CHECK(HasPrefix(zlibOut, handedOn, cbCompared));

  if (zlibOut.size() > kMaxCapacity) return;  // zlib gave up first
  const size_t iBase = handedOn.size() / WINDOW_SIZE * WINDOW_SIZE;  // the window's first byte
  for (size_t i = 0; i < WINDOW_SIZE; ++i) {
    BYTE b = g_inflate.lpWindow[i];
    size_t iOut = iBase + i;
    bool fAsZlib = iOut < zlibOut.size() ? b == zlibOut[iOut] : fMayGoFurther;
    bool fAsBefore = iBase == 0 ? b == 0 : b == handedOn[iOut - WINDOW_SIZE];
    CHECK(fAsZlib || fAsBefore);
  }
}

// The fuzzer's bytes as an entry, decoded to each destination; the three
// must agree with each other, and with zlib as far as it goes.
void DecodeAsGiven(const Settings &s, const Bytes &bytes) {
  std::vector<size_t> cuts;
  for (int i = 0; i < s.cCuts; ++i) cuts.push_back(bytes.empty() ? 0 : s.rgwCuts[i] % bytes.size());
  Payload payload(bytes, cuts);
  LONG cbPacked = static_cast<LONG>(bytes.size() - std::min<size_t>(s.cbTail, bytes.size()));

  // The reference: to the write service, with at most a cancel in
  // UpdateScreen, which every destination sees alike.
  int iShared = s.iInjection == 1 ? 1 : 0;
  Outcome ref = Decode(payload, cbPacked, s, iShared, Dest::kFile, 0);
  if (ref.out.size() > kMaxCapacity) return;
  CheckAgainstZlib(s, bytes, cbPacked, ref.out);

  // As the engine decodes to memory: a block of exactly the output's size.
  Outcome engine = Decode(payload, cbPacked, s, iShared, Dest::kEngineMemory, ref.out.size());
  CHECK(SameVerdict(engine, ref));
  CHECK(engine.out == ref.out);

  // The front end's capped decode: the same when the output fills the
  // block exactly; judged damaged after the data, as a CRC mismatch is,
  // when it ends short of it; else damaged data with only the windows
  // that fitted in the block.
  Outcome capped = Decode(payload, cbPacked, s, iShared, Dest::kCappedMemory, s.cbCapacity);
  if (ref.out.size() == s.cbCapacity) {
    CHECK(SameVerdict(capped, ref));
    CHECK(BlockStartsWith(capped, ref.out, ref.out.size()));
  } else if (ref.out.size() < s.cbCapacity) {
    bool fJudged = ref.lStatus == DECODE_OK && ref.fAbort == 0 && ref.bError == STUB_ERR_NONE;
    CHECK(capped.lStatus == ref.lStatus && capped.fAbort == ref.fAbort && capped.dwCrc == ref.dwCrc);
    CHECK(capped.bError == (fJudged ? STUB_ERR_CORRUPT : ref.bError));
    CHECK(BlockStartsWith(capped, ref.out, ref.out.size()));
  } else {
    CHECK(capped.lStatus == DECODE_ERR_DATA);
    if (capped.fAbort == 0) CHECK(capped.bError == STUB_ERR_CORRUPT);
    CHECK(BlockStartsWith(capped, ref.out, s.cbCapacity / WINDOW_SIZE * WINDOW_SIZE));
  }

  // A short write or a cancel during a write: the bytes up to there, the
  // flags that tell, and no write after it.
  if (s.iInjection >= 2) {
    Outcome hurt = Decode(payload, cbPacked, s, s.iInjection, Dest::kFile, 0);
    CHECK(HasPrefix(ref.out, hurt.out, hurt.out.size()));
    if (hurt.cWrites >= s.iInjectAt) {
      CHECK(hurt.cWrites == s.iInjectAt);
      CHECK(hurt.fAbort == 1);
      // Once fAbort is set nothing else touches the error byte.
      CHECK(hurt.bError == (s.iInjection == 2 ? STUB_ERR_WRITE : STUB_ERR_NONE));
    } else {
      CHECK(SameVerdict(hurt, ref));
      CHECK(hurt.out == ref.out);
    }
  }
}

// A sound raw stream and its bytes, framed as an entry (followed by a few
// bytes of a next entry), must decode to those bytes with no error,
// whatever the split over payload files and the destination.
void DecodeSound(Settings s, const Bytes &stream, const Bytes &expected) {
  uint32_t crc = static_cast<uint32_t>(crc32(0, expected.data(), static_cast<uInt>(expected.size())));
  Bytes entry;
  size_t cbFraming = 0;
  if (s.fLocalHeader) {
    std::string name(s.cbTail % 13, 'n');
    entry = stubpack::LocalEntry(stream, crc, static_cast<uint32_t>(expected.size()), name);
    cbFraming = entry.size() - stream.size();
  } else {
    entry = stubpack::TrailerEntry(stream, crc);
  }
  LONG cbPacked = static_cast<LONG>(entry.size());
  Bytes payload = entry;
  payload.insert(payload.end(), s.cbTail % 7, 0x5A);

  // Disk changes inside the data only: the framing is read straight from
  // the file, and one that straddles two files is damaged by design.
  std::vector<size_t> cuts;
  if (stream.size() > 1) {
    size_t cFirst = std::max<size_t>(cbFraming, 1);
    size_t cSpan = cbFraming + stream.size() - cFirst;
    for (int i = 0; i < s.cCuts; ++i) cuts.push_back(cFirst + s.rgwCuts[i] % cSpan);
  }
  Payload files(payload, cuts);
  s.fDiskPrompt = s.fDiskPrompt || s.fSourceClosed || files.disks.size() > 1;

  Outcome file = Decode(files, cbPacked, s, 0, Dest::kFile, 0);
  CHECK(file.lStatus == DECODE_OK);
  CHECK(file.fAbort == 0 && file.bError == 0);
  CHECK(file.dwCrc == crc);
  CHECK(file.out == expected);

  // A block of the exact size, or one byte more, which the entry ends short of.
  size_t cbBlock = expected.size() + (s.cbTail & 1);
  Outcome capped = Decode(files, cbPacked, s, 0, Dest::kCappedMemory, cbBlock);
  if (cbBlock == expected.size()) {
    CHECK(SameVerdict(capped, file));
  } else {
    CHECK(capped.lStatus == DECODE_OK && capped.fAbort == 0 && capped.bError == STUB_ERR_CORRUPT);
    CHECK(capped.dwCrc == crc);
  }
  CHECK(BlockStartsWith(capped, expected, expected.size()));
}

// The fuzzer's bytes as a raw stream: when zlib decodes it to its end,
// the bytes that it used must decode as zlib says.
void DecodeAgainstZlib(const Settings &s, const Bytes &data) {
  Bytes expected;
  size_t cbStream = 0;
  if (!ZlibInflate(data, &expected, &cbStream) || cbStream == 0) return;
  DecodeSound(s, Bytes(data.begin(), data.begin() + static_cast<long>(cbStream)), expected);
}

// Reads the fuzzer's bytes one at a time; 0 once they are used up.
struct ByteSource {
  const Bytes &bytes;
  size_t i = 0;
  bool Empty() const { return i >= bytes.size(); }
  uint32_t Byte() { return i < bytes.size() ? bytes[i++] : 0; }
  uint32_t Word() { return Byte() | Byte() << 8; }
};

// Lengths of a complete code with exactly cLeaves codes (2 or more), none
// longer than cMaxBits: leaves are split at random, often the deepest
// one, so that long codes and sub-tables come up.
std::vector<int> CompleteCodeLengths(size_t cLeaves, int cMaxBits, ByteSource &src) {
  std::vector<int> leaves = {1, 1};
  while (leaves.size() < cLeaves) {
    size_t i = src.Byte() % leaves.size();
    if (src.Byte() & 1) i = static_cast<size_t>(std::max_element(leaves.begin(), leaves.end()) - leaves.begin());
    if (leaves[i] >= cMaxBits) {
      i = static_cast<size_t>(std::min_element(leaves.begin(), leaves.end()) - leaves.begin());
      if (leaves[i] >= cMaxBits) break;
    }
    ++leaves[i];
    leaves.push_back(leaves[i]);
  }
  return leaves;
}

const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Literals and copies of one Huffman block, drawn from the symbols that
// have codes; copies never reach before the stream's first byte.
void PutTokens(BitWriter &bw, const Code &litLen, const Code &dist, ByteSource &src, Bytes &out) {
  std::vector<int> literals, lengths, distances;
  for (int sym = 0; sym < static_cast<int>(litLen.lengths.size()); ++sym) {
    if (litLen.lengths[sym] == 0) continue;
    if (sym < 256) literals.push_back(sym);
    else if (sym > 256 && sym < 286) lengths.push_back(sym);
  }
  for (int sym = 0; sym < static_cast<int>(dist.lengths.size()) && sym < 30; ++sym) {
    if (dist.lengths[sym] != 0) distances.push_back(sym);
  }
  for (uint32_t cTokens = src.Byte() * 4 + 1; cTokens != 0 && !src.Empty(); --cTokens) {
    uint32_t t = src.Byte();
    if (t >= 64 && !lengths.empty() && !distances.empty()) {
      int iDist = distances[src.Byte() % distances.size()];
      while (iDist >= 0 && kDistBase[iDist] > static_cast<int>(out.size())) --iDist;
      if (iDist >= 0 && dist.lengths[iDist] != 0) {
        int iLen = lengths[t % lengths.size()] - 257;
        int cbLength = kLengthBase[iLen] + static_cast<int>(src.Byte() & ((1u << kLengthExtra[iLen]) - 1));
        int cbMaxExtra = std::min<int>(static_cast<int>(out.size()) - kDistBase[iDist], (1 << kDistExtra[iDist]) - 1);
        int dwDistExtra = static_cast<int>(src.Word() % (static_cast<uint32_t>(cbMaxExtra) + 1));
        litLen.Put(bw, 257 + iLen);
        bw.Put(static_cast<uint32_t>(cbLength - kLengthBase[iLen]), kLengthExtra[iLen]);
        dist.Put(bw, iDist);
        bw.Put(static_cast<uint32_t>(dwDistExtra), kDistExtra[iDist]);
        size_t cbDistance = static_cast<size_t>(kDistBase[iDist] + dwDistExtra);
        for (int k = 0; k < cbLength; ++k) out.push_back(out[out.size() - cbDistance]);
        continue;
      }
    }
    if (!literals.empty()) {
      int sym = literals[src.Byte() % literals.size()];
      litLen.Put(bw, sym);
      out.push_back(static_cast<uint8_t>(sym));
    }
  }
  litLen.Put(bw, 256);
}

// Code lengths with the repeat symbols where the bytes ask for them, and
// a code-length code of random shape over the symbols used.
void PutDynamicHeader(BitWriter &bw, bool fFinal, const std::vector<int> &litLen, const std::vector<int> &dist,
                      ByteSource &src) {
  std::vector<int> all(litLen);
  all.insert(all.end(), dist.begin(), dist.end());
  std::vector<testdeflate::LengthOp> ops;
  for (size_t i = 0; i < all.size();) {
    size_t run = 1;
    while (i + run < all.size() && all[i + run] == all[i]) ++run;
    bool fRepeat = (src.Byte() & 3) != 0;
    if (all[i] == 0 && run >= 3 && fRepeat) {
      size_t n = std::min<size_t>(run, 138);
      if (n >= 11) ops.push_back({18, static_cast<int>(n - 11)});
      else ops.push_back({17, static_cast<int>(n - 3)});
      i += n;
    } else if (all[i] != 0 && run >= 4 && fRepeat) {
      size_t n = std::min<size_t>(run - 1, 6);
      ops.push_back({all[i], 0});
      ops.push_back({16, static_cast<int>(n - 3)});
      i += n + 1;
    } else {
      ops.push_back({all[i], 0});
      ++i;
    }
  }
  std::vector<int> used;
  for (const auto &op : ops) {
    if (std::find(used.begin(), used.end(), op.symbol) == used.end()) used.push_back(op.symbol);
  }
  // zlib refuses an incomplete code-length code, a lone one-bit code too.
  if (used.size() == 1) used.push_back(used[0] == 0 ? 1 : 0);
  std::vector<int> shape = CompleteCodeLengths(used.size(), 7, src);
  std::vector<int> codeLenLengths(19, 0);
  for (size_t k = 0; k < used.size(); ++k) codeLenLengths[used[k]] = shape[k];
  int cCodeLen = 19;
  while (cCodeLen > 4 && codeLenLengths[testdeflate::CodeLengthOrder()[cCodeLen - 1]] == 0) --cCodeLen;
  testdeflate::PutBlockHeader(bw, fFinal, 2);
  testdeflate::PutDynamicHeaderRaw(bw, static_cast<int>(litLen.size()), static_cast<int>(dist.size()), cCodeLen,
                                   codeLenLengths, ops);
}

// Lengths over cSymbols symbols: cCoded of them (the ones listed first
// in `must`, then others at random) get a complete code, or a lone one-bit
// code when only one is coded.
std::vector<int> RandomCode(size_t cSymbols, size_t cCoded, int cMaxBits, std::vector<int> must, ByteSource &src) {
  std::vector<int> lengths(cSymbols, 0);
  if (cCoded == 0) return lengths;
  std::vector<int> coded = must;
  for (size_t tries = 0; coded.size() < cCoded && tries < 4 * cSymbols; ++tries) {
    int sym = static_cast<int>(src.Word() % cSymbols);
    if (std::find(coded.begin(), coded.end(), sym) == coded.end()) coded.push_back(sym);
  }
  if (coded.size() == 1) {
    lengths[coded[0]] = 1;
    return lengths;
  }
  std::vector<int> shape = CompleteCodeLengths(coded.size(), cMaxBits, src);
  for (size_t k = 0; k < coded.size(); ++k) lengths[coded[k]] = k < shape.size() ? shape[k] : 0;
  return lengths;
}

// The fuzzer's bytes drive an encoder: stored, fixed and dynamic blocks
// with codes of every shape (lengths up to 15, so sub-tables of both
// tables), literals, and copies up to the window's full reach. zlib must
// agree with the encoder, and the decoder with both.
void DecodeGenerated(const Settings &s, const Bytes &data) {
  ByteSource src{data};
  BitWriter bw;
  Bytes out;
  uint32_t cBlocks = 1 + src.Byte() % 6;
  for (uint32_t iBlock = 0; iBlock < cBlocks && out.size() < kMaxCapacity / 2; ++iBlock) {
    bool fFinal = iBlock + 1 == cBlocks;
    uint32_t dwType = src.Byte() % 3;
    if (dwType == 0) {
      Bytes stored(src.Word() % 1200);
      for (uint8_t &b : stored) b = static_cast<uint8_t>(src.Byte());
      testdeflate::PutStoredBlock(bw, fFinal, stored);
      out.insert(out.end(), stored.begin(), stored.end());
    } else if (dwType == 1) {
      testdeflate::PutBlockHeader(bw, fFinal, 1);
      Code litLen = testdeflate::FixedLitLenCode();
      Code dist = testdeflate::FixedDistCode();
      PutTokens(bw, litLen, dist, src, out);
    } else {
      size_t cLitLen = 257 + src.Byte() % 30;
      size_t cDist = 1 + src.Byte() % 30;
      int cMaxBits = 1 + static_cast<int>(src.Byte() % 15);
      size_t cLitCoded = 1 + src.Word() % cLitLen;
      if (cLitCoded > 1u << cMaxBits) cLitCoded = 1u << cMaxBits;
      size_t cDistCoded = src.Byte() % (cDist + 1);
      if (cDistCoded > 1u << cMaxBits) cDistCoded = 1u << cMaxBits;
      Code litLen(RandomCode(cLitLen, cLitCoded, cMaxBits, {256}, src));
      Code dist(RandomCode(cDist, cDistCoded, cMaxBits, {}, src));
      PutDynamicHeader(bw, fFinal, litLen.lengths, dist.lengths, src);
      PutTokens(bw, litLen, dist, src, out);
    }
  }
  const Bytes &stream = bw.bytes();
  Bytes zlibOut;
  size_t cbUsed = 0;
  CHECK(ZlibInflate(stream, &zlibOut, &cbUsed));
  CHECK(cbUsed == stream.size());
  CHECK(zlibOut == out);
  DecodeSound(s, stream, out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!AllocDecodeBuffers()) Fail("AllocDecodeBuffers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kSettingsSize) return 0;
  Settings s = ParseSettings(data);
  Bytes bytes(data + kSettingsSize, data + size);
  if (s.fGenerate) {
    DecodeGenerated(s, bytes);
  } else {
    DecodeAsGiven(s, bytes);
    DecodeAgainstZlib(s, bytes);
  }
  return 0;
}
