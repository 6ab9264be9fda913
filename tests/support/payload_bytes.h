// Test helper: payload header bytes (the build tool's own writer) and
// temporary files to put them in. Used by host and win32 tests alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "payload_pack.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace testpayload {

using Bytes = stubpack::Bytes;
using Header = stubpack::HeaderFields;
using stubpack::HeaderBytes;

// Texts in the header's form: face, title and splash line, each NUL-ended.
inline std::string Texts(const std::string &face, const std::string &title, const std::string &line) {
  return stubpack::HeaderTexts(face, title, line);
}

// cb bytes that deflate cannot shrink; the same bytes for the same seed.
inline Bytes Noise(size_t cb, uint32_t seed) {
  Bytes b;
  for (size_t i = 0; i < cb; ++i) {
    seed = seed * 1103515245u + 12345u;
    b.push_back(static_cast<uint8_t>(seed >> 23));
  }
  return b;
}

// A file in the temporary directory, removed when the object goes. Its
// name holds the process's identifier: test programs run side by side
// and share the directory.
class TempFile {
 public:
  explicit TempFile(const std::string &stem) {
    static int s_serial;
#ifdef _WIN32
    unsigned long idProcess = GetCurrentProcessId();
#else
    unsigned long idProcess = static_cast<unsigned long>(getpid());
#endif
    path_ = (std::filesystem::temp_directory_path() /
             (stem + "-" + std::to_string(idProcess) + "-" + std::to_string(++s_serial)))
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
