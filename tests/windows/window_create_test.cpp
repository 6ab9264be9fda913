// The window class and the making of the background and splash windows on
// a real display: sizes and visibility by window mode and switches, styles,
// the splash window's place, palette and timer, and the runs that must make
// no splash window; every device context and drawing object that creation
// takes is given back. Built twice, for a 1050-row and a 480-row screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "gdi_ledger.h"
#include "support/dib_bytes.h"
#include "window_harness.h"

namespace {

// The values that the payload's header, the engine and the program's
// resources rely on, written out here rather than taken from the window
// code's own names, so that a changed name cannot pass unseen.
const char kClassName[] = "KTVRInstall";
const WORD kIconGroup = 108;
const DWORD kModeMaximized = 0, kModeThreeQuarter = 1, kModeHidden = 2, kModeDefault = 3;  // header bits 0-1
const DWORD kCaption = 0x8;
const DWORD kShowAtOnce = 0x40000000;
const UINT kIdtWait = 8297;
const DWORD kSplashTimerMs = 3000;

LONG ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
LONG ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

RECT WindowRect(HWND hwnd) {
  RECT rc = {};
  GetWindowRect(hwnd, &rc);
  return rc;
}

std::string Describe(const RECT &rc) {
  return "(" + std::to_string(rc.left) + ", " + std::to_string(rc.top) + ") " + std::to_string(rc.right - rc.left) +
         " x " + std::to_string(rc.bottom - rc.top);
}

// A 4-bit splash bitmap with its 16 colours.
std::vector<uint8_t> Splash4(int32_t cx, int32_t cy) {
  testdib::Spec s;
  s.biBitCount = 4;
  s.biWidth = cx;
  s.biHeight = cy;
  for (int i = 0; i < 16; ++i) s.table.push_back(testdib::Quad(16 * i, 255 - 16 * i, 100));
  s.bits.assign(testdib::RowBytes(cx, 4) * static_cast<uint32_t>(cy), 0x12);
  return testdib::Pack(s);
}

// A window blocked from being created: the nth window of the front end's
// class from now fails (the system makes windows of its own in between).
HHOOK g_hhookCbt;
int g_cCreationsToFail;

LRESULT CALLBACK BlockCreation(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HCBT_CREATEWND) {
    LPCSTR lpszClass = reinterpret_cast<CBT_CREATEWNDA *>(lParam)->lpcs->lpszClass;
    BOOL fOurs = HIWORD(reinterpret_cast<UINT_PTR>(lpszClass)) != 0 && lstrcmpA(lpszClass, kClassName) == 0;
    if (fOurs && --g_cCreationsToFail == 0) return 1;
  }
  return CallNextHookEx(g_hhookCbt, nCode, wParam, lParam);
}

class StubWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStubState();
    testwin::EnsureClassRegistered();
    texts_.Set("Arial", "Setup of Demo", "Please wait...");
    splash_ = Splash4(300, 200);
    testwin::UseSplash(splash_);
  }
  void TearDown() override {
    if (g_hhookCbt != nullptr) UnhookWindowsHookEx(g_hhookCbt);
    g_hhookCbt = nullptr;
    testwin::TearDownWindows();
  }

  BOOL Create(DWORD dwHeaderFlags, DWORD fSilent, DWORD fShowAtOnce) {
    g_stubParams.dwHeaderFlags = dwHeaderFlags;
    g_stubParams.fSilent = fSilent;
    g_stubParams.fShowAtOnce = fShowAtOnce;
    return CreateStubWindows(testwin::Instance());
  }

  void FailNthCreation(int n) {
    g_cCreationsToFail = n;
    g_hhookCbt = SetWindowsHookExA(WH_CBT, BlockCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hhookCbt, nullptr);
  }

  // The rectangle the system gives a background window of these flags at
  // creation, from a window made the same way and destroyed again.
  RECT DefaultRect(DWORD dwHeaderFlags) {
    DWORD dwStyle = (dwHeaderFlags & kCaption) ? WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX
                                               : WS_POPUP | WS_THICKFRAME;
    HWND hwnd = CreateWindowExA(0, kClassName, " ", dwStyle, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                                testwin::Instance(), nullptr);
    RECT rc = WindowRect(hwnd);
    DestroyWindow(hwnd);
    testwin::TakeQuitMessage();
    return rc;
  }

  testwin::Texts texts_;
  std::vector<uint8_t> splash_;
};

