// The ledger's wrappers and the patching of this program's import address
// table; see gdi_ledger.h. Everything runs on the program's one thread.
// The ledger's own calls go to the saved real functions, never through
// the patched table.
#include "gdi_ledger.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testwin {
namespace {

// The kinds of object a device context holds one of at a time, and whose
// original must be back when the context is given back.
const UINT kSelectedKinds[] = {OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_PAL};
// Names for messages, in the same order as kSelectedKinds.
const char *const kSelectedKindNames[] = {"pen", "brush", "font", "palette"};
const size_t kcSelectedKinds = sizeof kSelectedKinds / sizeof kSelectedKinds[0];

// What a context looked like when taken: which getter gave it, for which window, and the object of
// each selected kind current at that moment, to be compared when it is given back.
struct TakenDc {
  const char *lpszTakenBy;
  HWND hwnd;
  HGDIOBJ rghgdiAtTake[kcSelectedKinds];
};

// All ledger state for one open ledger; the constructor replaces it with a fresh Record. Every map
// is keyed by handle, so a handle the system reuses after release or delete starts a new entry.
struct Record {
  std::map<HDC, TakenDc> dcs;
  std::map<HGDIOBJ, const char *> objects;  // alive, by the call that made it
  std::set<HGLOBAL> blocks;
  std::vector<std::string> faults;
  std::map<std::string, int> calls;
};

Record g_record;
BOOL g_fOpen;
int g_cPatched;  // import table entries pointed at wrappers

// "%p" of a 64-bit pointer needs at most 18 characters, so 24 bytes is enough.
std::string Hex(const void *lpv) {
  char sz[24];
  std::snprintf(sz, sizeof sz, "%p", lpv);
  return sz;
}

// The real functions, filled in from the import table before it is patched.
decltype(&::GetDC) g_lpfnGetDC;
decltype(&::GetWindowDC) g_lpfnGetWindowDC;
decltype(&::ReleaseDC) g_lpfnReleaseDC;
decltype(&::BeginPaint) g_lpfnBeginPaint;
decltype(&::EndPaint) g_lpfnEndPaint;
decltype(&::CreateSolidBrush) g_lpfnCreateSolidBrush;
decltype(&::CreateBrushIndirect) g_lpfnCreateBrushIndirect;
decltype(&::CreatePen) g_lpfnCreatePen;
decltype(&::CreateFontA) g_lpfnCreateFontA;
decltype(&::CreateFontIndirectA) g_lpfnCreateFontIndirectA;
decltype(&::CreatePalette) g_lpfnCreatePalette;
decltype(&::DeleteObject) g_lpfnDeleteObject;
decltype(&::SelectObject) g_lpfnSelectObject;
decltype(&::SelectPalette) g_lpfnSelectPalette;
decltype(&::GlobalAlloc) g_lpfnGlobalAlloc;
decltype(&::GlobalFree) g_lpfnGlobalFree;

// Counts a call; FALSE when no ledger is open and nothing is to be noted.
BOOL Count(const char *lpszName) {
  if (!g_fOpen) return FALSE;
  ++g_record.calls[lpszName];
  return TRUE;
}

void Fault(const std::string &text) { g_record.faults.push_back(text); }

void NoteTaken(const char *lpszName, HWND hwnd, HDC hdc) {
  // A null context means the real call failed and there is nothing to give back. A context still
  // recorded is reported, then its record is overwritten with the new getter's state.
  if (!Count(lpszName) || hdc == nullptr) return;
  if (g_record.dcs.count(hdc) != 0) Fault(std::string(lpszName) + " gave " + Hex(hdc) + ", which is still taken");
  TakenDc &taken = g_record.dcs[hdc];
  taken.lpszTakenBy = lpszName;
  taken.hwnd = hwnd;
  // GetCurrentObject is called directly, not through the patched table, so reading state is
  // neither counted nor checked.
  for (size_t i = 0; i < kcSelectedKinds; ++i) taken.rghgdiAtTake[i] = GetCurrentObject(hdc, kSelectedKinds[i]);
}

// Before the real call: the context must be one taken by lpszTakenBy for
// hwnd, holding again every object it held when taken.
void NoteGivenBack(const char *lpszName, const char *lpszTakenBy, HWND hwnd, HDC hdc) {
  // Runs before the real release because the context's selected objects can no longer be read
  // afterwards. Each check reports on its own, and the record is erased even after a fault, so one
  // mismatch is reported once.
  if (!Count(lpszName)) return;
  auto it = g_record.dcs.find(hdc);
  if (it == g_record.dcs.end()) {
    Fault(std::string(lpszName) + " of " + Hex(hdc) + ", which was not taken (or was given back already)");
    return;
  }
  const TakenDc &taken = it->second;
  if (std::strcmp(taken.lpszTakenBy, lpszTakenBy) != 0) {
    Fault(std::string(lpszName) + " of " + Hex(hdc) + ", which " + taken.lpszTakenBy + " gave");
  }
  if (taken.hwnd != hwnd) Fault(std::string(lpszName) + " of " + Hex(hdc) + " for another window");
  for (size_t i = 0; i < kcSelectedKinds; ++i) {
    HGDIOBJ hgdi = GetCurrentObject(hdc, kSelectedKinds[i]);
    if (hgdi != taken.rghgdiAtTake[i]) {
      Fault(std::string(kSelectedKindNames[i]) + " " + Hex(hgdi) + " still selected in " + taken.lpszTakenBy +
            "'s " + Hex(hdc) + " at " + lpszName);
    }
  }
  g_record.dcs.erase(it);
}

// Typed on the handle so each wrapper returns its own handle type unchanged; only non-null handles
// made while open are recorded, by the name of the making call.
template <typename H>
H NoteMade(const char *lpszName, H h) {
  if (Count(lpszName) && h != nullptr) g_record.objects[h] = lpszName;
  return h;
}

// Before the real call: the object must be alive and selected nowhere.
void NoteDeleted(HGDIOBJ hgdi) {
  if (!Count("DeleteObject")) return;
  auto it = g_record.objects.find(hgdi);
  if (it == g_record.objects.end()) {
    Fault("DeleteObject of " + Hex(hgdi) + ", which was not made (or was deleted already)");
    return;
  }
  for (const auto &dc : g_record.dcs) {
    for (UINT uKind : kSelectedKinds) {
      if (GetCurrentObject(dc.first, uKind) == hgdi) {
        Fault(std::string("DeleteObject of ") + it->second + "'s " + Hex(hgdi) + " while selected in " + Hex(dc.first));
      }
    }
  }
  g_record.objects.erase(it);
}

HDC WINAPI LedgerGetDC(HWND hwnd) {
  HDC hdc = g_lpfnGetDC(hwnd);
  NoteTaken("GetDC", hwnd, hdc);
  return hdc;
}

HDC WINAPI LedgerGetWindowDC(HWND hwnd) {
  HDC hdc = g_lpfnGetWindowDC(hwnd);
  NoteTaken("GetWindowDC", hwnd, hdc);
  return hdc;
}

// The getter is looked up before the check because both GetDC and GetWindowDC contexts are
// released here. An unknown context falls back to "GetDC", and NoteGivenBack then reports it as
// not taken.
int WINAPI LedgerReleaseDC(HWND hwnd, HDC hdc) {
  // Either getter's context goes back this way.
  auto it = g_record.dcs.find(hdc);
  const char *lpszTakenBy = it != g_record.dcs.end() && std::strcmp(it->second.lpszTakenBy, "GetWindowDC") == 0
                                ? "GetWindowDC"
                                : "GetDC";
  NoteGivenBack("ReleaseDC", lpszTakenBy, hwnd, hdc);
  return g_lpfnReleaseDC(hwnd, hdc);
}

HDC WINAPI LedgerBeginPaint(HWND hwnd, LPPAINTSTRUCT lpps) {
  HDC hdc = g_lpfnBeginPaint(hwnd, lpps);
  NoteTaken("BeginPaint", hwnd, hdc);
  return hdc;
}

BOOL WINAPI LedgerEndPaint(HWND hwnd, const PAINTSTRUCT *lpps) {
  // EndPaint names the context only through the paint structure filled by BeginPaint.
  NoteGivenBack("EndPaint", "BeginPaint", hwnd, lpps->hdc);
  return g_lpfnEndPaint(hwnd, lpps);
}

HBRUSH WINAPI LedgerCreateSolidBrush(COLORREF cr) {
  return NoteMade("CreateSolidBrush", g_lpfnCreateSolidBrush(cr));
}

HBRUSH WINAPI LedgerCreateBrushIndirect(const LOGBRUSH *lplb) {
  return NoteMade("CreateBrushIndirect", g_lpfnCreateBrushIndirect(lplb));
}

HPEN WINAPI LedgerCreatePen(int iStyle, int cWidth, COLORREF cr) {
  return NoteMade("CreatePen", g_lpfnCreatePen(iStyle, cWidth, cr));
}

HFONT WINAPI LedgerCreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD fItalic,
                               DWORD fUnderline, DWORD fStrikeOut, DWORD dwCharSet, DWORD dwOutPrecision,
                               DWORD dwClipPrecision, DWORD dwQuality, DWORD dwPitchAndFamily, LPCSTR lpszFace) {
  return NoteMade("CreateFontA", g_lpfnCreateFontA(cHeight, cWidth, cEscapement, cOrientation, cWeight, fItalic,
                                                   fUnderline, fStrikeOut, dwCharSet, dwOutPrecision, dwClipPrecision,
                                                   dwQuality, dwPitchAndFamily, lpszFace));
}

