// The window procedure's message table on real windows: timer ticks at
// either window, the Close command, the private messages for the engine,
// the video window's stop, destruction, erasing and sizing, and the
// messages that go to the default procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "window_harness.h"

namespace {

// The values that the engine and its video window rely on, written out
// here rather than taken from the window code's own names, so that a
// changed name cannot pass unseen.
const UINT kIdtWait = 8297;
const UINT kFtpFirst = 0x401, kFtpLast = 0x402;
const UINT kNotifyMode = 0x4C8;  // the video window's mode notification
const LPARAM kModeStop = 525, kModePlay = 526, kModePause = 529;
const UINT kMciPlay = 0x0806, kClose = 0x0010;
const BYTE kNoGradient = 0x01, kLoopVideo = 0x04;

class Messages : public ::testing::Test {
 protected:
  void SetUp() override { MakeWindows(); }
  void TearDown() override { testwin::TearDownWindows(); }

  // A run with a hidden background window and a splash window (a 24-bit
  // bitmap: no palette), with the engine's entry points in place.
  void MakeWindows() {
    ResetStubState();
    testwin::EnsureClassRegistered();
    texts_.Set("Tahoma", "Setup", "Please wait");
    splash_ = testwin::Bitmap24(64, 32, [](int32_t, int32_t) { return RGB(0, 0, 128); });
    testwin::UseSplash(splash_);
    g_stubParams.dwHeaderFlags = 2;  // hidden
    ASSERT_TRUE(CreateStubWindows(testwin::Instance()));
    ASSERT_NE(g_stubParams.hwndSplash, nullptr);
    testwin::InstallFakeEngine();
  }

