// A tiny program for the whole-run tests: records how it was started (its
// command line and the show state it was given) into the file named by
// its first argument, so a test can see what stub.exe ran after the engine.
// Relies on nothing; never shows a window.
#include <windows.h>

#include <stdio.h>

namespace {

// The first argument: a word, or a quoted name.
void FirstArgument(LPCSTR lpszCmdLine, char *lpszOut, size_t cbOut) {
  const char *lpch = lpszCmdLine;
  char chEnd = ' ';
  if (*lpch == '"') {
    chEnd = '"';
    ++lpch;
  }
  size_t cch = 0;
  while (*lpch != '\0' && *lpch != chEnd && cch + 1 < cbOut) lpszOut[cch++] = *lpch++;
  lpszOut[cch] = '\0';
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpszCmdLine, int) {
  char szOut[MAX_PATH];
  FirstArgument(lpszCmdLine, szOut, sizeof szOut);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  FILE *f = fopen(szOut, "wb");
  if (f == nullptr) return 1;
  fprintf(f, "cmdline=%s\nusesShowWindow=%d\nshow=%u\n", GetCommandLineA(),
          (si.dwFlags & STARTF_USESHOWWINDOW) != 0, static_cast<unsigned>(si.wShowWindow));
  return fclose(f) == 0 ? 0 : 1;
}
