// stub.exe's whole run under wine, one real run per row, with the test
// engine (tests/engine) packed as the third entry and a TMP of the run's
// own: what the engine is handed, how each kind of failure ends (message,
// its owner, exit code, what is left in TMP), payload entries installed
// across one to three payload files in both entry forms, and the end of
// the run (exit code, log-off or restart, the command left by the engine).
// Under wine ExitWindowsEx starts "wineboot.exe --end-session", with
// "--shutdown" added for a log-off; the runs disable wineboot.exe so that
// nothing ends, and read wine's +process trace of stub.exe for its command
// line (wine-run.sh puts wine's standard error in STUB_WINE_STDERR); wine
// reports Windows NT, or Windows 95 to a program named in its per-program
// settings, which one row uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "payload_pack.h"
#include "support/dib_bytes.h"
#include "support/payload_bytes.h"
#include "support/win32_process.h"

namespace {

using stubpack::Bytes;

// Both texts are compared in full with the message box a failing run shows, so any change to the
// program's wording must also be made here.
const char kCorrupt[] = "Corrupt installation detected.";
const char kNoDll[] = "System DLLs corrupt or missing.";
// The report gives this name for the program's windows, so the sp.hwndMain, sp.hwndSplash and
// owner checks compare against it.
const char kClass[] = "KTVRInstall";
// These are the same bits as PHF_CAPTION, PHF_LOCALHEADER and PHF_COUNTWRITTEN in
// params/stub_params.h, written out as the rows use them.
const uint32_t kFlagCaption = 0x8, kFlagLocal = 0x100, kFlagCountWritten = 0x10000;
// The same bits as PHF_NOGRADIENT and PHF_SHOWATONCE.
const uint32_t kFlagNoGradient = 0x1000, kFlagShowAtOnce = 0x40000000;
const uint32_t kEngineBit = 0x00200000;  // a bit of the engine's, passed on unchanged

using testpayload::Noise;

// Deterministic text that deflate can shrink.
Bytes Text(size_t cb) {
  // Each pass appends the phrase without its terminating null (sizeof - 1), then one digit that
  // cycles 0 to 9. The stream repeats with small changes, so it compresses well but not to
  // nothing.
  static const char kWords[] = "the quick brown fox jumps over the lazy dog while the installer unpacks ";
  Bytes b;
  for (size_t i = 0; b.size() < cb; ++i) {
    b.insert(b.end(), kWords, kWords + sizeof kWords - 1);
    b.push_back(static_cast<uint8_t>('0' + i % 10));
  }
  // The last pass overshoots, so the bytes are cut back to exactly cb; Text(500) ends partway
  // through the seventh copy of the phrase.
  b.resize(cb);
  return b;
}

// An 8-bit splash of 16 colours in bands.
Bytes SplashDib() {
  testdib::Spec s;
  s.biWidth = 96;
  s.biHeight = 64;
  s.biBitCount = 8;
  s.biClrUsed = 16;
  // Sixteen colour-table entries, one per palette index the pixels below use, so every index stays
  // inside biClrUsed.
  for (int i = 0; i < 16; ++i) s.table.push_back(testdib::Quad(static_cast<uint8_t>(i * 16), 80, 200));
  // Each pixel's index is (x / 6 + y / 8) % 16. That gives 16 bands of 6 columns across the
  // 96-pixel width, and the pattern shifts by one index every 8 rows. For x = 13, y = 17 the index
  // is 2 + 2 = 4.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) s.bits.push_back(static_cast<uint8_t>((x / 6 + y / 8) % 16));
  return testdib::Pack(s);
}

// The Unix path of a file as wine sees it.
std::string WinePath(const std::string &unixPath) {
  // Wine's Z: drive reaches the Unix root, so /tmp/run/err becomes Z:\tmp\run\err once every slash
  // is turned round.
  std::string path = "Z:" + unixPath;
  for (char &ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

// Returns false when the file cannot be read. The harness uses this to tell whether the engine
// wrote its report or the command wrote its record.
bool ReadText(const std::string &path, std::string *lpText) {
  Bytes bytes;
  if (!stubpack::ReadFile(path, &bytes)) return false;
  lpText->assign(bytes.begin(), bytes.end());
  return true;
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps std::toupper's argument in its defined range for bytes above
  // 0x7F. Paths are compared through this because the platform's file names ignore case.
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// What a row packs and how it starts stub.exe; each row changes the default.
struct Install {
  // RunRow fills in the texts, gradient and splash before the row's prepare function runs, so a
  // row only sets what it changes.
  stubpack::PayloadSpec spec;
  const char *engine = "test_engine";  // the DLL build; nullptr: spec.engine as the row set it
  // RunRow puts a report line first and a disk line for each extra payload file ahead of these,
  // then fills in the slots with Fill.
  std::vector<std::string> script;     // engine lines; {out} and {record} are filled in
  std::string args = "/S";             // behind the program's name
  enum {
    kNoDamage,
    kSplashBlockType3,
    kScriptCrc,
    kEngineBlockType3,
    kSplashShortBy64,  // the header's cbSplash 64 more than the entry gives
    kScriptShortBy8,   // the header's cbScript 8 more
  } damage = kNoDamage;
  // This tells ApplyDamage how to rewrite the header's cbPayloadFile after packing. kSizeKept
  // leaves the packer's value unchanged.
  enum { kSizeKept, kSizeZeroWithJunkBehind, kSizeOneMore } sizeWord = kSizeKept;
  bool fWindows95 = false;  // wine reports Windows 95 to this run's program
};

// What a run left behind.
struct Outcome {
  // run holds the process result and every message box seen, in order.
  testwin::RunResult run;
  bool fReport = false;
  std::map<std::string, std::string> report;
  std::vector<std::string> tmpAfter;          // names left in the run's TMP
  std::vector<std::string> launches;          // command lines stub.exe started, in order (wine's trace)
  std::vector<std::vector<std::string>> tmpAtBox;  // "NAME crc size" for each box
  stubpack::PayloadLayout layout;
  std::vector<Bytes> files;  // the payload files as written
  Bytes engine;
  std::string dir, tmp, out;  // the run's folders (wine paths, ending in '\')

  // A key the engine did not report reads as "<missing>", so an expectation on it fails and shows
  // why. The static object keeps the returned reference valid.
  const std::string &At(const std::string &key) const {
    static const std::string kMissing = "<missing>";
    auto it = report.find(key);
    return it == report.end() ? kMissing : it->second;
  }
  // Base 0 lets strtoul read both decimal values and "0x" ones. A missing key gives 0.
  unsigned long Number(const std::string &key) const { return std::strtoul(At(key).c_str(), nullptr, 0); }
};

// The names in a folder, each with the CRC-32 and size of its bytes.
std::vector<std::string> ListFolder(const std::string &dir) {
  // Each entry reads "NAME crc size", with the CRC in hex without padding. This is the form the
  // TMP checks compare against, and CheckEngineFileAtTheBox builds its expectation the same way.
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE hFind = FindFirstFileA((dir + "*").c_str(), &fd);
  if (hFind == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = fd.cFileName;
    // FindFirstFileA also returns the folder's own "." and ".." entries, which are not files.
    if (name == "." || name == "..") continue;
    Bytes bytes;
    stubpack::ReadFile(dir + name, &bytes);
    std::ostringstream ss;
    ss << name << " " << std::hex << stubpack::Crc32(bytes) << std::dec << " " << bytes.size();
    names.push_back(ss.str());
  } while (FindNextFileA(hFind, &fd));
  FindClose(hFind);
  return names;
}

void EmptyFolder(const std::string &dir) {
  // ListFolder's entries carry the CRC and size after the name, so only the part before the first
  // space is deleted.
  for (const std::string &entry : ListFolder(dir)) DeleteFileA((dir + entry.substr(0, entry.find(' '))).c_str());
}

// The command lines of the processes that wine's +process trace shows
// being started, in order.
std::vector<std::string> Launches(const std::string &trace) {
  // Only lines with the process-creation mark are kept. The command follows " cmdline L\"", which
  // is 11 characters long.
  std::vector<std::string> launches;
  std::istringstream lines(trace);
  std::string line;
  const std::string kMark = "CreateProcessInternalW app ";
  while (std::getline(lines, line)) {
    if (line.find(kMark) == std::string::npos) continue;
    size_t at = line.find(" cmdline L\"");
    if (at == std::string::npos) continue;
    std::string cmd = line.substr(at + 11);
    // The trace quotes the command and escapes with backslashes. The closing quote is dropped, and
    // each backslash keeps only the character after it, so \"C:\\a.exe\" x becomes "C:\a.exe" x.
    if (!cmd.empty() && cmd.back() == '"') cmd.pop_back();
    std::string plain;
    for (size_t i = 0; i < cmd.size(); ++i) {
      if (cmd[i] == '\\' && i + 1 < cmd.size()) ++i;
      plain += cmd[i];
    }
    launches.push_back(plain);
  }
  return launches;
}

// Index of the first launch containing what, or -1.
int LaunchOf(const Outcome &o, const std::string &what) {
  // Launches are in trace order, so comparing two indexes tells which process started first, as
  // CheckCommand does.
  for (size_t i = 0; i < o.launches.size(); ++i)
    if (o.launches[i].find(what) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// The end-of-run requests that wine turned into wineboot's command line.
std::string Shutdowns(const Outcome &o) {
  // Each wineboot launch contributes its text from "wineboot.exe" on, followed by ";". A log-off
  // on NT gives "wineboot.exe --end-session --shutdown;", and no request gives "", matching
  // Expect::shutdown.
  std::string all;
  for (const std::string &l : o.launches)
    if (l.find("wineboot.exe") != std::string::npos) all += l.substr(l.find("wineboot.exe")) + ";";
  return all;
}

// The engine reports each entry as status, bError, fAbort, CRC and byte count. For a clean install
// the first three are 0 and the CRC is zero-padded to eight hex digits. For example, 500 bytes
// with CRC 0x1A2B are expected as "0,0,0,0x00001a2b,500".
void ExpectInstalled(const Outcome &o, int iOrder, const Bytes &original, const std::string &file) {
  SCOPED_TRACE("installed entry " + std::to_string(iOrder));
  std::ostringstream status;
  status << "0,0,0,0x" << std::hex;
  status.width(8);
  status.fill('0');
  status << stubpack::Crc32(original) << std::dec << "," << original.size();
  EXPECT_EQ(o.At("entry." + std::to_string(iOrder) + ".status"), status.str()) << "status,bError,fAbort,crc,bytes";
  Bytes got;
  EXPECT_TRUE(stubpack::ReadFile(o.out + file, &got));
  EXPECT_TRUE(got == original) << file << ": " << got.size() << " bytes, " << original.size() << " packed";
}

// Successful DiskPrompt calls that came while entry bytes remained, or
// that opened the payload file for an entry read from handle -1.
int FilesOpenedByPrompt(const Outcome &o) {
  int c = 0;
  // The engine numbers its DiskPrompt calls from 1 and reports each as five comma-separated
  // fields. dwResult starts at 1, so a line that does not parse is not counted as a success.
  for (unsigned long i = 1; i <= o.Number("calls.DiskPrompt"); ++i) {
    long cbRemaining = 0, cbRequest = 0, lPos = 0, lBase = 0;
    unsigned long dwResult = 1;
    std::sscanf(o.At("prompt." + std::to_string(i)).c_str(), "%ld,%ld,%ld,%lu,%ld", &cbRemaining, &cbRequest, &lPos,
                &dwResult, &lBase);
    if (dwResult == 0) ++c;
  }
  return c;
}

struct Expect {
  // The exit code and shutdown text are checked on every row. fEngineRuns is checked through
  // whether the engine wrote its report.
  const char *box;  // the one message box's text; nullptr: none
  DWORD dwExitCode;
  bool fEngineRuns;
  const char *shutdown;  // what wineboot was asked (its tail after the name), "" for nothing
};

struct Row {
  const char *name;
  void (*prepare)(Install &);
  Expect expect;
  // This runs last, after the common checks; nullptr means the row has nothing further to check.
  void (*check)(const Install &, const Outcome &);
};

// --- The rows ---------------------------------------------------------

void PrepareSound(Install &in) {
  // Window mode 0 is maximized. kEngineBit must come back unchanged in sp.dwHeaderFlags, showing
  // that the program passes the engine's bits through.
  in.spec.dwHeaderFlags = 0 /* maximized */ | kFlagCaption | kFlagCountWritten | kEngineBit;
  in.spec.extra = {Noise(40000, 4)};
  // The engine exits with 0x10005, yet the row expects exit code 5, so only the low word may reach
  // the process's exit code.
  in.script = {"exit 0x10005", "probe", "entry 4 open file {out}e4"};
  // The string is split because "\x7F0" would be read as a single hex escape taking the 0 with it.
  // The 0x7F is meant to be followed by the character 0.
  in.args = std::string("tail words \x7F") + "0";  // a hand-over to our own file, 0 bytes on
}

void CheckSound(const Install &in, const Outcome &o) {
  const stubpack::PayloadLayout &lay = o.layout;
  // OrvaMain's arguments.
  EXPECT_EQ(o.At("args.lpParams.inProgram"), "1");
  EXPECT_EQ(o.At("args.cmdline"), "tail words ") << "the tail, cut at the hand-over";
  EXPECT_EQ(o.At("args.result"), "1") << "RESTART_NONE";
  EXPECT_EQ(o.At("args.command"), "");
  EXPECT_EQ(o.At("args.spareDistinct"), "1");
  // StubParams.
  EXPECT_EQ(o.At("sp.hwndMain"), kClass);
  EXPECT_EQ(o.At("sp.hwndSplash"), kClass);
  EXPECT_EQ(o.At("sp.fSplashWait"), "1");
  EXPECT_EQ(o.At("splash.ended"), "1");
  EXPECT_EQ(o.At("sp.hInstance.isProgram"), "1");
  EXPECT_EQ(o.At("sp.lpGradient.isOwn"), "1");
  EXPECT_EQ(o.At("sp.rgsGradient"), "10,20,200,100,50,-150");
  EXPECT_EQ(o.At("sp.texts"), "Arial|Whole run|Installing...");
  // The report gives the flags in a form Number reads, so they are compared as numbers with the
  // flags the row packed.
  EXPECT_EQ(o.Number("sp.dwHeaderFlags"), in.spec.dwHeaderFlags);
  EXPECT_EQ(o.Number("splash.crc"), stubpack::Crc32(in.spec.splash));
  EXPECT_EQ(o.Number("splash.size"), in.spec.splash.size());
  EXPECT_EQ(o.At("splash.movableBlock"), "1");
  EXPECT_EQ(o.Number("script.crc"), stubpack::Crc32(in.spec.script));
  EXPECT_EQ(o.Number("script.size"), in.spec.script.size());
  EXPECT_EQ(o.At("script.movableBlock"), "1");
  EXPECT_EQ(o.Number("script.serviceCrc"), stubpack::Crc32(in.spec.script)) << "UpdateCrc through the block";
  EXPECT_EQ(o.At("sp.lpfnInflateEntry"), "program");
  EXPECT_EQ(o.At("sp.lpfnUpdateCrc"), "program");
  for (const char *key : {"sp.lpfnFileWrite", "sp.lpfnUpdateScreen", "sp.lpfnDisplayGraphics", "sp.lpfnHandleFtp",
                          "sp.lpfnOrvaMain"})
    EXPECT_EQ(o.At(key), "own") << key;
  EXPECT_EQ(o.Number("sp.lPayloadOffset"), lay.offHeader);
  // The engine sees the payload file positioned where the third entry's stored bytes end, since
  // rgoffEntry[3] is the offset of the fourth entry.
  EXPECT_EQ(o.Number("sp.hPayloadFile.position"), lay.rgoffEntry[3]) << "right behind the third entry";
  // Each of the first three entries, in the form this row uses, stores four more bytes than its
  // data, and those bytes are not counted in the logical position.
  uint64_t cbData = lay.rgcbEntry[0] + lay.rgcbEntry[1] + lay.rgcbEntry[2] - 3 * 4;
  EXPECT_EQ(o.Number("sp.lPayloadPos"), lay.offHeader + cbData) << "the offset and the data bytes read";
  EXPECT_EQ(o.At("sp.lDiskBase"), "0");
  // The row sets PHF_COUNTWRITTEN, and only the engine file is written before OrvaMain, so
  // cbWritten equals the engine's size.
  EXPECT_EQ(o.Number("sp.cbWritten"), o.engine.size()) << "counted: the engine alone went to a file";
  EXPECT_EQ(o.Number("sp.sizes.cbPayloadFile"), o.files[0].size());
  for (const char *key : {"sp.fAbort", "sp.bError", "sp.lpMemDest", "sp.fTimerWait", "sp.hpalOverride",
                          "sp.fsDisplay", "sp.fSilent", "sp.fShowAtOnce"})
    EXPECT_EQ(o.At(key), "0") << key;
  // The temporary engine file while OrvaMain runs.
  const std::string &path = o.At("engine.path");
  size_t cut = path.find_last_of('\\');
  ASSERT_NE(cut, std::string::npos) << path;
  // Case is ignored because TMP as set and as the program reads it may differ only in case.
  EXPECT_EQ(Upper(path.substr(0, cut + 1)), Upper(o.tmp)) << "made in the run's TMP";
  EXPECT_EQ(Upper(o.At("engine.tempPath")), Upper(o.tmp));
  // The temporary engine file's name must begin with these three letters, and
  // CheckEngineFileAtTheBox relies on the same prefix.
  EXPECT_EQ(path.substr(cut + 1, 3), "ZVQ") << path;
  EXPECT_EQ(o.Number("engine.size"), o.engine.size());
  EXPECT_EQ(o.Number("engine.crc"), stubpack::Crc32(o.engine)) << "holds the engine's bytes";
  // The engine's windows and callbacks.
  EXPECT_EQ(o.At("background.shown"), "1");
  EXPECT_GE(o.Number("calls.DisplayGraphics"), 1u) << "paints of the shown background window";
  EXPECT_EQ(o.At("calls.HandleFtp"), "2,0x402");
  EXPECT_EQ(o.At("probe.timedWaitEnded"), "1");
  // The report gives separate counts for UpdateScreen calls with fDecoding 0 and with fDecoding 1.
  unsigned long c0 = 0, c1 = 0;
  std::sscanf(o.At("calls.UpdateScreen").c_str(), "%lu,%lu", &c0, &c1);
  EXPECT_GE(c0, 1u) << "a foreign timer tick";
  EXPECT_GE(c1, 1u) << "before each block of the entry";
  EXPECT_EQ(o.At("end.windowsDestroyed"), "1");
  ExpectInstalled(o, 0, in.spec.extra[0], "e4");
  EXPECT_GE(o.Number("calls.FileWrite"), 1u);
}

void PrepareNoSizeCheck(Install &in) {
  // A size word of 0 turns the payload size check off, so the 16 junk bytes that ApplyDamage
  // appends must not make the run fail.
  in.sizeWord = Install::kSizeZeroWithJunkBehind;
  in.script = {"exit 7"};
}

void CheckNoSizeCheck(const Install &, const Outcome &o) { EXPECT_EQ(o.At("sp.sizes.cbPayloadFile"), "0"); }

void PrepareSizeOneMore(Install &in) {
  // A header claiming one byte more than the file holds must stop the run before the script or
  // engine is unpacked.
  in.sizeWord = Install::kSizeOneMore;
  in.args = "";  // a splash, for the message to show over
}

void CheckShownOverTheSplash(const Install &in, const Outcome &o) {
  // Each SeenBox lists the windows that existed when the box appeared, as "class|title". The
  // splash shows the packed title.
  ASSERT_EQ(o.run.boxes.size(), 1u);
  const std::vector<std::string> &windows = o.run.boxes[0].windows;
  EXPECT_NE(std::find(windows.begin(), windows.end(), std::string(kClass) + "|" + in.spec.title), windows.end())
      << "the splash window is up while the message shows";
}

void CheckNothingUnpackedAtTheBox(const Install &in, const Outcome &o) {
  CheckShownOverTheSplash(in, o);
  ASSERT_EQ(o.tmpAtBox.size(), 1u);
  // tmpAtBox holds one TMP listing per message box, taken while the box was up.
  EXPECT_TRUE(o.tmpAtBox[0].empty()) << "script and engine not unpacked: " << o.tmpAtBox[0][0];
}

void PrepareScriptCrc(Install &in) { in.damage = Install::kScriptCrc; }

// At the message the engine lies whole in its temporary file, not loaded.
void CheckEngineFileAtTheBox(const Install &, const Outcome &o) {
  ASSERT_EQ(o.tmpAtBox.size(), 1u);
  ASSERT_EQ(o.tmpAtBox[0].size(), 1u) << "one temporary file";
  std::ostringstream expected;
  // The expected tail "crc size" is built the way ListFolder writes it, so the temporary file must
  // hold exactly the engine's bytes.
  expected << std::hex << stubpack::Crc32(o.engine) << std::dec << " " << o.engine.size();
  const std::string &seen = o.tmpAtBox[0][0];
  EXPECT_EQ(seen.substr(0, 3), "ZVQ") << seen;
  EXPECT_EQ(seen.substr(seen.find(' ') + 1), expected.str()) << "the engine's bytes";
}

void PrepareEngineDamaged(Install &in) { in.damage = Install::kEngineBlockType3; }

void PrepareScriptShort(Install &in) { in.damage = Install::kScriptShortBy8; }

void PrepareSplashShort(Install &in) {
  in.damage = Install::kSplashShortBy64;
  in.args = "";  // a splash, for the message to show over
}

void CheckEngineFileAtTheBoxOverTheSplash(const Install &in, const Outcome &o) {
  CheckShownOverTheSplash(in, o);
  CheckEngineFileAtTheBox(in, o);
}

// Shown at once, in window mode 0, before the engine is called: the
// gradient's bands are on the screen unless the header turned them off.
void PrepareShownAtOnce(Install &in, uint32_t dwFlags) {
  // These flags replace the default ones entirely, so the window mode is 0 and nothing but the
  // given bits is set.
  in.spec.dwHeaderFlags = dwFlags;
  in.args = "";
  in.script = {"exit 0"};
}

void CheckGradientAtTheCall(const Install &, const Outcome &o) {
  EXPECT_EQ(o.At("sp.fsDisplay"), "0");
  EXPECT_EQ(o.At("sp.hwndSplash"), "none") << "shown at once: no splash";
  // The report counts the background's gradient bands as painted when OrvaMain is called; with the
  // gradient on the row expects 96.
  EXPECT_EQ(o.At("background.bandsAtCall"), "96");
}

void CheckNoGradientAtTheCall(const Install &, const Outcome &o) {
  EXPECT_EQ(o.At("sp.fsDisplay"), "1") << "the display flag from the header's no-gradient bit";
  EXPECT_EQ(o.At("sp.hwndSplash"), "none") << "shown at once: no splash";
  // Even the first paint must already honour PHF_NOGRADIENT, so the report shows no bands.
  EXPECT_EQ(o.At("background.bandsAtCall"), "0") << "painted before the display flag was set";
}

void CheckSomeEngineFileAtTheBox(const Install &, const Outcome &o) {
  ASSERT_EQ(o.tmpAtBox.size(), 1u);
  // Only the file's existence and name are checked here. Damage in the engine's data shows only
  // after its file was made, so its contents are not checked.
  ASSERT_EQ(o.tmpAtBox[0].size(), 1u) << "the temporary file, made before the damage showed";
  EXPECT_EQ(o.tmpAtBox[0][0].substr(0, 3), "ZVQ");
}

void PrepareSplashDamaged(Install &in) {
  in.damage = Install::kSplashBlockType3;
  in.args = "";
}

void PrepareNoFileWrite(Install &in) {
  // The engine here exports no FileWrite, so sp.lpfnFileWrite must keep the program's own service.
  in.engine = "test_engine_no_filewrite";
  in.spec.extra = {Text(70000)};
  in.script = {"exit 3", "entry 4 open file {out}e4"};
}

void CheckNoFileWrite(const Install &in, const Outcome &o) {
  EXPECT_EQ(o.At("sp.lpfnFileWrite"), "StubFileWrite") << "the program's export stays the write service";
  EXPECT_EQ(o.At("calls.FileWrite"), "0,0");
  ExpectInstalled(o, 0, in.spec.extra[0], "e4");
}

void PrepareOnlyOrvaMain(Install &in) {
  in.engine = "test_engine_only_orvamain";
  in.spec.extra = {Noise(50000, 6)};
  // "open memory:50000" installs the entry into memory of its exact size, checked through the file
  // the engine then writes.
  in.script = {"exit 4", "entry 4 open memory:50000 {out}e4"};
}

void CheckOnlyOrvaMain(const Install &in, const Outcome &o) {
  for (const char *key : {"sp.lpfnUpdateScreen", "sp.lpfnDisplayGraphics", "sp.lpfnHandleFtp"})
    EXPECT_EQ(o.At(key), "null") << key;
  EXPECT_EQ(o.At("sp.lpfnFileWrite"), "StubFileWrite");
  EXPECT_EQ(o.At("sp.lpfnOrvaMain"), "own");
  ExpectInstalled(o, 0, in.spec.extra[0], "e4");
}

void PrepareNoOrvaMain(Install &in) { in.engine = "test_engine_no_orvamain"; }

void PrepareNoDll(Install &in) {
  // The third entry is plain text rather than a DLL, so loading the engine fails. The row expects
  // kNoDll, with the unpacked file still in TMP at the box.
  in.engine = nullptr;
  in.spec.engine = Text(3000);
}

// Four further entries, installed in all four ways, over cFiles payload
// files cut inside the data of the first two.
void PrepareDisks(Install &in, bool fLocal, int cFiles) {
  // Every entry in the run uses the same form: each starts with a local header when fLocal is set,
  // and otherwise each ends with a trailing word.
  in.spec.dwHeaderFlags = fLocal ? kFlagLocal : 0;
  in.spec.extra = {Noise(70000, 11), Text(120000), Noise(3000, 12), Text(500)};
  // Entries 4 to 7 cover each pairing of "open" or "closed" with "file" or "memory:N". The engine
  // reads the closed ones from handle -1, which forces a DiskPrompt.
  in.script = {"exit 0", "entry 4 open file {out}e4", "entry 5 closed memory:120000 {out}e5",
               "entry 6 closed file {out}e6", "entry 7 open memory:500 {out}e7"};
  // Stored sizes are known once packed: cut halfway into entries 4 and 5.
  stubpack::PayloadLayout layout;
  std::string error;
  Bytes stub(8, 0);
  // The probe stub is PAYLOAD_OFFSET_MARKER in little-endian byte order followed by a zero offset
  // word. That is what the packer looks for in a real stub.
  stub[0] = 0xA4, stub[1] = 0xE7, stub[2] = 0x9D, stub[3] = 0x72;
  stubpack::PayloadSpec probe = in.spec;
  probe.script = Bytes(200, 's');
  stubpack::BuildPayloadFiles(stub, probe, &layout, &error);
  // Each payload file past the first is cut halfway into the next extra entry. With cFiles 3, the
  // cuts fall at rgcbEntry[3] / 2 inside entry 4 and rgcbEntry[4] / 2 inside entry 5.
  for (int i = 0; i + 1 < cFiles; ++i) {
    stubpack::SplitPoint split;
    split.iEntry = 4 + i;
    split.cbOffset = layout.rgcbEntry[3 + i] / 2;
    in.spec.splits.push_back(split);
  }
}

void CheckDisks(const Install &in, const Outcome &o) {
  const char *names[] = {"e4", "e5", "e6", "e7"};
  for (int i = 0; i < 4; ++i) ExpectInstalled(o, i, in.spec.extra[i], names[i]);
  // Two entries from handle -1, and one more file for each cut.
  EXPECT_GE(FilesOpenedByPrompt(o), 2 + static_cast<int>(in.spec.splits.size()));
  EXPECT_EQ(o.files.size(), in.spec.splits.size() + 1);
}

void PrepareLogOff(Install &in) { in.script = {"result 0x42"}; }
void PrepareRestartZero(Install &in) { in.script = {"result 0"}; }

void PrepareLogOffOn95(Install &in) {
  in.script = {"result 0x42"};
  in.fWindows95 = true;
}

void PrepareCommand(Install &in) {
  // The spare buffer also names a command, but only the command buffer may start.
  in.script = {"exit 9", "result 0x43", "command \"{record}\" {out}command.txt", "spare \"{record}\" {out}spare.txt"};
}

void CheckCommand(const Install &, const Outcome &o) {
  std::string record;
  ASSERT_TRUE(ReadText(o.out + "command.txt", &record)) << "the command ran";
  // The recorder writes its own command line, quotes included, so the check expects the path of
  // record_start.exe quoted and followed by the argument given in the script.
  EXPECT_NE(record.find("cmdline=\"" + testwin::BuildPath("tests/engine/record_start.exe") + "\" " + o.out +
                        "command.txt\n"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("usesShowWindow=1\nshow=5\n"), std::string::npos) << "SW_SHOW: " << record;
  EXPECT_FALSE(ReadText(o.out + "spare.txt", &record)) << "the second buffer is never run";
  int iShutdown = LaunchOf(o, "wineboot.exe"), iCommand = LaunchOf(o, "record_start.exe");
  EXPECT_GE(iShutdown, 0);
  // Launch order in wine's trace shows that the command is started only after the restart request.
  EXPECT_GT(iCommand, iShutdown) << "the command starts after the restart was asked for";
}

// Each row gives a name, a prepare function, the expected ending (box text, exit code, whether
// OrvaMain ran, and the shutdown text) and an optional further check. Exit codes are 0 wherever a
// box ends the run.
const Row kRows[] = {
    {"SoundInstallerHandsOverEverything", PrepareSound, {nullptr, 5, true, ""}, CheckSound},
    {"SizeWordZeroChecksNothing", PrepareNoSizeCheck, {nullptr, 7, true, ""}, CheckNoSizeCheck},
    {"PayloadFileOneByteShortIsCorrupt", PrepareSizeOneMore, {kCorrupt, 0, false, ""}, CheckNothingUnpackedAtTheBox},
    {"ScriptCrcMismatchUnpacksButNeverLoadsTheEngine", PrepareScriptCrc, {kCorrupt, 0, false, ""},
     CheckEngineFileAtTheBox},
    {"DamagedEngineDataIsCorrupt", PrepareEngineDamaged, {kCorrupt, 0, false, ""}, CheckSomeEngineFileAtTheBox},
    {"DamagedSplashIsCorrupt", PrepareSplashDamaged, {kCorrupt, 0, false, ""}, nullptr},
    {"ScriptEntryShortOfItsSizeIsCorrupt", PrepareScriptShort, {kCorrupt, 0, false, ""}, CheckEngineFileAtTheBox},
    {"SplashEntryShortOfItsSizeIsCorrupt", PrepareSplashShort, {kCorrupt, 0, false, ""},
     CheckEngineFileAtTheBoxOverTheSplash},
    {"ShownAtOnceShowsTheGradientBeforeTheEngine", [](Install &in) { PrepareShownAtOnce(in, kFlagShowAtOnce); },
     {nullptr, 0, true, ""}, CheckGradientAtTheCall},
    {"NoGradientFlagHoldsFromTheFirstPaint",
     [](Install &in) { PrepareShownAtOnce(in, kFlagShowAtOnce | kFlagNoGradient); }, {nullptr, 0, true, ""},
     CheckNoGradientAtTheCall},
    {"EngineWithoutFileWriteKeepsStubFileWrite", PrepareNoFileWrite, {nullptr, 3, true, ""}, CheckNoFileWrite},
    {"EngineWithOnlyOrvaMainRuns", PrepareOnlyOrvaMain, {nullptr, 4, true, ""}, CheckOnlyOrvaMain},
    {"EngineWithoutOrvaMainIsMissing", PrepareNoOrvaMain, {kNoDll, 0, false, ""}, CheckEngineFileAtTheBox},
    {"ThirdEntryNoDllIsMissing", PrepareNoDll, {kNoDll, 0, false, ""}, CheckEngineFileAtTheBox},
    {"TrailerEntriesFromOneFile", [](Install &in) { PrepareDisks(in, false, 1); }, {nullptr, 0, true, ""},
     CheckDisks},
    {"TrailerEntriesAcrossTwoFiles", [](Install &in) { PrepareDisks(in, false, 2); }, {nullptr, 0, true, ""},
     CheckDisks},
    {"TrailerEntriesAcrossThreeFiles", [](Install &in) { PrepareDisks(in, false, 3); }, {nullptr, 0, true, ""},
     CheckDisks},
    {"LocalEntriesFromOneFile", [](Install &in) { PrepareDisks(in, true, 1); }, {nullptr, 0, true, ""}, CheckDisks},
    {"LocalEntriesAcrossTwoFiles", [](Install &in) { PrepareDisks(in, true, 2); }, {nullptr, 0, true, ""},
     CheckDisks},
    {"LocalEntriesAcrossThreeFiles", [](Install &in) { PrepareDisks(in, true, 3); }, {nullptr, 0, true, ""},
     CheckDisks},
    {"ResultWindowsLogsOffOnNt", PrepareLogOff, {nullptr, 0, true, "wineboot.exe --end-session --shutdown;"}, nullptr},
    {"ResultWindowsRestartsOnWindows95", PrepareLogOffOn95, {nullptr, 0, true, "wineboot.exe --end-session;"},
     nullptr},
    {"ResultZeroRestarts", PrepareRestartZero, {nullptr, 0, true, "wineboot.exe --end-session;"}, nullptr},
    {"CommandStartsAfterTheRestartAndSpareNever", PrepareCommand, {nullptr, 9, true, "wineboot.exe --end-session;"},
     CheckCommand},
};

// --- The harness ------------------------------------------------------

// A failing row is named by its name, not by its bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// A row's index in kRows names its folder, which keeps paths short. A name that is not in the
// table gives the table's size.
std::string RowNumber(const Row &row) {
  size_t i = 0;
  while (i < sizeof kRows / sizeof kRows[0] && std::string(kRows[i].name) != row.name) ++i;
  return std::to_string(i);
}

void ApplyDamage(const Install &in, const stubpack::PayloadLayout &lay, Bytes *lpFile) {
  bool fLocal = (in.spec.dwHeaderFlags & kFlagLocal) != 0;
  // With local headers, an entry's data starts after a 30-byte fixed header plus the name whose
  // length is the little-endian word at bytes 26 and 27. Otherwise the data starts at the entry's
  // offset.
  auto dataStart = [&](int i) {
    size_t at = static_cast<size_t>(lay.rgoffEntry[i]);
    return fLocal ? at + 30 + ((*lpFile)[at + 26] | ((*lpFile)[at + 27] << 8)) : at;
  };
  switch (in.damage) {
    case Install::kNoDamage:
      break;
    case Install::kSplashBlockType3:
      (*lpFile)[dataStart(0)] |= 0x06;  // first block's type: 3, reserved
      break;
    case Install::kEngineBlockType3:
      (*lpFile)[dataStart(2)] |= 0x06;
      break;
    case Install::kSplashShortBy64:
    case Install::kScriptShortBy8: {
      bool fSplash = in.damage == Install::kSplashShortBy64;
      // Raising the header's unpacked or stored size makes the program expect more bytes than the
      // entry yields, which must end as corrupt.
      size_t at = static_cast<size_t>(lay.offHeader) + (fSplash ? stubpack::kOffCbSplash : stubpack::kOffCbScript);
      stubpack::SetU32(*lpFile, at, stubpack::GetU32(*lpFile, at) + (fSplash ? 64 : 8));
      break;
    }
    case Install::kScriptCrc: {
      // Flips bits in the script entry's stored CRC: byte 14 of its local header, or the first of
      // the four bytes that end the entry in the other form. The data then inflates cleanly but
      // fails the check.
      size_t at = fLocal ? static_cast<size_t>(lay.rgoffEntry[1]) + 14
                         : static_cast<size_t>(lay.rgoffEntry[1] + lay.rgcbEntry[1]) - 4;
      (*lpFile)[at] ^= 0x5A;
      break;
    }
  }
  // The size word is rewritten after the damage, so it describes the file as it is finally
  // written. kSizeKept returns before this point and leaves the packer's value in place.
  size_t sizeWord = static_cast<size_t>(lay.offHeader) + stubpack::kOffCbPayloadFile;
  uint32_t cb = static_cast<uint32_t>(lpFile->size());
  if (in.sizeWord == Install::kSizeZeroWithJunkBehind) {
    cb = 0;
    lpFile->insert(lpFile->end(), 16, 0xEE);
  } else if (in.sizeWord == Install::kSizeOneMore) {
    cb += 1;
  } else {
    return;
  }
  stubpack::SetU32(*lpFile, sizeWord, cb);
}

// The name of the installer that wine reports Windows 95 to, by its
// per-program version setting.
const char kSetup95[] = "setup95.exe";

void ReportWindows95To(const char *lpszProgram) {
  HKEY hkey;
  // Wine reads a per-program Windows version from this key under HKEY_CURRENT_USER. Writing it
  // before the run makes that program see Windows 95.
  std::string key = std::string("Software\\Wine\\AppDefaults\\") + lpszProgram;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hkey, nullptr),
            ERROR_SUCCESS);
  const char kVersion[] = "win95";
  // sizeof includes the terminating null, which a REG_SZ value's size is expected to count.
  EXPECT_EQ(RegSetValueExA(hkey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(kVersion), sizeof kVersion),
            ERROR_SUCCESS);
  RegCloseKey(hkey);
}

std::string Fill(std::string line, const std::string &out) {
  const std::pair<std::string, std::string> slots[] = {
      {"{out}", out}, {"{record}", testwin::BuildPath("tests/engine/record_start.exe")}};
  for (const auto &slot : slots)
    for (size_t at; (at = line.find(slot.first)) != std::string::npos;) line.replace(at, slot.first.size(), slot.second);
  return line;
}

class StubRun : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    // The built stub is read once for all rows, and each row packs its own payload onto it.
    ASSERT_TRUE(stubpack::ReadFile(testwin::StubExePath(), &s_stub));
    const char *lpszTrace = std::getenv("STUB_WINE_STDERR");
    // The variable holds a Unix path while this test runs under wine, so it is turned into a Z:
    // path to be readable here.
    s_trace = lpszTrace ? WinePath(lpszTrace) : "";
  }

  Outcome RunRow(const Row &row, Install *lpInstall) {
    Install &in = *lpInstall;
    in.spec.face = "Arial";
    in.spec.title = "Whole run";
    in.spec.line = "Installing...";
    in.spec.bPointSize = 12;
    const int16_t gradient[6] = {10, 20, 200, 100, 50, -150};
    std::copy(gradient, gradient + 6, in.spec.rgsGradient);
    in.spec.splash = SplashDib();
    row.prepare(in);

    Outcome o;
    // Short folder names: the engine's command, paths and all, must fit 127 bytes.
    o.dir = testwin::TempDir() + "stub-run\\" + RowNumber(row) + "\\";
    o.tmp = o.dir + "tmp\\";
    o.out = o.dir + "out\\";
    CreateDirectoryA((testwin::TempDir() + "stub-run").c_str(), nullptr);
    for (const std::string &d : {o.dir, o.tmp, o.out}) {
      CreateDirectoryA(d.c_str(), nullptr);
      EmptyFolder(d);
    }
    if (in.engine != nullptr) {
      EXPECT_TRUE(stubpack::ReadFile(testwin::BuildPath(std::string("tests/engine/") + in.engine + ".dll"),
                                     &in.spec.engine));
    }
    o.engine = in.spec.engine;
    // The engine writes its report to this path, and the harness parses it after the run.
    std::string script = "report " + o.dir + "report.txt\n";
    for (size_t i = 0; i < in.spec.splits.size(); ++i)
      script += "disk " + o.dir + (in.fWindows95 ? kSetup95 : "setup.exe") + "." + std::to_string(i + 2) + "\n";
    for (const std::string &line : in.script) script += Fill(line, o.out) + "\n";
    in.spec.script.assign(script.begin(), script.end());

    std::string error;
    o.files = stubpack::BuildPayloadFiles(s_stub, in.spec, &o.layout, &error);
    EXPECT_FALSE(o.files.empty()) << error;
    if (o.files.empty()) return o;
    // Damage goes only into the first payload file, which holds the header and the first three
    // entries.
    ApplyDamage(in, o.layout, &o.files[0]);
    std::string setup = o.dir + (in.fWindows95 ? kSetup95 : "setup.exe");
    // The registry setting must exist before stub.exe starts, under the same program name it will
    // run as.
    if (in.fWindows95) ReportWindows95To(kSetup95);
    for (size_t i = 0; i < o.files.size(); ++i)
      EXPECT_TRUE(stubpack::WriteFile(i == 0 ? setup : setup + "." + std::to_string(i + 1), o.files[i]));

    Bytes before;
    // The trace file grows across rows, so only bytes added after this point belong to this run.
    if (!s_trace.empty()) stubpack::ReadFile(s_trace, &before);
    const char *lpszOverrides = std::getenv("WINEDLLOVERRIDES");
    std::vector<std::string> env = {
        "TMP=" + o.tmp, "TEMP=" + o.tmp, "WINEDEBUG=+process",
        "WINEDLLOVERRIDES=" + std::string(lpszOverrides ? lpszOverrides : "") + ";wineboot.exe=d"};
    std::string tmp = o.tmp;
    o.run = testwin::RunAnsweringBoxes("\"" + setup + "\" " + in.args, 60000, env,
                                       [&](const testwin::SeenBox &) { o.tmpAtBox.push_back(ListFolder(tmp)); });

    std::string text;
    o.fReport = ReadText(o.dir + "report.txt", &text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      size_t eq = line.find('=');
      // Report lines are key=value, split at the first "="; later lines replace earlier ones with
      // the same key.
      if (eq != std::string::npos) o.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    o.tmpAfter = ListFolder(o.tmp);
    Bytes after;
    // The size check guards against the trace having been replaced by a shorter file between the
    // two reads.
    if (!s_trace.empty() && stubpack::ReadFile(s_trace, &after) && after.size() >= before.size())
      o.launches = Launches(std::string(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()));
    return o;
  }

  static Bytes s_stub;
  static std::string s_trace;
};

Bytes StubRun::s_stub;
std::string StubRun::s_trace;

TEST_P(StubRun, EndsAsTheRunCallsFor) {
  const Row &row = GetParam();
  Install in;
  Outcome o = RunRow(row, &in);
  ASSERT_TRUE(o.run.fStarted);
  EXPECT_TRUE(o.run.fExited) << "stub.exe did not end";
  EXPECT_EQ(o.run.dwExitCode, row.expect.dwExitCode);
  if (row.expect.box == nullptr) {
    // The streamed message is built only when the expectation fails, so boxes[0] is read only when
    // at least one box exists.
    EXPECT_TRUE(o.run.boxes.empty()) << o.run.boxes[0].text;
  } else {
    ASSERT_EQ(o.run.boxes.size(), 1u);
    EXPECT_EQ(o.run.boxes[0].caption, "Install");
    EXPECT_EQ(o.run.boxes[0].text, row.expect.box);
    EXPECT_EQ(o.run.boxes[0].ownerClass, kClass) << "owned by the background window";
  }
  // As above, tmpAfter[0] is read only when TMP is not empty, which every row's run must leave it.
  EXPECT_TRUE(o.tmpAfter.empty()) << "left in TMP: " << o.tmpAfter[0];
  ASSERT_EQ(o.fReport, row.expect.fEngineRuns) << "OrvaMain called";
  if (o.fReport) {
    EXPECT_EQ(o.At("script.badLine"), "0");
  }
  // This is asserted only after the other checks, so a run without the trace still reports its
  // other results before stopping here.
  ASSERT_FALSE(s_trace.empty()) << "run through ctest: wine's trace goes to STUB_WINE_STDERR";
  EXPECT_EQ(Shutdowns(o), row.expect.shutdown) << "what ExitWindowsEx asked wineboot";
  if (row.check != nullptr) row.check(in, o);
}

// Each instance is named after its row, which is why row names must be unique and valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(WholeRuns, StubRun, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
