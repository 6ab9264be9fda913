// The front end's one failure message for a damaged installation.
// Relies on g_hwndMain (0 before the windows exist: no owner). Logs nothing.
#include "frontend/start.h"
#include "params/stub_params.h"

void ReportCorruptInstall(void) {
  MessageBoxA(g_hwndMain, "Corrupt installation detected.", "Install", MB_OK);
}