TEST_F(StubWindows, ClassHasTheProcedureIconCursorAndWhiteBrushAndRegistersOnce) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  ATOM atom = GetClassInfoExA(testwin::Instance(), kClassName, &wc);
  EXPECT_EQ(atom, testwin::ClassAtom());
  EXPECT_EQ(wc.style, 0u);
  EXPECT_EQ(wc.lpfnWndProc, MainWndProc);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_NE(wc.hIcon, nullptr);
  EXPECT_EQ(wc.hIcon, LoadIconA(testwin::Instance(), MAKEINTRESOURCEA(kIconGroup)));
  EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(wc.hbrBackground, (HBRUSH)GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(wc.lpszMenuName, nullptr);
  // A second registration of the same class fails, and says so with 0.
  EXPECT_EQ(RegisterStubClass(testwin::Instance()), 0u);
}

enum Place { kScreen, kThreeQuarter, kAsCreated, kMaximized };

struct ModeCase {
  const char *lpszName;
  DWORD dwMode;
  DWORD fSilent, fShowAtOnce;
  Place place;
  BOOL fVisible, fSplash;
};

const ModeCase kModeCases[] = {
    {"maximized", kModeMaximized, 0, 0, kScreen, FALSE, TRUE},
    {"maximized /M4", kModeMaximized, 0, 1, kMaximized, TRUE, FALSE},
    {"maximized /S", kModeMaximized, 1, 0, kScreen, FALSE, FALSE},
    {"three quarters", kModeThreeQuarter, 0, 0, kThreeQuarter, FALSE, TRUE},
    {"three quarters /M4", kModeThreeQuarter, 0, 1, kThreeQuarter, TRUE, FALSE},
    {"three quarters /S: full height", kModeThreeQuarter, 1, 0, kScreen, FALSE, FALSE},
    {"hidden", kModeHidden, 0, 0, kScreen, FALSE, TRUE},
    {"hidden /M4", kModeHidden, 0, 1, kScreen, FALSE, FALSE},
    {"hidden /S", kModeHidden, 1, 0, kScreen, FALSE, FALSE},
    {"default", kModeDefault, 0, 0, kAsCreated, FALSE, TRUE},
    {"default /M4", kModeDefault, 0, 1, kAsCreated, FALSE, FALSE},
    {"default /S", kModeDefault, 1, 0, kScreen, FALSE, FALSE},
    {"/S and /M4 together", kModeThreeQuarter, 1, 1, kScreen, FALSE, FALSE},
};

