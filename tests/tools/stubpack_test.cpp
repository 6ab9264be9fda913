// The build tool's payload: where it puts the offset word, what the header
// holds, and that each entry inflates (zlib) to its input with the CRC-32
// it carries, in both stored forms.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "payload_pack.h"

namespace {

using stubpack::Bytes;

uint32_t U32(const Bytes &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

Bytes InflateRaw(const uint8_t *lp, size_t cb, size_t cbOut) {
  Bytes out(cbOut + 1);
  z_stream zs{};
  inflateInit2(&zs, -15);
  zs.next_in = const_cast<Bytef *>(lp);
  zs.avail_in = static_cast<uInt>(cb);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u) << "the deflate stream fills its area exactly";
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

Bytes FakeStub() {
  Bytes stub(300, 0x90);
  const uint8_t marker[] = {0xA4, 0xE7, 0x9D, 0x72};
  std::memcpy(stub.data() + 120, marker, 4);
  return stub;
}

stubpack::PayloadSpec Spec(uint32_t flags) {
  stubpack::PayloadSpec spec;
  spec.dwHeaderFlags = flags;
  spec.face = "Tahoma";
  spec.title = "Title";
  spec.line = "Line";
  spec.bCharSet = 1;
  spec.bPointSize = 12;
  spec.rgsGradient[2] = 255;
  spec.rgsGradient[5] = -255;
  for (int i = 0; i < 5000; ++i) spec.splash.push_back(static_cast<uint8_t>(i * 7));
  spec.script = Bytes(1000, 'x');
  for (uint32_t i = 0; i < 70000; ++i) spec.engine.push_back(static_cast<uint8_t>((i * i) >> 5));
  spec.extra.push_back(Bytes(10, 'e'));
  return spec;
}

class StubpackForms : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StubpackForms, HeaderAndEntriesReadBackToTheInputs) {
  const uint32_t flags = GetParam();
  const bool fLocal = flags & 0x100;
  stubpack::PayloadSpec spec = Spec(flags);
  std::string error;
  Bytes setup = stubpack::BuildSetup(FakeStub(), spec, &error);
  ASSERT_FALSE(setup.empty()) << error;

  const size_t off = 300;
  EXPECT_EQ(U32(setup, 124), off) << "offset word behind the marker";
  EXPECT_EQ(setup[off], 0);
  EXPECT_EQ(U32(setup, off + 1), flags);
  EXPECT_EQ(U32(setup, off + stubpack::kOffCbPayloadFile), setup.size());
  const size_t cbTexts = setup[off + 91];
  EXPECT_EQ(cbTexts, 6u + 1 + 5 + 1 + 4 + 1);
  EXPECT_EQ(setup[off + 89], 1);
  EXPECT_EQ(setup[off + 90], 12);

  auto size = [&](int word) { return U32(setup, off + stubpack::kOffSizes + 4 * word); };
  EXPECT_EQ(size(0), spec.script.size());
  EXPECT_EQ(size(15), spec.splash.size());
  size_t at = off + 92 + cbTexts;
  const struct {
    int packedWord;
    const Bytes *data;
  } entries[] = {{14, &spec.splash}, {1, &spec.script}, {2, &spec.engine}, {3, &spec.extra[0]}};
  for (const auto &e : entries) {
    size_t cbPacked = size(e.packedWord);
    const uint8_t *lp = setup.data() + at;
    uint32_t dwCrc;
    Bytes out;
    if (fLocal) {
      size_t cchName = lp[26] | (lp[27] << 8);
      dwCrc = U32(setup, at + 14);
      out = InflateRaw(lp + 30 + cchName, cbPacked - 30 - cchName, e.data->size());
    } else {
      dwCrc = U32(setup, at + cbPacked - 4);
      out = InflateRaw(lp, cbPacked - 4, e.data->size());
    }
    EXPECT_EQ(out, *e.data);
    EXPECT_EQ(dwCrc, stubpack::Crc32(*e.data));
    at += cbPacked;
  }
  EXPECT_EQ(at, setup.size());
}

INSTANTIATE_TEST_SUITE_P(BothForms, StubpackForms, ::testing::Values(0x0u, 0x100u));

TEST(Stubpack, RefusesAStubWithoutExactlyOneMarker) {
  std::string error;
  Bytes none(100, 0);
  EXPECT_TRUE(stubpack::BuildSetup(none, Spec(0), &error).empty());
  Bytes two = FakeStub();
  std::memcpy(two.data() + 200, two.data() + 120, 4);
  EXPECT_TRUE(stubpack::BuildSetup(two, Spec(0), &error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(Stubpack, RefusesTextsLongerThanTheHeaderCanCount) {
  stubpack::PayloadSpec spec = Spec(0);
  spec.line = std::string(250, 'x');
  std::string error;
  EXPECT_TRUE(stubpack::BuildSetup(FakeStub(), spec, &error).empty());
}

}  // namespace
