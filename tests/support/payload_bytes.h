// Test helper: the bytes of a payload header and little-endian fields,
// and temporary files to put them in. Used by host and win32 tests alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testpayload {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Header {
  uint32_t dwHeaderFlags = 0;
  int16_t rgsGradient[6] = {0, 0, 0, 0, 0, 0};
  uint32_t rgdwScriptOffsets[2] = {0, 0};
  uint32_t rgdwSizes[16] = {};
  uint8_t bCharSet = 0;
  uint8_t bPointSize = 0;
  std::string texts;  // raw bytes, NULs included; its length is cbTexts
};

// Index of each size word in the header's sizes block.
enum SizeWord {
  kCbScript = 0,
  kCbScriptPacked = 1,
  kCbEnginePacked = 2,
  kCbPayloadFile = 13,
  kCbSplashPacked = 14,
  kCbSplash = 15,
};

// Texts in the header's form: face, title and splash line, each NUL-ended.
inline std::string Texts(const std::string &face, const std::string &title, const std::string &line) {
  return face + '\0' + title + '\0' + line + '\0';
}

inline Bytes HeaderBytes(const Header &h) {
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

// A file in the temporary directory, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string &stem) {
    static int s_serial;
    path_ = (std::filesystem::temp_directory_path() /
             (stem + "-" + std::to_string(++s_serial) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF)))
                .string();
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string &path() const { return path_; }
  void Write(const Bytes &bytes) const {
    FILE *f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  std::string path_;
};

}  // namespace testpayload
