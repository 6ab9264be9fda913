// See payload_pack.h. The payload's layout: header (92 bytes and the
// texts), then the splash, script and engine entries, then the extra
// entries, back to back; the payload offset is the stub's own size.
#include "payload_pack.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace stubpack {

namespace {

constexpr uint32_t kMarker = 0x729DE7A4u;

void PutU16(Bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void SetU32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes DeflateRaw(const Bytes &data, int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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

Bytes TrailerEntry(const Bytes &deflated, uint32_t dwCrc) {
  Bytes entry = deflated;
  PutU32(entry, dwCrc);
  return entry;
}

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
  PutU16(entry, static_cast<uint32_t>(name.size()));
  PutU16(entry, 0);
  entry.insert(entry.end(), name.begin(), name.end());
  entry.insert(entry.end(), deflated.begin(), deflated.end());
  return entry;
}

Bytes PackEntry(const Bytes &data, int level, bool fLocalHeader, const std::string &name) {
  Bytes deflated = DeflateRaw(data, level);
  uint32_t dwCrc = Crc32(data);
  return fLocalHeader ? LocalEntry(deflated, dwCrc, static_cast<uint32_t>(data.size()), name)
                      : TrailerEntry(deflated, dwCrc);
}

std::string HeaderTexts(const std::string &face, const std::string &title, const std::string &line) {
  return face + '\0' + title + '\0' + line + '\0';
}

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
  for (size_t i = 0; i + 8 <= stub.size(); ++i) {
    uint32_t v = stub[i] | (stub[i + 1] << 8) | (stub[i + 2] << 16) | (static_cast<uint32_t>(stub[i + 3]) << 24);
    if (v != kMarker) continue;
    if (lFound >= 0) return -1;
    lFound = static_cast<long>(i + 4);
  }
  return lFound;
}

Bytes BuildSetup(const Bytes &stub, const PayloadSpec &spec, std::string *lpError) {
  long lWord = FindPayloadOffsetWord(stub);
  if (lWord < 0) {
    *lpError = "the program file must hold the payload offset marker exactly once";
    return {};
  }
  HeaderFields header;
  header.texts = HeaderTexts(spec.face, spec.title, spec.line);
  if (header.texts.size() > 255) {
    *lpError = "the three texts take more than 255 bytes with their terminators";
    return {};
  }
  bool fLocal = (spec.dwHeaderFlags & 0x100) != 0;
  Bytes splash = PackEntry(spec.splash, spec.level, fLocal, "splash.bmp");
  Bytes script = PackEntry(spec.script, spec.level, fLocal, "script");
  Bytes engine = PackEntry(spec.engine, spec.level, fLocal, "engine.dll");
  std::vector<Bytes> extra;
  for (size_t i = 0; i < spec.extra.size(); ++i)
    extra.push_back(PackEntry(spec.extra[i], spec.level, fLocal, "file" + std::to_string(i)));

  uint32_t *rgdwSizes = header.rgdwSizes;
  rgdwSizes[0] = static_cast<uint32_t>(spec.script.size());
  rgdwSizes[1] = static_cast<uint32_t>(script.size());
  rgdwSizes[2] = static_cast<uint32_t>(engine.size());
  for (size_t i = 0; i < 10; ++i) {
    if (spec.fEngineWords)
      rgdwSizes[3 + i] = spec.rgdwEngineSizes[i];
    else if (i < extra.size())
      rgdwSizes[3 + i] = static_cast<uint32_t>(extra[i].size());
  }
  rgdwSizes[14] = static_cast<uint32_t>(splash.size());
  rgdwSizes[15] = static_cast<uint32_t>(spec.splash.size());

  Bytes setup = stub;
  size_t payloadOffset = setup.size();
  if (payloadOffset > 0x7FFFFFFF) {
    *lpError = "program file too large";
    return {};
  }
  SetU32(setup, static_cast<size_t>(lWord), static_cast<uint32_t>(payloadOffset));
  header.dwHeaderFlags = spec.dwHeaderFlags;
  std::copy(std::begin(spec.rgsGradient), std::end(spec.rgsGradient), header.rgsGradient);
  std::copy(std::begin(spec.rgdwScriptOffsets), std::end(spec.rgdwScriptOffsets), header.rgdwScriptOffsets);
  header.bCharSet = spec.bCharSet;
  header.bPointSize = spec.bPointSize;
  Bytes headerBytes = HeaderBytes(header);
  setup.insert(setup.end(), headerBytes.begin(), headerBytes.end());
  for (const Bytes *e : {&splash, &script, &engine}) setup.insert(setup.end(), e->begin(), e->end());
  for (const Bytes &e : extra) setup.insert(setup.end(), e.begin(), e.end());
  if (spec.fSizeCheck) SetU32(setup, payloadOffset + kOffCbPayloadFile, static_cast<uint32_t>(setup.size()));
  return setup;
}

bool ReadFile(const std::string &path, Bytes *lpBytes) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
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
  bool fOk = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && fOk;
}

}  // namespace stubpack
