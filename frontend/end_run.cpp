// The end of the run: unloads and deletes the engine, frees the decoder's
// buffers and the painting palette, restarts or logs off when the engine
// asked for it, runs the command it left and ends the process.
// Relies on the engine having returned (or never been called): nothing
// dispatches messages or calls the engine from here on.
// Never closes the payload file, frees the splash and script blocks or
// destroys the windows: what the engine left of them goes with the process.
#include "extract/extract.h"
#include "frontend/run_rules.h"
#include "frontend/start.h"
#include "params/stub_params.h"

namespace {

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version query's size field");

// Enables the shutdown privilege, where the system has one, and asks for
// the restart or log-off. No result is looked at: nothing follows that could
// act on a failure.
void AskForRestart(DWORD dwResult) {
  OSVERSIONINFOA osvi = {};
  osvi.dwOSVersionInfoSize = sizeof osvi;
  GetVersionExA(&osvi);
  HANDLE hToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken)) {
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid);
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr);
  }
  ExitWindowsEx(RestartExitFlags(dwResult, osvi.dwPlatformId), 0);
}

}  // namespace

void CleanUp(HMODULE hEngine, LPCSTR lpszEngineFile) {
  if (hEngine != nullptr) FreeLibrary(hEngine);
  FreeDecodeBuffers();
  // DeleteFileA rather than OpenFile(OF_DELETE), whose 128-byte OFSTRUCT
  // path would leave the file behind in a deep temporary directory.
  DeleteFileA(lpszEngineFile);
  // Whichever palette it holds now, the splash's or one the engine stored.
  if (g_stubParams.hpalPaint != nullptr) DeleteObject(g_stubParams.hpalPaint);
}

void EndRun(const EngineRun *lpRun) {
  if (lpRun->dwResult != RESTART_NONE) AskForRestart(lpRun->dwResult);
  // After ExitWindowsEx: the command starts once the restart is asked for.
  if (lpRun->szCommand[0] != '\0') WinExec(lpRun->szCommand, SW_SHOW);
  ExitProcess(lpRun->dwExitCode);
}
