// The build tool's payload: where it puts the offset word, what the header
// holds, and that each entry inflates (zlib) to its input with the CRC-32
// it carries, in both stored forms; its cut into payload files; and the
// command as a person runs it (usage, numbers, refusals, files written).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "payload_pack.h"
#include "support/payload_bytes.h"

namespace {

using stubpack::Bytes;

using stubpack::GetU32;

// Decodes one raw deflate stream (window bits -15, no wrapper) with Z_FINISH in one call. The
// buffer is one byte larger than the expected output, so a stream that yields even one extra byte
// gives a longer result that fails the caller's comparison instead of being cut to size.
Bytes InflateRaw(const uint8_t *lp, size_t cb, size_t cbOut) {
  Bytes out(cbOut + 1);
  z_stream zs{};
  inflateInit2(&zs, -15);
  zs.next_in = const_cast<Bytef *>(lp);
  zs.avail_in = static_cast<uInt>(cb);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END);
  // Leftover input means the stream ended before the packed size the header gave, so the size
  // words and the stream disagree.
  EXPECT_EQ(zs.avail_in, 0u) << "the deflate stream fills its area exactly";
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// The fake stub's size: the build tool puts the payload header right behind it.
constexpr size_t kPayloadAt = 300;

Bytes FakeStub() {
  Bytes stub(kPayloadAt, 0x90);
  const uint8_t marker[] = {0xA4, 0xE7, 0x9D, 0x72};
  std::memcpy(stub.data() + 120, marker, 4);
  return stub;
}

// Bytes that deflate cannot shrink.
Bytes Noise(size_t cb) { return testpayload::Noise(cb, 0x12345678); }

// A spec with every field set to something recognisable. The splash (5000 bytes), script (1000
// bytes) and engine (70000 bytes) differ in content and size, so an entry read from the wrong
// place or size word fails the comparison.
stubpack::PayloadSpec Spec(uint32_t flags) {
  stubpack::PayloadSpec spec;
  spec.dwHeaderFlags = flags;
  spec.face = "Tahoma";
  spec.title = "Title";
  spec.line = "Line";
  spec.bCharSet = 1;
  spec.bPointSize = 12;
  // Gradient words 2 and 5 take opposite signs, so both a positive and a negative value go through
  // the header.
  spec.rgsGradient[2] = 255;
  spec.rgsGradient[5] = -255;
  for (int i = 0; i < 5000; ++i) spec.splash.push_back(static_cast<uint8_t>(i * 7));
  spec.script = Bytes(1000, 'x');
  for (uint32_t i = 0; i < 70000; ++i) spec.engine.push_back(static_cast<uint8_t>((i * i) >> 5));
  spec.extra.push_back(Bytes(10, 'e'));
  return spec;
}

// The parameter is the header flags word; the test reads bit 0x100 as the form that gives each
// entry a local header.
class StubpackForms : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StubpackForms, HeaderAndEntriesReadBackToTheInputs) {
  const uint32_t flags = GetParam();
  const bool fLocal = flags & 0x100;
  stubpack::PayloadSpec spec = Spec(flags);
  std::string error;
  Bytes setup = stubpack::BuildSetup(FakeStub(), spec, &error);
  ASSERT_FALSE(setup.empty()) << error;

  const size_t off = kPayloadAt;
  // GetU32 at 124 reads the four bytes right after the marker at 120.
  EXPECT_EQ(GetU32(setup, 124), off) << "offset word behind the marker";
  EXPECT_EQ(setup[off], 0);
  EXPECT_EQ(GetU32(setup, off + 1), flags);
  // Unsplit, the size word holds the size of the whole written file.
  EXPECT_EQ(GetU32(setup, off + stubpack::kOffCbPayloadFile), setup.size());
  const size_t cbTexts = setup[off + 91];
  // The text area holds face, title and line, each with a terminating zero: "Tahoma" 6+1, "Title"
  // 5+1, "Line" 4+1, 18 bytes, counted by the single byte at 91.
  EXPECT_EQ(cbTexts, 6u + 1 + 5 + 1 + 4 + 1);
  EXPECT_EQ(setup[off + 89], 1);
  EXPECT_EQ(setup[off + 90], 12);

