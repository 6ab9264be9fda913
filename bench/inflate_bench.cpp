// Throughput of payload extraction beside zlib and libdeflate.
//
// Builds a deterministic corpus from files of this machine (text: headers
// and documentation; binaries: the largest shared libraries; already
// compressed files; two synthetic 8-bit bitmaps, smooth gradients and
// noise), raw-deflates each kind with zlib at levels 0, 1, 6 and 9, writes
// each stream as a trailer-form entry into a memory file, and then times,
// in one run with the methods interleaved (the order rotates from run to
// run), the output throughput of:
//   entry>file   InflateEntry through a write service that discards
//   entry>mem    InflateEntry to memory (lpMemDest)
//   zlib+crc32   zlib's inflate through a 32 KB output window, reading its
//                input in 32 KB reads as the decoder does, with zlib's
//                crc32 of each window
//   zlib+bytecrc the same with the textbook byte-at-a-time table CRC-32
//                of each window: the same work as the decoder, whose CRC
//                is one table lookup per byte (the goal's reference)
//   zlib+UpdCrc  the same with the decoder's own UpdateCrc, which does
//                those lookups in a shorter dependency chain: what is
//                left of the ratio is the decoding alone
//   libdeflate   libdeflate's whole-buffer decode (input and output in
//                memory, no CRC), for reference
// and, per kind, UpdateCrc alone beside zlib's crc32 and the textbook
// loop. Each figure is the median of the timed runs after one warm-up
// run; the spread column is the largest interquartile range of a row's
// methods, relative to its median.
//
// Usage: inflate_bench [--runs N] [--scale F] [--only KIND]
//   N at least 7 (default 9); F scales the corpus (default 1: 32 MB).
//
// Relies on zlib, libdeflate and an optimised build of the extraction
// sources (bench/CMakeLists.txt). Writes nothing to disk.
#include <dirent.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "extract/extract.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMB = 1000000;  // throughput in 10^6 bytes per second
constexpr size_t kMiB = 1u << 20;
constexpr int kLevels[] = {0, 1, 6, 9};

[[noreturn]] void Die(const char *lpszWhat) {
  fprintf(stderr, "inflate_bench: %s\n", lpszWhat);
  exit(1);
}

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---------------------------------------------------------------------------
// Corpus

bool EndsWith(const std::string &s, const char *lpszSuffix) {
  size_t n = strlen(lpszSuffix);
  return s.size() >= n && s.compare(s.size() - n, n, lpszSuffix) == 0;
}

// Regular files under dir, sorted by path; symbolic links are not followed.
void ListFiles(const std::string &dir, const std::function<bool(const std::string &)> &fWanted,
               std::vector<std::string> *files) {
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) ListFiles(path, fWanted, files);
    else if (S_ISREG(st.st_mode) && fWanted(path)) files->push_back(path);
  }
}

Bytes ReadFile(const std::string &path, size_t cbMax) {
  Bytes b;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return b;
  b.resize(cbMax);
  b.resize(fread(b.data(), 1, cbMax, f));
  fclose(f);
  return b;
}

// Appends the files' bytes (each file at most cbPerFile) until out holds
// cbWanted bytes; fAccept may refuse a file by its contents.
size_t Gather(const std::vector<std::string> &files, size_t cbWanted, size_t cbPerFile,
              const std::function<bool(const Bytes &)> &fAccept, Bytes *out) {
  size_t cFiles = 0;
  for (const std::string &path : files) {
    if (out->size() >= cbWanted) break;
    Bytes b = ReadFile(path, std::min(cbPerFile, cbWanted - out->size()));
    if (b.empty() || !fAccept(b)) continue;
    out->insert(out->end(), b.begin(), b.end());
    ++cFiles;
  }
  return cFiles;
}

// Repeats what there is when this machine has too little of a kind.
void FillUp(Bytes *out, size_t cbWanted) {
  if (out->empty()) Die("no files of a corpus kind on this machine");
  for (size_t i = 0; out->size() < cbWanted; ++i) out->push_back((*out)[i]);
}

bool IsText(const Bytes &b) { return memchr(b.data(), 0, b.size()) == nullptr; }