TEST_F(StubWindows, BackgroundWindowIsSizedAndShownByWindowModeAndSwitches) {
  const LONG cx = ScreenWidth(), cy = ScreenHeight();
  // Three quarters of the screen's height, truncated.
  const LONG cyThreeQuarter = cy * 3 / 4;
  if (cy == 1050) {
    EXPECT_EQ(cyThreeQuarter, 787);
  } else if (cy == 480) {
    EXPECT_EQ(cyThreeQuarter, 360);
  }

  for (DWORD dwCaption : {DWORD(0), kCaption}) {
    for (const ModeCase &c : kModeCases) {
      SCOPED_TRACE(std::string(c.lpszName) + (dwCaption ? ", caption" : ", popup"));
      RECT rcDefault = DefaultRect(dwCaption);
      testwin::GdiLedger ledger;
      ASSERT_TRUE(Create(dwCaption | c.dwMode, c.fSilent, c.fShowAtOnce));
      HWND hwnd = g_hwndMain;
      ASSERT_NE(hwnd, nullptr);
      RECT rc = WindowRect(hwnd);
      switch (c.place) {
        case kScreen:
          EXPECT_EQ(Describe(rc), Describe({0, 0, cx, cy}));
          break;
        case kThreeQuarter:
          EXPECT_EQ(Describe(rc), Describe({0, 0, cx, cyThreeQuarter}));
          break;
        case kAsCreated:
          EXPECT_EQ(Describe(rc), Describe(rcDefault));
          break;
        case kMaximized: {
          EXPECT_TRUE(IsZoomed(hwnd));
          // Never moved to the screen's size first: the restored place is
          // the one it was created with.
          WINDOWPLACEMENT wp = {};
          wp.length = sizeof wp;
          GetWindowPlacement(hwnd, &wp);
          EXPECT_EQ(Describe(wp.rcNormalPosition), Describe(rcDefault));
          break;
        }
      }
      if (c.place != kMaximized) {
        EXPECT_FALSE(IsZoomed(hwnd));
      }
      EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.fVisible != FALSE);

      RECT rcClient;
      GetClientRect(hwnd, &rcClient);
      EXPECT_EQ(g_stubParams.cxClient, rcClient.right);
      EXPECT_EQ(g_stubParams.cyClient, rcClient.bottom);

      EXPECT_EQ(g_stubParams.hwndSplash != nullptr, c.fSplash != FALSE);
      EXPECT_EQ(g_stubParams.fSplashWait, c.fSplash ? 1u : 0u);
      EXPECT_EQ(g_stubParams.hpalPaint != nullptr, c.fSplash != FALSE) << "4-bit splash: a palette with the splash";

      // What creation took it gave back, but for the paint palette, which
      // the start routine deletes at the end of the run. The screen is
      // always measured; a splash is painted in its own font, a shown
      // background in 96 brushes.
      EXPECT_EQ(ledger.Unbalanced(g_stubParams.hpalPaint), "");
      EXPECT_GE(ledger.Calls("GetDC"), 1);
      if (c.fSplash) {
        EXPECT_EQ(ledger.Calls("CreatePalette"), 1);
        EXPECT_GE(ledger.Calls("CreateFontA"), 1);
      }
      if (c.fVisible) {
        EXPECT_GE(ledger.Calls("CreateSolidBrush"), 96);
      }
      testwin::TearDownWindows();
      texts_.Set("Arial", "Setup of Demo", "Please wait...");
      testwin::UseSplash(splash_);
    }
  }
}

TEST_F(StubWindows, BackgroundStyleFollowsTheCaptionBitAndTheModeTheLowTwoBitsAlone) {
  const struct {
    DWORD dwHeaderFlags;
    DWORD dwSet, dwClear;
  } kCases[] = {
      {kModeHidden, WS_POPUP | WS_THICKFRAME, WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_VISIBLE},
      {kModeHidden | kCaption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, WS_POPUP | WS_VISIBLE},
      // The header's other bits are not the window code's: the start routine
      // turns show-at-once into fShowAtOnce, and the mode is bits 0-1 alone
      // (bit 2 beside them is the engine's).
      {kModeHidden | kShowAtOnce | 0x00011104, WS_POPUP | WS_THICKFRAME,
       WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_VISIBLE},
  };
  for (const auto &c : kCases) {
    ASSERT_TRUE(Create(c.dwHeaderFlags, 0, 0));
    LONG lStyle = GetWindowLongA(g_hwndMain, GWL_STYLE);
    EXPECT_EQ(lStyle & c.dwSet, static_cast<LONG>(c.dwSet)) << c.dwHeaderFlags;
    EXPECT_EQ(lStyle & c.dwClear, 0) << c.dwHeaderFlags;
    EXPECT_EQ(Describe(WindowRect(g_hwndMain)), Describe({0, 0, ScreenWidth(), ScreenHeight()}))
        << c.dwHeaderFlags << ": hidden mode takes the whole screen";
    char szText[16] = {};
    GetWindowTextA(g_hwndMain, szText, sizeof szText);
    EXPECT_STREQ(szText, " ");

    HWND hwndSplash = g_stubParams.hwndSplash;
    ASSERT_NE(hwndSplash, nullptr);
    LONG lSplash = GetWindowLongA(hwndSplash, GWL_STYLE);
    EXPECT_EQ(lSplash & (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME), WS_POPUP | WS_VISIBLE);
    GetWindowTextA(hwndSplash, szText, sizeof szText);
    EXPECT_STREQ(szText, "Setup of Demo");
    char szClass[32] = {};
    GetClassNameA(hwndSplash, szClass, sizeof szClass);
    EXPECT_STREQ(szClass, kClassName);
    testwin::TearDownWindows();
    texts_.Set("Arial", "Setup of Demo", "Please wait...");
    testwin::UseSplash(splash_);
  }
}

