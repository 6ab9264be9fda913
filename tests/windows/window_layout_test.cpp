// The window code's arithmetic without windows: gradient band edges and
// colours, the splash bitmap's colour count, bits offset, palette size and
// bounds, centring, and the header texts as painting reads them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "params/stub_params.h"
#include "frontend/window_layout.h"
#include "support/dib_bytes.h"
#include "support/stub_state.h"

namespace {

TEST(GradientBands, EdgesFor768RowsAreEightApartFromTheRowAboveTheClientArea) {
  EXPECT_EQ(GradientBandTop(768, 0), -1);
  for (UINT i = 0; i < GRADIENT_BANDS; ++i) {
    EXPECT_EQ(GradientBandBottom(768, i), static_cast<LONG>(8 * (i + 1))) << "band " << i;
    if (i > 0) {
      EXPECT_EQ(GradientBandTop(768, i), GradientBandBottom(768, i - 1)) << "band " << i;
    }
  }
}

TEST(GradientBands, EdgesFor600RowsTruncateTheQuotient) {
  struct Edge {
    UINT iBand;
    LONG yTop, yBottom;
  };
  const Edge kEdges[] = {{0, -1, 6}, {1, 6, 12}, {2, 12, 18}, {93, 581, 587}, {94, 587, 593}, {95, 593, 600}};
  for (const Edge &e : kEdges) {
    EXPECT_EQ(GradientBandTop(600, e.iBand), e.yTop) << "band " << e.iBand;
    EXPECT_EQ(GradientBandBottom(600, e.iBand), e.yBottom) << "band " << e.iBand;
  }
}

TEST(GradientBands, BandsTileTheWholeHeightForAnyHeightIncludingTinyOnes) {
  for (LONG cy : {0L, 1L, 50L, 95L, 96L, 97L, 600L, 767L, 1050L}) {
    LONG yCovered = -1;
    UINT cEmpty = 0;
    for (UINT i = 0; i < GRADIENT_BANDS; ++i) {
      ASSERT_EQ(GradientBandTop(cy, i), yCovered) << "height " << cy << " band " << i;
      LONG yBottom = GradientBandBottom(cy, i);
      ASSERT_GE(yBottom, yCovered);
      if (yBottom == yCovered) ++cEmpty;
      yCovered = yBottom;
    }
    EXPECT_EQ(yCovered, cy);
    if (cy == 0) {
      EXPECT_EQ(cEmpty, GRADIENT_BANDS - 1u) << "only band 0 spans the clipped row";
    } else if (cy == 50) {
      EXPECT_EQ(cEmpty, 45u);
    }
  }
}

TEST(GradientColours, BlueFadeFollowsTheDocumentedValues) {
  const SHORT rgsGradient[6] = {0, 0, 255, 0, 0, -255};
  struct Band {
    UINT iBand;
    BYTE bBlue;
  };
  const Band kBands[] = {{0, 255}, {1, 253}, {2, 250}, {47, 129}, {48, 127}, {94, 3}, {95, 0}};
  for (const Band &b : kBands) {
    EXPECT_EQ(GradientBandColour(rgsGradient, b.iBand), RGB(0, 0, b.bBlue)) << "band " << b.iBand;
  }
}

TEST(GradientColours, ComponentsClampAndTruncateTowardZero) {
  struct Case {
    SHORT sStart, sChange;
    UINT iBand;
    BYTE bValue;
  };
  const Case kCases[] = {
      {200, 100, 95, 255},  // 300 clamps
      {200, 100, 53, 255},  // 200 + 55
      {200, 100, 52, 254},
      {10, -100, 9, 1},     // -900 / 95 is -9, not -10
      {10, -100, 10, 0},
      {10, -100, 11, 0},    // -1 clamps
      {10, -100, 95, 0},
      {5, -1, 94, 5},       // -94 / 95 is 0: toward zero, not down
      {5, -1, 95, 4},
      {-300, 0, 0, 0},
      {32767, 32767, 95, 255},
      {-32768, -32768, 95, 0},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(GradientComponent(c.sStart, c.sChange, c.iBand), c.bValue)
        << c.sStart << " + " << c.sChange << " at band " << c.iBand;
  }
}

TEST(GradientColours, ComponentsComeFromTheirOwnStartAndChange) {
  const SHORT rgsGradient[6] = {10, 20, 30, 95, -19, 190};
  EXPECT_EQ(GradientBandColour(rgsGradient, 0), RGB(10, 20, 30));
  EXPECT_EQ(GradientBandColour(rgsGradient, 5), RGB(15, 19, 40));
  EXPECT_EQ(GradientBandColour(rgsGradient, 95), RGB(105, 1, 220));
}

BITMAPINFOHEADER HeaderOf(DWORD biSize, WORD biBitCount, DWORD biClrUsed) {
  BITMAPINFOHEADER bi;
  std::memset(&bi, 0, sizeof bi);
  bi.biSize = biSize;
  bi.biBitCount = biBitCount;
  bi.biClrUsed = biClrUsed;
  return bi;
}

TEST(SplashBitmap, BitsFollowTheColourTableThatBiClrUsedOrTheBitCountGives) {
  struct Case {
    DWORD biSize;
    WORD biBitCount;
    DWORD biClrUsed;
    WORD cColours;
    DWORD dwBitsOffset;
  };
  const Case kCases[] = {
      {40, 4, 0, 16, 104},
      {40, 8, 20, 20, 120},
      {40, 24, 0, 0, 40},
      {40, 24, 3, 3, 52},           // a 24-bit bitmap may carry a table too
      {40, 1, 0, 2, 48},
      {40, 16, 0, 0, 40},           // 2 to the 16th kept in 16 bits
      {40, 32, 0, 0, 40},
      {40, 8, 0x10005, 5, 60},      // the low 16 bits of biClrUsed
      {40, 8, 0x10000, 256, 1064},  // whose low 16 bits are 0: by the bit count
      {108, 8, 0, 256, 1132},       // the table follows the header at biSize
      {36, 4, 7, 7, 64},            // biClrUsed ends at 36: still read
      {35, 4, 7, 16, 99},           // too short to hold it: the bit count alone
      {12, 8, 5, 256, 1036},
  };
  for (const Case &c : kCases) {
    BITMAPINFOHEADER bi = HeaderOf(c.biSize, c.biBitCount, c.biClrUsed);
    EXPECT_EQ(SplashColourCount(&bi), c.cColours) << c.biSize << "/" << c.biBitCount << "/" << c.biClrUsed;
    EXPECT_EQ(SplashBitsOffset(&bi), c.dwBitsOffset) << c.biSize << "/" << c.biBitCount << "/" << c.biClrUsed;
  }
}

TEST(SplashBitmap, PaletteSizeFollowsTheBitCountAlone) {
  const struct {
    WORD biBitCount;
    UINT cEntries;
  } kCases[] = {{0, 1}, {1, 2}, {4, 16}, {8, 256}, {9, 0}, {16, 0}, {24, 0}, {32, 0}, {0xFFFF, 0}};
  for (const auto &c : kCases) EXPECT_EQ(SplashPaletteEntries(c.biBitCount), c.cEntries) << c.biBitCount;
}

TEST(SplashLayout, CentringTruncatesTowardZeroAndNeverOverflows) {
  const struct {
    LONG cOuter, cInner, lOrigin;
  } kCases[] = {
      {1674, 1679, -2},  // splash 5 wider than the client area: -2, not -3
      {1674, 1669, 2},
      {300, 101, 99},    // splash line 101 wide on a bitmap 300 wide
      {300, 401, -50},   // 401 wide: -50, not -51
      {300, 300, 0},
      {1680, INT_MIN, 1073742664},
      {0, INT_MAX, -1073741823},
      {INT_MIN, INT_MAX, -2147483647},
  };
  for (const auto &c : kCases) EXPECT_EQ(CentredOrigin(c.cOuter, c.cInner), c.lOrigin) << c.cOuter << " " << c.cInner;
}

// Bitmap blocks for the bounds checks, and whether a splash window (its
// header and both readings of its colour table) and the drawing of the
// bitmap are allowed for them.
struct FitCase {
  const char *lpszName;
  testdib::Spec spec;
  LONG cbAdjust;  // added to the packed size to give cbSplash
  BOOL fTable, fImage;
  DWORD biSizePatched = 0;  // non-zero: written over biSize once packed
};

testdib::Spec Dib(uint16_t cBits, int32_t cx, int32_t cy, uint32_t cTable, uint32_t biClrUsed = 0) {
  testdib::Spec s;
  s.biBitCount = cBits;
  s.biWidth = cx;
  s.biHeight = cy;
  s.biClrUsed = biClrUsed;
  s.table.assign(cTable, testdib::Quad(1, 2, 3));
  s.bits.assign(testdib::RowBytes(cx, cBits) * static_cast<uint32_t>(cy < 0 ? -cy : cy), 0x5A);
  return s;
}

std::vector<FitCase> FitCases() {
  std::vector<FitCase> v;
  v.push_back({"4-bit, exact block", Dib(4, 8, 4, 16), 0, TRUE, TRUE});
  v.push_back({"4-bit, one pixel byte short", Dib(4, 8, 4, 16), -1, TRUE, FALSE});
  v.push_back({"4-bit, its table alone", Dib(4, 8, 4, 16), -16, TRUE, FALSE});
  v.push_back({"4-bit, table one byte short", Dib(4, 8, 0, 16), -1, FALSE, FALSE});
  v.push_back({"24-bit, no table", Dib(24, 5, 3, 0), 0, TRUE, TRUE});
  v.push_back({"24-bit, header only", Dib(24, 5, 3, 0), -48, TRUE, FALSE});
  v.push_back({"top-down rows count by their magnitude", Dib(24, 5, -3, 0), 0, TRUE, TRUE});
  v.push_back({"top-down, short", Dib(24, 5, -3, 0), -1, TRUE, FALSE});
  // 20 colours but a palette of 256 read at 40: a small block cannot hold it.
  v.push_back({"8-bit, 20 colours, small", Dib(8, 4, 4, 20, 20), 0, FALSE, FALSE});
  v.push_back({"8-bit, 20 colours, pixels cover the palette's reach", Dib(8, 64, 16, 20, 20), 0, TRUE, TRUE});
  // The drawing call reads 256 entries at biSize where our count takes 2
  // from the low bits: the palette's reach at 40 is in the block, that is not.
  testdib::Spec lowBits = Dib(8, 32, 30, 2, 0x10002);
  lowBits.biSize = 108;
  v.push_back({"8-bit, biClrUsed 0x10002", lowBits, 0, TRUE, FALSE});
  v.push_back({"8-bit, biClrUsed 65535", Dib(8, 64, 16, 20, 0xFFFF), 0, FALSE, FALSE});
  // The drawing call may read a table of up to 256 entries at any bit
  // count; the whole 32-bit biClrUsed counts, not its low 16 bits (0).
  v.push_back({"24-bit 1x1, biClrUsed 0x10000", Dib(24, 1, 1, 0, 0x10000), 0, TRUE, FALSE});
  testdib::Spec wide = Dib(24, 4, 4, 0);
  wide.biWidth = INT_MAX;
  wide.biHeight = INT_MAX;
  v.push_back({"rows of 2^31 pixels", wide, 0, TRUE, FALSE});
  v.push_back({"biSize near 2^32", Dib(24, 4, 4, 0), 0, FALSE, FALSE, 0xFFFFFFF0u});
  testdib::Spec v4 = Dib(8, 64, 16, 256);
  v4.biSize = 108;
  v.push_back({"larger header, table at biSize", v4, 0, TRUE, TRUE});
  testdib::Spec core = Dib(8, 64, 16, 256);
  core.biSize = 12;
  v.push_back({"12-byte header: not drawn", core, 0, TRUE, FALSE});
  testdib::Spec rle = Dib(8, 64, 16, 256);
  rle.biCompression = BI_RGB + 1;  // run-length encoded: biSizeImage counts
  rle.bits.assign(100, 0);
  rle.biSizeImage = 100;
  v.push_back({"compressed, biSizeImage within", rle, 0, TRUE, TRUE});
  rle.biSizeImage = 101;
  v.push_back({"compressed, biSizeImage past the end", rle, 0, TRUE, FALSE});
  testdib::Spec masks = Dib(16, 2, 2, 0);
  masks.biCompression = BI_BITFIELDS;  // three masks read behind the header
  v.push_back({"bit fields, masks past the end", masks, 0, TRUE, FALSE});
  v.push_back({"bit fields, masks within", masks, 4, TRUE, TRUE});
  v.push_back({"header alone, 39 bytes", Dib(24, 0, 0, 0), -1, FALSE, FALSE});
  return v;
}

TEST(SplashBitmap, BoundsKeepEveryReadInsideTheBlock) {
  for (const FitCase &c : FitCases()) {
    std::vector<uint8_t> block = testdib::Pack(c.spec);
    DWORD cbSplash = static_cast<DWORD>(static_cast<LONG>(block.size()) + c.cbAdjust);
    block.resize(block.size() + 16, 0);  // room for the cases that claim a longer block
    if (c.biSizePatched != 0) std::memcpy(block.data(), &c.biSizePatched, sizeof c.biSizePatched);
    const BITMAPINFOHEADER *lpbi = testdib::Header(block);
    EXPECT_EQ(SplashTableFits(lpbi, cbSplash), c.fTable) << c.lpszName;
    EXPECT_EQ(SplashImageFits(lpbi, cbSplash), c.fImage) << c.lpszName;
  }
  EXPECT_FALSE(SplashTableFits(nullptr, 4096));
  EXPECT_FALSE(SplashImageFits(nullptr, 4096));
}

TEST(StubTexts, MissingTextsAndAMissingBufferReadAsEmpty) {
  ResetStubState();
  EXPECT_STREQ(StubText(0), "");
  EXPECT_STREQ(StubText(2), "");

  char szTexts[PAYLOAD_TEXTS_BUFFER] = {};
  std::memcpy(szTexts, "Face\0Title", 10);  // the splash line is missing
  g_stubParams.lpszTexts = szTexts;
  EXPECT_STREQ(StubText(0), "Face");
  EXPECT_STREQ(StubText(1), "Title");
  EXPECT_STREQ(StubText(2), "");
  ResetStubState();
}

}  // namespace
