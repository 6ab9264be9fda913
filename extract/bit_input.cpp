// Input refill from the payload file, across payload files through the
// engine's DiskPrompt, and the output flush to the write service or to
// memory.
// Relies on InflateState, StubParams, g_lpfnDiskPrompt and the platform's
// _lread/_llseek. Never reads past the entry's stored data; never writes
// past a memory block whose capacity it was given.
#include "extract/bit_input.h"

#include <string.h>

namespace {

// A sound stream asks for at most 16 bits while holding fewer, so it can
// hold at most two look-ahead bytes without having used one of their bits.
constexpr DWORD kMaxLookAheadBytes = 2;

BOOL ReadBroughtNothing(UINT cbGot) { return cbGot == 0 || cbGot == static_cast<UINT>(HFILE_ERROR); }

// No byte could be had: the bit input takes 0xFF in its place, counted.
LONG NoByte(void) {
  ++g_inflate.cbFill;
  return -1;
}

// No data could be had. While data of the entry remain they are lost, and
// the entry is damaged at once; past its end, the bytes are look-ahead
// until more of them are asked for than a sound stream can take.
LONG InputEnded(void) {
  if (BAD_INPUT(g_inflate.lRemaining > 0)) {
    g_inflate.fEntryDamaged = TRUE;
    return NoByte();
  }
  ++g_inflate.cbPastEnd;
  if (BAD_INPUT(g_inflate.cbPastEnd > kMaxLookAheadBytes)) g_inflate.fEntryDamaged = TRUE;
  return NoByte();
}

// The CRC-32 of everything flushed, this flush included: the block routines
// ran every byte through dwWindowCrc as they wrote it, so the register
// needs no pass over the window.
void TakeWindowCrc(void) {
  g_inflate.dwCrcRegister = g_inflate.dwWindowCrc;
  g_inflate.dwComputedCrc = ~g_inflate.dwWindowCrc;
}

}  // namespace

LONG RefillInput(void) {
  // A damaged entry reads and prompts no more: it ends at the next poll.
  if (g_stubParams.fAbort != 0 || g_inflate.fEntryDamaged) return NoByte();

  LONG lRemaining = g_inflate.lRemaining;
  UINT cbRead = lRemaining <= INPUT_SIZE ? static_cast<UINT>(lRemaining) : INPUT_SIZE;
  UINT cbGot = _lread(g_inflate.hSourceFile, g_inflate.lpInput, cbRead);
  if (ReadBroughtNothing(cbGot)) {
    if (g_lpfnDiskPrompt == nullptr) return InputEnded();
    if (g_lpfnDiskPrompt(lRemaining, static_cast<LONG>(cbRead)) != 0) return InputEnded();
    g_inflate.hSourceFile = g_stubParams.hPayloadFile;
    _llseek(g_inflate.hSourceFile, g_stubParams.lPayloadPos - g_stubParams.lDiskBase, FILE_BEGIN);
    cbGot = _lread(g_inflate.hSourceFile, g_inflate.lpInput, cbRead);
    if (ReadBroughtNothing(cbGot)) return InputEnded();
  }
  g_inflate.lRemaining = lRemaining - static_cast<LONG>(cbGot);
  g_stubParams.lPayloadPos += static_cast<LONG>(cbGot);
  g_inflate.cbInput = cbGot;
  g_inflate.iInput = 1;
  return g_inflate.lpInput[0];
}

BitFill FillBitBufferAtEnd(DWORD n, BitFill fill) {
  StoreInputCursor(fill.in);
  FillBitBuffer(n, fill.dwBits, fill.cBits);
  fill.in = TakeInputCursor();
  return fill;
}

void FlushOutput(void) {
  DWORD cb = g_inflate.iWindow;
  if (cb == 0) return;
  TakeWindowCrc();
  LPBYTE lpbDest = g_stubParams.lpMemDest;
  if (lpbDest == nullptr) {
    if (g_stubParams.dwHeaderFlags & PHF_COUNTWRITTEN) g_stubParams.cbWritten += cb;
    LPFNFILEWRITE lpfnWrite = g_stubParams.lpfnFileWrite;
    // A missing write service writes nothing: a short write, not a crash.
    UINT cbDone = lpfnWrite ? lpfnWrite(g_inflate.hDestFile, g_inflate.lpWindow, cb) : 0;
    if (cbDone != cb) {
      g_stubParams.fAbort = 1;
      g_stubParams.bError = STUB_ERR_WRITE;
    }
  } else {
    LPBYTE lpbLimit = g_inflate.lpbMemLimit;
    if (BAD_INPUT(lpbLimit != nullptr && cb > static_cast<DWORD>(lpbLimit - lpbDest))) {
      // More than the block holds: the entry is damaged; nothing of this
      // flush is copied, so nothing lands past the block.
      g_inflate.fEntryDamaged = TRUE;
    } else {
      memcpy(lpbDest, g_inflate.lpWindow, cb);
      g_stubParams.lpMemDest = lpbDest + cb;
    }
  }
  g_inflate.iWindow = 0;
}
