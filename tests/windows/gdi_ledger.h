// Test helper for the window tests (win32): a ledger of the device contexts,
// drawing objects and memory blocks that the program takes and gives back.
// Relies on the window code being linked into the test program, so that it
// calls USER32, GDI32 and KERNEL32 through this program's import address
// table: the table's entries for the calls below are pointed, once per
// process, at wrappers that note each call and forward it unchanged. What
// is counted is therefore what the program really called, never what its
// own state says.
// Never changes a call's arguments or result, and records nothing while no
// ledger is open; calls that wine makes inside USER32 for itself are not
// the program's and are not seen.
#pragma once

#include <string>

#include "platform/platform.h"

namespace testwin {

// One open ledger at a time. It notes:
// - device contexts from GetDC, GetWindowDC and BeginPaint until ReleaseDC
//   or EndPaint gives them back, and the pen, brush, font and palette each
//   had when taken, which must be selected again when it is given back;
// - brushes, pens, fonts and palettes from their Create calls until
//   DeleteObject, which must not find them still selected in a context;
// - GlobalAlloc's blocks until GlobalFree;
// - every give-back of something it never saw taken (a double release or
//   delete, or the wrong handle).
class GdiLedger {
 public:
  GdiLedger();
  ~GdiLedger();
  GdiLedger(const GdiLedger &) = delete;
  GdiLedger &operator=(const GdiLedger &) = delete;

  // What does not balance, one line each; empty when every context, object
  // and block taken since the ledger opened was given back, except the one
  // object hgdiKept (null: none), which must still be alive.
  std::string Unbalanced(HGDIOBJ hgdiKept) const;

  // Calls of the named function seen since the ledger opened or the last
  // ResetCalls; what is alive stays noted across ResetCalls.
  int Calls(const char *lpszName) const;
  void ResetCalls();
};

}  // namespace testwin
