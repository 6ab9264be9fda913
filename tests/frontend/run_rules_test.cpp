// The end of the run's window-free decisions: which temporary directories
// leave room for the engine's file name in its 256-byte buffer, and which
// ExitWindowsEx flags a restart request makes on each platform.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/run_rules.h"
#include "params/stub_params.h"

namespace {

// The longest name the system makes in a directory that GetTempPathA
// gave (with its backslash): the directory, "ZVQ", four hex digits, ".tmp".
DWORD LongestName(DWORD cchDir) { return cchDir + static_cast<DWORD>(std::strlen("ZVQffff.tmp")); }

TEST(TempDirFits, OnlyDirectoriesWhoseLongestNameFitsWithItsTerminator) {
  struct Case {
    DWORD cchTempDir;  // as GetTempPathA returns it
    BOOL fFits;
  };
  const Case kCases[] = {
      {0, FALSE},            // GetTempPathA failed
      {1, TRUE},             // "\"
      {3, TRUE},             // "C:\"
      {244, TRUE},           // the longest: its name takes all 256 bytes
      {245, FALSE},          // a name of up to 256 characters would overrun
      {255, FALSE},          // fits GetTempPathA's buffer, not the name's
      {257, FALSE},          // the size GetTempPathA asks for a 256-character path
      {0xFFFFFFFFu, FALSE},  // no wrap-around
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(TempDirFits(c.cchTempDir, STUB_PATH_BUFFER), c.fFits) << c.cchTempDir;
    if (c.fFits) {
      EXPECT_LE(LongestName(c.cchTempDir) + 1, static_cast<DWORD>(STUB_PATH_BUFFER)) << c.cchTempDir;
    }
  }
  EXPECT_GT(LongestName(245) + 1, static_cast<DWORD>(STUB_PATH_BUFFER));
}

TEST(RestartExitFlags, LogOffOnlyForTheWindowsRestartOnNtEverythingElseRestarts) {
  struct Case {
    const char *what;
    DWORD dwResult;
    DWORD dwPlatformId;
    UINT uFlags;
  };
  const Case kCases[] = {
      {"restart Windows (0x42) on NT logs off", 0x42, VER_PLATFORM_WIN32_NT, EWX_LOGOFF},
      {"restart Windows on 95 restarts", 0x42, VER_PLATFORM_WIN32_WINDOWS, EWX_REBOOT},
      {"restart Windows where the version query failed", 0x42, 0, EWX_REBOOT},
      {"restart the system (0x43) on NT", 0x43, VER_PLATFORM_WIN32_NT, EWX_REBOOT},
      {"restart the system on 95", 0x43, VER_PLATFORM_WIN32_WINDOWS, EWX_REBOOT},
      {"0 on NT restarts", 0, VER_PLATFORM_WIN32_NT, EWX_REBOOT},
      {"0 on 95 restarts", 0, VER_PLATFORM_WIN32_WINDOWS, EWX_REBOOT},
      {"any other value restarts", 0x10042, VER_PLATFORM_WIN32_NT, EWX_REBOOT},
  };
  for (const Case &c : kCases) EXPECT_EQ(RestartExitFlags(c.dwResult, c.dwPlatformId), c.uFlags) << c.what;
  // The host's stand-in values are the platform's.
  EXPECT_EQ(EWX_LOGOFF, 0);
  EXPECT_EQ(EWX_REBOOT, 2);
  EXPECT_EQ(VER_PLATFORM_WIN32_NT, 2);
}

}  // namespace
