// The start routine's window-free steps on real payload files: the splash
// bitmap and script unpacked into blocks of their own, blocks that cannot
// be had, the payload file's size check, and the services handed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "extract/extract.h"
#include "frontend/unpack.h"
#include "support/decode_buffers.h"
#include "support/entry_harness.h"
#ifndef _WIN32
#include "platform/host_testing.h"
#endif

namespace {

const auto *const g_buffers = ::testing::AddGlobalTestEnvironment(new DecodeBuffers);

using testentry::Bytes;
using testentry::TempFile;

Bytes Pattern(size_t cb, uint32_t seed) {
  Bytes b(cb);
  for (size_t i = 0; i < cb; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>((i % 7 == 0) ? (seed >> 16) : i / 9);
  }
  return b;
}

// A payload file: some program bytes, then the splash and script entries
// back to back; hPayloadFile stands at the splash entry, sizes as packed.
class UnpackSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    splash_ = Pattern(40000, 1);  // more than one window
    script_ = Pattern(700, 2);
    splashEntry_ = stubpack::PackEntry(splash_, 9, false);
    scriptEntry_ = stubpack::PackEntry(script_, 9, false);
    Bytes file(kLead, 0xEE);
    file.insert(file.end(), splashEntry_.begin(), splashEntry_.end());
    file.insert(file.end(), scriptEntry_.begin(), scriptEntry_.end());
    cbFile_ = static_cast<DWORD>(file.size());
    file_.Write(file);
    Begin();
  }
  void TearDown() override { End(); }

  // A fresh start routine's state with the file open at the splash entry.
  void Begin() {
    ResetStubState();
    StubParams &sp = g_stubParams;
    sp.sizes.cbSplash = static_cast<DWORD>(splash_.size());
    sp.sizes.cbSplashPacked = static_cast<DWORD>(splashEntry_.size());
    sp.sizes.cbScript = static_cast<DWORD>(script_.size());
    sp.sizes.cbScriptPacked = static_cast<DWORD>(scriptEntry_.size());
    sp.hPayloadFile = _lopen(file_.path().c_str(), OF_READ);
    ASSERT_NE(sp.hPayloadFile, HFILE_ERROR);
    _llseek(sp.hPayloadFile, kLead, FILE_BEGIN);
  }
  // Closes the file and frees the blocks, as the engine does.
  void End() {
    StubParams &sp = g_stubParams;
    for (HGLOBAL *lphmem : {&sp.hmemSplash, &sp.hmemScript}) {
      if (*lphmem == nullptr) continue;
      while (GlobalUnlock(*lphmem)) {
      }
      GlobalFree(*lphmem);
      *lphmem = nullptr;
    }
    if (g_stubParams.hPayloadFile != HFILE_ERROR) _lclose(g_stubParams.hPayloadFile);
    g_stubParams.hPayloadFile = HFILE_ERROR;
#ifndef _WIN32
    PlatformFailAllocation(0);
#endif
  }
  LONG Position() { return _llseek(g_stubParams.hPayloadFile, 0, FILE_CURRENT); }

  static constexpr LONG kLead = 300;
  Bytes splash_, script_, splashEntry_, scriptEntry_;
  DWORD cbFile_ = 0;
  TempFile file_{"unpack"};
};

TEST_F(UnpackSteps, SplashAndScriptLandWholeInLockedBlocksOfTheirOwn) {
  StubParams &sp = g_stubParams;
  ASSERT_TRUE(UnpackSplash());
  ASSERT_TRUE(UnpackScript());
  EXPECT_EQ(sp.bError, STUB_ERR_NONE);
  EXPECT_EQ(sp.lpMemDest, nullptr) << "later entries must go to the write service";
  ASSERT_NE(sp.lpbiSplash, nullptr);
  ASSERT_NE(sp.lpScript, nullptr);
  EXPECT_EQ(std::memcmp(sp.lpbiSplash, splash_.data(), splash_.size()), 0);
  EXPECT_EQ(std::memcmp(sp.lpScript, script_.data(), script_.size()), 0);
  // The handles are the blocks behind the pointers, which the engine may free.
  EXPECT_EQ(GlobalLock(sp.hmemSplash), static_cast<LPVOID>(sp.lpbiSplash));
  EXPECT_EQ(GlobalLock(sp.hmemScript), static_cast<LPVOID>(sp.lpScript));
  EXPECT_EQ(Position(), static_cast<LONG>(cbFile_)) << "both entries read, back to back";
}

