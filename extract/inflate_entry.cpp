// The entry reader: frames one payload entry (trailer form, or a ZIP-style
// local header), runs the block loop, flushes, and checks the CRC-32.
// Relies on the block decoder, the flush and the table arena; reads the
// framing straight from the source handle, never through the input buffer.
// Never writes fAbort and never clears bError: it only sets
// STUB_ERR_CORRUPT, and only while fAbort is 0.
#include "extract/bit_input.h"
#include "extract/decode_block.h"

namespace {

constexpr LONG kTrailerSize = 4;
constexpr LONG kLocalHeaderSize = 30;
constexpr LONG kLocalHeaderSkipped = 14;  // signature to date: never read
constexpr UINT kLocalHeaderRead = 16;     // CRC-32, sizes, name and extra lengths

DWORD ReadLe32(const BYTE *lpb) {
  return lpb[0] | static_cast<DWORD>(lpb[1]) << 8 | static_cast<DWORD>(lpb[2]) << 16 | static_cast<DWORD>(lpb[3]) << 24;
}

// A damaged entry: the error byte tells, unless an abort already does.
LONG EntryDamaged(LONG lStatus) {
  if (g_stubParams.fAbort == 0) g_stubParams.bError = STUB_ERR_CORRUPT;
  return lStatus;
}

// A verdict after the data, like the CRC's: it leaves an error that is
// already set (a short write's, or one an earlier entry left) as it is.
void DataJudgedDamaged(void) {
  if (g_stubParams.fAbort == 0 && g_stubParams.bError == 0) g_stubParams.bError = STUB_ERR_CORRUPT;
}

// Tables that a failing block still holds go too: nothing outlives the
// entry, so a run of damaged entries cannot pile up arena blocks.
void DrainArena(void) {
  while (g_inflate.cArenaUsers != 0) ArenaRelease();
}

// Reads the local header and skips the name at hFile's position.
// FALSE when the header cannot be had whole or the entry is smaller than
// its framing; lRemaining is then left alone.
BOOL ReadLocalHeader(HFILE hFile, LONG cbPacked, DWORD *lpdwStoredCrc) {
  BYTE rgbHeader[kLocalHeaderRead];
  if (BAD_INPUT(_llseek(hFile, kLocalHeaderSkipped, FILE_CURRENT) == HFILE_ERROR)) return FALSE;
  if (BAD_INPUT(_lread(hFile, rgbHeader, kLocalHeaderRead) != kLocalHeaderRead)) return FALSE;
  LONG cchName = rgbHeader[12] | rgbHeader[13] << 8;
  if (BAD_INPUT(cbPacked < kLocalHeaderSize + cchName)) return FALSE;
  if (BAD_INPUT(_llseek(hFile, cchName, FILE_CURRENT) == HFILE_ERROR)) return FALSE;
  *lpdwStoredCrc = ReadLe32(rgbHeader);
  g_inflate.lRemaining = cbPacked - kLocalHeaderSize - cchName;
  // Header and name count as read, so that a change of payload file inside
  // the data re-seeks to the next data byte.
  g_stubParams.lPayloadPos += kLocalHeaderSize + cchName;
  return TRUE;
}

// The entry's data, framed: reset, the block loop, the last flush, the
// stored CRC (from the trailer, or dwStoredCrc of the local header) and
// its verdict. The caller drains the arena whatever the outcome.
LONG DecodeData(HFILE hFile, HFILE hDest, DWORD dwStoredCrc, BOOL fLocalHeader, LPDWORD lpdwCrc) {
  g_inflate.dwComputedCrc = UpdateCrc(nullptr, 0);
  g_inflate.dwWindowCrc = g_inflate.dwCrcRegister;
  g_inflate.hSourceFile = hFile;
  g_inflate.hDestFile = hDest;
  g_inflate.dwBitBuf = 0;
  g_inflate.cBitBuf = 0;
  g_inflate.iInput = 0;
  g_inflate.cbInput = 0;
  g_inflate.iWindow = 0;
  g_inflate.cbPastEnd = 0;
  g_inflate.cbFill = 0;
  g_inflate.fEntryDamaged = FALSE;

  DWORD fFinal = 0;
  do {
    LPFNUPDATESCREEN lpfnUpdateScreen = g_stubParams.lpfnUpdateScreen;
    if (lpfnUpdateScreen != nullptr) lpfnUpdateScreen(1);
    LONG lStatus = DecodeBlock(&fFinal);
    if (lStatus != DECODE_OK) return EntryDamaged(lStatus);
  } while (!fFinal && g_stubParams.fAbort == 0 && g_stubParams.bError == 0);

  FlushOutput();
  // The last flush found the memory block too small.
  if (BAD_INPUT(g_inflate.fEntryDamaged)) return EntryDamaged(DECODE_ERR_DATA);
  if (!fLocalHeader) {
    // The refill never reads past the data, so the source stands at the
    // trailer; a payload file that ends inside it makes the entry damaged.
    BYTE rgbTrailer[kTrailerSize];
    if (BAD_INPUT(_lread(g_inflate.hSourceFile, rgbTrailer, kTrailerSize) != kTrailerSize)) {
      DataJudgedDamaged();
      return DECODE_ERR_DATA;
    }
    dwStoredCrc = ReadLe32(rgbTrailer);
  }
  if (dwStoredCrc != g_inflate.dwComputedCrc) DataJudgedDamaged();
  if (lpdwCrc != nullptr) *lpdwCrc = dwStoredCrc;
  return DECODE_OK;
}

LONG DecodeEntry(HFILE hSource, HFILE hDest, LONG cbPacked, LPDWORD lpdwCrc) {
  // Never negative: a stored size below the framing is refused below.
  g_inflate.lRemaining = cbPacked > 0 ? cbPacked : 0;
  if (cbPacked == 0) return DECODE_OK;

  HFILE hFile = hSource;
  DWORD dwStoredCrc = 0;
  BOOL fLocalHeader = (g_stubParams.dwHeaderFlags & PHF_LOCALHEADER) != 0;
  if (fLocalHeader) {
    // The prompt comes first: given up, there is no entry, whatever its size.
    if (hFile == HFILE_ERROR && g_lpfnDiskPrompt != nullptr) {
      if (g_lpfnDiskPrompt(0, 0) != 0) return DECODE_OK;
      hFile = g_stubParams.hPayloadFile;
      if (BAD_INPUT(_llseek(hFile, g_stubParams.lPayloadPos - g_stubParams.lDiskBase, FILE_BEGIN) == HFILE_ERROR)) {
        return EntryDamaged(DECODE_ERR_DATA);
      }
    }
    if (BAD_INPUT(cbPacked < kLocalHeaderSize)) return EntryDamaged(DECODE_ERR_DATA);
    if (!ReadLocalHeader(hFile, cbPacked, &dwStoredCrc)) return EntryDamaged(DECODE_ERR_DATA);
  } else {
    if (BAD_INPUT(cbPacked < kTrailerSize)) return EntryDamaged(DECODE_ERR_DATA);
    g_inflate.lRemaining = cbPacked - kTrailerSize;
  }
  if (g_inflate.lRemaining == 0) return DECODE_OK;

  LONG lStatus = DecodeData(hFile, hDest, dwStoredCrc, fLocalHeader, lpdwCrc);
  DrainArena();
  return lStatus;
}

}  // namespace

