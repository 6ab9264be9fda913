// The front end's failure messages: one OK button, no icon, caption
// "Install". Relies on g_hwndMain (0 before the windows exist: no owner).
// Logs nothing.
#include "frontend/start.h"
#include "params/stub_params.h"

void ReportCorruptInstall(void) {
  MessageBoxA(g_hwndMain, "Corrupt installation detected.", "Install", MB_OK);
}

void ReportMissingEngine(void) {
  MessageBoxA(g_hwndMain, "System DLLs corrupt or missing.", "Install", MB_OK);
}
