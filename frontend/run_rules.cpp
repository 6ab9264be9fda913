// The end of the run's window-free decisions; see run_rules.h.
#include "frontend/run_rules.h"

#include "params/bad_input.h"
#include "params/stub_params.h"

BOOL TempDirFits(DWORD cchTempDir, DWORD cbName) {
  if (cchTempDir == 0) return FALSE;
  // The directory comes from the environment (TMP, TEMP): outside input.
  return !BAD_INPUT(cchTempDir >= cbName - TEMP_NAME_ADDED);
}

UINT RestartExitFlags(DWORD dwResult, DWORD dwPlatformId) {
  if (dwResult == RESTART_WINDOWS && dwPlatformId == VER_PLATFORM_WIN32_NT) return EWX_LOGOFF;
  return EWX_REBOOT;
}