TEST_F(UnpackSteps, EntryOfAnotherSizeThanTheHeaderSaysIsDamagedAndTheBlockShowsNoOldHeap) {
  // The block holds the size plus one byte and exactly the size is
  // decoded: an entry longer or shorter than the header says is damage
  // (2), and what it leaves undecoded is zero, never what the heap held.
  struct Case {
    const char *what;
    bool fScript;
    LONG lSizeChange;  // header's size less the entry's
  };
  const Case kCases[] = {
      {"splash as packed", false, 0},         {"script as packed", true, 0},
      {"splash one byte longer", false, -1},  {"script one byte longer", true, -1},
      {"splash 64 bytes shorter", false, 64}, {"script 8 bytes shorter", true, 8},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    End();
    // A block of the same size, freed full of ones, for the heap to hand out again.
    DWORD cbBlock = static_cast<DWORD>((c.fScript ? script_ : splash_).size() + c.lSizeChange + 1);
    HGLOBAL hmemOld = GlobalAlloc(GMEM_MOVEABLE, cbBlock);
    std::memset(GlobalLock(hmemOld), 0xFF, cbBlock);
    GlobalUnlock(hmemOld);
    GlobalFree(hmemOld);
    Begin();
    StubParams &sp = g_stubParams;
    const Bytes &data = c.fScript ? script_ : splash_;
    if (c.fScript) {
      ASSERT_TRUE(UnpackSplash());
      ASSERT_EQ(sp.bError, 0);
      sp.sizes.cbScript += c.lSizeChange;
      ASSERT_TRUE(UnpackScript());
    } else {
      sp.sizes.cbSplash += c.lSizeChange;
      ASSERT_TRUE(UnpackSplash());
    }
    EXPECT_EQ(sp.bError, c.lSizeChange == 0 ? 0 : 2);
    EXPECT_EQ(sp.lpMemDest, nullptr);
    const BYTE *lpb = c.fScript ? sp.lpScript : reinterpret_cast<const BYTE *>(sp.lpbiSplash);
    if (c.lSizeChange >= 0) {
      EXPECT_EQ(std::memcmp(lpb, data.data(), data.size()), 0);
      EXPECT_EQ(std::count(lpb + data.size(), lpb + cbBlock, 0), static_cast<long>(cbBlock - data.size()))
          << "undecoded bytes and the last byte are zero";
    }
  }
}

TEST_F(UnpackSteps, BlockThatCannotBeHadReadsNothingAndLeavesNoPointerBehind) {
  struct Case {
    const char *what;
    bool fScript;
    DWORD cbUnpacked;    // 0 = as packed
    bool fAllocFails;
  };
  // A size whose extra byte wraps to 0, and a size that no 32-bit process
  // can have (on the host, where it could, the allocation is made to fail).
  const Case kCases[] = {
      {"splash size leaves no room for the extra byte", false, 0xFFFFFFFFu, false},
      {"script size leaves no room for the extra byte", true, 0xFFFFFFFFu, false},
#ifdef _WIN32
      {"splash block larger than the address space", false, 0xFFFFFFF0u, false},
      {"script block larger than the address space", true, 0xFFFFFFF0u, false},
#else
      {"splash block not allocated", false, 0, true},
      {"script block not allocated", true, 0, true},
#endif
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    End();
    Begin();
    StubParams &sp = g_stubParams;
    LONG lBefore = Position();
    if (c.fScript) {
      if (c.cbUnpacked != 0) sp.sizes.cbScript = c.cbUnpacked;
#ifndef _WIN32
      if (c.fAllocFails) PlatformFailAllocation(1);
#endif
      EXPECT_FALSE(UnpackScript());
    } else {
      if (c.cbUnpacked != 0) sp.sizes.cbSplash = c.cbUnpacked;
#ifndef _WIN32
      if (c.fAllocFails) PlatformFailAllocation(1);
#endif
      EXPECT_FALSE(UnpackSplash());
    }
    EXPECT_EQ(sp.lpbiSplash, nullptr);
    EXPECT_EQ(sp.hmemSplash, nullptr);
    EXPECT_EQ(sp.lpScript, nullptr);
    EXPECT_EQ(sp.hmemScript, nullptr);
    EXPECT_EQ(sp.bError, STUB_ERR_NONE);
    EXPECT_EQ(Position(), lBefore) << "nothing read";
  }
}

