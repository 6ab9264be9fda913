// The payload header read into StubParams through the platform's file
// calls (POSIX on the host, wine's KERNEL32 in the win32 build).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/payload_header.h"
#include "support/payload_bytes.h"
#include "support/stub_state.h"

namespace {

using testpayload::Bytes;
using testpayload::Header;
using testpayload::TempFile;

// Distinct values in every field, so a field read into the wrong member shows. Size i is 0x1000 *
// (i + 1) + i, giving 0x10000 + 15 for the last and 0xE000 + 13 for the fourteenth.
Header SampleHeader() {
  Header h;
  h.dwHeaderFlags = 0x0A5A0109;  // window mode 1, caption, local headers, engine bits
  // Negative entries check that signed 16-bit values arrive unchanged.
  const int16_t gradient[6] = {0, 0, 255, 10, -20, -255};
  std::memcpy(h.rgsGradient, gradient, sizeof gradient);
  h.rgdwScriptOffsets[0] = 0x11223344;
  h.rgdwScriptOffsets[1] = 7;
  for (int i = 0; i < 16; ++i) h.rgdwSizes[i] = 0x1000u * (i + 1) + i;
  h.bCharSet = 238;
  h.bPointSize = 14;
  h.texts = testpayload::Texts("Arial", "Setup of Demo", "Please wait...");
  return h;
}

class PayloadHeaderRead : public ::testing::Test {
 protected:
  void SetUp() override { ResetStubState(); }

  // Reads the header at lOffset of a file holding `bytes`; returns the
  // reader's verdict and leaves the file position in *lpPos.
  BOOL ReadFrom(const Bytes &bytes, LONG lOffset, LONG *lpPos = nullptr) {
    file_.Write(bytes);
    HFILE h = _lopen(file_.path().c_str(), OF_READ);
    EXPECT_NE(h, HFILE_ERROR);
    // The header may start anywhere in the file; the reader begins at the current position.
    _llseek(h, lOffset, FILE_BEGIN);
    std::memset(texts_, 0x55, sizeof texts_);  // as if the buffer held garbage
    BOOL fWhole = ReadPayloadHeader(h, texts_);
    // Where the reader leaves the file is where the first entry must begin.
    if (lpPos) *lpPos = _llseek(h, 0, FILE_CURRENT);
    _lclose(h);
    return fWhole;
  }

