// See payload_pack.h. The payload's layout: header (92 bytes and the
// texts), then the splash, script and engine entries, then the extra
// entries, back to back; the payload offset is the stub's own size. The
// whole is built first and then cut, so a payload position is the same
// number in one file or in several.
#include "payload_pack.h"

#include <zlib.h>

#include "params/bad_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace stubpack {

namespace {

// Searched for in the stub as a little-endian word; the four bytes right behind its single
// occurrence receive the payload offset.
constexpr uint32_t kMarker = 0x729DE7A4u;

void PutU16(Bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first: 0x12345678 appends 78 56 34 12.
void PutU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t GetU32(const Bytes &b, size_t at) {
  // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more is not
  // shifted into an int's sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void SetU32(Bytes &b, size_t at, uint32_t v) {
  // Overwrites in place and appends nothing, so at + 3 must already lie inside b.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes DeflateRaw(const Bytes &data, int level) {
  z_stream zs{};
  // Window bits of -15 give a raw deflate stream with no zlib header or Adler-32 trailer, using a
  // 32 KB window.
  deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound is the worst-case output for this input size, so the single Z_FINISH call below
  // can emit the whole stream into this buffer.
  Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16);
  zs.next_in = const_cast<Bytef *>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

uint32_t Crc32(const Bytes &data) {
  return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// The trailer form is the deflate bytes followed by the CRC as a little-endian word, so the entry
// is kTrailer (4) bytes longer than the deflated data.
Bytes TrailerEntry(const Bytes &deflated, uint32_t dwCrc) {
  Bytes entry = deflated;
  PutU32(entry, dwCrc);
  return entry;
}

// 30 header bytes, then the name, then the data; the name "script" gives 36 bytes in front of the
// deflate data.
Bytes LocalEntry(const Bytes &deflated, uint32_t dwCrc, uint32_t cbUncompressed, const std::string &name) {
  Bytes entry;
  PutU32(entry, 0x04034B50);  // ZIP local file header signature
  PutU16(entry, 20);          // version needed
  PutU16(entry, 0);           // flags
  PutU16(entry, 8);           // deflate
  PutU16(entry, 0);           // time
  PutU16(entry, 0x21);        // date: 1980-01-01
  PutU32(entry, dwCrc);
  PutU32(entry, static_cast<uint32_t>(deflated.size()));
  PutU32(entry, cbUncompressed);
  // The name length sits at entry offset 26, where LeadingFraming reads it back.
  PutU16(entry, static_cast<uint32_t>(name.size()));
  PutU16(entry, 0);
  entry.insert(entry.end(), name.begin(), name.end());
  entry.insert(entry.end(), deflated.begin(), deflated.end());
  return entry;
}

Bytes PackEntry(const Bytes &data, int level, bool fLocalHeader, const std::string &name) {
  Bytes deflated = DeflateRaw(data, level);
  // The CRC covers the input before packing, not the deflated bytes.
  uint32_t dwCrc = Crc32(data);
  return fLocalHeader ? LocalEntry(deflated, dwCrc, static_cast<uint32_t>(data.size()), name)
                      : TrailerEntry(deflated, dwCrc);
}

// The splash and the script (entries 1 and 2) get one byte less than the full 32-bit range.
uint64_t MaxEntryInput(size_t iEntry) { return iEntry <= 2 ? 0xFFFFFFFEu : 0xFFFFFFFFu; }

std::string InputSizeRefusal(size_t iEntry, const std::string &name, uint64_t cbInput) {
  if (cbInput <= MaxEntryInput(iEntry)) return "";
  static const char *const rgszKind[] = {"the splash", "the script", "the engine"};
  // Indices 1 to 3 pick the named kinds, and higher ones are further entries; entry 4 with
  // 4294967296 bytes is refused against 4294967295.
  std::string kind = iEntry <= 3 ? rgszKind[iEntry - 1] : "a further entry";
  return name + " has " + std::to_string(cbInput) + " bytes; " + kind + " may have at most " +
         std::to_string(MaxEntryInput(iEntry)) +
         (iEntry <= 2 ? " (it is unpacked into a block one byte longer, counted in 32 bits)"
                      : " (its size goes into a 32-bit word)");
}

std::string HeaderTexts(const std::string &face, const std::string &title, const std::string &line) {
  // Three empty texts still take 3 bytes; the total must fit the one count byte that HeaderBytes
  // writes.
  return face + '\0' + title + '\0' + line + '\0';
}

// Fixed part: 1 + 4 + 12 + 8 + 64 + 1 + 1 + 1 = 92 bytes, matching kHeaderFixed; the size words
// begin after 1 + 4 + 12 + 8 = 25 bytes, which is kOffSizes.
Bytes HeaderBytes(const HeaderFields &h) {
  Bytes b;
  b.push_back(0);
  PutU32(b, h.dwHeaderFlags);
  for (int16_t s : h.rgsGradient) PutU16(b, static_cast<uint16_t>(s));
  for (uint32_t d : h.rgdwScriptOffsets) PutU32(b, d);
  for (uint32_t d : h.rgdwSizes) PutU32(b, d);
  b.push_back(h.bCharSet);
  b.push_back(h.bPointSize);
  b.push_back(static_cast<uint8_t>(h.texts.size()));
  b.insert(b.end(), h.texts.begin(), h.texts.end());
  return b;
}

long FindPayloadOffsetWord(const Bytes &stub) {
  long lFound = -1;
  // Every byte position is tried, not only aligned ones, and a full word must follow the marker; a
  // second match returns -1 at once.
  for (size_t i = 0; i + 8 <= stub.size(); ++i) {
    uint32_t v = stub[i] | (stub[i + 1] << 8) | (stub[i + 2] << 16) | (static_cast<uint32_t>(stub[i + 3]) << 24);
    if (v != kMarker) continue;
    if (lFound >= 0) return -1;
    lFound = static_cast<long>(i + 4);
  }
  return lFound;
}

namespace {

constexpr uint64_t kMaxInstaller = 0x7FFFFFFF;  // positions are signed 32-bit words
constexpr uint64_t kTrailer = 4;
constexpr uint64_t kLocalHeader = 30;

// Stores the reason and returns false, so callers can refuse with one return statement.
bool Fail(std::string *lpError, const std::string &why) {
  *lpError = why;
  return false;
}

// The bytes at an entry's start that are read whole from one file: the
// local header and the name (none in the trailer form).
uint64_t LeadingFraming(const Bytes &entry, bool fLocal) {
  // Reads the name length back from offset 26: "engine.dll" gives 30 + 10 = 40 bytes that no cut
  // may split.
  return fLocal ? kLocalHeader + (entry[26] | (entry[27] << 8)) : 0;
}

// Resolves the split points to positions in the whole installer and checks
// each against the entries' framing.
bool PlaceSplits(const PayloadSpec &spec, const PayloadLayout &layout, const std::vector<const Bytes *> &entries,
                 bool fLocal, std::vector<uint64_t> *lpCuts, std::string *lpError) {
  // The lowest position a cut may take: the end of the third (engine) entry.
  const uint64_t offFirstFree = layout.rgoffEntry[2] + layout.rgcbEntry[2];
  uint64_t offLast = 0;
  for (const SplitPoint &split : spec.splits) {
    std::string what = split.iEntry == 0 ? "cut at " + std::to_string(split.cbOffset)
                                         : "cut " + std::to_string(split.cbOffset) + " bytes into entry " +
                                               std::to_string(split.iEntry);
    uint64_t offCut = split.cbOffset;
    if (split.iEntry != 0) {
      if (split.iEntry < 1 || static_cast<size_t>(split.iEntry) > entries.size())
        return Fail(lpError, what + ": there is no such entry");
      size_t i = static_cast<size_t>(split.iEntry - 1);
      // An entry-relative offset must lie inside the entry: 0 to 99 for 100 stored bytes.
      if (split.cbOffset >= layout.rgcbEntry[i]) return Fail(lpError, what + ": the entry is not that long");
      // Turned into an installer position: an entry at 5000 with offset 20 gives 5020.
      offCut = layout.rgoffEntry[i] + split.cbOffset;
    }
    if (offCut < offFirstFree)
      return Fail(lpError, what + ": further payload files may begin only after the third entry (at " +
                               std::to_string(offFirstFree) + " or later)");
    if (offCut >= layout.cbTotal) return Fail(lpError, what + ": at or past the installer's end");
    if (offCut <= offLast) return Fail(lpError, what + ": cuts must be in ascending order");
    for (size_t i = 0; i < entries.size(); ++i) {
      uint64_t off = layout.rgoffEntry[i], end = off + layout.rgcbEntry[i];
      uint64_t cbLead = LeadingFraming(*entries[i], fLocal);
      // The strict > lets a cut fall exactly on an entry's start; only cuts strictly within the
      // header and name are refused.
      if (offCut > off && offCut < off + cbLead)
        return Fail(lpError, what + ": inside the local header and name of entry " + std::to_string(i + 1));
      // A cut at end - 4 is refused as well, so the CRC never begins a file and stays in the same
      // file as its entry's data.
      if (!fLocal && offCut >= end - kTrailer && offCut < end)
        return Fail(lpError, what + ": inside or right before the CRC-32 trailer of entry " + std::to_string(i + 1));
    }
    offLast = offCut;
    lpCuts->push_back(offCut);
  }
  return true;
}

}  // namespace

std::vector<Bytes> BuildPayloadFiles(const Bytes &stub, const PayloadSpec &spec, PayloadLayout *lpLayout,
                                     std::string *lpError) {
  long lWord = FindPayloadOffsetWord(stub);
  if (lWord < 0) {
    *lpError = "the program file must hold the payload offset marker (a4 e7 9d 72) exactly once";
    return {};
  }
  HeaderFields header;
  header.texts = HeaderTexts(spec.face, spec.title, spec.line);
  if (header.texts.size() > 255) {
    *lpError = "the three texts take " + std::to_string(header.texts.size()) +
               " bytes with their terminators; the header counts at most 255";
    return {};
  }
  // With fEngineWords no extra entry's size is written, so any number of extra entries is
  // accepted.
  if (!spec.fEngineWords && spec.extra.size() > 10) {
    *lpError = std::to_string(spec.extra.size()) +
               " further entries: only ten stored sizes fit the engine's words (give the words yourself)";
    return {};
  }
  // zlib and the size words would silently take these inputs' low 32 bits.
  const Bytes *rgInputs[] = {&spec.splash, &spec.script, &spec.engine};
  // Checks entries 1 to 3, then every extra entry, using the 1-based numbers that InputSizeRefusal
  // expects.
  for (size_t i = 0; i < 3 + spec.extra.size(); ++i) {
    const Bytes &input = i < 3 ? *rgInputs[i] : spec.extra[i - 3];
    std::string why = InputSizeRefusal(i + 1, "entry " + std::to_string(i + 1), input.size());
    if (BAD_INPUT(!why.empty())) {
      *lpError = why;
      return {};
    }
  }
  // Header flag bit 0x100 puts every entry in local-header form; otherwise every entry carries the
  // CRC trailer.
  bool fLocal = (spec.dwHeaderFlags & 0x100) != 0;
  Bytes splash = PackEntry(spec.splash, spec.level, fLocal, "splash.bmp");
  Bytes script = PackEntry(spec.script, spec.level, fLocal, "script");
  Bytes engine = PackEntry(spec.engine, spec.level, fLocal, "engine.dll");
  std::vector<Bytes> extra;
  for (size_t i = 0; i < spec.extra.size(); ++i)
    extra.push_back(PackEntry(spec.extra[i], spec.level, fLocal, "file" + std::to_string(i)));
  std::vector<const Bytes *> entries = {&splash, &script, &engine};
  for (const Bytes &e : extra) entries.push_back(&e);

  PayloadLayout layout;
  layout.offHeader = stub.size();
  // Entry 1 follows the stub, the 92 fixed header bytes and the texts: a 40000-byte stub with 30
  // text bytes puts it at 40122.
  uint64_t off = stub.size() + kHeaderFixed + header.texts.size();
  for (const Bytes *e : entries) {
    layout.rgoffEntry.push_back(off);
    layout.rgcbEntry.push_back(e->size());
    off += e->size();
  }
  layout.cbTotal = off;
  // Checked before any size word or cut is taken, so the uint32_t casts below keep all their bits.
  if (layout.cbTotal > kMaxInstaller) {
    *lpError = "the installer would take " + std::to_string(layout.cbTotal) +
               " bytes; its positions must fit a signed 32-bit word (at most 2147483647)";
    return {};
  }
  std::vector<uint64_t> cuts;
  if (!PlaceSplits(spec, layout, entries, fLocal, &cuts, lpError)) return {};

  uint32_t *rgdwSizes = header.rgdwSizes;
  // Words 0 and 1 hold the script's unpacked and packed sizes, word 2 the engine's packed size,
  // and words 14 and 15 the splash's packed and unpacked sizes.
  rgdwSizes[0] = static_cast<uint32_t>(spec.script.size());
  rgdwSizes[1] = static_cast<uint32_t>(script.size());
  rgdwSizes[2] = static_cast<uint32_t>(engine.size());
  // Words 3 to 12 hold the caller's words, or the extra entries' packed sizes, left at zero past
  // the last extra entry.
  for (size_t i = 0; i < 10; ++i) {
    if (spec.fEngineWords)
      rgdwSizes[3 + i] = spec.rgdwEngineSizes[i];
    else if (i < extra.size())
      rgdwSizes[3 + i] = static_cast<uint32_t>(extra[i].size());
  }
  // The first file's length: since files start at position 0, this is the first cut, or the whole
  // installer when there are no cuts; it is 0 when fSizeCheck is off.
  rgdwSizes[13] = static_cast<uint32_t>(spec.fSizeCheck ? (cuts.empty() ? layout.cbTotal : cuts[0]) : 0);
  rgdwSizes[14] = static_cast<uint32_t>(splash.size());
  rgdwSizes[15] = static_cast<uint32_t>(spec.splash.size());
  header.dwHeaderFlags = spec.dwHeaderFlags;
  std::copy(std::begin(spec.rgsGradient), std::end(spec.rgsGradient), header.rgsGradient);
  std::copy(std::begin(spec.rgdwScriptOffsets), std::end(spec.rgdwScriptOffsets), header.rgdwScriptOffsets);
  header.bCharSet = spec.bCharSet;
  header.bPointSize = spec.bPointSize;

  Bytes whole = stub;
  // The header follows the stub directly, so the offset written behind the marker is the stub's
  // own size.
  SetU32(whole, static_cast<size_t>(lWord), static_cast<uint32_t>(layout.offHeader));
  Bytes headerBytes = HeaderBytes(header);
  whole.insert(whole.end(), headerBytes.begin(), headerBytes.end());
  for (const Bytes *e : entries) whole.insert(whole.end(), e->begin(), e->end());

  std::vector<Bytes> files;
  uint64_t offFile = 0;
  // Appending the total makes the installer's end the last cut, so n cuts give n + 1 files; one
  // cut at 300000 in 500000 bytes gives files of 300000 and 200000 bytes.
  cuts.push_back(layout.cbTotal);
  for (uint64_t offCut : cuts) {
    layout.rgoffFile.push_back(offFile);
    files.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(offFile),
                       whole.begin() + static_cast<std::ptrdiff_t>(offCut));
    offFile = offCut;
  }
  if (lpLayout != nullptr) *lpLayout = layout;
  return files;
}

Bytes BuildSetup(const Bytes &stub, const PayloadSpec &spec, std::string *lpError) {
  // Refused up front, since cuts would produce several files and only one is returned.
  if (!spec.splits.empty()) {
    *lpError = "a one-file installer cannot be cut";
    return {};
  }
  std::vector<Bytes> files = BuildPayloadFiles(stub, spec, nullptr, lpError);
  return files.empty() ? Bytes() : files[0];
}

bool ReadFile(const std::string &path, Bytes *lpBytes) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // Cleared only after the open succeeds; if the open fails, *lpBytes keeps its contents.
  lpBytes->clear();
  uint8_t buf[65536];
  size_t cb;
  while ((cb = std::fread(buf, 1, sizeof buf, f)) > 0) lpBytes->insert(lpBytes->end(), buf, buf + cb);
  bool fOk = !std::ferror(f);
  std::fclose(f);
  return fOk;
}

bool WriteFile(const std::string &path, const Bytes &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // Empty data writes nothing, but the file is still created or truncated; fclose is checked
  // because buffered bytes are flushed there and that flush can fail.
  bool fOk = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && fOk;
}

}  // namespace stubpack