Bytes TextCorpus(size_t cb, std::string *desc) {
  std::vector<std::string> headers, docs;
  ListFiles("/usr/include", [](const std::string &p) { return EndsWith(p, ".h"); }, &headers);
  ListFiles("/usr/share/doc", [](const std::string &p) {
    for (const char *ext : {".gz", ".xz", ".bz2", ".zip", ".png", ".jpg", ".gif", ".pdf", ".woff", ".woff2", ".svgz"}) {
      if (EndsWith(p, ext)) return false;
    }
    return true;
  }, &docs);
  Bytes out;
  size_t cHeaders = Gather(headers, cb * 5 / 8, 256 * 1024, IsText, &out);
  size_t cDocs = Gather(docs, cb, 256 * 1024, IsText, &out);
  if (out.size() < cb) Gather(headers, cb, 256 * 1024, IsText, &out);
  FillUp(&out, cb);
  *desc = std::to_string(cHeaders) + " headers, " + std::to_string(cDocs) + " documentation files";
  return out;
}

Bytes BinaryCorpus(size_t cb, std::string *desc) {
  std::vector<std::string> libs;
  for (const char *dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib"}) {
    ListFiles(dir, [](const std::string &p) { return p.find(".so") != std::string::npos; }, &libs);
  }
  // The largest first; equal sizes by path, so the choice is stable.
  std::vector<std::pair<off_t, std::string>> sized;
  for (const std::string &p : libs) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) sized.emplace_back(st.st_size, p);
  }
  std::sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::string> largest;
  for (const auto &sp : sized) largest.push_back(sp.second);
  Bytes out;
  size_t cLibs = Gather(largest, cb, cb / 4, [](const Bytes &) { return true; }, &out);
  FillUp(&out, cb);
  *desc = "the first " + std::to_string(cb / 4 / 1024) + " KB of the " + std::to_string(cLibs) + " largest shared libraries";
  return out;
}

Bytes CompressedCorpus(size_t cb, std::string *desc) {
  std::vector<std::string> files;
  for (const char *dir : {"/usr/share/doc", "/usr/share/man"}) {
    ListFiles(dir, [](const std::string &p) { return EndsWith(p, ".gz"); }, &files);
  }
  Bytes out;
  size_t cFiles = Gather(files, cb, 256 * 1024, [](const Bytes &) { return true; }, &out);
  FillUp(&out, cb);
  *desc = std::to_string(cFiles) + " .gz files";
  return out;
}

// Deterministic noise source (xorshift32).
struct Noise {
  uint32_t x = 2463534242u;
  uint32_t Next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
};

constexpr size_t kBitmapWidth = 2048;

// An 8-bit bitmap of smooth gradients: diagonal ramps and circular bands.
Bytes GradientBitmap(size_t cb, std::string *desc) {
  Bytes out(cb);
  for (size_t i = 0; i < cb; ++i) {
    size_t x = i % kBitmapWidth, y = i / kBitmapWidth;
    size_t dx = x > 1024 ? x - 1024 : 1024 - x, dy = y > 700 ? y - 700 : 700 - y;
    out[i] = static_cast<uint8_t>((x + 2 * y) / 24 + static_cast<size_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) / 16);
  }
  *desc = std::to_string(kBitmapWidth) + " pixels wide, ramps and rings";
  return out;
}

// An 8-bit bitmap of a gradient with strong noise on every pixel.
Bytes NoiseBitmap(size_t cb, std::string *desc) {
  Bytes out(cb);
  Noise n;
  for (size_t i = 0; i < cb; ++i) {
    size_t x = i % kBitmapWidth, y = i / kBitmapWidth;
    out[i] = static_cast<uint8_t>((x + y) / 32 + n.Next() % 48);
  }
  *desc = std::to_string(kBitmapWidth) + " pixels wide, gradient plus noise of 48 levels";
  return out;
}

Bytes RawDeflate(const Bytes &in, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Die("deflateInit2");
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<Bytef *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) Die("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// ---------------------------------------------------------------------------
// Methods

// The textbook byte-at-a-time table CRC-32, for the zlib column that does
// the same work as the decoder.
struct ByteCrc {
  uint32_t table[256];
  ByteCrc() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      table[i] = c;
    }
  }
  uint32_t Update(uint32_t crc, const uint8_t *p, size_t n) const {
    uint32_t c = ~crc;
    while (n--) c = (c >> 8) ^ table[(c ^ *p++) & 0xFF];
    return ~c;
  }
};
const ByteCrc g_byteCrc;

