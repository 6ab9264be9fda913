// The window procedure of the background and splash windows: painting,
// palette messages, the two wait timers, the Close command as the abort
// flag, the engine's private messages and its video window's stop.
// Relies on g_stubParams for all its state; the engine's entry points are
// called only while their pointers are set.
// Never closes a window on the system menu's Close: extraction and the
// engine see the abort flag instead.
#include "params/stub_params.h"
#include "frontend/stub_windows.h"

#include <mmsystem.h>

// The video window's notification (vfw.h's value, not worth that header).
#ifndef MCIWNDM_NOTIFYMODE
#define MCIWNDM_NOTIFYMODE (WM_USER + 200)
#endif

namespace {

void OnTimer(HWND hwnd, WPARAM wParam) {
  StubParams &sp = g_stubParams;
  if (hwnd == sp.hwndSplash) {
    sp.fSplashWait = 0;  // any tick at the splash window ends the splash wait
  } else if (wParam == IDT_WAIT) {
    sp.fTimerWait = 0;
  } else if (sp.lpfnUpdateScreen != nullptr) {
    sp.lpfnUpdateScreen(0);
  }
}

// A stopped video window of the engine's plays again or closes.
void OnVideoStopped(HWND hwndVideo) {
  UINT uMsg = (g_stubParams.fsDisplay & DSF_LOOPVIDEO) ? MCI_PLAY : WM_CLOSE;
  SendMessageA(hwndVideo, uMsg, 0, 0);
}

}  // namespace

extern "C" LRESULT CALLBACK MainWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  StubParams &sp = g_stubParams;
  switch (uMsg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      PaintStubWindow(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // paints draw over what is there; nothing is erased
    case WM_SYSCOMMAND:
      // The system keeps its own data in the four low bits: a Close with
      // any of them set is still a Close, and must cancel rather than
      // destroy the window under the running engine.
      if ((wParam & 0xFFF0) != SC_CLOSE) break;
      sp.fAbort = 1;
      return 0;
    case WM_TIMER:
      OnTimer(hwnd, wParam);
      return 0;
    case WM_QUERYNEWPALETTE:
      return RealizeStubPalette(hwnd);
    case WM_PALETTECHANGED:
      if ((HWND)wParam == hwnd) return 0;  // our own realization
      return RealizeStubPalette(hwnd);
    case WM_FTPFIRST:
    case WM_FTPLAST:
      if (sp.lpfnHandleFtp != nullptr) sp.lpfnHandleFtp(uMsg, wParam, lParam);
      return 0;
    case MCIWNDM_NOTIFYMODE:
      if (lParam == MCI_MODE_STOP) OnVideoStopped((HWND)wParam);
      return 0;
  }
  return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}
