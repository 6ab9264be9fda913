// The test engine's main entry, OrvaMain: reads its script, reports what
// the front end handed it, then runs as an engine does: ends the splash,
// shows the background window, installs the further entries, leaves the
// restart word and the command, destroys both windows, writes its report
// and returns the script's exit value.
// Relies on the front end calling it once, on its one thread, with the
// address of StubParams. Never returns before both windows are destroyed.
#include <string.h>

#include "tests/engine/engine.h"

// Set once at the start of OrvaMain; the disk, install, window and callback code reach the front
// end's block only through it, so none of them may run before that assignment.
StubParams *g_lpParams;
// Zeroed at load and zeroed again by ParseScript before it fills it, so a field whose line is
// absent reads as 0 or an empty string: no demo directory, no entries, exit value 0.
EngineScript g_script;

extern "C" {
// C linkage here makes the addresses taken in ReportParams those of the exported functions that
// the callbacks file defines under the same names.
DWORD WINAPI OrvaMain(StubParams *lpParams, LPSTR lpszCmdLine, LPDWORD lpdwResult, LPSTR lpszCommand,
                      LPSTR lpszSpare);
DWORD WINAPI UpdateScreen(DWORD fDecoding);
DWORD WINAPI DisplayGraphics(HWND hwnd, HDC hdc);
UINT WINAPI FileWrite(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer);
DWORD WINAPI HandleFtp(UINT uMsg, WPARAM wParam, LPARAM lParam);
}

