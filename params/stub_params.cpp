// The program-wide parameter block and the front end's words beside it.
// All start zero except the payload offset word, which the build tool
// fills in the program file behind its marker. Never read the marker.
#include "params/stub_params.h"

#include <stddef.h>

// Zero at start as a static object; the fuzzer clears the whole block with memset before each
// decode, which stands for this starting state.
StubParams g_stubParams;
HWND g_hwndMain;
// Stays null unless set. The fuzzer puts its DiskPrompt here, which gets (0, 0) as a look-ahead
// and otherwise hands in the next payload file, returning 0 when it did.
LPFNDISKPROMPT g_lpfnDiskPrompt;

namespace {

// Marker and offset stay together in initialised data: the build tool
// searches the program file for the marker and writes the word behind it.
struct PayloadOffsetSlot {
  // Holds PAYLOAD_OFFSET_MARKER, the bytes the build tool looks for; lOffset must follow it
  // directly, which the size check at the end enforces on 32-bit Windows.
  DWORD dwMarker;
  // Zero here; the value seen at run time is whatever the build tool wrote into the program file.
  LONG lOffset;
};

// The marker's nonzero value keeps the slot in initialised data, so its bytes appear in the
// program file where the build tool can find and patch them.
PayloadOffsetSlot g_payloadOffsetSlot = {PAYLOAD_OFFSET_MARKER, 0};

}  // namespace

// A reference to the slot's offset, so readers get the patched word without naming the marker.
LONG &g_lPayloadOffset = g_payloadOffsetSlot.lOffset;