  testwin::Texts texts_;
  std::vector<uint8_t> splash_;
};

TEST_F(Messages, TimerTicksEndTheSplashWaitTheEnginesWaitOrGoToUpdateScreen) {
  const struct {
    const char *lpszName;
    BOOL fAtSplash;
    WPARAM idTimer;
    BOOL fEngine;
    DWORD fSplashWait, fTimerWait;  // after the tick; both are 1 before
    size_t cUpdateScreen;
  } kCases[] = {
      {"splash window, 8297", TRUE, kIdtWait, TRUE, 0, 1, 0},
      {"splash window, any other timer", TRUE, 5, TRUE, 0, 1, 0},
      {"background, 8297", FALSE, kIdtWait, TRUE, 1, 0, 0},
      {"background, another timer", FALSE, 5, TRUE, 1, 1, 1},
      {"background, another timer, no engine yet", FALSE, 5, FALSE, 1, 1, 0},
  };
  for (const auto &c : kCases) {
    g_stubParams.fSplashWait = g_stubParams.fTimerWait = 1;
    testwin::Calls().rgUpdateScreen.clear();
    g_stubParams.lpfnUpdateScreen = c.fEngine ? testwin::FakeUpdateScreen : nullptr;
    HWND hwnd = c.fAtSplash ? g_stubParams.hwndSplash : g_hwndMain;
    EXPECT_EQ(SendMessageA(hwnd, WM_TIMER, c.idTimer, 0), 0) << c.lpszName;
    EXPECT_EQ(g_stubParams.fSplashWait, c.fSplashWait) << c.lpszName;
    EXPECT_EQ(g_stubParams.fTimerWait, c.fTimerWait) << c.lpszName;
    ASSERT_EQ(testwin::Calls().rgUpdateScreen.size(), c.cUpdateScreen) << c.lpszName;
    if (c.cUpdateScreen != 0) {
      EXPECT_EQ(testwin::Calls().rgUpdateScreen[0], 0u) << "a tick, not a decode";
    }
  }
}

// The system menu's Close sets the abort flag and closes nothing, whatever
// the system keeps in the command's four low bits (a Close that reached the
// default procedure would destroy the window under the running engine);
// other commands are the default procedure's.
TEST_F(Messages, CloseCommandSetsTheAbortFlagAndNeverClosesTheWindow) {
  const struct {
    const char *lpszName;
    BOOL fAtSplash;
    WPARAM wCommand;
    DWORD fAbortBefore, fAbortAfter;
  } kCases[] = {
      {"Close at the background", FALSE, SC_CLOSE, 0, 1},
      {"a second Close stores 1 again", FALSE, SC_CLOSE, 7, 1},
      {"Close at the splash window", TRUE, SC_CLOSE, 0, 1},
      {"Close + 1", FALSE, SC_CLOSE + 1, 0, 1},
      {"Close + 15", FALSE, SC_CLOSE + 15, 0, 1},
      {"Close + 2 at the splash window", TRUE, SC_CLOSE + 2, 0, 1},
      {"another command is not a cancel", FALSE, SC_MINIMIZE, 0, 0},
  };
  for (const auto &c : kCases) {
    testwin::TearDownWindows();
    MakeWindows();
    HWND hwnd = c.fAtSplash ? g_stubParams.hwndSplash : g_hwndMain;
    g_stubParams.fAbort = c.fAbortBefore;
    LRESULT lResult = SendMessageA(hwnd, WM_SYSCOMMAND, c.wCommand, 0);
    EXPECT_EQ(g_stubParams.fAbort, c.fAbortAfter) << c.lpszName;
    EXPECT_TRUE(IsWindow(hwnd)) << c.lpszName;
    EXPECT_FALSE(testwin::TakeQuitMessage()) << c.lpszName;
    EXPECT_EQ(lResult, 0) << c.lpszName;
  }
}

TEST_F(Messages, PrivateMessagesGoToHandleFtpWhenTheEngineHasIt) {
  for (UINT uMsg : {kFtpFirst, kFtpLast}) {
    testwin::Calls().rgFtp.clear();
    EXPECT_EQ(SendMessageA(g_hwndMain, uMsg, 0x1234, 0x56789A), 0) << "HandleFtp's 77 is not the result";
    ASSERT_EQ(testwin::Calls().rgFtp.size(), 1u);
    EXPECT_EQ(testwin::Calls().rgFtp[0].uMsg, uMsg);
    EXPECT_EQ(testwin::Calls().rgFtp[0].wParam, 0x1234u);
    EXPECT_EQ(testwin::Calls().rgFtp[0].lParam, 0x56789A);
  }
  g_stubParams.lpfnHandleFtp = nullptr;
  testwin::Calls().rgFtp.clear();
  EXPECT_EQ(SendMessageA(g_hwndMain, kFtpFirst, 1, 2), 0);
  EXPECT_EQ(SendMessageA(g_hwndMain, kFtpLast, 1, 2), 0);
  EXPECT_TRUE(testwin::Calls().rgFtp.empty());
}

// A stand-in for the engine's video window: records what it is sent.
struct Sent {
  UINT uMsg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Sent> g_rgSentToVideo;

LRESULT CALLBACK VideoProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == kClose || uMsg == kMciPlay) {
    g_rgSentToVideo.push_back({uMsg, wParam, lParam});
    return 0;
  }
  return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

TEST_F(Messages, StoppedVideoWindowPlaysAgainUnderLoopVideoAndClosesOtherwise) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = VideoProc;
  wc.hInstance = testwin::Instance();
  wc.lpszClassName = "FakeVideo";
  RegisterClassA(&wc);
  HWND hwndVideo = CreateWindowExA(0, "FakeVideo", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   testwin::Instance(), nullptr);
  ASSERT_NE(hwndVideo, nullptr);

  const struct {
    const char *lpszName;
    LPARAM lMode;
    BYTE fsDisplay;
    std::vector<UINT> rguSent;
  } kCases[] = {
      {"stopped, loop", kModeStop, kLoopVideo, {kMciPlay}},
      {"stopped, loop among other flags", kModeStop, kLoopVideo | kNoGradient, {kMciPlay}},
      {"stopped, no loop", kModeStop, kNoGradient, {kClose}},
      {"playing", kModePlay, kLoopVideo, {}},
      {"paused", kModePause, 0, {}},
  };
  for (const auto &c : kCases) {
    g_rgSentToVideo.clear();
    g_stubParams.fsDisplay = c.fsDisplay;
    EXPECT_EQ(SendMessageA(g_hwndMain, kNotifyMode, reinterpret_cast<WPARAM>(hwndVideo), c.lMode), 0) << c.lpszName;
    ASSERT_EQ(g_rgSentToVideo.size(), c.rguSent.size()) << c.lpszName;
    for (size_t i = 0; i < c.rguSent.size(); ++i) {
      EXPECT_EQ(g_rgSentToVideo[i].uMsg, c.rguSent[i]) << c.lpszName;
      EXPECT_EQ(g_rgSentToVideo[i].wParam, 0u) << c.lpszName;
      EXPECT_EQ(g_rgSentToVideo[i].lParam, 0) << c.lpszName;
    }
  }
  DestroyWindow(hwndVideo);
}

