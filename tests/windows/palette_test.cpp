// Palettes on an 8-bit display (640 x 480 x 8, drawn through the X server):
// the splash palette's entries, realization on the palette messages with
// and without the engine's palette, and painting that selects and realizes
// the paint palette so that the splash bitmap and palette-index bands come
// out in their exact colours; and that every device context, drawing object
// and memory block the window code takes on the way is given back.
#include <gtest/gtest.h>

#include <vector>

#include "params/stub_params.h"
#include "frontend/start.h"
#include "frontend/stub_windows.h"
#include "gdi_ledger.h"
#include "support/dib_bytes.h"
#include "window_harness.h"

namespace {

// Colours that the display's default palette does not hold, a new set for
// each call so that every realization has entries to change.
std::vector<PALETTEENTRY> NovelColours(int cEntries) {
  static int s_iSeed = 1;
  std::vector<PALETTEENTRY> v;
  for (int i = 0; i < cEntries; ++i, ++s_iSeed) {
    v.push_back({BYTE(13 + (s_iSeed * 37) % 230), BYTE(7 + (s_iSeed * 11) % 240), BYTE(3 + (s_iSeed * 101) % 250), 0});
  }
  return v;
}

HPALETTE MakePalette(const std::vector<PALETTEENTRY> &rgpe) {
  std::vector<BYTE> block(8 + 4 * rgpe.size());
  LOGPALETTE *lplp = reinterpret_cast<LOGPALETTE *>(block.data());
  lplp->palVersion = 0x300;
  lplp->palNumEntries = static_cast<WORD>(rgpe.size());
  std::memcpy(block.data() + 4, rgpe.data(), 4 * rgpe.size());
  return CreatePalette(lplp);
}

BOOL SystemPaletteHolds(const std::vector<PALETTEENTRY> &rgpe) {
  HDC hdc = GetDC(nullptr);
  PALETTEENTRY rgSystem[256];
  UINT cSystem = GetSystemPaletteEntries(hdc, 0, 256, rgSystem);
  ReleaseDC(nullptr, hdc);
  for (const PALETTEENTRY &pe : rgpe) {
    BOOL fFound = FALSE;
    for (UINT i = 0; i < cSystem && !fFound; ++i) {
      fFound = rgSystem[i].peRed == pe.peRed && rgSystem[i].peGreen == pe.peGreen && rgSystem[i].peBlue == pe.peBlue;
    }
    if (!fFound) return FALSE;
  }
  return TRUE;
}

COLORREF ColourOf(const PALETTEENTRY &pe) { return RGB(pe.peRed, pe.peGreen, pe.peBlue); }

class Palettes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStubState();
    testwin::EnsureClassRegistered();
    texts_.Set("Tahoma", "", "");
  }
  void TearDown() override {
    if (g_stubParams.hpalOverride != nullptr) DeleteObject(g_stubParams.hpalOverride);
    testwin::TearDownWindows();
  }

  testwin::Texts texts_;
};

TEST_F(Palettes, DisplayIsAPaletteDevice) {
  HDC hdc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(hdc, BITSPIXEL), 8);
  EXPECT_TRUE(GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE);
  ReleaseDC(nullptr, hdc);
}

