// Keeps the background window's client size in the parameter block, where
// the gradient and the engine read it.
// Relies on g_hwndMain. A failed query stores 0 x 0, never stale values.
#include "params/stub_params.h"
#include "frontend/stub_windows.h"

void UpdateClientSize(void) {
  RECT rc = {0, 0, 0, 0};
  GetClientRect(g_hwndMain, &rc);
  // The client rectangle starts at 0, 0: its far edges are its size.
  g_stubParams.cxClient = rc.right;
  g_stubParams.cyClient = rc.bottom;
}
