// Decisions of the run that need no window: whether the temporary
// directory leaves room for the engine's file name, and how the system is
// ended for a restart request.
// Relies on the platform's constants only, so the host builds and tests it.
// Never calls the system.
#pragma once

#include "platform/platform.h"

// What GetTempFileNameA adds to a directory from GetTempPathA (which ends
// in a backslash): the three-letter prefix, up to four hex digits of the
// unique number and ".tmp".
#define TEMP_NAME_ADDED (3 + 4 + 4)

// TRUE when cchTempDir, GetTempPathA's result (the path's length, the size
// it would need, or 0 on failure), names a directory in which the generated
// name fits cbName bytes with its terminator. GetTempFileNameA writes its
// name unbounded, so a longer directory must never reach it.
BOOL TempDirFits(DWORD cchTempDir, DWORD cbName);

// The ExitWindowsEx flags for a restart result word (anything but
// RESTART_NONE) on platform dwPlatformId: a log-off for RESTART_WINDOWS on
// Windows NT, a restart for every other case.
UINT RestartExitFlags(DWORD dwResult, DWORD dwPlatformId);
