// Packing a payload and appending it to the program file: the payload
// header, entries in either stored form (raw deflate with a CRC-32
// trailer, or a 30-byte local header and name), the payload offset word
// filled in behind its marker, and the cut of the result into several
// payload files. Used by the stubpack tool, the demo and tests.
// Relies on zlib for deflate and CRC-32. Never modifies its inputs; never
// writes a value that does not fit its field: it refuses the build instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stubpack {

using Bytes = std::vector<uint8_t>;

// Raw deflate (no zlib or gzip wrapper) of data at a zlib level 0 to 9.
Bytes DeflateRaw(const Bytes &data, int level);

uint32_t Crc32(const Bytes &data);

// The little-endian 32-bit word at offset at, as the payload stores its
// numbers; read and written in place.
uint32_t GetU32(const Bytes &b, size_t at);
void SetU32(Bytes &b, size_t at, uint32_t v);

// Raw deflate data framed as a stored entry: with its CRC-32 trailer, or
// behind a 30-byte local header (no extra field) and the name.
Bytes TrailerEntry(const Bytes &deflated, uint32_t dwCrc);
Bytes LocalEntry(const Bytes &deflated, uint32_t dwCrc, uint32_t cbUncompressed, const std::string &name);

// One stored entry. cbPacked of the entry is the returned vector's size.
Bytes PackEntry(const Bytes &data, int level, bool fLocalHeader, const std::string &name = "entry");

// The most bytes entry iEntry (1 splash, 2 script, 3 engine, 4 on the
// further entries) may have before packing: the stub unpacks the splash
// and the script into blocks one byte longer than their 32-bit size
// words, and the others' sizes go into the local header's 32-bit word and
// deflate's 32-bit input count.
uint64_t MaxEntryInput(size_t iEntry);

// Empty when cbInput bytes fit entry iEntry; else the refusal, naming the
// input and its size.
std::string InputSizeRefusal(size_t iEntry, const std::string &name, uint64_t cbInput);

// The payload header's fields as stored. texts holds the raw text bytes,
// NULs included; its length is cbTexts (at most 255).
struct HeaderFields {
  uint32_t dwHeaderFlags = 0;
  int16_t rgsGradient[6] = {0, 0, 0, 0, 0, 0};
  uint32_t rgdwScriptOffsets[2] = {0, 0};
  uint32_t rgdwSizes[16] = {};
  uint8_t bCharSet = 0;
  uint8_t bPointSize = 0;
  std::string texts;
};

// The three texts in the header's form: face, title, splash line, each
// ended by a NUL.
std::string HeaderTexts(const std::string &face, const std::string &title, const std::string &line);

// The header's bytes: 92 fixed bytes, then the texts.
Bytes HeaderBytes(const HeaderFields &h);

// A position at which the next payload file begins: cbOffset bytes into
// entry iEntry (1 splash, 2 script, 3 engine, 4 on the further entries),
// or, with iEntry 0, cbOffset bytes into the whole installer. A cut may
// not fall before the end of the third entry (the front end cannot change
// files for its own entries), inside an entry's CRC-32 trailer or local
// header and name (those are read whole from one file), or at the end.
struct SplitPoint {
  int iEntry = 0;
  uint64_t cbOffset = 0;
};

struct PayloadSpec {
  uint32_t dwHeaderFlags = 0;
  int16_t rgsGradient[6] = {0, 0, 0, 0, 0, 0};
  uint32_t rgdwScriptOffsets[2] = {0, 0};
  uint8_t bCharSet = 0;
  uint8_t bPointSize = 0;
  std::string face, title, line;  // the three header texts
  Bytes splash, script, engine;    // entries 1 to 3
  std::vector<Bytes> extra;        // further entries for the engine
  // The engine's ten words. By default word i holds the stored size of
  // extra entry i (0 when there is none); set fEngineWords to give them.
  bool fEngineWords = false;
  uint32_t rgdwEngineSizes[10] = {};
  bool fSizeCheck = true;  // record the first file's size so the stub checks it
  int level = 9;
  // Where further payload files begin, in ascending order (see SplitPoint).
  std::vector<SplitPoint> splits;
};


// Where the parts lie, as positions in the whole installer (which are the
// logical payload positions of the engine's interface).
struct PayloadLayout {
  uint64_t offHeader = 0;                  // the payload offset
  std::vector<uint64_t> rgoffEntry;        // entry i + 1's first byte
  std::vector<uint64_t> rgcbEntry;         // entry i + 1's stored size
  std::vector<uint64_t> rgoffFile;         // payload file i + 1's first byte
  uint64_t cbTotal = 0;                    // all files together
};

// Header offsets of the size words, for tools and tests that patch them.
enum : size_t {
  kHeaderFixed = 92,
  kOffSizes = 25,  // the sixteen 32-bit size words
  kOffCbScript = kOffSizes,
  kOffCbScriptPacked = kOffSizes + 1 * 4,
  kOffCbPayloadFile = kOffSizes + 13 * 4,
  kOffCbSplashPacked = kOffSizes + 14 * 4,
  kOffCbSplash = kOffSizes + 15 * 4,
};

// Builds the installer: stub, header, entries, cut into payload files at
// spec.splits (one file without them). Empty result and a message in
// *lpError when the stub's marker is not there exactly once, a value does
// not fit its field (an input over MaxEntryInput, texts over 255 bytes,
// more than ten further entries whose sizes would go to the engine's ten
// words, an installer of 2 GB or more, whose positions the stub holds in
// signed 32-bit words, which also keeps every stored size within a LONG)
// or a cut is refused. *lpLayout (may be null) receives the positions.
std::vector<Bytes> BuildPayloadFiles(const Bytes &stub, const PayloadSpec &spec, PayloadLayout *lpLayout,
                                     std::string *lpError);

// The same for a one-file installer; spec.splits must be empty.
Bytes BuildSetup(const Bytes &stub, const PayloadSpec &spec, std::string *lpError);

// The file offset of the payload offset word in a program file: the byte
// behind the only occurrence of the marker; -1 when there is not exactly one.
long FindPayloadOffsetWord(const Bytes &stub);

bool ReadFile(const std::string &path, Bytes *lpBytes);
bool WriteFile(const std::string &path, const Bytes &bytes);

}  // namespace stubpack
