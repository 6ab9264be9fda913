// Test helper: packed device-independent bitmaps (header, colour table,
// pixel bits) built byte by byte, as payload entry 1 holds them. Used by
// host and win32 tests alike; the block is suitably aligned for the header.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace testdib {

struct Spec {
  uint32_t biSize = 40;
  int32_t biWidth = 8;
  int32_t biHeight = 4;
  uint16_t biBitCount = 4;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  uint32_t biClrUsed = 0;
  std::vector<RGBQUAD> table;  // written behind the biSize-byte header
  std::vector<uint8_t> bits;   // written behind the table
};

// Bytes of one row of pixel bits, rounded up to 32 bits.
inline uint32_t RowBytes(int32_t cx, uint16_t cBits) {
  uint32_t ux = static_cast<uint32_t>(cx < 0 ? -cx : cx);
  return (ux * cBits + 31) / 32 * 4;
}

// The block: a BITMAPINFOHEADER padded with zeros to biSize (a shorter
// biSize still takes 40 bytes here), the table, then the bits.
inline std::vector<uint8_t> Pack(const Spec &s) {
  BITMAPINFOHEADER bi;
  std::memset(&bi, 0, sizeof bi);
  bi.biSize = s.biSize;
  bi.biWidth = s.biWidth;
  bi.biHeight = s.biHeight;
  bi.biPlanes = 1;
  bi.biBitCount = s.biBitCount;
  bi.biCompression = s.biCompression;
  bi.biSizeImage = s.biSizeImage;
  bi.biClrUsed = s.biClrUsed;
  uint32_t cbHeader = s.biSize > sizeof bi ? s.biSize : static_cast<uint32_t>(sizeof bi);
  std::vector<uint8_t> block(cbHeader, 0);
  std::memcpy(block.data(), &bi, sizeof bi);
  for (const RGBQUAD &q : s.table) {
    block.push_back(q.rgbBlue);
    block.push_back(q.rgbGreen);
    block.push_back(q.rgbRed);
    block.push_back(q.rgbReserved);
  }
  block.insert(block.end(), s.bits.begin(), s.bits.end());
  return block;
}

inline RGBQUAD Quad(uint8_t r, uint8_t g, uint8_t b) {
  RGBQUAD q;
  q.rgbRed = r;
  q.rgbGreen = g;
  q.rgbBlue = b;
  q.rgbReserved = 0;
  return q;
}

inline const BITMAPINFOHEADER *Header(const std::vector<uint8_t> &block) {
  return reinterpret_cast<const BITMAPINFOHEADER *>(block.data());
}

}  // namespace testdib
