// Creates the background window, sizes and shows it by the header's window
// mode and the switches, then makes the splash palette and the splash
// window with its timer when the run calls for a splash.
// Relies on the class being registered and on dwHeaderFlags, fSilent,
// fShowAtOnce, lpszTexts, lpbiSplash and sizes.cbSplash being filled in.
// Never makes a splash window for a bitmap whose header and colour tables
// do not lie within its block, and never sets fSplashWait without a splash
// window whose timer will clear it again.
#include "params/stub_params.h"
#include "frontend/payload_header.h"
#include "frontend/stub_windows.h"
#include "frontend/window_layout.h"

namespace {

#define BACKGROUND_STYLE_CAPTION (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX)
#define BACKGROUND_STYLE_POPUP (WS_POPUP | WS_THICKFRAME)

// The screen's size into cxClient and cyClient, through the window's device.
void MeasureScreen(HWND hwnd) {
  HDC hdc = GetDC(hwnd);
  g_stubParams.cxClient = GetDeviceCaps(hdc, HORZRES);
  g_stubParams.cyClient = GetDeviceCaps(hdc, VERTRES);
  ReleaseDC(hwnd, hdc);
}

// Places the background window by window mode; W x H is its outer size.
void PlaceBackgroundWindow(HWND hwnd) {
  StubParams &sp = g_stubParams;
  UINT uMode = sp.dwHeaderFlags & PHF_WINDOWMODE;
  if (!sp.fSilent) {
    if (uMode == WNDMODE_MAXIMIZED) {
      if (sp.fShowAtOnce) {
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      } else {
        SetWindowPos(hwnd, nullptr, 0, 0, sp.cxClient, sp.cyClient, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(hwnd, SW_HIDE);
      }
    } else if (uMode == WNDMODE_THREEQUARTER) {
      sp.cyClient = sp.cyClient * 3 / 4;
      SetWindowPos(hwnd, nullptr, 0, 0, sp.cxClient, sp.cyClient, SWP_NOZORDER);
      ShowWindow(hwnd, sp.fShowAtOnce ? SW_SHOW : SW_HIDE);
    }
  }
  // Silent runs take the whole screen in every mode.
  if (sp.fSilent || uMode == WNDMODE_HIDDEN) {
    SetWindowPos(hwnd, nullptr, 0, 0, sp.cxClient, sp.cyClient, SWP_NOZORDER);
  }
}

// The splash window centred on a rectangle of the background's client size
// at the screen's top-left corner, its first paint, and its timer.
void CreateSplashWindow(HINSTANCE hInstance) {
  StubParams &sp = g_stubParams;
  const BITMAPINFOHEADER *lpbi = sp.lpbiSplash;
  CreateSplashPalette(lpbi);
  sp.hwndSplash = CreateWindowExA(0, STUB_CLASS_NAME, StubText(HEADER_TEXT_TITLE), WS_POPUP | WS_VISIBLE,
                                  CW_USEDEFAULT, 100, CW_USEDEFAULT, 100, nullptr, nullptr, hInstance, nullptr);
  // Without a window no timer would ever clear the wait flag, and the
  // engine would wait for ever: leave it 0.
  if (sp.hwndSplash == nullptr) return;
  SetWindowPos(sp.hwndSplash, nullptr, CentredOrigin(sp.cxClient, lpbi->biWidth),
               CentredOrigin(sp.cyClient, lpbi->biHeight), lpbi->biWidth, lpbi->biHeight, SWP_NOZORDER);
  UpdateWindow(sp.hwndSplash);
  sp.fSplashWait = 1;
  SetTimer(sp.hwndSplash, IDT_WAIT, SPLASH_TIMER_MS, nullptr);
}

}  // namespace

BOOL CreateStubWindows(HINSTANCE hInstance) {
  StubParams &sp = g_stubParams;
  DWORD dwStyle = (sp.dwHeaderFlags & PHF_CAPTION) ? BACKGROUND_STYLE_CAPTION : BACKGROUND_STYLE_POPUP;
  g_hwndMain = CreateWindowExA(0, STUB_CLASS_NAME, " ", dwStyle, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                               nullptr, hInstance, nullptr);
  if (g_hwndMain == nullptr) return FALSE;

  MeasureScreen(g_hwndMain);
  PlaceBackgroundWindow(g_hwndMain);
  UpdateClientSize();
  UpdateWindow(g_hwndMain);

  if (sp.fSilent || sp.fShowAtOnce) return TRUE;
  // No palette and no window for a bitmap that is missing or whose header
  // and colour tables run past its block; the wait flag stays 0.
  if (!SplashTableFits(sp.lpbiSplash, sp.sizes.cbSplash)) return TRUE;
  CreateSplashWindow(hInstance);
  return TRUE;
}