// One stream as a trailer-form entry in a memory file.
struct Stream {
  const char *lpszKind;
  int level;
  const Bytes *lpRaw;  // the uncompressed bytes
  Bytes packed;        // the raw deflate stream
  uint32_t crc;
  int fd;
  LONG cbEntry;
};

UINT WINAPI DiscardWrite(HFILE, LPCVOID, UINT cb) { return cb; }

uint32_t EntryToFile(const Stream &s, Bytes &) {
  lseek(s.fd, 0, SEEK_SET);
  g_stubParams.lpfnFileWrite = DiscardWrite;
  DWORD dwCrc = 0;
  InflateEntry(s.fd, 1, s.cbEntry, &dwCrc);
  if (g_stubParams.bError != 0 || g_stubParams.fAbort != 0) Die("InflateEntry to a file failed");
  return dwCrc;
}

uint32_t EntryToMemory(const Stream &s, Bytes &out) {
  lseek(s.fd, 0, SEEK_SET);
  g_stubParams.lpMemDest = out.data();
  DWORD dwCrc = 0;
  InflateEntry(s.fd, 0, s.cbEntry, &dwCrc);
  bool fWhole = g_stubParams.lpMemDest == out.data() + s.lpRaw->size();
  g_stubParams.lpMemDest = nullptr;
  if (g_stubParams.bError != 0 || g_stubParams.fAbort != 0 || !fWhole) Die("InflateEntry to memory failed");
  return dwCrc;
}

enum class WindowCrc { kZlib, kTextbook, kUpdateCrc };

// zlib with what a user of it would write here: 32 KB reads of the entry's
// data, a 32 KB output window, and a CRC of each full window.
template <WindowCrc kCrc>
uint32_t ZlibWindowed(const Stream &s, Bytes &) {
  static uint8_t rgbInput[INPUT_SIZE];
  static uint8_t rgbWindow[WINDOW_SIZE];
  lseek(s.fd, 0, SEEK_SET);
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) Die("inflateInit2");
  size_t cbLeft = s.packed.size();
  uint32_t crc = 0;
  if (kCrc == WindowCrc::kUpdateCrc) UpdateCrc(nullptr, 0);
  int rc = Z_OK;
  zs.next_out = rgbWindow;
  zs.avail_out = WINDOW_SIZE;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      size_t cb = std::min<size_t>(cbLeft, INPUT_SIZE);
      if (cb == 0 || read(s.fd, rgbInput, cb) != static_cast<ssize_t>(cb)) Die("zlib input");
      cbLeft -= cb;
      zs.next_in = rgbInput;
      zs.avail_in = static_cast<uInt>(cb);
    }
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) Die("zlib inflate");
    if (zs.avail_out == 0 || rc == Z_STREAM_END) {
      size_t cb = WINDOW_SIZE - zs.avail_out;
      if (kCrc == WindowCrc::kZlib) crc = static_cast<uint32_t>(crc32(crc, rgbWindow, static_cast<uInt>(cb)));
      if (kCrc == WindowCrc::kTextbook) crc = g_byteCrc.Update(crc, rgbWindow, cb);
      if (kCrc == WindowCrc::kUpdateCrc) crc = UpdateCrc(rgbWindow, static_cast<DWORD>(cb));
      zs.next_out = rgbWindow;
      zs.avail_out = WINDOW_SIZE;
    }
  }
  inflateEnd(&zs);
  return crc;
}

libdeflate_decompressor *g_lpLibdeflate;

uint32_t Libdeflate(const Stream &s, Bytes &out) {
  size_t cbOut = 0;
  if (libdeflate_deflate_decompress(g_lpLibdeflate, s.packed.data(), s.packed.size(), out.data(), out.size(), &cbOut) !=
          LIBDEFLATE_SUCCESS ||
      cbOut != s.lpRaw->size()) {
    Die("libdeflate");
  }
  return s.crc;  // no CRC: whole-buffer decode only
}

struct Method {
  const char *lpszName;
  uint32_t (*lpfn)(const Stream &, Bytes &);
};

const Method kMethods[] = {
    {"entry>file", EntryToFile},
    {"entry>mem", EntryToMemory},
    {"zlib+crc32", ZlibWindowed<WindowCrc::kZlib>},
    {"zlib+bytecrc", ZlibWindowed<WindowCrc::kTextbook>},
    {"zlib+UpdCrc", ZlibWindowed<WindowCrc::kUpdateCrc>},
    {"libdeflate", Libdeflate},
};
constexpr int kMethodCount = sizeof kMethods / sizeof *kMethods;
enum { kEntryFile, kEntryMem, kZlibCrc32, kZlibByteCrc, kZlibUpdateCrc, kLibdeflate };