TEST_F(StubWindows, SplashIsCentredOnTheClientSizedRectangleTruncatingTowardZero) {
  ASSERT_TRUE(Create(kModeThreeQuarter, 0, 0));
  const LONG cxClient = g_stubParams.cxClient, cyClient = g_stubParams.cyClient;
  testwin::TearDownWindows();

  const struct {
    LONG dcx, dcy;  // bitmap size less the client size
    LONG x, y;      // expected screen position
  } kCases[] = {
      {5, 5, -2, -2},  // 5 wider and taller: -2, not -3
      {-5, -5, 2, 2},
      {0, 0, 0, 0},
      {-(cxClient - 300), -(cyClient - 200), (cxClient - 300) / 2, (cyClient - 200) / 2},
  };
  for (const auto &c : kCases) {
    ResetStubState();
    texts_.Set("Arial", "Setup of Demo", "Please wait...");
    std::vector<uint8_t> splash = Splash4(cxClient + c.dcx, cyClient + c.dcy);
    testwin::UseSplash(splash);
    ASSERT_TRUE(Create(kModeThreeQuarter, 0, 0));
    ASSERT_NE(g_stubParams.hwndSplash, nullptr);
    RECT rc = WindowRect(g_stubParams.hwndSplash);
    EXPECT_EQ(Describe(rc), Describe({c.x, c.y, c.x + cxClient + c.dcx, c.y + cyClient + c.dcy}))
        << "bitmap " << c.dcx << ", " << c.dcy << " off the client size";
    EXPECT_TRUE(IsWindowVisible(g_stubParams.hwndSplash));
    testwin::TearDownWindows();
  }
}

TEST_F(StubWindows, SplashPaletteIsMadeForUpToEightBitsAndNoneAbove) {
  const struct {
    WORD biBitCount;
    int cEntries;  // 0: no palette
  } kCases[] = {{1, 2}, {4, 16}, {8, 256}, {24, 0}, {32, 0}};
  for (const auto &c : kCases) {
    ResetStubState();
    texts_.Set("Arial", "Setup of Demo", "Please wait...");
    testdib::Spec s;
    s.biBitCount = c.biBitCount;
    s.biWidth = 64;
    s.biHeight = 32;
    s.table.assign(c.cEntries, testdib::Quad(9, 8, 7));
    s.bits.assign(testdib::RowBytes(64, c.biBitCount) * 32, 0);
    std::vector<uint8_t> splash = testdib::Pack(s);
    testwin::UseSplash(splash);
    ASSERT_TRUE(Create(kModeHidden, 0, 0));
    EXPECT_NE(g_stubParams.hwndSplash, nullptr) << c.biBitCount << " bits: the splash window is made";
    WORD cEntries = 0;
    if (g_stubParams.hpalPaint != nullptr) GetObjectA(g_stubParams.hpalPaint, sizeof cEntries, &cEntries);
    EXPECT_EQ(cEntries, c.cEntries) << c.biBitCount << " bits";
    EXPECT_EQ(g_stubParams.hpalPaint != nullptr, c.cEntries != 0) << c.biBitCount << " bits";
    testwin::TearDownWindows();
  }
}

// A splash bitmap that is missing or does not hold its header and colour
// tables makes no splash window and no palette, and the engine is not left
// waiting for a splash that never comes.
TEST_F(StubWindows, BitmapOutsideItsBlockMakesNoSplashWindowNoPaletteAndNoWait) {
  std::vector<uint8_t> small8 = [] {
    testdib::Spec s;
    s.biBitCount = 8;
    s.biClrUsed = 20;
    s.biWidth = 4;
    s.biHeight = 4;
    s.table.assign(20, testdib::Quad(1, 2, 3));  // the palette reads 256 entries
    s.bits.assign(16, 0);
    return testdib::Pack(s);
  }();
  std::vector<uint8_t> good = Splash4(40, 20);
  std::vector<uint8_t> manyColours = good;
  reinterpret_cast<BITMAPINFOHEADER *>(manyColours.data())->biClrUsed = 0xFFFF;
  struct Case {
    const char *lpszName;
    std::vector<uint8_t> *lpBlock;  // null: no bitmap at all
    LONG cbAdjust;
  };
  const Case kCases[] = {
      {"no bitmap", nullptr, 0},
      {"block shorter than the header", &good, -static_cast<LONG>(good.size()) + 39},
      {"table cut short", &good, -static_cast<LONG>(good.size()) + 40 + 63},
      {"palette reaches past the block", &small8, 0},
      {"biClrUsed past the block", &manyColours, 0},
  };
  for (const Case &c : kCases) {
    ResetStubState();
    texts_.Set("Arial", "Setup of Demo", "Please wait...");
    if (c.lpBlock != nullptr) {
      testwin::UseSplash(*c.lpBlock, static_cast<DWORD>(static_cast<LONG>(c.lpBlock->size()) + c.cbAdjust));
    }
    EXPECT_TRUE(Create(kModeHidden, 0, 0)) << c.lpszName;
    EXPECT_NE(g_hwndMain, nullptr) << c.lpszName;
    EXPECT_EQ(g_stubParams.hwndSplash, nullptr) << c.lpszName;
    EXPECT_EQ(g_stubParams.hpalPaint, nullptr) << c.lpszName;
    EXPECT_EQ(g_stubParams.fSplashWait, 0u) << c.lpszName;
    testwin::TearDownWindows();
  }
}