HFONT WINAPI LedgerCreateFontIndirectA(const LOGFONTA *lplf) {
  return NoteMade("CreateFontIndirectA", g_lpfnCreateFontIndirectA(lplf));
}

HPALETTE WINAPI LedgerCreatePalette(const LOGPALETTE *lplp) {
  return NoteMade("CreatePalette", g_lpfnCreatePalette(lplp));
}

BOOL WINAPI LedgerDeleteObject(HGDIOBJ hgdi) {
  NoteDeleted(hgdi);
  return g_lpfnDeleteObject(hgdi);
}

// Selections are counted only; whether originals are back is checked when the context is given
// back.
HGDIOBJ WINAPI LedgerSelectObject(HDC hdc, HGDIOBJ hgdi) {
  Count("SelectObject");
  return g_lpfnSelectObject(hdc, hgdi);
}

HPALETTE WINAPI LedgerSelectPalette(HDC hdc, HPALETTE hpal, BOOL fBackground) {
  Count("SelectPalette");
  return g_lpfnSelectPalette(hdc, hpal, fBackground);
}

// The real call runs first so the handle it returns can be recorded.
HGLOBAL WINAPI LedgerGlobalAlloc(UINT uFlags, SIZE_T cb) {
  HGLOBAL hmem = g_lpfnGlobalAlloc(uFlags, cb);
  if (Count("GlobalAlloc") && hmem != nullptr) g_record.blocks.insert(hmem);
  return hmem;
}

