// Painting on a real 24-bit display, read back pixel by pixel: the
// background's 96 bands (edges, colours, clamping, palette indexes, the
// display flags that turn them off, the engine's graphics after them) and
// the splash window (the bitmap one to one, its bits found by biClrUsed, the
// two texts' places, and no bitmap where the block does not hold it).
// Leaves splash.png and gradient.png in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "params/stub_params.h"
#include "frontend/stub_windows.h"
#include "support/dib_bytes.h"
#include "window_harness.h"

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStubState();
    testwin::EnsureClassRegistered();
    testwin::InstallFakeEngine();
    texts_.Set("Tahoma", "Setup", "Please wait");
    g_stubParams.bPointSize = 12;
  }
  void TearDown() override { testwin::TearDownWindows(); }

  // A shown background window (no splash) whose client area is cyClient
  // rows high, painted with the gradient values given.
  HWND ShowBackground(LONG cyClient, const SHORT (&rgsGradient)[6]) {
    std::memcpy(g_stubParams.rgsGradient, rgsGradient, sizeof rgsGradient);
    g_stubParams.dwHeaderFlags = WNDMODE_THREEQUARTER;
    g_stubParams.fShowAtOnce = 1;
    EXPECT_TRUE(CreateStubWindows(testwin::Instance()));
    HWND hwnd = g_hwndMain;
    RECT rcWindow, rcClient;
    GetWindowRect(hwnd, &rcWindow);
    GetClientRect(hwnd, &rcClient);
    LONG cyFrame = (rcWindow.bottom - rcWindow.top) - rcClient.bottom;
    SetWindowPos(hwnd, nullptr, 0, 0, rcWindow.right - rcWindow.left, cyClient + cyFrame, SWP_NOZORDER);
    UpdateWindow(hwnd);
    GetClientRect(hwnd, &rcClient);
    EXPECT_EQ(rcClient.bottom, cyClient);
    EXPECT_EQ(g_stubParams.cyClient, cyClient) << "the paint refreshed the client size";
    return hwnd;
  }

  // The splash window of a run with this bitmap (the background stays hidden).
  HWND ShowSplash(std::vector<uint8_t> &block, DWORD cbSplash) {
    testwin::UseSplash(block, cbSplash);
    g_stubParams.dwHeaderFlags = WNDMODE_HIDDEN;
    EXPECT_TRUE(CreateStubWindows(testwin::Instance()));
    EXPECT_NE(g_stubParams.hwndSplash, nullptr);
    return g_stubParams.hwndSplash;
  }
  HWND ShowSplash(std::vector<uint8_t> &block) { return ShowSplash(block, static_cast<DWORD>(block.size())); }

  // Paints hwnd anew after covering it with the marker colour, erase asked for.
  static void Repaint(HWND hwnd) {
    testwin::FillClient(hwnd, kMagenta);
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
  }

  testwin::Texts texts_;
};

// Band i: red 2i, green 255 - 2i, blue 10 + i; no two bands alike.
const SHORT kDistinct[6] = {0, 255, 10, 190, -190, 95};
COLORREF DistinctBand(int i) { return RGB(2 * i, 255 - 2 * i, 10 + i); }