LONG WINAPI InflateEntry(HFILE hSource, HFILE hDest, LONG cbPacked, LPDWORD lpdwCrc) {
  g_inflate.lpbMemLimit = nullptr;
  return DecodeEntry(hSource, hDest, cbPacked, lpdwCrc);
}

LONG InflateEntryToMemory(HFILE hSource, LONG cbPacked, LPBYTE lpbDest, DWORD cbDest, LPDWORD lpdwCrc) {
  // Without a block there is nowhere to decode to, and a null lpMemDest
  // would send the bytes to the write service instead.
  if (lpbDest == nullptr) return EntryDamaged(DECODE_ERR_MEMORY);
  g_stubParams.lpMemDest = lpbDest;
  g_inflate.lpbMemLimit = lpbDest + cbDest;
  LONG lStatus = DecodeEntry(hSource, 0, cbPacked, lpdwCrc);
  // An entry that ends short of the size it was packed with would leave
  // the rest of the block to whatever it held, which the CRC-32 never sees.
  if (lStatus == DECODE_OK && BAD_INPUT(g_stubParams.lpMemDest != g_inflate.lpbMemLimit)) DataJudgedDamaged();
  g_inflate.lpbMemLimit = nullptr;
  g_stubParams.lpMemDest = nullptr;
  return lStatus;
}
