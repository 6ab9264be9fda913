// Test helper for payload extraction: payload entries in both stored
// forms, payload files split into disks, and the engine's side of the
// decoder's callbacks (write service, UpdateScreen, DiskPrompt) with a
// record of every call. Used by host and win32 tests alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "support/payload_bytes.h"
#include "support/stub_state.h"

namespace testentry {

using Bytes = std::vector<uint8_t>;
using testpayload::TempFile;

// Bitwise CRC-32 (reflected 0xEDB88320): independent of the code under test.
inline uint32_t Crc32(const Bytes &data) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// Trailer form: deflate data, then the CRC-32 little-endian.
inline Bytes TrailerEntry(const Bytes &deflate, uint32_t crc) { return stubpack::TrailerEntry(deflate, crc); }

// Local-header form: 30-byte ZIP local header, the name, the deflate data.
// cbExtra is only recorded in the header: no extra field follows the name.
inline Bytes LocalEntry(const Bytes &deflate, uint32_t crc, const std::string &name = "setup.dat", uint16_t cbExtra = 0,
                        uint32_t cbUncompressed = 0) {
  Bytes e = stubpack::LocalEntry(deflate, crc, cbUncompressed, name);
  e[28] = static_cast<uint8_t>(cbExtra);
  e[29] = static_cast<uint8_t>(cbExtra >> 8);
  return e;
}

inline Bytes ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Payload files that the engine opened, closed when it goes (before their
// temporary files are removed: the platform cannot remove an open file).
struct OpenedFiles {
  std::vector<HFILE> rgh;
  OpenedFiles() = default;
  OpenedFiles(const OpenedFiles &) = delete;
  OpenedFiles &operator=(const OpenedFiles &) = delete;
  OpenedFiles &operator=(OpenedFiles &&other) noexcept {
    Close();
    rgh.swap(other.rgh);
    return *this;
  }
  ~OpenedFiles() { Close(); }
  void Close() {
    for (HFILE h : rgh) _lclose(h);
    rgh.clear();
  }
};

// The engine's side of the callbacks, and what the decoder did with them.
// Assigning a fresh Engine closes the files that the old one opened.
struct Engine {
  // Write service.
  UINT cWrites = 0;
  std::vector<UINT> rgcbWrites;
  UINT iShortWrite = 0;      // 1-based write that comes up one byte short; 0 = none
  UINT iAbortInWrite = 0;    // 1-based write during which fAbort is set (a cancel)
  // UpdateScreen.
  UINT cUpdateScreen = 0;
  UINT iAbortInUpdate = 0;   // 1-based call that sets fAbort
  // DiskPrompt: the disks, each a file holding the logical payload bytes
  // from its base on.
  struct Disk {
    std::string path;
    LONG lBase;
  };
  std::vector<Disk> disks;
  size_t iNextDisk = 1;         // the disk that the next prompt inserts
  bool fOpenOnZeroPrompt = false;  // (0, 0) opens the disk holding lPayloadPos
  bool fRefuse = false;         // give up on a prompt for data
  bool fAbortOnRefuse = true;   // and leave fAbort set, as the engine does
  std::vector<std::pair<LONG, LONG>> prompts;
  OpenedFiles opened;

  HFILE Open(size_t iDisk) {
    HFILE h = _lopen(disks[iDisk].path.c_str(), OF_READ);
    if (h != HFILE_ERROR) opened.rgh.push_back(h);
    return h;
  }
};

inline Engine *&CurrentEngine() {
  static Engine *s_engine;
  return s_engine;
}

inline UINT WINAPI EngineFileWrite(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer) {
  Engine &e = *CurrentEngine();
  ++e.cWrites;
  e.rgcbWrites.push_back(cbBuffer);
  if (e.cWrites == e.iAbortInWrite) g_stubParams.fAbort = 1;
  UINT cb = e.cWrites == e.iShortWrite ? cbBuffer - 1 : cbBuffer;
  return _lwrite(hFile, static_cast<LPCCH>(lpBuffer), cb);
}

inline DWORD WINAPI EngineUpdateScreen(DWORD fDecoding) {
  Engine &e = *CurrentEngine();
  if (fDecoding == 1 && ++e.cUpdateScreen == e.iAbortInUpdate) g_stubParams.fAbort = 1;
  return 0;
}

inline DWORD WINAPI EngineDiskPrompt(LONG cbRemaining, LONG cbRequest) {
  Engine &e = *CurrentEngine();
  e.prompts.emplace_back(cbRemaining, cbRequest);
  if (cbRemaining == 0 && cbRequest == 0) {
    if (!e.fOpenOnZeroPrompt) return 1;  // look-ahead past the entry: change nothing
    e.fOpenOnZeroPrompt = false;
    size_t i = 0;
    while (i + 1 < e.disks.size() && e.disks[i + 1].lBase <= g_stubParams.lPayloadPos) ++i;
    g_stubParams.hPayloadFile = e.Open(i);
    g_stubParams.lDiskBase = e.disks[i].lBase;
    e.iNextDisk = i + 1;
    return 0;
  }
  if (e.fRefuse || e.iNextDisk >= e.disks.size()) {
    if (e.fAbortOnRefuse) g_stubParams.fAbort = 1;
    return 1;
  }
  g_stubParams.hPayloadFile = e.Open(e.iNextDisk);
  g_stubParams.lDiskBase = e.disks[e.iNextDisk].lBase;
  ++e.iNextDisk;
  return 0;
}

// Installs e as the engine: its write service and UpdateScreen in
// StubParams, its DiskPrompt when fDiskPrompt.
inline void InstallEngine(Engine &e, bool fDiskPrompt) {
  CurrentEngine() = &e;
  g_stubParams.lpfnFileWrite = EngineFileWrite;
  g_stubParams.lpfnUpdateScreen = EngineUpdateScreen;
  g_lpfnDiskPrompt = fDiskPrompt ? EngineDiskPrompt : nullptr;
}

// Splits payload bytes into files at the given logical positions; disk k
// holds [cuts[k-1], cuts[k]).
struct SplitPayload {
  std::vector<std::unique_ptr<TempFile>> files;
  void Make(Engine &e, const Bytes &payload, const std::vector<size_t> &cuts) {
    size_t begin = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
      size_t end = i < cuts.size() ? cuts[i] : payload.size();
      files.push_back(std::make_unique<TempFile>("disk"));
      files.back()->Write(Bytes(payload.begin() + static_cast<long>(begin), payload.begin() + static_cast<long>(end)));
      e.disks.push_back({files.back()->path(), static_cast<LONG>(begin)});
      begin = end;
    }
  }
};

}  // namespace testentry
