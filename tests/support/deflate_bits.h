// Test helper: writes raw deflate streams bit by bit (RFC 1951), so that
// tests can build exactly the block, the code or the damage they need:
// stored, fixed and dynamic blocks, from canonical codes of given lengths.
// Used by host and win32 tests alike; no zlib needed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace testdeflate {

using Bytes = std::vector<uint8_t>;

class BitWriter {
 public:
  // n bits of value, least significant first (header fields, extra bits).
  void Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) PutBit((value >> i) & 1);
  }
  // A Huffman code of len bits, most significant bit first.
  void PutCode(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  void AlignToByte() {
    while (cBits_ % 8 != 0) PutBit(0);
  }
  void PutByte(uint8_t b) { Put(b, 8); }
  size_t BitCount() const { return cBits_; }
  // The stream so far; a partial last byte is padded with 0 bits.
  const Bytes &bytes() const { return bytes_; }

 private:
  void PutBit(uint32_t bit) {
    if (cBits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << (cBits_ % 8));
    ++cBits_;
  }
  Bytes bytes_;
  size_t cBits_ = 0;
};

// Canonical codes for lengths (RFC 1951 3.2.2); 0 means no code.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int> &lengths) {
  int count[17] = {};
  for (int len : lengths) ++count[len];
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A code given by its lengths, ready to write symbols with.
struct Code {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;
  explicit Code(std::vector<int> l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
  void Put(BitWriter &bw, int symbol) const { bw.PutCode(codes[symbol], lengths[symbol]); }
};

inline Code FixedLitLenCode() {
  std::vector<int> l(288);
  for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return Code(l);
}
inline Code FixedDistCode() { return Code(std::vector<int>(32, 5)); }

// Length 3..258 as its code and extra bits.
inline void LengthSymbol(int length, int *symbol, int *extraBits, int *extra) {
  static const int base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                               35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  int i = 28;
  while (base[i] > length) --i;
  if (length == 258) i = 28;
  else if (i == 28) i = 27;
  *symbol = 257 + i;
  *extraBits = bits[i];
  *extra = length - base[i];
}

// Distance 1..32768 as its code and extra bits.
inline void DistanceSymbol(int distance, int *symbol, int *extraBits, int *extra) {
  static const int base[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const int bits[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int i = 29;
  while (base[i] > distance) --i;
  *symbol = i;
  *extraBits = bits[i];
  *extra = distance - base[i];
}

// A Huffman block's contents with a given pair of codes.
struct HuffmanWriter {
  BitWriter &bw;
  const Code &litLen;
  const Code &dist;
  void Literal(uint8_t b) { litLen.Put(bw, b); }
  void Literals(const Bytes &bytes) {
    for (uint8_t b : bytes) Literal(b);
  }
  void Copy(int length, int distance) {
    int sym, nExtra, extra;
    LengthSymbol(length, &sym, &nExtra, &extra);
    litLen.Put(bw, sym);
    bw.Put(static_cast<uint32_t>(extra), nExtra);
    DistanceSymbol(distance, &sym, &nExtra, &extra);
    dist.Put(bw, sym);
    bw.Put(static_cast<uint32_t>(extra), nExtra);
  }
  void EndOfBlock() { litLen.Put(bw, 256); }
};

inline void PutBlockHeader(BitWriter &bw, bool final, int type) {
  bw.Put(final ? 1 : 0, 1);
  bw.Put(static_cast<uint32_t>(type), 2);
}

inline void PutStoredBlock(BitWriter &bw, bool final, const Bytes &data) {
  PutBlockHeader(bw, final, 0);
  bw.AlignToByte();
  bw.Put(static_cast<uint32_t>(data.size()), 16);
  bw.Put(static_cast<uint32_t>(~data.size()) & 0xFFFF, 16);
  for (uint8_t b : data) bw.PutByte(b);
}

// Order in which a dynamic header stores the code-length-code lengths.
inline const int *CodeLengthOrder() {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  return order;
}

// One symbol of the code-length sequence and its extra bits.
struct LengthOp {
  int symbol;  // 0 to 18
  int extra;   // repeat bits of 16, 17, 18
};

// A dynamic header in raw form: counts, the code-length code's lengths
// (by symbol, 19 of them; the first cCodeLen of the order are written) and
// the sequence of length symbols, each sent with that code.
inline void PutDynamicHeaderRaw(BitWriter &bw, int cLitLen, int cDist, int cCodeLen, const std::vector<int> &codeLenLengths,
                                const std::vector<LengthOp> &ops) {
  bw.Put(static_cast<uint32_t>(cLitLen - 257), 5);
  bw.Put(static_cast<uint32_t>(cDist - 1), 5);
  bw.Put(static_cast<uint32_t>(cCodeLen - 4), 4);
  for (int j = 0; j < cCodeLen; ++j) bw.Put(static_cast<uint32_t>(codeLenLengths[CodeLengthOrder()[j]]), 3);
  Code codeLen(codeLenLengths);
  for (const LengthOp &op : ops) {
    codeLen.Put(bw, op.symbol);
    if (op.symbol == 16) bw.Put(static_cast<uint32_t>(op.extra), 2);
    if (op.symbol == 17) bw.Put(static_cast<uint32_t>(op.extra), 3);
    if (op.symbol == 18) bw.Put(static_cast<uint32_t>(op.extra), 7);
  }
}

// The code-length code that sends lengths 0 to 15 plainly: sixteen 4-bit
// codes (complete), no repeat symbols.
inline std::vector<int> PlainCodeLengthLengths() {
  std::vector<int> l(19, 0);
  for (int s = 0; s < 16; ++s) l[s] = 4;
  return l;
}

// A dynamic block header (type 2) that sends the given literal/length and
// distance lengths plainly.
inline void PutDynamicHeader(BitWriter &bw, bool final, const std::vector<int> &litLen, const std::vector<int> &dist) {
  PutBlockHeader(bw, final, 2);
  std::vector<LengthOp> ops;
  for (int l : litLen) ops.push_back({l, 0});
  for (int l : dist) ops.push_back({l, 0});
  PutDynamicHeaderRaw(bw, static_cast<int>(litLen.size()), static_cast<int>(dist.size()), 19, PlainCodeLengthLengths(), ops);
}

// Lengths of a complete code of random shape over cSymbols symbols, none
// longer than cMaxBits; symbols left over get no code.
inline std::vector<int> RandomCompleteLengths(size_t cSymbols, int cMaxBits, std::mt19937 &rng) {
  std::vector<int> leaves;
  std::vector<int> pending = {0};
  while (!pending.empty()) {
    int len = pending.back();
    pending.pop_back();
    size_t left = cSymbols - leaves.size() - pending.size();
    if (len < cMaxBits && left >= 2 && (len == 0 || rng() % 3 != 0)) {
      pending.push_back(len + 1);
      pending.push_back(len + 1);
    } else {
      leaves.push_back(len);
    }
  }
  std::vector<int> lengths(cSymbols, 0);
  std::copy(leaves.begin(), leaves.end(), lengths.begin());
  std::shuffle(lengths.begin(), lengths.end(), rng);
  return lengths;
}

}  // namespace testdeflate
