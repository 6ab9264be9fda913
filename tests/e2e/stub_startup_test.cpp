// stub.exe as people run it: started under wine with a payload appended by
// the build tool, or handed another payload file on its command line, and
// run as far as an engine that is no DLL lets it. Every end tested here
// shows one box (caption "Install"), exits with 0 and leaves no engine file
// behind: a payload that cannot be used before the windows exist ends in
// "Corrupt installation detected." with no owner, one that fails later in
// the same box owned by the background window, and an engine that does not
// load in "System DLLs corrupt or missing.".
#include <gtest/gtest.h>

#include <functional>

#include "payload_pack.h"
#include "support/win32_process.h"

namespace {

const char kCorrupt[] = "Corrupt installation detected.";
const char kNoEngine[] = "System DLLs corrupt or missing.";

stubpack::Bytes ReadStub() {
  stubpack::Bytes stub;
  EXPECT_TRUE(stubpack::ReadFile(testwin::StubExePath(), &stub));
  return stub;
}

stubpack::PayloadSpec DemoSpec() {
  stubpack::PayloadSpec spec;
  spec.face = "Arial";
  spec.title = "Test setup";
  spec.line = "Preparing...";
  spec.splash = stubpack::Bytes(64, 1);
  spec.script = stubpack::Bytes{'s', 'c', 'r'};
  spec.engine = stubpack::Bytes(100, 2);  // no DLL
  return spec;
}

std::string Quoted(const std::string &path) { return "\"" + path + "\""; }

using stubpack::GetU32;
using stubpack::kOffCbPayloadFile;
using stubpack::kOffCbScript;
using stubpack::kOffCbScriptPacked;
using stubpack::kOffCbSplash;
using stubpack::kOffCbSplashPacked;
using stubpack::SetU32;

// Where the build tool put the payload of an installer.
struct Layout {
  size_t header;  // the payload offset; a size word lies at header + kOffCb...
};
Layout LayoutOf(const stubpack::Bytes &setup) {
  long lWord = stubpack::FindPayloadOffsetWord(setup);
  EXPECT_GT(lWord, 0);
  return Layout{GetU32(setup, static_cast<size_t>(lWord))};
}

// Engine files ("ZVQ....tmp") in a directory.
size_t EngineFiles(const std::string &dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\ZVQ*.tmp").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  size_t c = 0;
  do ++c;
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return c;
}

class StubStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    tempDir_ = testwin::TempDir() + "e2e-run";
    CreateDirectoryA(tempDir_.c_str(), nullptr);
    ASSERT_EQ(EngineFiles(tempDir_), 0u);
  }
  std::string Write(const std::string &name, const stubpack::Bytes &bytes) {
    std::string path = testwin::TempDir() + name;
    EXPECT_TRUE(stubpack::WriteFile(path, bytes));
    written_.push_back(path);
    return path;
  }
  // A directory below the private temporary one whose name, as
  // GetTempPathA gives it (with its backslash), is cch characters long;
  // made on disk when fMake.
  std::string DeepDir(size_t cch, bool fMake) {
    std::string dir = tempDir_;
    size_t need = cch - 1 - dir.size();
    while (need > 0) {
      size_t n = std::min<size_t>(need, 51);  // a backslash and up to 50 letters
      if (need - n == 1) --n;                 // never leave a bare backslash
      dir += "\\" + std::string(n - 1, 'd');
      need -= n;
      if (fMake) {
        CreateDirectoryA(dir.c_str(), nullptr);
        made_.push_back(dir);
      }
    }
    return dir;
  }
  void TearDown() override {
    for (const std::string &path : written_) DeleteFileA(path.c_str());
    made_.insert(made_.begin(), tempDir_);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      // What a failing run left, so that the next run starts clean.
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA((*it + "\\ZVQ*.tmp").c_str(), &fd);
      if (h != INVALID_HANDLE_VALUE) {
        do DeleteFileA((*it + "\\" + fd.cFileName).c_str());
        while (FindNextFileA(h, &fd));
        FindClose(h);
      }
      RemoveDirectoryA(it->c_str());
    }
  }
  std::string tempDir_;
  std::vector<std::string> written_, made_;
  std::string error_;
};