  TempFile file_{"hdr"};
  // The reader points g_stubParams.lpszTexts at this buffer, so the test checks that pointer as
  // well as the texts.
  char texts_[PAYLOAD_TEXTS_BUFFER];
};

TEST_F(PayloadHeaderRead, FieldsLandInTheirMembersAndFileStandsAtFirstEntry) {
  Header h = SampleHeader();
  Bytes bytes(100, 0xEE);  // some program bytes in front of the payload
  Bytes hdr = testpayload::HeaderBytes(h);
  bytes.insert(bytes.end(), hdr.begin(), hdr.end());
  bytes.push_back(0x99);  // first entry
  LONG lPos = 0;
  // Preset and expected unchanged afterwards: reading the header must not add to it.
  g_stubParams.lPayloadPos = 100;

  ASSERT_TRUE(ReadFrom(bytes, 100, &lPos));

  const StubParams &sp = g_stubParams;
  EXPECT_EQ(sp.dwHeaderFlags, h.dwHeaderFlags) << "engine bits pass unchanged";
  EXPECT_EQ(0, std::memcmp(sp.rgsGradient, h.rgsGradient, sizeof h.rgsGradient));
  EXPECT_EQ(sp.rgdwScriptOffsets[0], 0x11223344u);
  EXPECT_EQ(sp.rgdwScriptOffsets[1], 7u);
  EXPECT_EQ(0, std::memcmp(&sp.sizes, h.rgdwSizes, sizeof h.rgdwSizes));
  // The sizes member follows the order of the header's size array, so cbSplash is the last size
  // and cbPayloadFile the fourteenth.
  EXPECT_EQ(sp.sizes.cbSplash, 0x10000u + 15);
  EXPECT_EQ(sp.sizes.cbPayloadFile, 0xE000u + 13);
  EXPECT_EQ(sp.bCharSet, 238);
  EXPECT_EQ(sp.bPointSize, 14);
  EXPECT_EQ(sp.cbTexts, h.texts.size());
  EXPECT_EQ(sp.lpszTexts, texts_);
  EXPECT_STREQ(HeaderText(texts_, HEADER_TEXT_FONTFACE), "Arial");
  EXPECT_STREQ(HeaderText(texts_, HEADER_TEXT_TITLE), "Setup of Demo");
  EXPECT_STREQ(HeaderText(texts_, HEADER_TEXT_SPLASH), "Please wait...");
  EXPECT_EQ(sp.fShowAtOnce, 0u);
  // 100 program bytes, the fixed part, then the texts: the file stands at the 0x99 byte.
  EXPECT_EQ(lPos, 100 + PAYLOAD_HEADER_FIXED + static_cast<LONG>(h.texts.size()));
  EXPECT_EQ(sp.lPayloadPos, 100) << "header bytes are not counted as payload read";
}

TEST_F(PayloadHeaderRead, NoTextsMeansFirstEntryAtOffset92) {
  Header h = SampleHeader();
  h.texts.clear();
  LONG lPos = 0;
  ASSERT_TRUE(ReadFrom(testpayload::HeaderBytes(h), 0, &lPos));
  EXPECT_EQ(lPos, PAYLOAD_HEADER_FIXED);
  EXPECT_EQ(g_stubParams.cbTexts, 0);
  // The buffer was filled with 0x55 beforehand, so these empty strings show that the reader wrote
  // the terminators.
  for (UINT i = 0; i < 3; ++i) EXPECT_STREQ(HeaderText(texts_, i), "");
}

TEST_F(PayloadHeaderRead, TextsOf255BytesFillAllButTheLastByte) {
  Header h = SampleHeader();
  // 200 + 1 + 53 + 1 = 255 bytes, leaving no room for a third text.
  h.texts = std::string(200, 'F') + '\0' + std::string(53, 'T') + '\0';
  ASSERT_EQ(h.texts.size(), 255u);
  ASSERT_TRUE(ReadFrom(testpayload::HeaderBytes(h), 0));
  EXPECT_EQ(std::string(HeaderText(texts_, HEADER_TEXT_FONTFACE)), std::string(200, 'F'));
  EXPECT_EQ(std::string(HeaderText(texts_, HEADER_TEXT_TITLE)), std::string(53, 'T'));
  EXPECT_STREQ(HeaderText(texts_, HEADER_TEXT_SPLASH), "") << "a missing third text is empty";
  // Only 255 bytes come from the file, so the reader's own terminator sits in the buffer's last
  // byte.
  EXPECT_EQ(texts_[255], '\0');
}

TEST_F(PayloadHeaderRead, UnterminatedTextsNeverReadPastTheBuffer) {
  Header h = SampleHeader();
  // With no NUL, the first text runs the full 255 bytes to that final terminator. The lookups for
  // the later texts stop at the buffer's end and give empty strings.
  h.texts = std::string(255, 'x');  // no NUL at all
  ASSERT_TRUE(ReadFrom(testpayload::HeaderBytes(h), 0));
  EXPECT_EQ(std::strlen(HeaderText(texts_, HEADER_TEXT_FONTFACE)), 255u);
  EXPECT_STREQ(HeaderText(texts_, HEADER_TEXT_TITLE), "");
  EXPECT_STREQ(HeaderText(texts_, HEADER_TEXT_SPLASH), "");
}

TEST_F(PayloadHeaderRead, ShowAtOnceFlagActsAsTheM4Switch) {
  Header h = SampleHeader();
  h.dwHeaderFlags = 0x40000000;  // bit 6 of the fourth flag byte
  ASSERT_TRUE(ReadFrom(testpayload::HeaderBytes(h), 0));
  EXPECT_EQ(g_stubParams.fShowAtOnce, 1u);

  // A switch that set it already is never undone by a clear flag.
  ResetStubState();
  // The flag can only set fShowAtOnce, never clear it.
  g_stubParams.fShowAtOnce = 1;
  h.dwHeaderFlags = 0;
  ASSERT_TRUE(ReadFrom(testpayload::HeaderBytes(h), 0));
  EXPECT_EQ(g_stubParams.fShowAtOnce, 1u);
}

TEST_F(PayloadHeaderRead, ShortFileIsRefusedAndTextsStayTerminated) {
  Bytes whole = testpayload::HeaderBytes(SampleHeader());
  // Lengths from an empty file through 92 bytes, the fixed part's size per the offset test above,
  // to one byte short of the texts. Each must be refused.
  for (size_t cb : {size_t{0}, size_t{1}, size_t{5}, size_t{88}, size_t{91}, size_t{92}, whole.size() - 1}) {
    SCOPED_TRACE(cb);
    ResetStubState();
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(cb));
    EXPECT_FALSE(ReadFrom(cut, 0));
    // After a refusal the buffer still ends in a terminator and every text stays shorter than it,
    // so reading them does not leave texts_.
    EXPECT_EQ(texts_[PAYLOAD_TEXTS_BUFFER - 1], '\0');
    for (UINT i = 0; i < 3; ++i) EXPECT_LT(std::strlen(HeaderText(texts_, i)), size_t{PAYLOAD_TEXTS_BUFFER});
  }
}

}  // namespace