TEST_F(Messages, DestroyingEitherWindowPostsTheQuitMessage) {
  ASSERT_FALSE(testwin::TakeQuitMessage());
  DestroyWindow(g_stubParams.hwndSplash);
  EXPECT_TRUE(testwin::TakeQuitMessage()) << "splash window";
  DestroyWindow(g_hwndMain);
  EXPECT_TRUE(testwin::TakeQuitMessage()) << "background window";
}

// Counts the erase messages that reach the procedure.
WNDPROC g_lpfnStubProc;
int g_cErase;

LRESULT CALLBACK CountErase(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_ERASEBKGND) ++g_cErase;
  return CallWindowProcA(g_lpfnStubProc, hwnd, uMsg, wParam, lParam);
}

TEST_F(Messages, SizingInvalidatesTheWholeClientWithEraseAndEraseDrawsNothing) {
  HWND hwnd = g_hwndMain;
  DestroyWindow(g_stubParams.hwndSplash);  // nothing over the background
  g_stubParams.hwndSplash = nullptr;
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  g_lpfnStubProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountErase)));

  ValidateRect(hwnd, nullptr);
  RECT rcClient;
  GetClientRect(hwnd, &rcClient);
  EXPECT_EQ(SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rcClient.right, rcClient.bottom)), 0);
  RECT rcUpdate = {};
  EXPECT_TRUE(GetUpdateRect(hwnd, &rcUpdate, FALSE));
  EXPECT_TRUE(EqualRect(&rcUpdate, &rcClient));
  g_cErase = 0;
  UpdateWindow(hwnd);
  EXPECT_EQ(g_cErase, 1) << "the invalidation asked for erasing";

  // Erasing answers 1 and leaves the pixels alone (no white class brush).
  testwin::FillClient(hwnd, RGB(255, 0, 255));
  HDC hdc = GetDC(hwnd);
  EXPECT_EQ(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0), 1);
  ReleaseDC(hwnd, hdc);
  EXPECT_EQ(testwin::PixelAt(hwnd, 5, 5), RGB(255, 0, 255));
  EXPECT_EQ(testwin::PixelAt(hwnd, rcClient.right / 2, rcClient.bottom / 2), RGB(255, 0, 255));
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_lpfnStubProc));
}

TEST_F(Messages, PaletteMessagesWithoutAPaletteDoNothing) {
  for (HWND hwnd : {g_hwndMain, g_stubParams.hwndSplash}) {
    EXPECT_EQ(SendMessageA(hwnd, WM_QUERYNEWPALETTE, 0, 0), 0);
    EXPECT_EQ(SendMessageA(hwnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(hwnd), 0), 0);
    EXPECT_EQ(SendMessageA(hwnd, WM_PALETTECHANGED, 0, 0), 0);
  }
}

TEST_F(Messages, OtherMessagesGetTheDefaultProcessing) {
  char szText[16] = {};
  EXPECT_EQ(SendMessageA(g_hwndMain, WM_GETTEXT, sizeof szText, reinterpret_cast<LPARAM>(szText)), 1);
  EXPECT_STREQ(szText, " ");
  EXPECT_TRUE(SendMessageA(g_hwndMain, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed")));
  GetWindowTextA(g_hwndMain, szText, sizeof szText);
  EXPECT_STREQ(szText, "renamed");
  // WM_NCHITTEST outside the window: only the default procedure answers HTNOWHERE.
  RECT rc;
  GetWindowRect(g_stubParams.hwndSplash, &rc);
  EXPECT_EQ(SendMessageA(g_stubParams.hwndSplash, WM_NCHITTEST, 0, MAKELPARAM(rc.right + 50, rc.bottom + 50)),
            HTNOWHERE);
}

}  // namespace
