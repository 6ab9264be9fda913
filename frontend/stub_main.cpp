// The start routine: command line, payload file and header, then (with
// later stages) unpacking, windows, the engine and the end of the run.
// Relies on the command-line and header readers and on extraction.
// Never frees what its early failure exits leave: the process ends there.
#include "extract/extract.h"
#include "frontend/command_line.h"
#include "frontend/payload_header.h"
#include "frontend/start.h"
#include "params/stub_params.h"

namespace {

// The start routine's buffers outlive the engine's call, so they are
// program-wide rather than in a frame that could be left early.
CHAR g_szPayloadFile[STUB_PATH_BUFFER];
CHAR g_szTexts[PAYLOAD_TEXTS_BUFFER];

BOOL OpenPayloadFile(BOOL fNameFits) {
  g_stubParams.hPayloadFile = fNameFits ? _lopen(g_szPayloadFile, OF_READ) : HFILE_ERROR;
  return g_stubParams.hPayloadFile >= 0;
}

void SetPayloadPositions(void) {
  g_stubParams.hwndSplash = nullptr;
  g_stubParams.lPayloadOffset = g_stubParams.lPayloadPos = g_lPayloadOffset;
  _llseek(g_stubParams.hPayloadFile, g_lPayloadOffset, FILE_BEGIN);
}

}  // namespace

int StubMain(void) {
  SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
  LPSTR lpszTail = FindCommandTail(GetCommandLineA());
  HINSTANCE hInstance = GetModuleHandleA(nullptr);
  ReadSwitch(lpszTail);
  DWORD cchModule = GetModuleFileNameA(hInstance, g_szPayloadFile, STUB_PATH_BUFFER);
  BOOL fNameFits = SelectPayloadFile(lpszTail, g_szPayloadFile, cchModule);

  if (!OpenPayloadFile(fNameFits)) {
    ReportCorruptInstall();
    return 0;
  }
  if (!AllocDecodeBuffers()) {
    ReportCorruptInstall();
    return 0;
  }
  SetPayloadPositions();
  if (!ReadPayloadHeader(g_stubParams.hPayloadFile, g_szTexts)) {
    ReportCorruptInstall();
    return 0;
  }
  // Unpacking, the windows and the engine follow here.
  (void)hInstance;
  return 0;
}
