// Process entry: the system calls it directly, for the program carries no
// C runtime start-up (nothing here needs one: no constructors, no
// arguments, no stdio, no exit handlers). Ends the process with the start
// routine's result when it returns; from the engine's file on, the start
// routine ends the process itself.
#include "frontend/start.h"

extern "C" void StubEntry(void) { ExitProcess(static_cast<UINT>(StubMain())); }
