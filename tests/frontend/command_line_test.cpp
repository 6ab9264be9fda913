// The command line at start-up: where the tail begins, which switches
// count, and how a hand-over names the payload file and moves the offset.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "frontend/command_line.h"
#include "support/stub_state.h"

namespace {

constexpr DWORD kModuleLen = 20;  // a module file name that fits
// ResetStubState starts g_lPayloadOffset from here, so a handed-over number n must leave
// kBuiltOffset + n, e.g. "\x7F512" gives 70512.
constexpr LONG kBuiltOffset = 70000;
// Copied into szFile before each case. It stays there unless a handed-over name replaces it.
const char kModule[] = "C:\\setup\\stub.exe";

struct CommandCase {
  const char *what;
  std::string cmdline;
  // The module name length the routine is told. 0 and 256 make fFits FALSE unless a hand-over
  // supplies a name of its own.
  DWORD cchModule;
  std::string tail;  // what the engine receives
  DWORD fSilent;
  DWORD fShowAtOnce;
  BOOL fFits;        // payload file may be opened
  std::string file;  // payload file name when it fits
  LONG lOffset;      // g_lPayloadOffset afterwards
};

// The DEL character begins a hand-over: an offset number, then optionally a blank and a file name
// taken whole to the end of the line. As the expected tails show, the tail ends where the mark
// began, so "/S " keeps its trailing blank.
const std::string kDel(1, '\x7F');
// 255 bytes plus the terminator fit the name buffer; 256 bytes do not.
const std::string kLong255(255, 'n');
const std::string kLong256(256, 'n');

// A switch counts only as the first word of the tail. Only a tab-free blank run separates the
// program name, and only a 4 right after /M sets fShowAtOnce ("/M4x" does, "/M5" and "/M" do not).
const CommandCase kCases[] = {
    {"quoted name with blanks, two blanks, /s", "\"C:\\Program Files\\x y\\stub.exe\"  /s", kModuleLen, "/s", 1, 0, TRUE,
     kModule, kBuiltOffset},
    {"closing quote right before the switch", "\"C:\\a b\\stub.exe\"/S", kModuleLen, "/S", 1, 0, TRUE, kModule,
     kBuiltOffset},
    {"missing closing quote swallows the rest", "\"C:\\a b\\stub.exe /S", kModuleLen, "", 0, 0, TRUE, kModule,
     kBuiltOffset},
    {"a tab is no blank", "stub.exe\t/S", kModuleLen, "", 0, 0, TRUE, kModule, kBuiltOffset},
    {"no tail at all", "stub.exe", kModuleLen, "", 0, 0, TRUE, kModule, kBuiltOffset},
    {"/Silent is silent", "stub.exe /Silent", kModuleLen, "/Silent", 1, 0, TRUE, kModule, kBuiltOffset},
    {"/m4", "stub.exe /m4", kModuleLen, "/m4", 0, 1, TRUE, kModule, kBuiltOffset},
    {"/M4x", "stub.exe /M4x", kModuleLen, "/M4x", 0, 1, TRUE, kModule, kBuiltOffset},
    {"/M alone", "stub.exe /M", kModuleLen, "/M", 0, 0, TRUE, kModule, kBuiltOffset},
    {"/M5", "stub.exe /M5", kModuleLen, "/M5", 0, 0, TRUE, kModule, kBuiltOffset},
    {"-S is no switch", "stub.exe -S", kModuleLen, "-S", 0, 0, TRUE, kModule, kBuiltOffset},
    {"switch behind another word", "stub.exe x /S", kModuleLen, "x /S", 0, 0, TRUE, kModule, kBuiltOffset},
    {"hand-over behind a switch", "stub.exe /S " + kDel + "0 C:\\pay.bin", kModuleLen, "/S ", 1, 0, TRUE,
     "C:\\pay.bin", kBuiltOffset},
    {"hand-over alone: no switch, empty tail", "stub.exe " + kDel + "512 D:\\disk1.bin", kModuleLen, "", 0, 0, TRUE,
     "D:\\disk1.bin", kBuiltOffset + 512},
    {"handed-over name with blanks taken whole", "stub.exe " + kDel + "7 C:\\my files\\a b.bin", kModuleLen, "", 0, 0,
     TRUE, "C:\\my files\\a b.bin", kBuiltOffset + 7},
    {"handed-over name keeps its quotes", "stub.exe " + kDel + "0 \"C:\\x y.bin\"", kModuleLen, "", 0, 0, TRUE,
     "\"C:\\x y.bin\"", kBuiltOffset},
    {"number with no name: own file, further on", "stub.exe /m4 " + kDel + "512", kModuleLen, "/m4 ", 0, 1, TRUE,
     kModule, kBuiltOffset + 512},
    {"module name filling the buffer is never opened", "stub.exe /S", 256, "/S", 1, 0, FALSE, "", kBuiltOffset},
    {"no module name at all", "stub.exe", 0, "", 0, 0, FALSE, "", kBuiltOffset},
    {"hand-over replaces a module name too long", "stub.exe " + kDel + "0 C:\\p.bin", 256, "", 0, 0, TRUE,
     "C:\\p.bin", kBuiltOffset},
    {"number only, module name too long", "stub.exe " + kDel + "3", 256, "", 0, 0, FALSE, "", kBuiltOffset + 3},
    {"handed-over name of 255 bytes fits", "stub.exe " + kDel + "0 " + kLong255, kModuleLen, "", 0, 0, TRUE, kLong255,
     kBuiltOffset},
    {"handed-over name of 256 bytes is refused", "stub.exe " + kDel + "0 " + kLong256, kModuleLen, "", 0, 0, FALSE, "",
     kBuiltOffset},
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, TailSwitchAndPayloadFile) {
  const CommandCase &c = GetParam();
  // Clears the globals each case checks, so a switch seen by an earlier case cannot carry over.
  ResetStubState(kBuiltOffset);
  std::string line = c.cmdline;  // the routine works in place
  // As if the module name query had filled it; the zeroed rest keeps the name terminated.
  char szFile[STUB_PATH_BUFFER] = {};
  std::memcpy(szFile, kModule, sizeof kModule);

  // Tail first, then the switch read from it, then the payload choice, which may cut the tail at
  // the hand-over mark.
  LPSTR lpszTail = FindCommandTail(line.data());
  ReadSwitch(lpszTail);
  BOOL fFits = SelectPayloadFile(lpszTail, szFile, c.cchModule);

  EXPECT_EQ(std::string(lpszTail), c.tail);
  EXPECT_EQ(g_stubParams.fSilent, c.fSilent);
  EXPECT_EQ(g_stubParams.fShowAtOnce, c.fShowAtOnce);
  EXPECT_EQ(fFits, c.fFits);
  // A refused name leaves szFile with no prescribed content, so it is compared only when it may be
  // opened.
  if (c.fFits) {
    EXPECT_EQ(std::string(szFile), c.file);
  }
  EXPECT_EQ(g_lPayloadOffset, c.lOffset);
  // Holds even for the 256-byte cases, where a full copy would have reached this byte.
  EXPECT_EQ(szFile[STUB_PATH_BUFFER - 1], '\0') << "the name buffer is never overrun";
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase> &info) {
                           std::string name;
                           // Test names must be identifiers, so every other character becomes an
                           // underscore, e.g. "/m4" gives "_m4".
                           for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
