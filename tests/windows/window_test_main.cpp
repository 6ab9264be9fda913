// Entry point of the window tests. Before any window exists it sets, for
// this program alone, the options of wine's X11 driver that a bare Xvfb
// display needs:
// - Managed=N: with no window manager on the display, wine waits 2 s for
//   one at every hiding or destruction of a managed window;
// - ClientSideGraphics=N when STUB_SERVER_GRAPHICS is set: with wine's
//   client-side drawing an 8-bit display never shows a realized palette
//   (RGB and palette-index colours come out black), so palette tests draw
//   through the X server.
// On Windows the keys are unused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

void SetWineX11Option(const std::string &exeName, const char *lpszName, const char *lpszValue) {
  std::string key = "Software\\Wine\\AppDefaults\\" + exeName + "\\X11 Driver";
  HKEY hkey = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(hkey, lpszName, 0, REG_SZ, reinterpret_cast<const BYTE *>(lpszValue),
                 static_cast<DWORD>(std::strlen(lpszValue) + 1));
  RegCloseKey(hkey);
}

}  // namespace

int main(int argc, char **argv) {
  char szPath[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, szPath, MAX_PATH);
  std::string exeName(szPath);
  exeName = exeName.substr(exeName.find_last_of("\\/") + 1);
  SetWineX11Option(exeName, "Managed", "N");
  if (std::getenv("STUB_SERVER_GRAPHICS") != nullptr) SetWineX11Option(exeName, "ClientSideGraphics", "N");

  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