TEST_F(Painting, BandsOf768RowsAreEightRowsEachAndSpanTheWidth) {
  HWND hwnd = ShowBackground(768, kDistinct);
  LONG cx = g_stubParams.cxClient;
  for (int i = 0; i < 96; ++i) {
    for (int y : {8 * i, 8 * i + 7}) {
      for (int x : {0, 300, static_cast<int>(cx) - 1}) {
        ASSERT_EQ(testwin::PixelAt(hwnd, x, y), DistinctBand(i)) << "band " << i << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(Painting, BandsOf600RowsTruncateTheirEdges) {
  HWND hwnd = ShowBackground(600, kDistinct);
  const struct {
    int iBand;
    int yFirst, yLast;
  } kBands[] = {{0, 0, 5}, {1, 6, 11}, {2, 12, 17}, {93, 581, 586}, {94, 587, 592}, {95, 593, 599}};
  for (const auto &b : kBands) {
    EXPECT_EQ(testwin::PixelAt(hwnd, 20, b.yFirst), DistinctBand(b.iBand)) << "band " << b.iBand;
    EXPECT_EQ(testwin::PixelAt(hwnd, 20, b.yLast), DistinctBand(b.iBand)) << "band " << b.iBand;
  }
}

TEST_F(Painting, BlueFadeAndClampedComponentsReachTheScreen) {
  const SHORT kFade[6] = {0, 0, 255, 0, 0, -255};
  HWND hwnd = ShowBackground(768, kFade);
  const struct {
    int iBand;
    BYTE bBlue;
  } kBlue[] = {{0, 255}, {1, 253}, {2, 250}, {47, 129}, {48, 127}, {94, 3}, {95, 0}};
  for (const auto &b : kBlue) EXPECT_EQ(testwin::PixelAt(hwnd, 40, 8 * b.iBand + 3), RGB(0, 0, b.bBlue)) << b.iBand;
  EXPECT_TRUE(testwin::Screenshot("gradient"));
  testwin::TearDownWindows();

  // Red 200 + 100 passes 255; green 10 - 100 passes 0.
  const SHORT kClamp[6] = {200, 10, 0, 100, -100, 0};
  hwnd = ShowBackground(768, kClamp);
  const struct {
    int iBand;
    COLORREF cr;
  } kClamped[] = {{0, RGB(200, 10, 0)}, {9, RGB(209, 1, 0)}, {10, RGB(210, 0, 0)}, {52, RGB(254, 0, 0)},
                  {53, RGB(255, 0, 0)}, {95, RGB(255, 0, 0)}};
  for (const auto &b : kClamped) EXPECT_EQ(testwin::PixelAt(hwnd, 40, 8 * b.iBand + 3), b.cr) << b.iBand;
}

// The display flags' two low bits, no gradient (0x01) and update only
// (0x02), each turn the gradient off; loop video (0x04) does not. With the
// gradient off the paint still refreshes the client size, draws nothing,
// erases nothing, and hands the engine its device context.
TEST_F(Painting, DisplayFlagsTurnTheGradientOffButNotTheClientSizeOrTheEngine) {
  HWND hwnd = ShowBackground(600, kDistinct);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const struct {
    BYTE fsDisplay;
    BOOL fGradient;
  } kCases[] = {{0, TRUE}, {0x01, FALSE}, {0x02, FALSE}, {0x03, FALSE}, {0x04, TRUE}};
  for (const auto &c : kCases) {
    g_stubParams.fsDisplay = c.fsDisplay;
    g_stubParams.cxClient = g_stubParams.cyClient = -7;
    testwin::Calls().rgGraphics.clear();
    Repaint(hwnd);
    COLORREF crWant = c.fGradient ? DistinctBand(1) : kMagenta;
    EXPECT_EQ(testwin::PixelAt(hwnd, 10, 10), crWant) << "flags " << int(c.fsDisplay);
    EXPECT_EQ(testwin::PixelAt(hwnd, rc.right - 1, rc.bottom - 1), c.fGradient ? DistinctBand(95) : kMagenta)
        << "flags " << int(c.fsDisplay);
    EXPECT_EQ(g_stubParams.cxClient, rc.right) << "flags " << int(c.fsDisplay);
    EXPECT_EQ(g_stubParams.cyClient, rc.bottom) << "flags " << int(c.fsDisplay);
    ASSERT_EQ(testwin::Calls().rgGraphics.size(), 1u) << "flags " << int(c.fsDisplay);
    EXPECT_EQ(testwin::Calls().rgGraphics[0].hwnd, hwnd);
    EXPECT_NE(testwin::Calls().rgGraphics[0].hdc, nullptr);
    EXPECT_EQ(testwin::Calls().rgGraphics[0].crAt10, crWant) << "the engine draws after the bands";
  }
}

// While a paint palette is set, band i is entry i of it, and the engine
// draws with the palette selected out again.
TEST_F(Painting, PaintPaletteGivesTheBandsItsEntriesAndIsSelectedOutForTheEngine) {
  struct {
    WORD palVersion, palNumEntries;
    PALETTEENTRY rgpe[96];
  } lp = {0x300, 96, {}};
  for (int i = 0; i < 96; ++i) lp.rgpe[i] = {BYTE(255 - i), BYTE(i), BYTE(2 * i), 0};
  HWND hwnd = ShowBackground(768, kDistinct);
  HPALETTE hpal = CreatePalette(reinterpret_cast<LOGPALETTE *>(&lp));
  g_stubParams.hpalPaint = hpal;
  testwin::Calls().rgGraphics.clear();
  Repaint(hwnd);
  for (int i : {0, 1, 47, 95}) EXPECT_EQ(testwin::PixelAt(hwnd, 30, 8 * i + 4), RGB(255 - i, i, 2 * i)) << i;
  ASSERT_EQ(testwin::Calls().rgGraphics.size(), 1u);
  EXPECT_NE(testwin::Calls().rgGraphics[0].hpalSelected, hpal);
}

// Pixel (x, y) of the pattern bitmaps, y from the top.
COLORREF Pattern(int32_t x, int32_t y) { return RGB(2 * x, 3 * y, (x + y) & 0xFF); }

TEST_F(Painting, SplashBitmapIsDrawnOneToOneAtTheTopLeftCorner) {
  texts_.Set("Tahoma", "", "");  // nothing over the bitmap
  std::vector<uint8_t> splash = testwin::Bitmap24(120, 80, Pattern);
  HWND hwndSplash = ShowSplash(splash);
  // The first paint came from the window set-up itself.
  for (int x : {0, 1, 59, 119}) {
    for (int y : {0, 1, 40, 79}) EXPECT_EQ(testwin::PixelAt(hwndSplash, x, y), Pattern(x, y)) << x << ", " << y;
  }
  RECT rc;
  GetClientRect(hwndSplash, &rc);
  EXPECT_EQ(rc.right, 120);
  EXPECT_EQ(rc.bottom, 80);
}

// An 8-bit bitmap of 20 colours: its bits lie behind 20 entries, not 256.
TEST_F(Painting, SplashBitsAreFoundBehindTheColoursThatBiClrUsedNames) {
  texts_.Set("Tahoma", "", "");
  testdib::Spec s;
  s.biBitCount = 8;
  s.biClrUsed = 20;
  s.biWidth = 64;
  s.biHeight = 16;
  for (int i = 0; i < 20; ++i) s.table.push_back(testdib::Quad(12 * i, 255 - 12 * i, 7 * i));
  for (int y = 15; y >= 0; --y) {
    for (int x = 0; x < 64; ++x) s.bits.push_back(static_cast<uint8_t>((x + y) % 20));
  }
  std::vector<uint8_t> splash = testdib::Pack(s);
  HWND hwndSplash = ShowSplash(splash);
  for (int x : {0, 5, 33, 63}) {
    for (int y : {0, 9, 15}) {
      int i = (x + y) % 20;
      EXPECT_EQ(testwin::PixelAt(hwndSplash, x, y), RGB(12 * i, 255 - 12 * i, 7 * i)) << x << ", " << y;
    }
  }
}

// Box of the pixels that differ from the background colour in a band of rows.
RECT InkBox(HWND hwnd, LONG cx, LONG yFrom, LONG yTo, COLORREF crBack, BOOL *lpfWhite) {
  RECT rc = {LONG_MAX, LONG_MAX, -1, -1};
  *lpfWhite = FALSE;
  HDC hdc = GetDC(hwnd);
  for (LONG y = yFrom; y < yTo; ++y) {
    for (LONG x = 0; x < cx; ++x) {
      COLORREF cr = GetPixel(hdc, x, y);
      if (cr == crBack) continue;
      if (cr == RGB(255, 255, 255)) *lpfWhite = TRUE;
      rc.left = std::min(rc.left, x);
      rc.top = std::min(rc.top, y);
      rc.right = std::max(rc.right, x + 1);
      rc.bottom = std::max(rc.bottom, y + 1);
    }
  }
  ReleaseDC(hwnd, hdc);
  return rc;
}

// Title and line drawn in the same text: the line's ink is the title's ink
// moved from (8, 6) to ((width - extent) / 2, height / 2).
TEST_F(Painting, SplashTextsStandAtEightSixAndCentredAtHalfHeight) {
  const COLORREF crBack = RGB(0, 0, 96);
  struct Case {
    LONG cx, cy;
    const char *lpszText;
  };
  const Case kCases[] = {
      {300, 111, "Setup"},                        // line top at 55
      {300, 110, "Setup"},                        // and again at 55
      {120, 90, "MMMMMMMMMMMMMMMM"},  // wider than the bitmap: x below 0
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.lpszText) + " on " + std::to_string(c.cx) + " x " + std::to_string(c.cy));
    texts_.Set("Tahoma", c.lpszText, c.lpszText);
    g_stubParams.bPointSize = 10;
    std::vector<uint8_t> splash = testwin::Bitmap24(c.cx, c.cy, [&](int32_t, int32_t) { return crBack; });
    HWND hwndSplash = ShowSplash(splash);

    // The extent in the splash font, measured as the paint measures it.
    HDC hdc = GetDC(hwndSplash);
    HFONT hfont = CreateFontA(-MulDiv(10, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_BOLD, 0, 0, 0, 0,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Tahoma");
    HGDIOBJ hfontOld = SelectObject(hdc, hfont);
    SIZE size;
    GetTextExtentPointA(hdc, c.lpszText, lstrlenA(c.lpszText), &size);
    SelectObject(hdc, hfontOld);
    DeleteObject(hfont);
    ReleaseDC(hwndSplash, hdc);
    const LONG xLine = (c.cx - size.cx) / 2, yLine = c.cy / 2;

    BOOL fWhite = FALSE;
    RECT rcTitle = InkBox(hwndSplash, c.cx, 0, yLine, crBack, &fWhite);
    EXPECT_TRUE(fWhite) << "white text";
    EXPECT_GE(rcTitle.left, 8);
    EXPECT_LE(rcTitle.left, 8 + 3);
    EXPECT_GE(rcTitle.top, 6);
    EXPECT_LE(rcTitle.right, 8 + size.cx + 1);
    EXPECT_GE(rcTitle.right, std::min(8 + size.cx - 4, c.cx)) << "drawn in the bold splash font";

    RECT rcLine = InkBox(hwndSplash, c.cx, yLine, c.cy, crBack, &fWhite);
    EXPECT_EQ(rcLine.top - yLine, rcTitle.top - 6);
    EXPECT_EQ(rcLine.bottom - yLine, rcTitle.bottom - 6);
    if (xLine >= 0) {
      EXPECT_EQ(rcLine.left - xLine, rcTitle.left - 8);
    } else {
      EXPECT_EQ(rcLine.left, 0) << "clipped at the left edge";
    }
    if (xLine + size.cx <= c.cx) {
      EXPECT_EQ(rcLine.right - xLine, rcTitle.right - 8);
    } else {
      EXPECT_EQ(rcLine.right, c.cx) << "clipped at the right edge";
    }
    testwin::TearDownWindows();
    SetUp();
  }
}

// The block does not hold what the header claims: no bitmap is drawn (the
// marker stays), while the texts still are.
TEST_F(Painting, SplashBitmapThatTheBlockDoesNotHoldIsNotDrawnButTheTextsAre) {
  std::vector<uint8_t> whole = testwin::Bitmap24(200, 100, Pattern);
  std::vector<uint8_t> core = whole;
  reinterpret_cast<BITMAPINFOHEADER *>(core.data())->biSize = 12;
  const struct {
    const char *lpszName;
    std::vector<uint8_t> *lpBlock;
    DWORD cbSplash;
  } kCases[] = {
      {"pixel data one byte short", &whole, static_cast<DWORD>(whole.size() - 1)},
      {"header shorter than BITMAPINFOHEADER", &core, static_cast<DWORD>(core.size())},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.lpszName);
    HWND hwndSplash = ShowSplash(*c.lpBlock, c.cbSplash);
    Repaint(hwndSplash);
    BOOL fWhite = FALSE;
    RECT rcInk = InkBox(hwndSplash, 200, 0, 100, kMagenta, &fWhite);
    EXPECT_TRUE(fWhite) << "the texts are drawn";
    EXPECT_GE(rcInk.left, 8);
    EXPECT_GE(rcInk.top, 6);
    EXPECT_LT(rcInk.right - rcInk.left, 200 - 8) << "nothing but text over the marker";
    EXPECT_EQ(testwin::PixelAt(hwndSplash, 2, 2), kMagenta);
    EXPECT_EQ(testwin::PixelAt(hwndSplash, 199, 99), kMagenta);
    testwin::TearDownWindows();
    SetUp();
  }
}

TEST_F(Painting, SplashWithoutBitmapPaintsNothing) {
  std::vector<uint8_t> splash = testwin::Bitmap24(200, 100, Pattern);
  HWND hwndSplash = ShowSplash(splash);
  g_stubParams.lpbiSplash = nullptr;  // the engine freed the block
  Repaint(hwndSplash);
  BOOL fWhite = FALSE;
  RECT rcInk = InkBox(hwndSplash, 200, 0, 100, kMagenta, &fWhite);
  EXPECT_EQ(rcInk.right, -1) << "no text, no bitmap";
}

TEST_F(Painting, SplashRunOnScreen) {
  texts_.Set("Tahoma", "Setup of the KTVR demo", "Please wait while the installation is prepared...");
  g_stubParams.bPointSize = 11;
  std::vector<uint8_t> splash = testwin::Bitmap24(480, 300, [](int32_t x, int32_t y) {
    return RGB(20 + x / 4, 40 + y / 3, 160 - y / 4);
  });
  const SHORT kFade[6] = {0, 0, 255, 0, 0, -255};
  std::memcpy(g_stubParams.rgsGradient, kFade, sizeof kFade);
  HWND hwndSplash = ShowSplash(splash);
  RECT rc;
  GetWindowRect(hwndSplash, &rc);
  EXPECT_EQ(rc.left, (g_stubParams.cxClient - 480) / 2);
  EXPECT_EQ(rc.top, (g_stubParams.cyClient - 300) / 2);
  EXPECT_TRUE(testwin::Screenshot("splash"));
}

}  // namespace