struct Stats {
  double median;  // MB/s
  double spread;  // interquartile range / median
};

Stats Summarise(std::vector<double> rates) {
  std::sort(rates.begin(), rates.end());
  size_t n = rates.size();
  double median = n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
  double q1 = rates[n / 4], q3 = rates[(3 * n) / 4];
  return {median, (q3 - q1) / median};
}

// Times every method on one stream: one warm-up call each, then runs in
// which each method is timed once, the order rotating.
std::vector<Stats> TimeStream(const Stream &s, int cRuns, Bytes &out) {
  for (const Method &m : kMethods) {
    if (m.lpfn(s, out) != s.crc) Die(m.lpszName);
  }
  std::vector<std::vector<double>> rates(kMethodCount);
  for (int r = 0; r < cRuns; ++r) {
    for (int k = 0; k < kMethodCount; ++k) {
      int i = (r + k) % kMethodCount;
      double t0 = Now();
      kMethods[i].lpfn(s, out);
      double t = Now() - t0;
      rates[i].push_back(static_cast<double>(s.lpRaw->size()) / kMB / t);
    }
  }
  std::vector<Stats> stats;
  for (auto &v : rates) stats.push_back(Summarise(v));
  return stats;
}

// UpdateCrc alone beside zlib's crc32 and the textbook loop.
void TimeCrc(const Bytes &raw, int cRuns, Stats rgStats[3]) {
  std::vector<double> rates[3];
  uint32_t crc = static_cast<uint32_t>(crc32(0, raw.data(), static_cast<uInt>(raw.size())));
  for (int r = -1; r < cRuns; ++r) {
    for (int k = 0; k < 3; ++k) {
      int i = (r + 3 + k) % 3;
      double t0 = Now();
      uint32_t c;
      if (i == 0) {
        UpdateCrc(nullptr, 0);
        c = UpdateCrc(raw.data(), static_cast<DWORD>(raw.size()));
      } else if (i == 1) {
        c = static_cast<uint32_t>(crc32(0, raw.data(), static_cast<uInt>(raw.size())));
      } else {
        c = g_byteCrc.Update(0, raw.data(), raw.size());
      }
      double t = Now() - t0;
      if (c != crc) Die("CRC-32");
      if (r >= 0) rates[i].push_back(static_cast<double>(raw.size()) / kMB / t);
    }
  }
  for (int i = 0; i < 3; ++i) rgStats[i] = Summarise(rates[i]);
}

struct Kind {
  const char *lpszName;
  size_t cb;  // at scale 1
  Bytes (*lpfnMake)(size_t, std::string *);
};

const Kind kKinds[] = {
    {"text", 8 * kMiB, TextCorpus},
    {"binary", 8 * kMiB, BinaryCorpus},
    {"compressed", 8 * kMiB, CompressedCorpus},
    {"gradient", 4 * kMiB, GradientBitmap},
    {"noise", 4 * kMiB, NoiseBitmap},
};

}  // namespace

