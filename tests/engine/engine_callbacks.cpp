// The test engine's entry points that the front end calls back while the
// engine runs: UpdateScreen, DisplayGraphics, FileWrite and HandleFtp.
// Each counts its calls for the report. Which of them a build exports is
// its .def file's choice (CMakeLists.txt).
// Relies on g_lpParams. Never calls extraction: these run inside it.
#include "tests/engine/engine.h"

EngineCalls g_calls;

extern "C" DWORD WINAPI UpdateScreen(DWORD fDecoding) {
  ++g_calls.rgcUpdateScreen[fDecoding ? 1 : 0];
  // Keep the windows answering through a long decode.
  if (fDecoding) PumpMessages(0);
  return 0;
}

extern "C" DWORD WINAPI DisplayGraphics(HWND hwnd, HDC hdc) {
  ++g_calls.cDisplayGraphics;
  if (g_script.szDemoDir[0] == '\0' || g_calls.cInstalled == 0) return 0;
  // The demo's status line over the gradient.
  char szText[128];
  int cch = wsprintfA(szText, "Installed %d files", g_calls.cInstalled);
  RECT rc;
  GetClientRect(hwnd, &rc);
  rc.top = rc.bottom - 80;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(255, 255, 255));
  DrawTextA(hdc, szText, cch, &rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  return 0;
}

extern "C" UINT WINAPI FileWrite(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer) {
  ++g_calls.cFileWrite;
  g_calls.cbFileWrite += cbBuffer;
  return _lwrite(hFile, static_cast<LPCCH>(lpBuffer), cbBuffer);
}

extern "C" DWORD WINAPI HandleFtp(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ++g_calls.cHandleFtp;
  g_calls.uLastFtpMsg = uMsg;
  return 0;
}