namespace {

// TRUE when lp lies in the program's own image.
BOOL InProgram(const void *lp) {
  // The program's module handle is its base address; the DOS header's e_lfanew leads to the NT
  // headers, whose SizeOfImage bounds the mapped image, so the test below is a half-open range
  // [base, base + SizeOfImage).
  const BYTE *lpbBase = reinterpret_cast<const BYTE *>(GetModuleHandleA(nullptr));
  const IMAGE_DOS_HEADER *lpDos = reinterpret_cast<const IMAGE_DOS_HEADER *>(lpbBase);
  const IMAGE_NT_HEADERS *lpNt = reinterpret_cast<const IMAGE_NT_HEADERS *>(lpbBase + lpDos->e_lfanew);
  const BYTE *lpb = static_cast<const BYTE *>(lp);
  return lpb >= lpbBase && lpb < lpbBase + lpNt->OptionalHeader.SizeOfImage;
}

// Which function a pointer of the block holds.
const char *Identify(const void *lpfn, const void *lpfnOwn) {
  // Null is tested first, so passing nullptr as lpfnOwn for services the engine has no function
  // for never matches anything else.
  if (lpfn == nullptr) return "null";
  if (lpfn == lpfnOwn) return "own";
  // The program's export is looked up by name; when there is none, GetProcAddress gives null,
  // which was already caught above, so this test cannot match by accident.
  if (lpfn == reinterpret_cast<const void *>(GetProcAddress(GetModuleHandleA(nullptr), "StubFileWrite")))
    return "StubFileWrite";
  return InProgram(lpfn) ? "program" : "other";
}

const char *WindowClass(HWND hwnd) {
  // Static so the returned text outlives the call; each call overwrites it, which works because
  // Report formats the name before the next call.
  static char s_szClass[64];
  if (hwnd == nullptr) return "none";
  if (!IsWindow(hwnd)) return "invalid";
  GetClassNameA(hwnd, s_szClass, sizeof s_szClass);
  return s_szClass;
}

// movableBlock is 1 only when lp is a pointer whose owning handle is hmem and that block is still
// locked; the CRC is reported as 0 for a null pointer instead of reading it.
void ReportBlock(const char *lpszName, HGLOBAL hmem, const void *lp, DWORD cb) {
  char szKey[48];
  wsprintfA(szKey, "%s.crc", lpszName);
  Report(szKey, "0x%08lx", lp ? EngineCrc32(static_cast<const BYTE *>(lp), cb) : 0);
  wsprintfA(szKey, "%s.size", lpszName);
  Report(szKey, "%lu", cb);
  wsprintfA(szKey, "%s.movableBlock", lpszName);
  Report(szKey, "%d", lp != nullptr && GlobalHandle(lp) == hmem && (GlobalFlags(hmem) & GMEM_LOCKCOUNT) != 0);
}

void ReportArguments(StubParams *lpParams, LPCSTR lpszCmdLine, const DWORD *lpdwResult, LPCSTR lpszCommand,
                     LPCSTR lpszSpare) {
  Report("args.lpParams.inProgram", "%d", InProgram(lpParams));
  Report("args.cmdline", "%s", lpszCmdLine);
  Report("args.result", "%lu", *lpdwResult);
  Report("args.command", "%s", lpszCommand);
  // 1 only when the spare buffer exists and is not the command buffer itself, so the two
  // CopyBuffer calls in OrvaMain cannot overwrite each other.
  Report("args.spareDistinct", "%d", lpszSpare != nullptr && lpszSpare != lpszCommand);
}

void ReportParams(const StubParams &sp) {
  Report("sp.hwndMain", "%s", WindowClass(sp.hwndMain));
  Report("sp.hwndSplash", "%s", WindowClass(sp.hwndSplash));
  Report("sp.hInstance.isProgram", "%d", sp.hInstance == GetModuleHandleA(nullptr));
  Report("sp.lPayloadPos", "%ld", static_cast<long>(sp.lPayloadPos));
  Report("sp.lDiskBase", "%ld", static_cast<long>(sp.lDiskBase));
  Report("sp.lPayloadOffset", "%ld", static_cast<long>(sp.lPayloadOffset));
  Report("sp.cbWritten", "%lu", sp.cbWritten);
  // A seek of 0 from the current position reads where the front end left the payload handle
  // without moving it.
  Report("sp.hPayloadFile.position", "%ld", static_cast<long>(_llseek(sp.hPayloadFile, 0, FILE_CURRENT)));
  Report("sp.fAbort", "%lu", sp.fAbort);
  Report("sp.bError", "%u", sp.bError);
  Report("sp.cxClient", "%ld", static_cast<long>(sp.cxClient));
  Report("sp.cyClient", "%ld", static_cast<long>(sp.cyClient));
  Report("sp.fTimerWait", "%lu", sp.fTimerWait);
  Report("sp.fSilent", "%lu", sp.fSilent);
  Report("sp.fSplashWait", "%lu", sp.fSplashWait);
  Report("sp.dwHeaderFlags", "0x%08lx", sp.dwHeaderFlags);
  Report("sp.fsDisplay", "%u", sp.fsDisplay);
  Report("sp.hpalOverride", "%d", sp.hpalOverride != nullptr);
  Report("sp.sizes.cbPayloadFile", "%lu", sp.sizes.cbPayloadFile);
  Report("sp.sizes.cbEnginePacked", "%lu", sp.sizes.cbEnginePacked);
  Report("sp.rgdwScriptOffsets", "%lu,%lu", sp.rgdwScriptOffsets[0], sp.rgdwScriptOffsets[1]);
  // 1 when the gradient pointer aims at the block's own six-value array instead of somewhere else.
  Report("sp.lpGradient.isOwn", "%d", sp.lpGradient == sp.rgsGradient);
  // The first three values are the red, green and blue starts, and the last three are their
  // changes, as ReportBandsShown reads them.
  Report("sp.rgsGradient", "%d,%d,%d,%d,%d,%d", sp.rgsGradient[0], sp.rgsGradient[1], sp.rgsGradient[2],
         sp.rgsGradient[3], sp.rgsGradient[4], sp.rgsGradient[5]);
  ReportBlock("splash", sp.hmemSplash, sp.lpbiSplash, sp.sizes.cbSplash);
  ReportBlock("script", sp.hmemScript, sp.lpScript, sp.sizes.cbScript);
  Report("sp.lpMemDest", "%d", sp.lpMemDest != nullptr);
  Report("sp.lpfnInflateEntry", "%s", Identify(reinterpret_cast<const void *>(sp.lpfnInflateEntry), nullptr));
  Report("sp.lpfnUpdateCrc", "%s", Identify(reinterpret_cast<const void *>(sp.lpfnUpdateCrc), nullptr));
  Report("sp.lpfnFileWrite", "%s",
         Identify(reinterpret_cast<const void *>(sp.lpfnFileWrite), reinterpret_cast<const void *>(FileWrite)));
  Report("sp.lpfnUpdateScreen", "%s",
         Identify(reinterpret_cast<const void *>(sp.lpfnUpdateScreen), reinterpret_cast<const void *>(UpdateScreen)));
  Report("sp.lpfnDisplayGraphics", "%s",
         Identify(reinterpret_cast<const void *>(sp.lpfnDisplayGraphics),
                  reinterpret_cast<const void *>(DisplayGraphics)));
  Report("sp.lpfnHandleFtp", "%s",
         Identify(reinterpret_cast<const void *>(sp.lpfnHandleFtp), reinterpret_cast<const void *>(HandleFtp)));
  Report("sp.lpfnOrvaMain", "%s",
         Identify(reinterpret_cast<const void *>(sp.lpfnOrvaMain), reinterpret_cast<const void *>(OrvaMain)));
  Report("sp.fShowAtOnce", "%lu", sp.fShowAtOnce);
  const char *lpszTexts = sp.lpszTexts;
  // Three NUL-terminated strings lie back to back: the second starts one past the first's
  // terminator, and the third starts one past the second's; for "A\0BC\0D\0" the value is A|BC|D.
  Report("sp.texts", "%s|%s|%s", lpszTexts, lpszTexts + strlen(lpszTexts) + 1,
         lpszTexts + strlen(lpszTexts) + 1 + strlen(lpszTexts + strlen(lpszTexts) + 1) + 1);
  // The CRC service on the script, between decodes as the contract asks.
  sp.lpfnUpdateCrc(nullptr, 0);
  // The reset call just before clears the service's running register, so this value is the CRC of
  // the script bytes alone.
  Report("script.serviceCrc", "0x%08lx", sp.lpfnUpdateCrc(sp.lpScript, sp.sizes.cbScript));
}

// The temporary file that the front end loaded this engine from.
void ReportEngineFile(void) {
  HMODULE hEngine = nullptr;
  // FROM_ADDRESS finds the module holding ReportEngineFile's own code, which is the engine file
  // rather than the program; UNCHANGED_REFCOUNT means there is no reference to release afterwards.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ReportEngineFile), &hEngine);
  char szPath[ENGINE_PATH] = "";
  GetModuleFileNameA(hEngine, szPath, sizeof szPath);
  Report("engine.path", "%s", szPath);
  char szTemp[ENGINE_PATH] = "";
  GetTempPathA(sizeof szTemp, szTemp);
  Report("engine.tempPath", "%s", szTemp);
  // Every share flag is given so the open does not fail on a sharing conflict with handles already
  // held on the loaded file.
  HANDLE hFile = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  // A failed open gives a size of 0; the block is then cb + 1 bytes so the allocation is never
  // asked for 0 bytes, and the reported size and CRC are for 0 bytes.
  DWORD cb = hFile == INVALID_HANDLE_VALUE ? 0 : GetFileSize(hFile, nullptr);
  HGLOBAL hmem = GlobalAlloc(GMEM_MOVEABLE, cb + 1);
  BYTE *lpb = static_cast<BYTE *>(GlobalLock(hmem));
  DWORD cbRead = 0;
  if (hFile != INVALID_HANDLE_VALUE) {
    ReadFile(hFile, lpb, cb, &cbRead, nullptr);
    CloseHandle(hFile);
  }
  // The byte count actually read is reported, not the file size, so a short read shows up in the
  // report.
  Report("engine.size", "%lu", cbRead);
  Report("engine.crc", "0x%08lx", EngineCrc32(lpb, cbRead));
  GlobalUnlock(hmem);
  GlobalFree(hmem);
}

// Does nothing without a demo directory; it saves the screen as DIR\NAME.bmp and reports the name
// with SaveScreen's TRUE or FALSE.
void Picture(const char *lpszName) {
  if (g_script.szDemoDir[0] == '\0') return;
  // The 32 extra characters hold the backslash, the picture name and ".bmp" beyond a full
  // directory path.
  char szPath[ENGINE_PATH + 32];
  wsprintfA(szPath, "%s\\%s.bmp", g_script.szDemoDir, lpszName);
  Report("demo.picture", "%s %d", lpszName, SaveScreen(szPath));
}

void CopyBuffer(LPSTR lpszDest, const char *lpszText) {
  // An empty script text leaves the front end's buffer as it came; lstrcpynA cuts the copy at
  // ENGINE_BUFFER - 1 characters and always ends it with a NUL.
  if (lpszText[0] != '\0') lstrcpynA(lpszDest, lpszText, ENGINE_BUFFER);
}

}  // namespace