HGLOBAL WINAPI LedgerGlobalFree(HGLOBAL hmem) {
  // An unknown handle is reported but still passed to the real GlobalFree, so the program's
  // behaviour is unchanged.
  if (Count("GlobalFree") && g_record.blocks.erase(hmem) == 0) {
    Fault("GlobalFree of " + Hex(hmem) + ", which was not allocated (or was freed already)");
  }
  return g_lpfnGlobalFree(hmem);
}

// One import to redirect: module and function names to match, the wrapper to install, and the
// variable that receives the real address.
struct Hook {
  const char *lpszDll;
  const char *lpszName;
  void *lpfnWrapper;
  void **lplpfnReal;
};

// One type for the wrapper and the real function, so a wrapper of the
// wrong signature does not compile.
template <typename Fn>
Hook MakeHook(const char *lpszDll, const char *lpszName, Fn lpfnWrapper, Fn *lplpfnReal) {
  return {lpszDll, lpszName, reinterpret_cast<void *>(lpfnWrapper), reinterpret_cast<void **>(lplpfnReal)};
}

// Points every entry of this program's import table that names a hooked
// call at its wrapper, keeping the real function. Calls the program does
// not import have no entry and are left out.
void PatchImports() {
  // Module names are compared case-insensitively, function names exactly.
  const Hook kHooks[] = {
      MakeHook("USER32.dll", "GetDC", LedgerGetDC, &g_lpfnGetDC),
      MakeHook("USER32.dll", "GetWindowDC", LedgerGetWindowDC, &g_lpfnGetWindowDC),
      MakeHook("USER32.dll", "ReleaseDC", LedgerReleaseDC, &g_lpfnReleaseDC),
      MakeHook("USER32.dll", "BeginPaint", LedgerBeginPaint, &g_lpfnBeginPaint),
      MakeHook("USER32.dll", "EndPaint", LedgerEndPaint, &g_lpfnEndPaint),
      MakeHook("GDI32.dll", "CreateSolidBrush", LedgerCreateSolidBrush, &g_lpfnCreateSolidBrush),
      MakeHook("GDI32.dll", "CreateBrushIndirect", LedgerCreateBrushIndirect, &g_lpfnCreateBrushIndirect),
      MakeHook("GDI32.dll", "CreatePen", LedgerCreatePen, &g_lpfnCreatePen),
      MakeHook("GDI32.dll", "CreateFontA", LedgerCreateFontA, &g_lpfnCreateFontA),
      MakeHook("GDI32.dll", "CreateFontIndirectA", LedgerCreateFontIndirectA, &g_lpfnCreateFontIndirectA),
      MakeHook("GDI32.dll", "CreatePalette", LedgerCreatePalette, &g_lpfnCreatePalette),
      MakeHook("GDI32.dll", "DeleteObject", LedgerDeleteObject, &g_lpfnDeleteObject),
      MakeHook("GDI32.dll", "SelectObject", LedgerSelectObject, &g_lpfnSelectObject),
      MakeHook("GDI32.dll", "SelectPalette", LedgerSelectPalette, &g_lpfnSelectPalette),
      MakeHook("KERNEL32.dll", "GlobalAlloc", LedgerGlobalAlloc, &g_lpfnGlobalAlloc),
      MakeHook("KERNEL32.dll", "GlobalFree", LedgerGlobalFree, &g_lpfnGlobalFree),
  };
  // The null module handle is the running executable's own image base.
  BYTE *lpbBase = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
  const IMAGE_DOS_HEADER *lpdos = reinterpret_cast<const IMAGE_DOS_HEADER *>(lpbBase);
  // The 32-bit header layout is used; the table entries written below are DWORD-sized.
  const IMAGE_NT_HEADERS32 *lpnt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(lpbBase + lpdos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = lpnt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // An image without an import directory patches nothing, and Unbalanced then reports that no call
  // was hooked.
  if (dir.VirtualAddress == 0) return;
  // The descriptor list ends with a zero entry, detected by its Name field.
  for (const IMAGE_IMPORT_DESCRIPTOR *lpdesc =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(lpbBase + dir.VirtualAddress);
       lpdesc->Name != 0; ++lpdesc) {
    const char *lpszDll = reinterpret_cast<const char *>(lpbBase + lpdesc->Name);
    // The names run beside the table entries, one for one.
    const IMAGE_THUNK_DATA32 *lpNames =
        reinterpret_cast<const IMAGE_THUNK_DATA32 *>(lpbBase + lpdesc->OriginalFirstThunk);
    IMAGE_THUNK_DATA32 *lpIat = reinterpret_cast<IMAGE_THUNK_DATA32 *>(lpbBase + lpdesc->FirstThunk);
    // Names and address entries run in step and end together at a zero name entry.
    for (; lpNames->u1.AddressOfData != 0; ++lpNames, ++lpIat) {
      // Imports by ordinal carry no name to compare, so they are never hooked.
      if (IMAGE_SNAP_BY_ORDINAL32(lpNames->u1.Ordinal)) continue;
      const IMAGE_IMPORT_BY_NAME *lpibn =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(lpbBase + lpNames->u1.AddressOfData);
      const char *lpszName = reinterpret_cast<const char *>(lpibn->Name);
      for (const Hook &hook : kHooks) {
        if (lstrcmpiA(lpszDll, hook.lpszDll) != 0 || std::strcmp(lpszName, hook.lpszName) != 0) continue;
        *hook.lplpfnReal = reinterpret_cast<void *>(lpIat->u1.Function);
        DWORD dwOldProtect = 0;
        // The table may be read-only; a failed protection change skips this entry and leaves it
        // unpatched.
        if (!VirtualProtect(&lpIat->u1.Function, sizeof lpIat->u1.Function, PAGE_READWRITE, &dwOldProtect)) continue;
        lpIat->u1.Function = reinterpret_cast<DWORD>(hook.lpfnWrapper);
        // The page's previous protection is put back after the single write.
        VirtualProtect(&lpIat->u1.Function, sizeof lpIat->u1.Function, dwOldProtect, &dwOldProtect);
        ++g_cPatched;
      }
    }
  }
}

}  // namespace

