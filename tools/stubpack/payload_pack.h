// Packing a payload and appending it to the program file: the payload
// header, entries in either stored form (raw deflate with a CRC-32
// trailer, or a 30-byte local header and name), and the payload offset
// word filled in behind its marker. Used by the stubpack tool and by tests.
// Relies on zlib for deflate and CRC-32. Never modifies its inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stubpack {

using Bytes = std::vector<uint8_t>;

// Raw deflate (no zlib or gzip wrapper) of data at a zlib level 0 to 9.
Bytes DeflateRaw(const Bytes &data, int level);

uint32_t Crc32(const Bytes &data);

// Raw deflate data framed as a stored entry: with its CRC-32 trailer, or
// behind a 30-byte local header (no extra field) and the name.
Bytes TrailerEntry(const Bytes &deflated, uint32_t dwCrc);
Bytes LocalEntry(const Bytes &deflated, uint32_t dwCrc, uint32_t cbUncompressed, const std::string &name);

// One stored entry. cbPacked of the entry is the returned vector's size.
Bytes PackEntry(const Bytes &data, int level, bool fLocalHeader, const std::string &name = "entry");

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
  bool fSizeCheck = true;  // record the file size so the stub checks it
  int level = 9;
};

// Header offsets of the size words, for tools and tests that patch them.
enum : size_t {
  kHeaderFixed = 92,
  kOffSizes = 25,
  kOffCbPayloadFile = 25 + 13 * 4,
};

// Builds the whole installer: stub, header, entries. Empty result and a
// message in *lpError when the stub's marker is not there exactly once
// or the texts do not fit.
Bytes BuildSetup(const Bytes &stub, const PayloadSpec &spec, std::string *lpError);

// The file offset of the payload offset word in a program file: the byte
// behind the only occurrence of the marker; -1 when there is not exactly one.
long FindPayloadOffsetWord(const Bytes &stub);

bool ReadFile(const std::string &path, Bytes *lpBytes);
bool WriteFile(const std::string &path, const Bytes &bytes);

}  // namespace stubpack
