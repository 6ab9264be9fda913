// The start routine, the stretches it runs after the payload header, and
// its two messages.
// Relies on extraction and the window code; runs once, on the only thread.
#pragma once

#include "platform/platform.h"

// The engine's two buffers (OrvaMain's fourth and fifth arguments).
#define ENGINE_BUFFER 128

// What the engine's call leaves for the end of the run. Lives until the
// process ends: the engine holds its addresses while it runs.
struct EngineRun {
  HMODULE hEngine;                // null when the engine did not load
  DWORD dwResult;                 // RESTART_*, filled in by the engine
  DWORD dwExitCode;               // low 16 bits of OrvaMain's result; 0 when not called
  CHAR szCommand[ENGINE_BUFFER];  // a command the engine leaves to be run
  CHAR szSpare[ENGINE_BUFFER];    // the engine's alone; never looked at
};

// The whole front end. Returns 0 on the failures before the engine is
// unpacked; otherwise ends the process itself.
int StubMain(void);

// Names a new temporary file "ZVQ....tmp" in the temporary directory into
// lpszName (STUB_PATH_BUFFER bytes); the system creates it empty. FALSE,
// with no file made, when the directory leaves no room for the name or the
// system makes none.
BOOL MakeTempEnginePath(LPSTR lpszName);

// Unpacks entry 3, the engine, into a new temporary file named into
// lpszEngineFile. FALSE when no such file can be named or opened.
BOOL UnpackEngine(LPSTR lpszEngineFile);

// Unless an entry came out damaged: loads the engine, stores its entry
// points and calls OrvaMain. Reports what keeps it from being called.
void RunEngine(LPCSTR lpszEngineFile, LPSTR lpszTail, EngineRun *lpRun);

// Unloads the engine, frees the decoder's buffers, deletes the engine's
// file and the painting palette.
void CleanUp(HMODULE hEngine, LPCSTR lpszEngineFile);

// Restart or log-off when asked, the engine's command, then the process's
// end with the exit code.
__declspec(noreturn) void EndRun(const EngineRun *lpRun);

// "Corrupt installation detected.", owned by the background window once it exists.
void ReportCorruptInstall(void);
// "System DLLs corrupt or missing.", owned by the background window.
void ReportMissingEngine(void);