// The table is patched once per process, so real pointers saved on the first ledger stay valid for
// later ones. The record is reset before the open check, so a fault for a second open ledger
// survives into the new record.
GdiLedger::GdiLedger() {
  static BOOL s_fPatched = FALSE;
  if (!s_fPatched) PatchImports();
  s_fPatched = TRUE;
  g_record = Record();
  if (g_fOpen) Fault("a second ledger was opened while one was open");
  g_fOpen = TRUE;
}

// Closing stops counting and checking; the record stays readable until the next ledger is opened.
GdiLedger::~GdiLedger() { g_fOpen = FALSE; }

// Returns one line per problem, or an empty string when everything taken was given back and
// everything made was deleted or freed. hgdiKept is one object allowed to stay alive.
std::string GdiLedger::Unbalanced(HGDIOBJ hgdiKept) const {
  std::string text;
  if (g_cPatched == 0) text += "no call of the program's import table was hooked\n";
  for (const std::string &fault : g_record.faults) text += fault + "\n";
  for (const auto &dc : g_record.dcs) {
    text += std::string(dc.second.lpszTakenBy) + "'s " + Hex(dc.first) + " for window " + Hex(dc.second.hwnd) +
            " was never given back\n";
  }
  // A leak in a loop leaves many of one kind: one line per making call.
  std::map<std::string, std::vector<HGDIOBJ>> leaks;
  // Objects are grouped by their making call, so a hundred leaked brushes from one call give one
  // line with their count.
  for (const auto &object : g_record.objects) {
    if (object.first != hgdiKept) leaks[object.second].push_back(object.first);
  }
  for (const auto &leak : leaks) {
    text += std::to_string(leak.second.size()) + " of " + leak.first + "'s objects never deleted, " +
            Hex(leak.second[0]) + " among them\n";
  }
  // A kept handle that is unknown or already deleted is reported, so the caller's claim is checked
  // too.
  if (hgdiKept != nullptr && g_record.objects.count(hgdiKept) == 0) {
    text += "the kept object " + Hex(hgdiKept) + " is not one made and left alive\n";
  }
  for (HGLOBAL hmem : g_record.blocks) text += "GlobalAlloc's " + Hex(hmem) + " was never freed\n";
  return text;
}

// A name never called gives 0, not an error.
int GdiLedger::Calls(const char *lpszName) const {
  auto it = g_record.calls.find(lpszName);
  return it == g_record.calls.end() ? 0 : it->second;
}

// Clears only the counts; faults and open contexts, objects and blocks stay recorded.
void GdiLedger::ResetCalls() { g_record.calls.clear(); }

}  // namespace testwin
