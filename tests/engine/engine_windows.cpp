// The test engine's part in the front end's windows: it dispatches their
// messages (the front end has no message loop), ends the splash once its
// time is up, shows the background window as the window mode asks, and
// destroys both windows before OrvaMain returns.
// Relies on g_lpParams and on the front end's window procedure.
// Never waits without a bound: a flag that is never cleared is reported.
#include "tests/engine/engine.h"

namespace {

// Pumps until *lpdwFlag is 0 or dwMs pass; TRUE when it went to 0.
BOOL PumpUntilClear(volatile DWORD *lpdwFlag, DWORD dwMs) {
  DWORD dwStart = GetTickCount();
  while (*lpdwFlag != 0) {
    if (GetTickCount() - dwStart > dwMs) return FALSE;
    PumpMessages(20);
  }
  return TRUE;
}

}  // namespace

void PumpMessages(DWORD dwMs) {
  DWORD dwStart = GetTickCount();
  for (;;) {
    MSG msg;
    // Destroying a window of the front end posts a quit message; the
    // engine, not that message, decides when the run ends.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (GetTickCount() - dwStart >= dwMs) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void EndSplash(void) {
  StubParams &sp = *g_lpParams;
  DWORD dwStart = GetTickCount();
  BOOL fEnded = PumpUntilClear(&sp.fSplashWait, 15000);
  Report("splash.ended", "%d", fEnded);
  Report("splash.waitedMs", "%lu", GetTickCount() - dwStart);
  if (sp.hwndSplash != nullptr) DestroyWindow(sp.hwndSplash);
  sp.hwndSplash = nullptr;
  // The splash palette goes with the splash: the bands then take the
  // header's colours instead of indexes into the splash's table.
  if (sp.hpalPaint != nullptr) DeleteObject(sp.hpalPaint);
  sp.hpalPaint = nullptr;
}

void ShowBackground(void) {
  StubParams &sp = *g_lpParams;
  if (!sp.fSilent && !IsWindowVisible(sp.hwndMain)) {
    switch (sp.dwHeaderFlags & ENG_PHF_WINDOWMODE) {
      case ENG_WNDMODE_MAXIMIZED:
        ShowWindow(sp.hwndMain, SW_SHOWMAXIMIZED);
        break;
      case ENG_WNDMODE_THREEQUARTER:
      case ENG_WNDMODE_DEFAULT:
        ShowWindow(sp.hwndMain, SW_SHOW);
        break;
      default:  // ENG_WNDMODE_HIDDEN: the engine draws elsewhere
        break;
    }
  }
  UpdateWindow(sp.hwndMain);
  PumpMessages(0);
  Report("background.shown", "%d", IsWindowVisible(sp.hwndMain) ? 1 : 0);
}

namespace {

// The gradient's component for band i: start plus change * i / 95, kept
// within 0 to 255, as an engine paints its own gradient palette.
int BandComponent(SHORT sStart, SHORT sChange, int i) {
  int c = sStart + sChange * i / (ENG_BANDS - 1);
  return c < 0 ? 0 : c > 255 ? 255 : c;
}

}  // namespace

void ReportBandsShown(const char *lpszKey) {
  const StubParams &sp = *g_lpParams;
  int cShown = 0;
  if (IsWindowVisible(sp.hwndMain)) {
    RECT rc;
    GetClientRect(sp.hwndMain, &rc);
    HDC hdc = GetDC(sp.hwndMain);
    const SHORT *lps = sp.rgsGradient;
    int yTop = 0;
    for (int i = 0; i < ENG_BANDS; ++i) {
      int yBottom = rc.bottom * (i + 1) / ENG_BANDS;
      if (yBottom > yTop) {
        COLORREF cr = RGB(BandComponent(lps[0], lps[3], i), BandComponent(lps[1], lps[4], i),
                          BandComponent(lps[2], lps[5], i));
        if (GetPixel(hdc, rc.right / 2, (yTop + yBottom) / 2) == cr) ++cShown;
      }
      yTop = yBottom;
    }
    ReleaseDC(sp.hwndMain, hdc);
  }
  Report(lpszKey, "%d", cShown);
}

void ProbeWindowProcedure(void) {
  StubParams &sp = *g_lpParams;
  // A private message goes to HandleFtp.
  SendMessageA(sp.hwndMain, ENG_WM_FTPFIRST, 1, 2);
  SendMessageA(sp.hwndMain, ENG_WM_FTPLAST, 3, 4);
  // A tick of a timer of ours other than the wait timer goes to UpdateScreen(0).
  const UINT_PTR idForeign = 77;
  SetTimer(sp.hwndMain, idForeign, 20, nullptr);
  DWORD dwStart = GetTickCount();
  while (g_calls.rgcUpdateScreen[0] == 0 && GetTickCount() - dwStart < 3000) PumpMessages(20);
  KillTimer(sp.hwndMain, idForeign);
  // A timed wait: the wait timer's tick at the background window clears the flag.
  sp.fTimerWait = 1;
  SetTimer(sp.hwndMain, ENG_IDT_WAIT, 20, nullptr);
  BOOL fWaitEnded = PumpUntilClear(&sp.fTimerWait, 3000);
  KillTimer(sp.hwndMain, ENG_IDT_WAIT);
  Report("probe.timedWaitEnded", "%d", fWaitEnded);
}

void DestroyWindows(void) {
  StubParams &sp = *g_lpParams;
  if (sp.hwndSplash != nullptr) DestroyWindow(sp.hwndSplash);
  sp.hwndSplash = nullptr;
  HWND hwndMain = sp.hwndMain;
  DestroyWindow(hwndMain);
  PumpMessages(0);
  Report("end.windowsDestroyed", "%d", !IsWindow(hwndMain));
}