TEST_F(UnpackSteps, SizeCheckComparesExactlyAndLeavesThePositionAlone) {
  struct Case {
    const char *what;
    DWORD cbPayloadFile;
    BOOL fMatches;
  };
  const Case kCases[] = {
      {"0 turns the check off", 0, TRUE},
      {"the file's size", cbFile_, TRUE},
      {"one byte more", cbFile_ + 1, FALSE},
      {"one byte less", cbFile_ - 1, FALSE},
      {"a size beyond any file", 0xFFFFFFFFu, FALSE},
  };
  ASSERT_TRUE(UnpackSplash());  // the check runs between the two entries
  LONG lBefore = Position();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g_stubParams.sizes.cbPayloadFile = c.cbPayloadFile;
    EXPECT_EQ(PayloadSizeMatches(), c.fMatches);
    EXPECT_EQ(Position(), lBefore);
  }
  ASSERT_TRUE(UnpackScript());
  EXPECT_EQ(g_stubParams.bError, STUB_ERR_NONE) << "the script is read from where the check found the file";
}

TEST_F(UnpackSteps, EngineDecodesThroughTheHandedOnServicesIntoAFile) {
  StoreServices();
  StubParams &sp = g_stubParams;
  TempFile out("unpack-out");
  out.Write(Bytes());
  HFILE hDest = _lopen(out.path().c_str(), OF_READWRITE);
  ASSERT_NE(hDest, HFILE_ERROR);
  DWORD dwCrc = 0;
  EXPECT_EQ(sp.lpfnInflateEntry(sp.hPayloadFile, hDest, static_cast<LONG>(sp.sizes.cbSplashPacked), &dwCrc),
            DECODE_OK);
  _lclose(hDest);
  EXPECT_EQ(sp.bError, STUB_ERR_NONE);
  EXPECT_EQ(testentry::ReadWholeFile(out.path()), splash_) << "written through StubFileWrite";
  EXPECT_EQ(dwCrc, testentry::Crc32(splash_));
  EXPECT_EQ(sp.lpfnUpdateCrc(nullptr, 0), 0u);
  EXPECT_EQ(sp.lpfnUpdateCrc(script_.data(), static_cast<DWORD>(script_.size())), testentry::Crc32(script_));
}

TEST(StubFileWrite, ReturnsTheSystemsCountUnchanged) {
  TempFile out("write-service");
  out.Write(Bytes());
  HFILE hFile = _lopen(out.path().c_str(), OF_READWRITE);
  ASSERT_NE(hFile, HFILE_ERROR);
  const char kData[] = "engine bytes";
  EXPECT_EQ(StubFileWrite(hFile, kData, 12), 12u);
  _lclose(hFile);
  EXPECT_EQ(testentry::ReadWholeFile(out.path()), Bytes(kData, kData + 12));
  // A handle that is not open: the failure value, which extraction counts
  // as a short write.
  EXPECT_EQ(StubFileWrite(hFile, kData, 12), static_cast<UINT>(HFILE_ERROR));
}

}  // namespace
