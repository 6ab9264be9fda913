// The start routine: command line, payload file and header, the splash
// bitmap, the windows, the size check, the script, the engine's file, the
// hand-off and the end of the run, in that order.
// Relies on the command-line and header readers, extraction, the window
// code and the engine's entry points.
// Never frees anything on its failure exits before the hand-off: the
// process ends there. From the hand-off on, every path runs through the
// clean-up to the end of the run, which ends the process itself.
#include "extract/extract.h"
#include "frontend/command_line.h"
#include "frontend/payload_header.h"
#include "frontend/start.h"
#include "frontend/stub_windows.h"
#include "frontend/unpack.h"
#include "params/stub_params.h"

namespace {

// The start routine's buffers outlive the engine's call, so they are
// program-wide rather than in a frame that could be left early.
CHAR g_szPayloadFile[STUB_PATH_BUFFER];
CHAR g_szTexts[PAYLOAD_TEXTS_BUFFER];
CHAR g_szEngineFile[STUB_PATH_BUFFER];
EngineRun g_engineRun = {nullptr, RESTART_NONE, 0, {}, {}};

BOOL OpenPayloadFile(BOOL fNameFits) {
  g_stubParams.hPayloadFile = fNameFits ? _lopen(g_szPayloadFile, OF_READ) : HFILE_ERROR;
  return g_stubParams.hPayloadFile >= 0;
}

void SetPayloadPositions(void) {
  g_stubParams.hwndSplash = nullptr;
  g_stubParams.lPayloadOffset = g_stubParams.lPayloadPos = g_lPayloadOffset;
  _llseek(g_stubParams.hPayloadFile, g_lPayloadOffset, FILE_BEGIN);
}

void SetDisplayFlags(void) {
  if (g_stubParams.dwHeaderFlags & PHF_NOGRADIENT) g_stubParams.fsDisplay = DSF_NOGRADIENT;
}

void FillWindowMembers(HINSTANCE hInstance) {
  g_stubParams.hwndMain = g_hwndMain;
  g_stubParams.hInstance = hInstance;
  g_stubParams.lpGradient = g_stubParams.rgsGradient;
}

int CorruptInstall(void) {
  ReportCorruptInstall();
  return 0;
}

}  // namespace

int StubMain(void) {
  SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
  LPSTR lpszTail = FindCommandTail(GetCommandLineA());
  HINSTANCE hInstance = GetModuleHandleA(nullptr);
  ReadSwitch(lpszTail);
  DWORD cchModule = GetModuleFileNameA(hInstance, g_szPayloadFile, STUB_PATH_BUFFER);
  BOOL fNameFits = SelectPayloadFile(lpszTail, g_szPayloadFile, cchModule);

  if (!OpenPayloadFile(fNameFits)) return CorruptInstall();
  if (!AllocDecodeBuffers()) return CorruptInstall();
  SetPayloadPositions();
  if (!ReadPayloadHeader(g_stubParams.hPayloadFile, g_szTexts)) return CorruptInstall();

  StoreServices();
  if (!UnpackSplash()) return CorruptInstall();
  SetDisplayFlags();
  // A system that cannot make our windows would hardly show a box: end quietly.
  if (!RegisterStubClass(hInstance) || !CreateStubWindows(hInstance)) return 0;
  FillWindowMembers(hInstance);
  if (!PayloadSizeMatches()) return CorruptInstall();
  if (!UnpackScript()) return CorruptInstall();
  if (!UnpackEngine(g_szEngineFile)) return CorruptInstall();

  RunEngine(g_szEngineFile, lpszTail, &g_engineRun);
  CleanUp(g_engineRun.hEngine, g_szEngineFile);
  EndRun(&g_engineRun);
}