TEST_F(StubWindows, SplashWindowThatCannotBeCreatedLeavesNoWaitAndNoTimer) {
  FailNthCreation(2);  // the background window is made, the splash window not
  ASSERT_TRUE(Create(kModeHidden, 0, 0));
  EXPECT_NE(g_hwndMain, nullptr);
  EXPECT_EQ(g_stubParams.hwndSplash, nullptr);
  EXPECT_EQ(g_stubParams.fSplashWait, 0u);
  // The palette was made before the window, as for any splash.
  EXPECT_NE(g_stubParams.hpalPaint, nullptr);
  // A timer started anyway (on no window, or on the background window)
  // would tick within 3000 ms; wait past that for any tick at all.
  DWORD dwStart = GetTickCount();
  while (GetTickCount() - dwStart < kSplashTimerMs + 500) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      EXPECT_NE(msg.message, static_cast<UINT>(WM_TIMER)) << "timer " << msg.wParam;
      DispatchMessageA(&msg);
    }
    Sleep(20);
  }
  EXPECT_EQ(g_stubParams.fSplashWait, 0u);
}

TEST_F(StubWindows, BackgroundWindowThatCannotBeCreatedEndsTheRunBeforeAnythingElse) {
  FailNthCreation(1);
  EXPECT_FALSE(Create(kModeThreeQuarter, 0, 0));
  EXPECT_EQ(g_hwndMain, nullptr);
  EXPECT_EQ(g_stubParams.hwndSplash, nullptr);
  EXPECT_EQ(g_stubParams.hpalPaint, nullptr);
  EXPECT_EQ(g_stubParams.fSplashWait, 0u);
  EXPECT_EQ(g_stubParams.cxClient, 0) << "nothing measured";
  EXPECT_EQ(g_stubParams.cyClient, 0);
}

// The splash timer is the only thing that ends the splash wait: its first
// tick comes no sooner than 3000 ms after the splash was made, and every
// later one clears the flag again.
TEST_F(StubWindows, SplashTimerClearsTheWaitAtEachTickOfIdentifier8297) {
  ASSERT_TRUE(Create(kModeHidden, 0, 0));
  HWND hwndSplash = g_stubParams.hwndSplash;
  ASSERT_NE(hwndSplash, nullptr);
  EXPECT_EQ(g_stubParams.fSplashWait, 1u);

  for (int iTick = 0; iTick < 2; ++iTick) {
    DWORD dwStart = GetTickCount();
    BOOL fTicked = FALSE;
    while (!fTicked && GetTickCount() - dwStart < 10000) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER) {
          EXPECT_EQ(msg.hwnd, hwndSplash);
          EXPECT_EQ(msg.wParam, static_cast<WPARAM>(kIdtWait));
        }
        DispatchMessageA(&msg);
        if (g_stubParams.fSplashWait == 0) fTicked = TRUE;
      }
      Sleep(10);
    }
    ASSERT_TRUE(fTicked) << "tick " << iTick;
    EXPECT_GE(GetTickCount() - dwStart, 2900u) << "tick " << iTick;
    g_stubParams.fSplashWait = 1;  // as if the splash were still awaited
  }
}

}  // namespace
