// Test helper (win32 builds only): runs a program of ours under wine with
// an environment of its own (a private TMP, wine's trace channels), and at
// every message box it shows notes the box's owner, the program's other
// visible windows and what lies in a folder, then presses OK.
// Relies on win32_process.h for finding boxes. Never leaves the program
// running: it is ended when it outlives the time allowed.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "support/win32_process.h"

namespace testrun {

struct Box {
  std::string caption;
  std::string text;
  std::string ownerClass;            // class of the owner window; empty: none
  std::vector<std::string> windows;  // the program's other visible top-level windows, "class|title"
};

struct Run {
  bool fStarted = false;
  bool fExited = false;
  DWORD dwExitCode = 0;
  std::vector<Box> boxes;
};

// This process's environment with each "NAME=value" of overrides put in
// place of the variable of that name (names compared without case).
inline std::vector<char> EnvironmentBlock(const std::vector<std::string> &overrides) {
  auto name = [](const std::string &var) {
    std::string n = var.substr(0, var.find('=', 1));
    std::transform(n.begin(), n.end(), n.begin(),
                   [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
    return n;
  };
  std::vector<std::string> vars;
  LPCH lpEnv = GetEnvironmentStringsA();
  for (LPCH lp = lpEnv; *lp != '\0'; lp += lstrlenA(lp) + 1) {
    std::string var = lp;
    bool fReplaced = std::any_of(overrides.begin(), overrides.end(),
                                 [&](const std::string &o) { return name(o) == name(var); });
    if (!fReplaced) vars.push_back(var);
  }
  FreeEnvironmentStringsA(lpEnv);
  vars.insert(vars.end(), overrides.begin(), overrides.end());
  std::vector<char> block;
  for (const std::string &var : vars) block.insert(block.end(), var.c_str(), var.c_str() + var.size() + 1);
  block.push_back('\0');
  return block;
}

namespace detail {

inline std::string ClassOf(HWND hwnd) {
  char sz[128] = {};
  GetClassNameA(hwnd, sz, sizeof sz);
  return sz;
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

// Runs commandLine (program name first) with the environment block env,
// calls onBox for each message box before pressing its OK button, and
// waits at most dwTimeoutMs for the program to end.
inline Run RunProgram(const std::string &commandLine, std::vector<char> env, const std::function<void(Box &)> &onBox,
                      DWORD dwTimeoutMs = 60000) {
  Run result;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, env.data(), nullptr, &si, &pi)) return result;
  result.fStarted = true;
  DWORD dwStart = GetTickCount();
  while (GetTickCount() - dwStart < dwTimeoutMs) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
      result.fExited = true;
      break;
    }
    testwin::detail::Find find = {pi.dwProcessId, nullptr};
    EnumWindows(testwin::detail::FindDialog, reinterpret_cast<LPARAM>(&find));
    if (find.hwnd == nullptr) continue;
    Box box;
    char szCaption[256] = {};
    GetWindowTextA(find.hwnd, szCaption, sizeof szCaption);
    box.caption = szCaption;
    EnumChildWindows(find.hwnd, testwin::detail::CollectStaticText, reinterpret_cast<LPARAM>(&box.text));
    HWND hwndOwner = GetWindow(find.hwnd, GW_OWNER);
    if (hwndOwner != nullptr) box.ownerClass = detail::ClassOf(hwndOwner);
    detail::VisibleWindows visible = {pi.dwProcessId, find.hwnd, &box.windows};
    EnumWindows(detail::CollectVisible, reinterpret_cast<LPARAM>(&visible));
    if (onBox) onBox(box);
    result.boxes.push_back(box);
    PostMessageA(find.hwnd, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 50 && IsWindow(find.hwnd); ++i) Sleep(100);
  }
  if (!result.fExited) TerminateProcess(pi.hProcess, 255);
  WaitForSingleObject(pi.hProcess, 5000);
  GetExitCodeProcess(pi.hProcess, &result.dwExitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

}  // namespace testrun