void ExpectOneBoxAndExitZero(const testwin::RunResult &run, const char *lpszText, bool fOwned) {
  ASSERT_TRUE(run.fStarted);
  EXPECT_TRUE(run.fExited);
  EXPECT_EQ(run.dwExitCode, 0u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Install");
  EXPECT_EQ(run.boxes[0].text, lpszText);
  EXPECT_EQ(run.boxes[0].fOwned, fOwned) << (fOwned ? "the background window owns it" : "no window exists yet");
}

// The ends of a whole run that need no real engine, each with the engine
// files in the run's temporary directory while its box is up (made
// there, and gone by the end) and nowhere else.
TEST_F(StubStartup, WholeRunEndsAsItsPayloadAndTemporaryDirectoryDecide) {
  using Mutate = std::function<void(stubpack::Bytes *lpSetup, const Layout &at)>;
  Mutate none = [](stubpack::Bytes *, const Layout &) {};
  Mutate cutIntoHeader = [](stubpack::Bytes *s, const Layout &at) { s->resize(at.header + 10); };
  auto setSize = [](size_t offWord, uint32_t dwValue) -> Mutate {
    return [=](stubpack::Bytes *s, const Layout &at) { SetU32(*s, at.header + offWord, dwValue); };
  };
  Mutate sizeOneByteMore = [](stubpack::Bytes *s, const Layout &at) {
    SetU32(*s, at.header + kOffCbPayloadFile, GetU32(*s, at.header + kOffCbPayloadFile) + 1);
  };
  Mutate damageScriptCrc = [](stubpack::Bytes *s, const Layout &at) {
    size_t cbTexts = (*s)[at.header + 91];
    size_t scriptEnd = at.header + stubpack::kHeaderFixed + cbTexts + GetU32(*s, at.header + kOffCbSplashPacked) +
                       GetU32(*s, at.header + kOffCbScriptPacked);
    (*s)[scriptEnd - 1] ^= 0xFF;  // the trailer's last byte
  };
  struct Case {
    const char *what;
    Mutate mutate;
    size_t cchTempDir;  // 0: the private temporary directory; else a deep one of this length
    bool fMakeTempDir;
    const char *lpszText;
    bool fOwned;
    size_t cEngineFilesAtBox;
  };
  const Case kCases[] = {
      // Found through the payload offset word: all three entries pass
      // their CRC-32, so the run gets as far as loading the engine.
      {"appended payload found through the offset word, its engine no DLL", none, 0, false, kNoEngine, true, 1},
      {"installer cut ten bytes into its header", cutIntoHeader, 0, false, kCorrupt, false, 0},
      {"cbPayloadFile one byte more than the file", sizeOneByteMore, 0, false, kCorrupt, true, 0},
      {"splash size leaves no room for the block's extra byte", setSize(kOffCbSplash, 0xFFFFFFFFu), 0, false, kCorrupt,
       false, 0},
      {"script block larger than the address space", setSize(kOffCbScript, 0xFFFFFFF0u), 0, false, kCorrupt, true, 0},
      {"script's CRC-32 damaged: the engine is unpacked, not loaded", damageScriptCrc, 0, false, kCorrupt, true, 1},
      // 244 characters and the name's "ZVQffff.tmp" take the name buffer's
      // 256 bytes; the engine's file is still deleted from so deep a
      // directory (OpenFile's 128-character limit would leave it).
      {"temporary directory of 244 characters, the longest with room for the name", none, 244, true, kNoEngine,
       true, 1},
      {"temporary directory of 245 characters", none, 245, true, kCorrupt, true, 0},
      {"TMP and TEMP longer than the 256-byte buffer", none, 300, false, kCorrupt, true, 0},
  };
  stubpack::Bytes stub = ReadStub();
  stubpack::Bytes built = stubpack::BuildSetup(stub, DemoSpec(), &error_);
  ASSERT_FALSE(built.empty()) << error_;
  Layout at = LayoutOf(built);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    stubpack::Bytes setup = built;
    c.mutate(&setup, at);
    std::string exe = Write("e2e-setup.exe", setup);
    std::string dir = c.cchTempDir == 0 ? tempDir_ : DeepDir(c.cchTempDir, c.fMakeTempDir);
    size_t cAtBox = 0;
    size_t cDefaultBefore = EngineFiles(testwin::TempDir());
    testwin::RunResult run = testwin::RunAnsweringBoxes(
        Quoted(exe) + " /S", 60000, {"TMP=" + dir, "TEMP=" + dir},
        [&](const testwin::SeenBox &) { cAtBox = EngineFiles(dir); });
    ExpectOneBoxAndExitZero(run, c.lpszText, c.fOwned);
    EXPECT_EQ(cAtBox, c.cEngineFilesAtBox) << "engine files in " << dir << " while the box was up";
    EXPECT_EQ(EngineFiles(dir), 0u) << "engine file left behind";
    EXPECT_EQ(EngineFiles(tempDir_), 0u);
    EXPECT_EQ(EngineFiles(testwin::TempDir()), cDefaultBefore) << "an engine file made outside TMP";
  }
}

TEST_F(StubStartup, MissingHandedOverFileIsReportedCorrupt) {
  std::string exe = Write("e2e-stub.exe", ReadStub());
  std::string missing = testwin::TempDir() + "no-such-payload.bin";
  ExpectOneBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " /S \x7F" "0 " + missing), kCorrupt, false);
}

TEST_F(StubStartup, HandedOverNameInQuotesKeepsItsQuotesAndFailsToOpen) {
  stubpack::Bytes payload = stubpack::BuildSetup(stubpack::Bytes{0xA4, 0xE7, 0x9D, 0x72, 0, 0, 0, 0},
                                                 DemoSpec(), &error_);
  std::string file = Write("e2e payload.bin", payload);
  std::string exe = Write("e2e-stub.exe", ReadStub());
  ExpectOneBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " \x7F" "8 " + Quoted(file)), kCorrupt, false);
}

TEST_F(StubStartup, HandOverNumberMovesTheHeaderAndAShortHeaderIsCorrupt) {
  // 100 bytes of 0xFF in front of a header: read from byte 0 the header
  // claims 255 bytes of texts that the file does not hold.
  stubpack::Bytes lead(100, 0xFF);
  stubpack::Bytes marker{0xA4, 0xE7, 0x9D, 0x72, 0, 0, 0, 0};
  stubpack::PayloadSpec spec = DemoSpec();
  spec.fSizeCheck = false;  // the file is not the one the tool built
  stubpack::Bytes withHeader = stubpack::BuildSetup(marker, spec, &error_);
  ASSERT_FALSE(withHeader.empty()) << error_;
  stubpack::Bytes file = lead;
  file.insert(file.end(), withHeader.begin() + 8, withHeader.end());
  std::string payload = Write("e2e payload.bin", file);
  std::string exe = Write("e2e-stub.exe", ReadStub());

  // Read 100 bytes in, the payload is whole: the run gets to the engine.
  ExpectOneBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " \x7F" "100 " + payload), kNoEngine, true);
  ExpectOneBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " \x7F" "0 " + payload), kCorrupt, false);
}

}  // namespace