extern "C" DWORD WINAPI OrvaMain(StubParams *lpParams, LPSTR lpszCmdLine, LPDWORD lpdwResult, LPSTR lpszCommand,
                                 LPSTR lpszSpare) {
  g_lpParams = lpParams;
  StubParams &sp = *lpParams;
  ReportArguments(lpParams, lpszCmdLine, lpdwResult, lpszCommand, lpszSpare);
  ReportParams(sp);
  // Before any message is dispatched: only the front end's own paints show.
  ReportBandsShown("background.bandsAtCall");
  // The parse result is not used: parsing goes on past a bad line, and only the first bad line's
  // number (0 when all parsed) reaches the report.
  ParseScript(reinterpret_cast<const char *>(sp.lpScript), sp.sizes.cbScript, &g_script);
  Report("script.badLine", "%d", g_script.iBadLine);
  ReportEngineFile();
  // Comes after ParseScript because it reads the script's disk list; file 1's size is taken from
  // the payload handle the front end left open.
  InitDisks();

  // The splash is held only in demo runs that have one, so its picture is taken while it is still
  // up.
  if (sp.hwndSplash != nullptr && g_script.szDemoDir[0] != '\0') {
    PumpMessages(1200);
    Picture("splash");
  }
  // EndSplash waits at most 15 s for the splash flag to clear and then destroys the splash, so the
  // background window is shown with no splash left.
  EndSplash();
  ShowBackground();
  if (g_script.szDemoDir[0] != '\0') {
    PumpMessages(1000);
    Picture("gradient");
  }
  if (g_script.fProbe) ProbeWindowProcedure();
  InstallEntries();
  if (g_script.szDemoDir[0] != '\0') {
    InvalidateRect(sp.hwndMain, nullptr, FALSE);
    PumpMessages(800);
    Picture("installed");
  }
  // Without a hold line dwHoldMs is 0, and PumpMessages(0) still dispatches whatever is queued
  // once before returning.
  PumpMessages(g_script.dwHoldMs);

  // fResult holds ParseNumber's outcome for the result line, so a missing or malformed number
  // leaves the front end's restart word as it came.
  if (g_script.fResult) *lpdwResult = g_script.dwResult;
  CopyBuffer(lpszCommand, g_script.szCommand);
  CopyBuffer(lpszSpare, g_script.szSpare);
  // The windows are destroyed before the counts are reported, so any callbacks that the
  // destruction sets off are included in them.
  DestroyWindows();

  Report("end.cbWritten", "%lu", sp.cbWritten);
  Report("calls.UpdateScreen", "%lu,%lu", g_calls.rgcUpdateScreen[0], g_calls.rgcUpdateScreen[1]);
  Report("calls.DisplayGraphics", "%lu", g_calls.cDisplayGraphics);
  Report("calls.FileWrite", "%lu,%lu", g_calls.cFileWrite, g_calls.cbFileWrite);
  Report("calls.HandleFtp", "%lu,0x%x", g_calls.cHandleFtp, g_calls.uLastFtpMsg);
  Report("calls.DiskPrompt", "%lu", g_calls.cDiskPrompt);
  Report("end.exit", "0x%08lx", g_script.dwExit);
  // WriteReport does nothing when there was no report line, since the path is then empty; coming
  // last, the file holds every key of the run.
  WriteReport(g_script.szReport);
  return g_script.dwExit;
}
