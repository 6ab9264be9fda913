// Real data against zlib: text and binaries of this machine and generated
// data, several windows each, raw-deflated by zlib at levels 0, 1, 6 and 9
// (and its fixed-code, Huffman-only and run-length strategies), decoded
// in both entry forms to a file through the write service and to memory.
// In the win32 build the files are read through wine's Z: drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/inflate_state.h"
#include "support/decode_buffers.h"
#include "support/entry_harness.h"
#include "support/zlib_streams.h"

namespace {

using testentry::Bytes;
using testentry::Engine;
using testentry::TempFile;

constexpr size_t kCorpusBytes = 1400000;

const auto *const g_buffers = ::testing::AddGlobalTestEnvironment(new DecodeBuffers);

std::string MachinePath(const std::string &path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

// The C headers of this machine, in name order, up to cb bytes.
Bytes TextCorpus(size_t cb) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &f : std::filesystem::directory_iterator(MachinePath("/usr/include"), ec)) {
    if (f.path().extension() == ".h" && f.is_regular_file(ec)) names.push_back(f.path().string());
  }
  std::sort(names.begin(), names.end());
  Bytes text;
  for (const std::string &n : names) {
    Bytes b = testentry::ReadWholeFile(n);
    text.insert(text.end(), b.begin(), b.end());
    if (text.size() >= cb) break;
  }
  text.resize(std::min(text.size(), cb));
  return text;
}

// A large shared library of this machine.
Bytes BinaryCorpus(size_t cb) {
  for (const char *path : {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"}) {
    Bytes b = testentry::ReadWholeFile(MachinePath(path));
    if (b.size() >= cb) {
      b.resize(cb);
      return b;
    }
  }
  return {};
}

struct Method {
  const char *name;
  int level;
  int strategy;
};
const Method kMethods[] = {{"level0", 0, Z_DEFAULT_STRATEGY}, {"level1", 1, Z_DEFAULT_STRATEGY},
                           {"level6", 6, Z_DEFAULT_STRATEGY}, {"level9", 9, Z_DEFAULT_STRATEGY},
                           {"fixed", 6, Z_FIXED},             {"huffman", 6, Z_HUFFMAN_ONLY},
                           {"rle", 6, Z_RLE}};

class ZlibData : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    std::string kind = GetParam();
    corpus_ = kind == "text" ? TextCorpus(kCorpusBytes)
              : kind == "binary" ? BinaryCorpus(kCorpusBytes)
                                 : testzlib::GeneratedData(kCorpusBytes, 77);
    ASSERT_EQ(corpus_.size(), kCorpusBytes) << "corpus files of this machine missing";
    crc_ = testzlib::Crc32(corpus_);
  }

  void Reset(bool fLocal) {
    ResetStubState();
    engine_ = Engine();
    testentry::InstallEngine(engine_, false);
    g_stubParams.dwHeaderFlags = fLocal ? PHF_LOCALHEADER : 0;
  }

  Bytes corpus_;
  uint32_t crc_ = 0;
  Engine engine_;
  TempFile payload_{"zpayload"};
  TempFile out_{"zout"};
};