  // Size word n sits at kOffSizes + 4n. Words 0 and 15 carry the unpacked script and splash sizes;
  // words 14, 1, 2 and 3 carry the packed sizes of the entries in the order they are laid out.
  auto size = [&](int word) { return GetU32(setup, off + stubpack::kOffSizes + 4 * word); };
  EXPECT_EQ(size(0), spec.script.size());
  EXPECT_EQ(size(15), spec.splash.size());
  // Entries begin right after the text area, which begins at header byte 92, just behind its count
  // byte.
  size_t at = off + 92 + cbTexts;
  const struct {
    int packedWord;
    const Bytes *data;
  } entries[] = {{14, &spec.splash}, {1, &spec.script}, {2, &spec.engine}, {3, &spec.extra[0]}};
  for (const auto &e : entries) {
    size_t cbPacked = size(e.packedWord);
    const uint8_t *lp = setup.data() + at;
    uint32_t dwCrc;
    Bytes out;
    // Local form: the name length is the little-endian word at bytes 26-27, the CRC-32 is at byte
    // 14, and the deflate data starts 30 + name bytes in and fills the rest of the packed size.
    if (fLocal) {
      size_t cchName = lp[26] | (lp[27] << 8);
      dwCrc = GetU32(setup, at + 14);
      out = InflateRaw(lp + 30 + cchName, cbPacked - 30 - cchName, e.data->size());
    } else {
      // Plain form: the deflate stream is followed by a four-byte CRC-32 trailer counted in the
      // packed size.
      dwCrc = GetU32(setup, at + cbPacked - 4);
      out = InflateRaw(lp, cbPacked - 4, e.data->size());
    }
    EXPECT_EQ(out, *e.data);
    EXPECT_EQ(dwCrc, stubpack::Crc32(*e.data));
    at += cbPacked;
  }
  // The four entries end exactly at the end of the file, so nothing is left behind them.
  EXPECT_EQ(at, setup.size());
}

INSTANTIATE_TEST_SUITE_P(BothForms, StubpackForms, ::testing::Values(0x0u, 0x100u));

// A stub of zeros has no marker; copying the marker to 200 gives two. Both must be refused, with a
// message.
TEST(Stubpack, RefusesAStubWithoutExactlyOneMarker) {
  std::string error;
  Bytes none(100, 0);
  EXPECT_TRUE(stubpack::BuildSetup(none, Spec(0), &error).empty());
  Bytes two = FakeStub();
  std::memcpy(two.data() + 200, two.data() + 120, 4);
  EXPECT_TRUE(stubpack::BuildSetup(two, Spec(0), &error).empty());
  EXPECT_FALSE(error.empty());
}

// 6+1 + 5+1 + 250+1 = 264 text bytes, more than the one count byte at 91 can hold.
TEST(Stubpack, RefusesTextsLongerThanTheHeaderCanCount) {
  stubpack::PayloadSpec spec = Spec(0);
  spec.line = std::string(250, 'x');
  std::string error;
  EXPECT_TRUE(stubpack::BuildSetup(FakeStub(), spec, &error).empty());
}

// Eleven further entries are refused without engine words, and the message names the limit of ten;
// once fEngineWords is set, the same eleven are accepted.
TEST(Stubpack, RefusesMoreFurtherEntriesThanTheEngineWordsHold) {
  stubpack::PayloadSpec spec = Spec(0);
  spec.extra.assign(11, Bytes(3, 'f'));
  std::string error;
  EXPECT_TRUE(stubpack::BuildSetup(FakeStub(), spec, &error).empty());
  EXPECT_NE(error.find("ten"), std::string::npos) << error;
  spec.fEngineWords = true;
  EXPECT_FALSE(stubpack::BuildSetup(FakeStub(), spec, &error).empty()) << "words given: any number of entries";
}