#if defined(_WIN32) && !defined(_WIN64)
// The engine addresses the block by these offsets.
static_assert(sizeof(StubParams) == 0xF0, "StubParams is 240 bytes");
// These checks hold only on 32-bit Windows, where pointers and handles are 4 bytes and the
// engine's fixed offsets apply.
static_assert(sizeof(PayloadSizes) == 64, "PayloadSizes is 64 bytes");
static_assert(offsetof(StubParams, hwndMain) == 0x00, "hwndMain");
static_assert(offsetof(StubParams, hwndSplash) == 0x04, "hwndSplash");
static_assert(offsetof(StubParams, hInstance) == 0x08, "hInstance");
static_assert(offsetof(StubParams, lPayloadPos) == 0x0C, "lPayloadPos");
static_assert(offsetof(StubParams, lDiskBase) == 0x10, "lDiskBase");
static_assert(offsetof(StubParams, lPayloadOffset) == 0x14, "lPayloadOffset");
static_assert(offsetof(StubParams, cbWritten) == 0x18, "cbWritten");
static_assert(offsetof(StubParams, hPayloadFile) == 0x1C, "hPayloadFile");
static_assert(offsetof(StubParams, fAbort) == 0x20, "fAbort");
// bError is one byte; rgbReserved1 fills 0x25 to 0x27 so that cxClient starts aligned at 0x28.
static_assert(offsetof(StubParams, bError) == 0x24, "bError");
static_assert(offsetof(StubParams, rgbReserved1) == 0x25, "rgbReserved1");
static_assert(offsetof(StubParams, cxClient) == 0x28, "cxClient");
static_assert(offsetof(StubParams, cyClient) == 0x2C, "cyClient");
static_assert(offsetof(StubParams, fTimerWait) == 0x30, "fTimerWait");
static_assert(offsetof(StubParams, fSilent) == 0x34, "fSilent");
static_assert(offsetof(StubParams, fSplashWait) == 0x38, "fSplashWait");
static_assert(offsetof(StubParams, dwHeaderFlags) == 0x3C, "dwHeaderFlags");
static_assert(offsetof(StubParams, fsDisplay) == 0x40, "fsDisplay");
static_assert(offsetof(StubParams, rgbReserved2) == 0x41, "rgbReserved2");
static_assert(offsetof(StubParams, hpalOverride) == 0x44, "hpalOverride");
static_assert(offsetof(StubParams, hpalPaint) == 0x48, "hpalPaint");
static_assert(offsetof(StubParams, sizes) == 0x4C, "sizes");
static_assert(offsetof(StubParams, sizes.cbScript) == 0x4C, "cbScript");
static_assert(offsetof(StubParams, sizes.cbScriptPacked) == 0x50, "cbScriptPacked");
static_assert(offsetof(StubParams, sizes.cbEnginePacked) == 0x54, "cbEnginePacked");
// rgdwEngineSizes runs from 0x58 to 0x80, 40 bytes, room for ten DWORDs.
static_assert(offsetof(StubParams, sizes.rgdwEngineSizes) == 0x58, "rgdwEngineSizes");
static_assert(offsetof(StubParams, sizes.cbPayloadFile) == 0x80, "cbPayloadFile");
static_assert(offsetof(StubParams, sizes.cbSplashPacked) == 0x84, "cbSplashPacked");
static_assert(offsetof(StubParams, sizes.cbSplash) == 0x88, "cbSplash");
// Spans 0x8C to 0x94, two DWORDs.
static_assert(offsetof(StubParams, rgdwScriptOffsets) == 0x8C, "rgdwScriptOffsets");
static_assert(offsetof(StubParams, lpGradient) == 0x94, "lpGradient");
static_assert(offsetof(StubParams, hmemScript) == 0x98, "hmemScript");
static_assert(offsetof(StubParams, lpScript) == 0x9C, "lpScript");
static_assert(offsetof(StubParams, hmemSplash) == 0xA0, "hmemSplash");
static_assert(offsetof(StubParams, lpbiSplash) == 0xA4, "lpbiSplash");
static_assert(offsetof(StubParams, lpMemDest) == 0xA8, "lpMemDest");
static_assert(offsetof(StubParams, lpfnInflateEntry) == 0xAC, "lpfnInflateEntry");
static_assert(offsetof(StubParams, lpfnUpdateCrc) == 0xB0, "lpfnUpdateCrc");
static_assert(offsetof(StubParams, dwReserved3) == 0xB4, "dwReserved3");
static_assert(offsetof(StubParams, lpfnDisplayGraphics) == 0xB8, "lpfnDisplayGraphics");
static_assert(offsetof(StubParams, lpfnUpdateScreen) == 0xBC, "lpfnUpdateScreen");
static_assert(offsetof(StubParams, fShowAtOnce) == 0xC0, "fShowAtOnce");
static_assert(offsetof(StubParams, lpfnFileWrite) == 0xC4, "lpfnFileWrite");
static_assert(offsetof(StubParams, lpszTexts) == 0xC8, "lpszTexts");
// bCharSet, bPointSize, cbTexts and bReserved4 are four single bytes packed into the DWORD at
// 0xCC.
static_assert(offsetof(StubParams, bCharSet) == 0xCC, "bCharSet");
static_assert(offsetof(StubParams, bPointSize) == 0xCD, "bPointSize");
static_assert(offsetof(StubParams, cbTexts) == 0xCE, "cbTexts");
static_assert(offsetof(StubParams, bReserved4) == 0xCF, "bReserved4");
static_assert(offsetof(StubParams, lpfnHandleFtp) == 0xD0, "lpfnHandleFtp");
// Twelve reserved bytes, 0xD4 to 0xDF.
static_assert(offsetof(StubParams, rgbReserved5) == 0xD4, "rgbReserved5");
static_assert(offsetof(StubParams, rgsGradient) == 0xE0, "rgsGradient");
// The last field: 0xEC plus 4 ends at 0xF0, the total size checked above.
static_assert(offsetof(StubParams, lpfnOrvaMain) == 0xEC, "lpfnOrvaMain");
// Eight bytes means no padding sits between the marker and the word behind it.
static_assert(sizeof(PayloadOffsetSlot) == 8, "marker and offset adjacent");
#endif