// Each method's stream as one entry, two ways each, so that every form and
// destination meets several methods.
TEST_P(ZlibData, EveryMethodDecodesToTheInputWithASoundCrc) {
  enum Dest { kFile, kEngineMemory, kCappedMemory };
  struct Way {
    bool fLocal;
    Dest dest;
  };
  const Way ways[] = {{false, kFile}, {true, kCappedMemory}, {false, kEngineMemory}, {true, kFile}};
  for (size_t iMethod = 0; iMethod < std::size(kMethods); ++iMethod) {
    const Method &m = kMethods[iMethod];
    Bytes stream = testzlib::Deflate(corpus_, m.level, m.strategy);
    ASSERT_FALSE(stream.empty());
    for (const Way &w : {ways[iMethod % 4], ways[(iMethod + 1) % 4]}) {
      SCOPED_TRACE(std::string(m.name) + (w.fLocal ? " local header" : " trailer") + " dest " + std::to_string(w.dest));
      Reset(w.fLocal);
      Bytes entry = w.fLocal ? testentry::LocalEntry(stream, crc_) : testentry::TrailerEntry(stream, crc_);
      payload_.Write(entry);
      HFILE hSource = _lopen(payload_.path().c_str(), OF_READ);
      ASSERT_NE(hSource, HFILE_ERROR);
      DWORD dwCrc = 0;
      LONG lStatus;
      Bytes out;
      LONG cbPacked = static_cast<LONG>(entry.size());
      if (w.dest == kFile) {
        HFILE hDest = _lcreat(out_.path().c_str(), 0);
        lStatus = InflateEntry(hSource, hDest, cbPacked, &dwCrc);
        _lclose(hDest);
        out = testentry::ReadWholeFile(out_.path());
      } else {
        out.assign(corpus_.size(), 0);
        if (w.dest == kEngineMemory) {
          g_stubParams.lpMemDest = out.data();
          lStatus = InflateEntry(hSource, 0, cbPacked, &dwCrc);
          EXPECT_EQ(g_stubParams.lpMemDest, out.data() + out.size());
          g_stubParams.lpMemDest = nullptr;
        } else {
          lStatus = InflateEntryToMemory(hSource, cbPacked, out.data(), static_cast<DWORD>(out.size()), &dwCrc);
        }
      }
      EXPECT_EQ(_llseek(hSource, 0, FILE_CURRENT), cbPacked);
      _lclose(hSource);
      EXPECT_EQ(lStatus, DECODE_OK);
      EXPECT_EQ(g_stubParams.bError, 0);
      EXPECT_EQ(g_stubParams.fAbort, 0u);
      EXPECT_EQ(dwCrc, crc_);
      EXPECT_TRUE(out == corpus_) << "output differs from the input";
      EXPECT_EQ(g_inflate.cArenaUsers, 0u);
    }
  }
}

// All methods' entries back to back in one payload file, read by
// successive calls on the same handle without a seek, as the front end
// reads its own entries.
TEST_P(ZlibData, EntriesBackToBackNeedNoSeek) {
  Reset(false);
  Bytes payload;
  std::vector<size_t> cbEntries, cbStreams;
  for (const Method &m : kMethods) {
    Bytes stream = testzlib::Deflate(corpus_, m.level, m.strategy);
    Bytes entry = testentry::TrailerEntry(stream, crc_);
    payload.insert(payload.end(), entry.begin(), entry.end());
    cbEntries.push_back(entry.size());
    cbStreams.push_back(stream.size());
  }
  payload_.Write(payload);
  HFILE hSource = _lopen(payload_.path().c_str(), OF_READ);
  ASSERT_NE(hSource, HFILE_ERROR);
  LONG lPos = 0;
  LONG lPayloadPos = 0;
  for (size_t i = 0; i < cbEntries.size(); ++i) {
    SCOPED_TRACE(kMethods[i].name);
    // A block of the size plus one, of which the size is decoded, as the
    // front end unpacks its own entries.
    Bytes out(corpus_.size() + 1);
    DWORD dwCrc = 0;
    EXPECT_EQ(InflateEntryToMemory(hSource, static_cast<LONG>(cbEntries[i]), out.data(),
                                   static_cast<DWORD>(corpus_.size()), &dwCrc),
              DECODE_OK);
    lPos += static_cast<LONG>(cbEntries[i]);
    lPayloadPos += static_cast<LONG>(cbStreams[i]);
    EXPECT_EQ(_llseek(hSource, 0, FILE_CURRENT), lPos);
    EXPECT_EQ(g_stubParams.lPayloadPos, lPayloadPos) << "data bytes only: trailers are not counted";
    EXPECT_EQ(dwCrc, crc_);
    EXPECT_TRUE(std::equal(corpus_.begin(), corpus_.end(), out.begin()));
  }
  EXPECT_EQ(g_stubParams.bError, 0);
  _lclose(hSource);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ZlibData, ::testing::Values("text", "binary", "generated"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