// The palette takes 2 to the power biBitCount entries from byte 40 on,
// whatever biSize and biClrUsed say, red from each entry's third byte.
TEST_F(Palettes, SplashPaletteCopiesTheTableAtFortyForTheBitCount) {
  const struct {
    const char *lpszName;
    WORD biBitCount;
    DWORD biSize, biClrUsed;
    int cEntries;
  } kCases[] = {
      {"1 bit", 1, 40, 0, 2},
      {"4 bits", 4, 40, 0, 16},
      {"8 bits", 8, 40, 0, 256},
      {"4 bits naming 4 colours", 4, 40, 4, 16},
      {"8 bits, 108-byte header", 8, 108, 0, 256},
  };
  for (const auto &c : kCases) {
    std::vector<uint8_t> block(40 + 4 * 256 + 64);
    for (size_t i = 40; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    BITMAPINFOHEADER *lpbi = reinterpret_cast<BITMAPINFOHEADER *>(block.data());
    lpbi->biSize = c.biSize;
    lpbi->biBitCount = c.biBitCount;
    lpbi->biClrUsed = c.biClrUsed;
    g_stubParams.hpalPaint = nullptr;
    CreateSplashPalette(lpbi);
    HPALETTE hpal = g_stubParams.hpalPaint;
    ASSERT_NE(hpal, nullptr) << c.lpszName;
    WORD cEntries = 0;
    GetObjectA(hpal, sizeof cEntries, &cEntries);
    EXPECT_EQ(cEntries, c.cEntries) << c.lpszName;
    std::vector<PALETTEENTRY> rgpe(c.cEntries);
    GetPaletteEntries(hpal, 0, c.cEntries, rgpe.data());
    for (int i = 0; i < c.cEntries; ++i) {
      const uint8_t *lpq = &block[40 + 4 * i];
      ASSERT_EQ(rgpe[i].peRed, lpq[2]) << c.lpszName << " entry " << i;
      ASSERT_EQ(rgpe[i].peGreen, lpq[1]) << c.lpszName << " entry " << i;
      ASSERT_EQ(rgpe[i].peBlue, lpq[0]) << c.lpszName << " entry " << i;
      ASSERT_EQ(rgpe[i].peFlags, 0) << c.lpszName << " entry " << i;
    }
    DeleteObject(hpal);
    g_stubParams.hpalPaint = nullptr;
  }
}

TEST_F(Palettes, SplashPaletteLeavesThePaintPaletteAloneAboveEightBits) {
  HPALETTE hpalBefore = MakePalette(NovelColours(4));
  for (WORD biBitCount : {16, 24, 32}) {
    BITMAPINFOHEADER bi = {};
    bi.biSize = 40;
    bi.biBitCount = biBitCount;
    g_stubParams.hpalPaint = hpalBefore;
    CreateSplashPalette(&bi);
    EXPECT_EQ(g_stubParams.hpalPaint, hpalBefore) << biBitCount;
  }
}

// A 4-bit splash bitmap in colours that the default palette lacks: the
// splash paint selects and realizes the splash palette, so they show exactly.
TEST_F(Palettes, SplashWindowPaintsThroughTheSplashPalette) {
  std::vector<PALETTEENTRY> rgpe = NovelColours(16);
  testdib::Spec s;
  s.biBitCount = 4;
  s.biWidth = 32;
  s.biHeight = 16;
  for (const PALETTEENTRY &pe : rgpe) s.table.push_back(testdib::Quad(pe.peRed, pe.peGreen, pe.peBlue));
  for (int y = 15; y >= 0; --y) {
    for (int x = 0; x < 32; x += 2) s.bits.push_back(static_cast<uint8_t>((x / 2 % 16) << 4 | ((x / 2 + 1) % 16)));
  }
  std::vector<uint8_t> splash = testdib::Pack(s);
  testwin::UseSplash(splash);
  g_stubParams.dwHeaderFlags = WNDMODE_HIDDEN;
  ASSERT_TRUE(CreateStubWindows(testwin::Instance()));
  ASSERT_NE(g_stubParams.hpalPaint, nullptr);
  HWND hwndSplash = g_stubParams.hwndSplash;
  for (int x : {0, 1, 6, 7, 30, 31}) {
    int i = x % 2 == 0 ? (x / 2) % 16 : (x / 2 + 1) % 16;
    EXPECT_EQ(testwin::PixelAt(hwndSplash, x, 5), ColourOf(rgpe[i])) << "pixel " << x;
  }
}

// Band i is entry i of the paint palette (the engine's 96-entry palette).
TEST_F(Palettes, BackgroundBandsAreEntriesOfThePaintPalette) {
  g_stubParams.dwHeaderFlags = WNDMODE_THREEQUARTER;
  g_stubParams.fShowAtOnce = 1;
  ASSERT_TRUE(CreateStubWindows(testwin::Instance()));
  std::vector<PALETTEENTRY> rgpe = NovelColours(96);
  g_stubParams.hpalPaint = MakePalette(rgpe);
  InvalidateRect(g_hwndMain, nullptr, TRUE);
  UpdateWindow(g_hwndMain);
  LONG cy = g_stubParams.cyClient;
  for (int i : {0, 1, 50, 95}) {
    LONG y = (cy * i / 96 + cy * (i + 1) / 96) / 2;
    EXPECT_EQ(testwin::PixelAt(g_hwndMain, 20, y), ColourOf(rgpe[i])) << "band " << i;
  }
}

// The palette messages realize the engine's palette when it has stored
// one, else the paint palette, and answer the number of changed entries;
// a change that the window itself caused is left alone.
TEST_F(Palettes, PaletteMessagesRealizeTheEnginesPaletteFirstAndSkipTheirOwnChange) {
  g_stubParams.dwHeaderFlags = WNDMODE_THREEQUARTER;
  g_stubParams.fShowAtOnce = 1;
  ASSERT_TRUE(CreateStubWindows(testwin::Instance()));
  HWND hwnd = g_hwndMain;

  struct Step {
    const char *lpszName;
    UINT uMsg;
    BOOL fFromItself;
    BOOL fOverride;
    BOOL fRealized;  // the palette's colours reach the display and the window is invalidated
  };
  const Step kSteps[] = {
      {"query, paint palette", WM_QUERYNEWPALETTE, FALSE, FALSE, TRUE},
      {"changed by another window, paint palette", WM_PALETTECHANGED, FALSE, FALSE, TRUE},
      {"changed by itself", WM_PALETTECHANGED, TRUE, FALSE, FALSE},
      {"query, engine's palette", WM_QUERYNEWPALETTE, FALSE, TRUE, TRUE},
      {"changed by another window, engine's palette", WM_PALETTECHANGED, FALSE, TRUE, TRUE},
  };
  for (const Step &st : kSteps) {
    std::vector<PALETTEENTRY> rgpePaint = NovelColours(16), rgpeOverride = NovelColours(16);
    if (g_stubParams.hpalPaint != nullptr) DeleteObject(g_stubParams.hpalPaint);
    if (g_stubParams.hpalOverride != nullptr) DeleteObject(g_stubParams.hpalOverride);
    g_stubParams.hpalPaint = MakePalette(rgpePaint);
    g_stubParams.hpalOverride = st.fOverride ? MakePalette(rgpeOverride) : nullptr;
    ValidateRect(hwnd, nullptr);

    WPARAM wParam = st.fFromItself ? reinterpret_cast<WPARAM>(hwnd) : 0;
    LRESULT lChanged = SendMessageA(hwnd, st.uMsg, wParam, 0);
    RECT rcUpdate;
    BOOL fInvalid = GetUpdateRect(hwnd, &rcUpdate, FALSE);
    if (st.fRealized) {
      EXPECT_EQ(lChanged, 16) << st.lpszName;
      EXPECT_TRUE(fInvalid) << st.lpszName;
      EXPECT_TRUE(SystemPaletteHolds(st.fOverride ? rgpeOverride : rgpePaint)) << st.lpszName;
      if (st.fOverride) {
        EXPECT_FALSE(SystemPaletteHolds(rgpePaint)) << st.lpszName << ": the paint palette waits";
      }
    } else {
      EXPECT_EQ(lChanged, 0) << st.lpszName;
      EXPECT_FALSE(fInvalid) << st.lpszName;
      EXPECT_FALSE(SystemPaletteHolds(rgpePaint)) << st.lpszName;
    }
  }
}

// On Windows 95 a handful of shared device contexts serve every program,
// so one that is not given back soon breaks all painting; a brush or font
// not deleted is lost until the system restarts. Counted at the program's
// own calls, step by step through a run on a palette display: creation
// (which paints the splash), a background paint in palette indexes, a
// splash paint, and both palette messages. Only the paint palette stays
// alive, until the clean-up at the end of the run deletes it.
TEST_F(Palettes, EveryContextObjectAndBlockTakenIsGivenBackAndThePaintPaletteAtTheEndOfTheRun) {
  texts_.Set("Tahoma", "Setup", "Please wait");
  g_stubParams.bPointSize = 10;
  testdib::Spec s;
  s.biBitCount = 4;
  s.biWidth = 64;
  s.biHeight = 32;
  for (const PALETTEENTRY &pe : NovelColours(16)) s.table.push_back(testdib::Quad(pe.peRed, pe.peGreen, pe.peBlue));
  s.bits.assign(testdib::RowBytes(64, 4) * 32, 0x12);
  std::vector<uint8_t> splash = testdib::Pack(s);
  testwin::UseSplash(splash);
  g_stubParams.dwHeaderFlags = 1;  // three quarters, shown later

  struct Least {
    const char *lpszCall;
    int cCalls;
  };
  struct Step {
    const char *lpszName;
    void (*lpfnRun)();
    Least rgLeast[6];  // calls the step must make at least, so no hook can be silently lost
  };
  const Step kSteps[] = {
      {"creation with a splash",
       [] { ASSERT_TRUE(CreateStubWindows(testwin::Instance())); },
       {{"GetDC", 1}, {"CreatePalette", 1}, {"GlobalAlloc", 1}, {"BeginPaint", 1}, {"CreateFontA", 1},
        {"SelectPalette", 2}}},
      {"background paint",
       [] {
         ShowWindow(g_hwndMain, SW_SHOWNOACTIVATE);
         InvalidateRect(g_hwndMain, nullptr, TRUE);
         UpdateWindow(g_hwndMain);
       },
       {{"BeginPaint", 1}, {"CreateSolidBrush", 96}, {"SelectObject", 2 * 96}, {"SelectPalette", 2}}},
      {"splash paint",
       [] {
         InvalidateRect(g_stubParams.hwndSplash, nullptr, TRUE);
         UpdateWindow(g_stubParams.hwndSplash);
       },
       {{"BeginPaint", 1}, {"CreateFontA", 1}, {"SelectObject", 2}, {"SelectPalette", 2}}},
      {"WM_QUERYNEWPALETTE",
       [] { SendMessageA(g_hwndMain, WM_QUERYNEWPALETTE, 0, 0); },
       {{"GetDC", 1}, {"SelectPalette", 2}}},
      {"WM_PALETTECHANGED by another window",
       [] { SendMessageA(g_stubParams.hwndSplash, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(g_hwndMain), 0); },
       {{"GetDC", 1}, {"SelectPalette", 2}}},
  };
  testwin::GdiLedger ledger;
  for (const Step &st : kSteps) {
    SCOPED_TRACE(st.lpszName);
    ledger.ResetCalls();
    st.lpfnRun();
    ASSERT_NE(g_stubParams.hpalPaint, nullptr);
    EXPECT_EQ(ledger.Unbalanced(g_stubParams.hpalPaint), "");
    for (const Least &least : st.rgLeast) {
      if (least.lpszCall != nullptr) {
        EXPECT_GE(ledger.Calls(least.lpszCall), least.cCalls) << least.lpszCall;
      }
    }
  }
  ledger.ResetCalls();
  CleanUp(nullptr, "no engine file");
  g_stubParams.hpalPaint = nullptr;  // deleted, or lost if not
  EXPECT_EQ(ledger.Unbalanced(nullptr), "") << "at the end of the run";
  EXPECT_EQ(ledger.Calls("DeleteObject"), 1);
}

}  // namespace
