// Test helper: raw deflate streams made and checked by zlib, and
// deterministic generated data with both compressible and incompressible
// stretches. Used by host and win32 tests (zlib is linked in both).
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testzlib {

using Bytes = std::vector<uint8_t>;

// Raw deflate (no zlib or gzip wrapper), 32 KB window.
inline Bytes Deflate(const Bytes &in, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) return {};
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())) + 64);
  zs.next_in = const_cast<Bytef *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : Bytes{};
}

// zlib's decode of a raw stream from its start: true when the stream ends
// within `stream`, *cbUsed being the bytes it took; it gives up once more
// than cbMax bytes have come out. Copies may reach back into `dictionary`,
// the bytes before the stream (none when empty). *lpstrStop, when given,
// receives zlib's message when it stopped on damaged data, else "".
inline bool InflatePrefix(const Bytes &stream, Bytes *out, size_t *cbUsed, size_t cbMax = SIZE_MAX,
                          const Bytes &dictionary = {}, std::string *lpstrStop = nullptr) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  if (!dictionary.empty() &&
      inflateSetDictionary(&zs, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
    inflateEnd(&zs);
    return false;
  }
  out->clear();
  zs.next_in = const_cast<Bytef *>(stream.data());
  zs.avail_in = static_cast<uInt>(stream.size());
  int rc;
  do {
    uint8_t chunk[65536];
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof chunk - zs.avail_out));
  } while (rc == Z_OK && out->size() <= cbMax);
  *cbUsed = zs.total_in;
  if (lpstrStop != nullptr) *lpstrStop = rc == Z_DATA_ERROR && zs.msg != nullptr ? zs.msg : "";
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// zlib's verdict on a raw stream: true when it decodes completely and
// uses every byte; the output goes to *out.
inline bool Inflate(const Bytes &stream, Bytes *out) {
  size_t cbUsed = 0;
  return InflatePrefix(stream, out, &cbUsed) && cbUsed == stream.size();
}

inline uint32_t Crc32(const Bytes &data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// cb bytes of a mixture: words from a small vocabulary (text-like), noise,
// runs, and repeats of earlier stretches at distances up to the window's
// full 32 KB.
inline Bytes GeneratedData(size_t cb, uint32_t seed) {
  static const char *const words[] = {"deflate ", "window ", "install ", "payload ", "engine ", "the ", "of ",
                                      "CRC-32 ", "block ", "\r\n", "Setup ", "{\"size\": ", "0x7FFF, ", "disk "};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(cb);
  while (out.size() < cb) {
    switch (rng() % 5) {
      case 0:
      case 1:
        for (int n = rng() % 200; n > 0; --n) {
          const char *w = words[rng() % (sizeof words / sizeof *words)];
          out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        }
        break;
      case 2:
        for (int n = rng() % 3000; n > 0; --n) out.push_back(static_cast<uint8_t>(rng()));
        break;
      case 3:
        out.insert(out.end(), rng() % 1000, static_cast<uint8_t>(rng()));
        break;
      default:
        if (out.size() > 100) {
          size_t dist = 1 + rng() % std::min<size_t>(out.size(), 32768);
          size_t len = 3 + rng() % 600;
          for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
        }
    }
  }
  out.resize(cb);
  return out;
}

}  // namespace testzlib
