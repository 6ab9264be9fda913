// stub.exe as people run it: started under wine with a payload appended by
// the build tool, or handed another payload file on its command line;
// a payload that cannot be used ends in the "Corrupt installation
// detected." box (caption "Install", no owner) and exit code 0.
#include <gtest/gtest.h>

#include "payload_pack.h"
#include "support/win32_process.h"

namespace {

const char kCorrupt[] = "Corrupt installation detected.";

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
  spec.engine = stubpack::Bytes(100, 2);
  return spec;
}

std::string Quoted(const std::string &path) { return "\"" + path + "\""; }

class StubStartup : public ::testing::Test {
 protected:
  std::string Write(const std::string &name, const stubpack::Bytes &bytes) {
    std::string path = testwin::TempDir() + name;
    EXPECT_TRUE(stubpack::WriteFile(path, bytes));
    written_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string &path : written_) DeleteFileA(path.c_str());
  }
  std::vector<std::string> written_;
  std::string error_;
};

void ExpectCorruptBoxAndExitZero(const testwin::RunResult &run) {
  ASSERT_TRUE(run.fStarted);
  EXPECT_TRUE(run.fExited);
  EXPECT_EQ(run.dwExitCode, 0u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Install");
  EXPECT_EQ(run.boxes[0].text, kCorrupt);
  EXPECT_FALSE(run.boxes[0].fOwned) << "no window exists yet to own the box";
}

TEST_F(StubStartup, AppendedPayloadIsFoundThroughTheOffsetWord) {
  std::string error;
  stubpack::Bytes setup = stubpack::BuildSetup(ReadStub(), DemoSpec(), &error);
  ASSERT_FALSE(setup.empty()) << error;
  std::string exe = Write("e2e-setup.exe", setup);

  testwin::RunResult run = testwin::RunAnsweringBoxes(Quoted(exe) + " /S");
  ASSERT_TRUE(run.fStarted);
  EXPECT_TRUE(run.fExited);
  EXPECT_EQ(run.dwExitCode, 0u);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
}

TEST_F(StubStartup, MissingHandedOverFileIsReportedCorrupt) {
  std::string exe = Write("e2e-stub.exe", ReadStub());
  std::string missing = testwin::TempDir() + "no-such-payload.bin";
  ExpectCorruptBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " /S \x7F" "0 " + missing));
}

TEST_F(StubStartup, HandedOverNameInQuotesKeepsItsQuotesAndFailsToOpen) {
  stubpack::Bytes payload = stubpack::BuildSetup(stubpack::Bytes{0xA4, 0xE7, 0x9D, 0x72, 0, 0, 0, 0},
                                                 DemoSpec(), &error_);
  std::string file = Write("e2e payload.bin", payload);
  std::string exe = Write("e2e-stub.exe", ReadStub());
  ExpectCorruptBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " \x7F" "8 " + Quoted(file)));
}

TEST_F(StubStartup, HandOverNumberMovesTheHeaderAndAShortHeaderIsCorrupt) {
  // 100 bytes of 0xFF in front of a header: read from byte 0 the header
  // claims 255 bytes of texts that the file does not hold.
  stubpack::Bytes lead(100, 0xFF);
  stubpack::Bytes marker{0xA4, 0xE7, 0x9D, 0x72, 0, 0, 0, 0};
  std::string error;
  stubpack::Bytes withHeader = stubpack::BuildSetup(marker, DemoSpec(), &error);
  ASSERT_FALSE(withHeader.empty()) << error;
  stubpack::Bytes file = lead;
  file.insert(file.end(), withHeader.begin() + 8, withHeader.end());
  std::string payload = Write("e2e payload.bin", file);
  std::string exe = Write("e2e-stub.exe", ReadStub());

  testwin::RunResult good = testwin::RunAnsweringBoxes(Quoted(exe) + " \x7F" "100 " + payload);
  EXPECT_TRUE(good.fExited);
  EXPECT_EQ(good.dwExitCode, 0u);
  EXPECT_TRUE(good.boxes.empty());

  ExpectCorruptBoxAndExitZero(testwin::RunAnsweringBoxes(Quoted(exe) + " \x7F" "0 " + payload));
}

}  // namespace