// Cuts into payload files: where each may fall, in both forms. An accepted
// cut leaves files that put together are the one-file installer, except
// for the size word, which then holds the first file's size.
struct SplitCase {
  const char *name;
  uint32_t flags;
  std::vector<std::pair<int, int64_t>> cuts;  // entry (0: whole) and offset; negative: from the entry's end
  const char *refusal;                        // nullptr: accepted
};

class StubpackSplits : public ::testing::TestWithParam<SplitCase> {};

// First builds the unsplit file as the reference for sizes, offsets and bytes, then builds again
// with the cuts and compares.
TEST_P(StubpackSplits, CutsFallOnlyWhereEachFileCanBeReadOn) {
  const SplitCase &c = GetParam();
  stubpack::PayloadSpec spec = Spec(c.flags);
  // Entries that do not shrink, so that offsets into them are real.
  spec.extra = {Noise(3000), Noise(40000)};
  std::string error;
  stubpack::PayloadLayout whole;
  std::vector<Bytes> one = stubpack::BuildPayloadFiles(FakeStub(), spec, &whole, &error);
  ASSERT_EQ(one.size(), 1u) << error;
  for (const auto &cut : c.cuts) {
    stubpack::SplitPoint split;
    split.iEntry = cut.first;
    int64_t off = cut.second;
    // Entries are numbered from 1, so rgcbEntry[iEntry - 1] is the entry's size; for example {4,
    // -2} on a 3000-byte packed entry cuts at 2998.
    if (off < 0) off += static_cast<int64_t>(whole.rgcbEntry[cut.first - 1]);
    split.cbOffset = static_cast<uint64_t>(off);
    spec.splits.push_back(split);
  }
  stubpack::PayloadLayout layout;
  std::vector<Bytes> files = stubpack::BuildPayloadFiles(FakeStub(), spec, &layout, &error);
  if (c.refusal != nullptr) {
    EXPECT_TRUE(files.empty());
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    return;
  }
  ASSERT_EQ(files.size(), c.cuts.size() + 1) << error;
  Bytes joined;
  for (size_t i = 0; i < files.size(); ++i) {
    // Each file's offset in the layout equals the bytes of all files before it, so the files join
    // in order.
    EXPECT_EQ(layout.rgoffFile[i], joined.size());
    joined.insert(joined.end(), files[i].begin(), files[i].end());
  }
  EXPECT_EQ(layout.rgoffEntry, whole.rgoffEntry);
  // The size word in the first file holds that file's size, not the whole installer's.
  EXPECT_EQ(GetU32(files[0], kPayloadAt + stubpack::kOffCbPayloadFile), files[0].size())
      << "the stub checks the first file";
  // Copying the joined size word over the reference leaves that word as the only allowed
  // difference.
  Bytes expected = one[0];
  std::memcpy(expected.data() + kPayloadAt + stubpack::kOffCbPayloadFile,
              joined.data() + kPayloadAt + stubpack::kOffCbPayloadFile, 4);
  EXPECT_TRUE(joined == expected);
}

