// Test hooks of the host platform layer: make allocations fail and see
// what is still allocated. Host tests only; the product never calls these.
#pragma once

#include "platform/platform.h"

// The nth GlobalAlloc from now (1 = the next one) returns null; 0 turns
// the failure off. One failure per call of this function.
void PlatformFailAllocation(UINT nth);
// Count of GlobalAlloc blocks not yet freed.
UINT PlatformLiveAllocations(void);
// Count of GlobalAlloc calls since program start (failed ones included).
UINT PlatformAllocationCalls(void);
