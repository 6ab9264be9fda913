// Test helper: puts the program-wide front-end state back to its state at
// program load, so that each test starts as a fresh process would.
#pragma once

#include <cstring>

#include "params/stub_params.h"

inline void ResetStubState(LONG lPayloadOffset = 0) {
  std::memset(&g_stubParams, 0, sizeof g_stubParams);
  g_hwndMain = nullptr;
  g_lpfnDiskPrompt = nullptr;
  g_lPayloadOffset = lPayloadOffset;
}
