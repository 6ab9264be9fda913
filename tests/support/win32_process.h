// Test helper (win32 builds only): runs a program of ours under wine as a
// child process, answers the message boxes it shows and collects its exit
// code. A message box is found as a "#32770" dialog of the child, its
// caption and text, its owner and the child's other windows are noted and
// its OK button is pressed. The child may be given environment variables of
// its own (under wine the Unix ones do not reach its TMP and TEMP).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testwin {

struct SeenBox {
  std::string caption;
  std::string text;
  bool fOwned = false;               // the box had an owner window
  std::string ownerClass;            // the owner's window class; empty without one
  std::vector<std::string> windows;  // the program's other visible top-level windows, "class|title"
};

struct RunResult {
  bool fStarted = false;
  bool fExited = false;  // ended within the time allowed
  DWORD dwExitCode = 0;
  std::vector<SeenBox> boxes;
};

// A file of the build tree as wine sees it (Z: is the Unix root).
inline std::string BuildPath(const std::string &relative) {
  const char *dir = std::getenv("STUB_BINARY_DIR");
  std::string path = std::string("Z:") + (dir ? dir : "") + "/" + relative;
  for (char &ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

// The built stub.exe.
inline std::string StubExePath() { return BuildPath("frontend/stub.exe"); }

inline std::string TempDir() {
  char sz[MAX_PATH];
  DWORD cch = GetTempPathA(MAX_PATH, sz);
  return std::string(sz, cch);
}

namespace detail {

struct Find {
  DWORD dwPid;
  HWND hwnd;
};

inline BOOL CALLBACK FindDialog(HWND hwnd, LPARAM lParam) {
  Find *lpFind = reinterpret_cast<Find *>(lParam);
  DWORD dwPid = 0;
  GetWindowThreadProcessId(hwnd, &dwPid);
  char szClass[16] = {};
  GetClassNameA(hwnd, szClass, sizeof szClass);
  if (dwPid == lpFind->dwPid && std::string(szClass) == "#32770" && IsWindowVisible(hwnd)) {
    lpFind->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

inline BOOL CALLBACK CollectStaticText(HWND hwnd, LPARAM lParam) {
  char szClass[16] = {};
  GetClassNameA(hwnd, szClass, sizeof szClass);
  if (lstrcmpiA(szClass, "Static") != 0) return TRUE;
  char szText[512] = {};
  // WM_GETTEXT is marshalled across processes; GetWindowText is not.
  SendMessageA(hwnd, WM_GETTEXT, sizeof szText, reinterpret_cast<LPARAM>(szText));
  if (szText[0] != '\0') *reinterpret_cast<std::string *>(lParam) = szText;
  return TRUE;
}

inline std::string VariableName(const std::string &var) {
  std::string name = var.substr(0, var.find('=', 1));  // "=C:=..." keeps its leading '='
  for (char &ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

// This process's environment with `vars` ("NAME=value") set, as the block
// that CreateProcessA takes, sorted by name.
inline std::vector<char> EnvironmentBlock(const std::vector<std::string> &vars) {
  std::vector<std::string> all;
  LPCH lpEnv = GetEnvironmentStringsA();
  for (LPCH lpch = lpEnv; *lpch != '\0'; lpch += std::strlen(lpch) + 1) all.push_back(lpch);
  FreeEnvironmentStringsA(lpEnv);
  for (const std::string &var : vars) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const std::string &old) { return VariableName(old) == VariableName(var); }),
              all.end());
    all.push_back(var);
  }
  std::sort(all.begin(), all.end(),
            [](const std::string &a, const std::string &b) { return VariableName(a) < VariableName(b); });
  std::vector<char> block;
  for (const std::string &var : all) block.insert(block.end(), var.c_str(), var.c_str() + var.size() + 1);
  block.push_back('\0');
  return block;
}

inline std::string ClassOf(HWND hwnd) {
  char szClass[128] = {};
  GetClassNameA(hwnd, szClass, sizeof szClass);
  return szClass;
}

struct VisibleWindows {
  DWORD dwPid;
  HWND hwndExcept;
  std::vector<std::string> *lpOut;
};

inline BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM lParam) {
  VisibleWindows *lpFind = reinterpret_cast<VisibleWindows *>(lParam);
  DWORD dwPid = 0;
  GetWindowThreadProcessId(hwnd, &dwPid);
  if (dwPid != lpFind->dwPid || hwnd == lpFind->hwndExcept || !IsWindowVisible(hwnd)) return TRUE;
  char szTitle[256] = {};
  GetWindowTextA(hwnd, szTitle, sizeof szTitle);
  lpFind->lpOut->push_back(ClassOf(hwnd) + "|" + szTitle);
  return TRUE;
}

}  // namespace detail

// Runs `commandLine` (program name first), pressing OK on each message box,
// and waits at most dwTimeoutMs for the program to end. `env` ("NAME=value")
// is set in the program's environment; onBox, when given, is called while
// each box is still up.
inline RunResult RunAnsweringBoxes(const std::string &commandLine, DWORD dwTimeoutMs = 60000,
                                   const std::vector<std::string> &env = {},
                                   const std::function<void(const SeenBox &)> &onBox = {}) {
  RunResult result;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  std::vector<char> block;
  if (!env.empty()) block = detail::EnvironmentBlock(env);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, env.empty() ? nullptr : block.data(), nullptr,
                      &si, &pi)) {
    return result;
  }
  result.fStarted = true;
  DWORD dwStart = GetTickCount();
  while (GetTickCount() - dwStart < dwTimeoutMs) {
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) {
      result.fExited = true;
      break;
    }
    detail::Find find = {pi.dwProcessId, nullptr};
    EnumWindows(detail::FindDialog, reinterpret_cast<LPARAM>(&find));
    if (find.hwnd == nullptr) continue;
    SeenBox box;
    char szCaption[256] = {};
    GetWindowTextA(find.hwnd, szCaption, sizeof szCaption);
    box.caption = szCaption;
    EnumChildWindows(find.hwnd, detail::CollectStaticText, reinterpret_cast<LPARAM>(&box.text));
    HWND hwndOwner = GetWindow(find.hwnd, GW_OWNER);
    box.fOwned = hwndOwner != nullptr;
    if (hwndOwner != nullptr) box.ownerClass = detail::ClassOf(hwndOwner);
    detail::VisibleWindows visible = {pi.dwProcessId, find.hwnd, &box.windows};
    EnumWindows(detail::CollectVisible, reinterpret_cast<LPARAM>(&visible));
    if (onBox) onBox(box);
    result.boxes.push_back(box);
    PostMessageA(find.hwnd, WM_COMMAND, IDOK, 0);
    // Let the box go before looking for the next one.
    for (int i = 0; i < 50 && IsWindow(find.hwnd); ++i) Sleep(100);
  }
  if (!result.fExited) TerminateProcess(pi.hProcess, 255);
  GetExitCodeProcess(pi.hProcess, &result.dwExitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

}  // namespace testwin