// Entries 1 to 3 are splash, script and engine, and 4 and 5 are the two noise entries. Cuts are
// accepted only after the engine, at entry boundaries or inside deflate data; a cut inside a CRC
// trailer or inside a local header with its name is refused, and so are cuts out of order, past an
// entry or in an unknown entry.
INSTANTIATE_TEST_SUITE_P(
    Cuts, StubpackSplits,
    ::testing::Values(
        SplitCase{"InsideFurtherEntries", 0x0, {{4, 5}, {5, 100}}, nullptr},
        SplitCase{"AtEntryBoundaries", 0x0, {{4, 0}, {5, 0}}, nullptr},
        SplitCase{"RightAfterTheEngine", 0x100, {{4, 0}}, nullptr},
        SplitCase{"LocalDataInTheNextFile", 0x100, {{4, 30 + 5}}, nullptr},
        SplitCase{"InsideTheEngine", 0x0, {{3, 10}}, "after the third entry"},
        SplitCase{"InsideATrailer", 0x0, {{4, -2}}, "trailer"},
        SplitCase{"TrailerAloneInTheNextFile", 0x0, {{5, -4}}, "trailer"},
        SplitCase{"InsideALocalHeader", 0x100, {{4, 10}}, "local header"},
        SplitCase{"InsideALocalName", 0x100, {{5, 31}}, "local header"},
        SplitCase{"Descending", 0x0, {{5, 10}, {4, 10}}, "ascending"},
        SplitCase{"NoSuchEntry", 0x0, {{9, 0}}, "no such entry"},
        SplitCase{"PastTheEntry", 0x0, {{5, 1 << 20}}, "not that long"}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

// The command line, as a person uses it.
class StubpackCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so test processes running at once each get their own
    // folder.
    dir_ = std::filesystem::temp_directory_path() / ("stubpack-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    Put("stub.exe", FakeStub());
    Put("nomarker.exe", Bytes(300, 0x90));
    Bytes two = FakeStub();
    std::memcpy(two.data() + 200, two.data() + 120, 4);
    Put("twomarkers.exe", two);
    stubpack::PayloadSpec spec = Spec(0);
    Put("splash.dib", spec.splash);
    Put("script.txt", spec.script);
    Put("engine.dll", spec.engine);
    Put("file.txt", Noise(5000));
    std::filesystem::create_directories(dir_ / "adir");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // ASSERT inside a helper returns only from the helper; a failed write still marks the test
  // failed.
  void Put(const std::string &name, const Bytes &bytes) { ASSERT_TRUE(stubpack::WriteFile(Path(name), bytes)); }
  // A file of cb bytes that takes no room: a hole, for sizes that must be
  // refused before a byte is read.
  void PutSparse(const std::string &name, uint64_t cb) {
    // Writes an empty file and then extends it, so the file system reports cb bytes without them
    // being written.
    Put(name, {});
    std::filesystem::resize_file(Path(name), cb);
  }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

  // Runs the tool with args ({} stands for this test's folder); its exit
  // code and everything it printed. No input here takes more than a few
  // megabytes, so the sanitizer build caps the tool at 512 MB: one that
  // read a 4 GiB input before judging its size fails at once instead of
  // after minutes and gigabytes.
  int Run(const std::string &args, std::string *lpOutput) {
    std::string line = args;
    // Every {} is replaced with the folder, including any that are many in one line.
    for (size_t at; (at = line.find("{}")) != std::string::npos;) line.replace(at, 2, dir_.string());
    // The tool's stderr is merged into stdout, so usage and refusal messages reach lpOutput.
    std::string command =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=512\" " + std::string(STUBPACK_PATH) + " " + line + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t cb;
    lpOutput->clear();
    while ((cb = fread(buf, 1, sizeof buf, p)) > 0) lpOutput->append(buf, cb);
    int status = pclose(p);
    // A tool killed by a signal, such as by the memory cap, gives -1, which matches no expected
    // exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path dir_;
};

const char kInputs[] = " --splash {}/splash.dib --script {}/script.txt --engine {}/engine.dll --out {}/setup.exe";

TEST_F(StubpackCommand, ExitCodeAndMessageSayWhatWentWrong) {
  // 0x100000003 is 4294967299 and 0x100000000 is 4294967296, both beyond 32 bits; 0xFFFFFFFF and
  // 0xFFFFFFFE are the two largest 32-bit sizes. The rows below show splash and script refusing
  // 0xFFFFFFFF while engine and entries accept it.
  PutSparse("huge.bin", 0x100000003ull);
  PutSparse("4g.bin", 0x100000000ull);
  PutSparse("ffff.bin", 0xFFFFFFFFull);
  PutSparse("fffe.bin", 0xFFFFFFFEull);
  struct Row {
    std::string args;
    int exitCode;
    std::string said;  // printed, with {} for the folder
  };
  // Exit code 0 is help or success, 2 a malformed command line, and 1 an input or layout the tool
  // refuses.
  std::vector<Row> rows = {
      {"--help", 0, "usage: stubpack --stub"},
      {"--help", 0, "--split"},
      {"", 2, "are required"},
      {"--stub {}/stub.exe --frobnicate 1" + std::string(kInputs), 2, "unknown option --frobnicate"},
      {"--stub {}/stub.exe --level" , 2, "missing value for --level"},
      {"--stub {}/missing.exe" + std::string(kInputs), 1, "cannot read {}/missing.exe"},
      {"--stub {}/adir" + std::string(kInputs), 1, "cannot read {}/adir"},
      {"--stub {}/stub.exe --entry {}/gone.txt" + std::string(kInputs), 1, "cannot read {}/gone.txt"},
      {"--stub {}/nomarker.exe" + std::string(kInputs), 1, "marker"},
      {"--stub {}/twomarkers.exe" + std::string(kInputs), 1, "exactly once"},
      {"--stub {}/stub.exe --gradient 0,0,40000,0,0,0" + std::string(kInputs), 2, "bad value for --gradient"},
      {"--stub {}/stub.exe --gradient 0,0,255" + std::string(kInputs), 2, "bad value for --gradient"},
      {"--stub {}/stub.exe --flags 0x100000000" + std::string(kInputs), 2, "bad value for --flags"},
      {"--stub {}/stub.exe --points 256" + std::string(kInputs), 2, "bad value for --points"},
      {"--stub {}/stub.exe --engine-words 1,2,3,4,5,6,7,8,9,4294967296" + std::string(kInputs), 2,
       "bad value for --engine-words"},
      {"--stub {}/stub.exe --line " + std::string(260, 'x') + kInputs, 1, "at most 255"},
      {"--stub {}/stub.exe --split 2:5" + std::string(kInputs), 1, "after the third entry"},
      {"--stub {}/stub.exe --split 4" + std::string(kInputs), 1, "after the third entry"},
      {"--stub {}/stub.exe --split 4:x" + std::string(kInputs), 2, "bad value for --split"},
      {"--stub {}/stub.exe --entry {}/file.txt --split 4:100 --layout" + std::string(kInputs), 0,
       "file 2 {}/setup.exe.2: positions"},
      // Inputs too large for their size words, judged from the file system.
      {"--stub {}/stub.exe --entry {}/huge.bin" + std::string(kInputs), 1, "{}/huge.bin has 4294967299 bytes"},
      {"--stub {}/stub.exe" + std::string(kInputs) + " --engine {}/4g.bin", 1, "{}/4g.bin has 4294967296 bytes"},
      {"--stub {}/stub.exe" + std::string(kInputs) + " --splash {}/ffff.bin", 1, "{}/ffff.bin has 4294967295 bytes"},
      {"--stub {}/stub.exe" + std::string(kInputs) + " --script {}/ffff.bin", 1, "{}/ffff.bin has 4294967295 bytes"},
      // The largest sizes that fit pass, so the refusal names the input behind them.
      {"--stub {}/stub.exe" + std::string(kInputs) +
           " --splash {}/fffe.bin --script {}/fffe.bin --engine {}/ffff.bin --entry {}/ffff.bin --entry {}/huge.bin",
       1, "{}/huge.bin has 4294967299 bytes"},
  };
  // Numbers are decimal or 0x hex, with a minus sign only where the field
  // goes below zero; anything around or between them is refused.
  const std::pair<std::string, std::string> badNumbers[] = {
      {"--points", "' 5'"}, {"--points", "'5 '"}, {"--points", "+5"}, {"--points", "-0"},
      {"--points", "''"},   {"--points", "0x"},   {"--points", "ff"}, {"--points", "1e2"},
      {"--flags", "99999999999999999999"},
      {"--gradient", "+1,0,0,0,0,0"}, {"--gradient", "0,,255,0,0,0"}, {"--gradient", "0,0,255,0,0,0,"},
      {"--gradient", "0,0,0,0,0,-32769"},
      {"--split", "4:100,"}, {"--split", "4:-0"}, {"--split", "+4:100"},
  };
  // Each bad number must give exit code 2 and a message naming the option followed by a colon.
  for (const auto &bad : badNumbers)
    rows.push_back({"--stub {}/stub.exe " + bad.first + " " + bad.second + kInputs, 2,
                    "bad value for " + bad.first + ": "});
  for (const auto &row : rows) {
    SCOPED_TRACE(row.args.substr(0, 120));
    // Removing any earlier output first means the existence check below sees only what this row's
    // run wrote.
    std::filesystem::remove(Path("setup.exe"));
    std::string output;
    EXPECT_EQ(Run(row.args, &output), row.exitCode) << output;
    if (row.exitCode != 0) EXPECT_FALSE(std::filesystem::exists(Path("setup.exe"))) << "a refusal writes nothing";
    std::string said = row.said;
    for (size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, dir_.string());
    // The expected text gets the same {} substitution as the arguments, so paths in messages
    // match.
    EXPECT_NE(output.find(said), std::string::npos) << output;
  }
}

TEST_F(StubpackCommand, NumbersLandInTheirHeaderFieldsAsWritten) {
  // Each row names a header offset and a field width; the bytes are read little-endian. For
  // example, gradient field six is at 5 + 2*5 = 15, and -0x10 in two bytes reads 0xFFF0.
  const struct {
    const char *option;
    size_t off;  // into the header
    size_t cb;
    uint32_t value;
  } rows[] = {
      {"--points 010", 90, 1, 10},  // a leading zero is no octal sign
      {"--points 08", 90, 1, 8},
      {"--charset 0XfF", 89, 1, 255},
      {"--flags 4294967295", 1, 4, 0xFFFFFFFF},
      {"--gradient -32768,0,0,0,0,0", 5, 2, 0x8000},
      {"--gradient 0,0,0,0,0,-0x10", 15, 2, 0xFFF0},
      {"--script-offsets 0,0x0000FFFFFFFF", 21, 4, 0xFFFFFFFF},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.option);
    std::string output;
    ASSERT_EQ(Run("--stub {}/stub.exe " + std::string(row.option) + kInputs, &output), 0) << output;
    Bytes setup;
    ASSERT_TRUE(stubpack::ReadFile(Path("setup.exe"), &setup));
    uint32_t value = 0;
    // Assembles row.cb bytes little-endian from kPayloadAt + off; at() throws if the file is
    // shorter.
    for (size_t i = 0; i < row.cb; ++i) value |= static_cast<uint32_t>(setup.at(kPayloadAt + row.off + i)) << (8 * i);
    EXPECT_EQ(value, row.value);
  }
}

TEST_F(StubpackCommand, SplitWritesNumberedFilesThatJoinToTheWhole) {
  std::string output;
  ASSERT_EQ(Run("--stub {}/stub.exe --entry {}/file.txt --entry {}/script.txt" + std::string(kInputs), &output), 0)
      << output;
  Bytes whole;
  ASSERT_TRUE(stubpack::ReadFile(Path("setup.exe"), &whole));
  // Cuts at 100 bytes into entry 4 and at the start of entry 5 give three files: setup.exe, .2 and
  // .3.
  ASSERT_EQ(Run("--stub {}/stub.exe --entry {}/file.txt --entry {}/script.txt --split 4:100,5:0" +
                    std::string(kInputs),
                &output),
            0)
      << output;
  Bytes joined, part;
  for (const char *name : {"setup.exe", "setup.exe.2", "setup.exe.3"}) {
    ASSERT_TRUE(stubpack::ReadFile(Path(name), &part)) << name;
    joined.insert(joined.end(), part.begin(), part.end());
  }
  // Two cuts give exactly three files and no fourth.
  EXPECT_FALSE(std::filesystem::exists(Path("setup.exe.4")));
  ASSERT_EQ(joined.size(), whole.size());
  const size_t sizeWord = kPayloadAt + stubpack::kOffCbPayloadFile;
  Bytes first;
  ASSERT_TRUE(stubpack::ReadFile(Path("setup.exe"), &first));
  // The size word of the joined bytes comes from the first file, so it holds that file's size.
  EXPECT_EQ(GetU32(joined, sizeWord), first.size());
  // With the size word put back, the joined files must equal the unsplit installer byte for byte.
  std::memcpy(joined.data() + sizeWord, whole.data() + sizeWord, 4);
  EXPECT_TRUE(joined == whole);
}

}  // namespace
