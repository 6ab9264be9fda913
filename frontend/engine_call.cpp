// The hand-off: loads the engine from its temporary file, looks up its
// entry points once, by name, and calls OrvaMain with StubParams.
// Relies on bError telling whether the three entries came out whole.
// Never calls the engine when an entry is damaged or OrvaMain is missing;
// a missing FileWrite leaves StubFileWrite the write service.
#include "frontend/start.h"
#include "params/stub_params.h"

namespace {

// The engine's export as a plain address; null when it lacks the name.
void *EntryPoint(HMODULE hEngine, LPCSTR lpszName) {
  return reinterpret_cast<void *>(GetProcAddress(hEngine, lpszName));
}

void FindEntryPoints(HMODULE hEngine) {
  StubParams &sp = g_stubParams;
  sp.lpfnOrvaMain = reinterpret_cast<LPFNORVAMAIN>(EntryPoint(hEngine, ENGINE_ORVAMAIN));
  sp.lpfnUpdateScreen = reinterpret_cast<LPFNUPDATESCREEN>(EntryPoint(hEngine, ENGINE_UPDATESCREEN));
  sp.lpfnDisplayGraphics = reinterpret_cast<LPFNDISPLAYGRAPHICS>(EntryPoint(hEngine, ENGINE_DISPLAYGRAPHICS));
  g_lpfnDiskPrompt = reinterpret_cast<LPFNDISKPROMPT>(EntryPoint(hEngine, ENGINE_DISKPROMPT));
  LPFNFILEWRITE lpfnFileWrite = reinterpret_cast<LPFNFILEWRITE>(EntryPoint(hEngine, ENGINE_FILEWRITE));
  if (lpfnFileWrite != nullptr) sp.lpfnFileWrite = lpfnFileWrite;
  sp.lpfnHandleFtp = reinterpret_cast<LPFNHANDLEFTP>(EntryPoint(hEngine, ENGINE_HANDLEFTP));
}

}  // namespace

void RunEngine(LPCSTR lpszEngineFile, LPSTR lpszTail, EngineRun *lpRun) {
  StubParams &sp = g_stubParams;
  lpRun->szCommand[0] = '\0';
  lpRun->dwResult = RESTART_NONE;
  if (sp.bError != STUB_ERR_NONE) {
    ReportCorruptInstall();
    return;
  }
  lpRun->hEngine = LoadLibraryA(lpszEngineFile);
  if (lpRun->hEngine != nullptr) FindEntryPoints(lpRun->hEngine);
  if (sp.lpfnOrvaMain == nullptr) {
    ReportMissingEngine();
    return;
  }
  DWORD dwReturned = sp.lpfnOrvaMain(&sp, lpszTail, &lpRun->dwResult, lpRun->szCommand, lpRun->szSpare);
  lpRun->dwExitCode = LOWORD(dwReturned);
}