int main(int argc, char **argv) {
  int cRuns = 9;
  double scale = 1.0;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) cRuns = atoi(argv[++i]);
    else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc) scale = atof(argv[++i]);
    else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    else Die("usage: inflate_bench [--runs N] [--scale F] [--only KIND]");
  }
  if (cRuns < 7) Die("at least 7 runs");

  if (!AllocDecodeBuffers()) Die("AllocDecodeBuffers");
  g_lpLibdeflate = libdeflate_alloc_decompressor();
  if (g_lpLibdeflate == nullptr) Die("libdeflate_alloc_decompressor");

  // Corpus and streams, all built before any timing.
  std::vector<Bytes> raws;
  std::vector<const Kind *> kinds;
  size_t cbCorpus = 0;
  for (const Kind &k : kKinds) {
    if (!only.empty() && only != k.lpszName) continue;
    std::string desc;
    raws.push_back(k.lpfnMake(static_cast<size_t>(static_cast<double>(k.cb) * scale), &desc));
    kinds.push_back(&k);
    cbCorpus += raws.back().size();
    printf("corpus %-10s %6.2f MB: %s\n", k.lpszName, static_cast<double>(raws.back().size()) / kMB, desc.c_str());
  }
  printf("corpus total %.2f MB (%.1f MiB)\n", static_cast<double>(cbCorpus) / kMB, static_cast<double>(cbCorpus) / kMiB);
  fflush(stdout);

  std::vector<Stream> streams;
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (int level : kLevels) {
      Stream s;
      s.lpszKind = kinds[i]->lpszName;
      s.level = level;
      s.lpRaw = &raws[i];
      s.packed = RawDeflate(raws[i], level);
      s.crc = static_cast<uint32_t>(crc32(0, raws[i].data(), static_cast<uInt>(raws[i].size())));
      Bytes entry = s.packed;
      for (int b = 0; b < 4; ++b) entry.push_back(static_cast<uint8_t>(s.crc >> (8 * b)));
      s.fd = memfd_create("entry", MFD_CLOEXEC);
      if (s.fd < 0 || write(s.fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size())) Die("memfd");
      s.cbEntry = static_cast<LONG>(entry.size());
      streams.push_back(std::move(s));
    }
  }

  size_t cbLargest = 0;
  for (const Bytes &r : raws) cbLargest = std::max(cbLargest, r.size());
  Bytes out(cbLargest + 1);

  printf("\n%d timed runs per figure after a warm-up, methods interleaved; MB/s of output (10^6 bytes)\n", cRuns);
  printf("goal: entry>file / zlib+bytecrc >= 1.10 at levels 1, 6, 9 and >= 0.95 at level 0\n");
  double worstSpread = 0;
  bool fAllMet = true;
  for (size_t i = 0; i < kinds.size(); ++i) {
    printf("\n%s (%.2f MB)\n", kinds[i]->lpszName, static_cast<double>(raws[i].size()) / kMB);
    printf("level  ratio | entry>file  entry>mem zlib+crc32 zlib+bytecrc zlib+UpdCrc libdeflate | file/zbyte "
           "mem/zbyte file/zUpd file/zcrc32 file/libdef | spread goal\n");
    for (const Stream &s : streams) {
      if (s.lpRaw != &raws[i]) continue;
      std::vector<Stats> st = TimeStream(s, cRuns, out);
      double spread = 0;
      for (const Stats &x : st) spread = std::max(spread, x.spread);
      worstSpread = std::max(worstSpread, spread);
      double rByte = st[kEntryFile].median / st[kZlibByteCrc].median;
      bool fMet = rByte >= (s.level == 0 ? 0.95 : 1.10);
      fAllMet = fAllMet && fMet;
      printf("%5d %5.1f%% | %10.0f %10.0f %10.0f %12.0f %11.0f %10.0f | %10.2f %9.2f %9.2f %11.2f %11.2f | %5.1f%% %s\n",
             s.level, 100.0 * static_cast<double>(s.packed.size()) / static_cast<double>(s.lpRaw->size()),
             st[kEntryFile].median, st[kEntryMem].median, st[kZlibCrc32].median, st[kZlibByteCrc].median,
             st[kZlibUpdateCrc].median, st[kLibdeflate].median, rByte, st[kEntryMem].median / st[kZlibByteCrc].median,
             st[kEntryFile].median / st[kZlibUpdateCrc].median, st[kEntryFile].median / st[kZlibCrc32].median,
             st[kEntryFile].median / st[kLibdeflate].median, 100.0 * spread, fMet ? "met" : "MISSED");
      fflush(stdout);
    }
    Stats crc[3];
    TimeCrc(raws[i], cRuns, crc);
    printf("CRC-32 alone: UpdateCrc %.0f MB/s, zlib crc32 %.0f MB/s, textbook byte-wise loop %.0f MB/s "
           "(UpdateCrc/crc32 %.2f, UpdateCrc/textbook %.2f)\n",
           crc[0].median, crc[1].median, crc[2].median, crc[0].median / crc[1].median, crc[0].median / crc[2].median);
  }
  printf("\nlargest spread (interquartile range / median) of any figure: %.1f%%\n", 100.0 * worstSpread);
  printf("goal %s\n", fAllMet ? "met on every kind and level" : "MISSED somewhere (see rows marked MISSED)");

  for (Stream &s : streams) close(s.fd);
  libdeflate_free_decompressor(g_lpLibdeflate);
  FreeDecodeBuffers();
  return 0;
}
