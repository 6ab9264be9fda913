// The front end's two windows: the window class, the background and splash
// windows with the splash palette, the window procedure and its painting.
// Relies on g_stubParams and g_hwndMain; runs on the program's one thread.
// Never keeps state of its own between messages: all of it is in the block.
#pragma once

#include "platform/platform.h"

// The one window class of both windows.
#define STUB_CLASS_NAME "KTVRInstall"
// The class icon's resource (icon group) identifier.
#define IDI_STUB 108
// The splash window's timer interval.
#define SPLASH_TIMER_MS 3000

// Registers the class; its atom widened to 32 bits, 0 on failure.
DWORD RegisterStubClass(HINSTANCE hInstance);

// Creates, sizes and shows the windows by window mode and switches, and
// the splash palette and window when they are due. FALSE when the
// background window could not be created; TRUE whatever became of the splash.
BOOL CreateStubWindows(HINSTANCE hInstance);

// Makes the splash palette from the colour table behind the 40-byte header
// into hpalPaint; leaves hpalPaint alone for more than 8 bits per pixel.
void CreateSplashPalette(const BITMAPINFOHEADER *lpbi);

// cxClient and cyClient become the background window's client size.
void UpdateClientSize(void);

// The window procedure of both windows, exported by this plain name.
extern "C" __declspec(dllexport) LRESULT CALLBACK MainWndProc(HWND hwnd, UINT uMsg, WPARAM wParam,
                                                              LPARAM lParam);

// The procedure's parts. Paints either window (WM_PAINT).
void PaintStubWindow(HWND hwnd);
// Body of a splash window's paint and of a background window's paint, into
// a device context that has the paint's palette selected.
void PaintSplash(HDC hdc);
void PaintBackground(HDC hdc, BOOL fPaletteIndexes);
// Realizes the engine's palette or the paint palette for hwnd; the number
// of entries that changed (WM_QUERYNEWPALETTE, WM_PALETTECHANGED).
LRESULT RealizeStubPalette(HWND hwnd);
