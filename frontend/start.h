// The start routine and its messages.
// Relies on extraction and the window code; runs once, on the only thread.
#pragma once

#include "platform/platform.h"

// The whole front end. Returns 0 on the failures before the engine is
// unpacked; otherwise ends the process itself.
int StubMain(void);

// "Corrupt installation detected.", owned by the background window once it exists.
void ReportCorruptInstall(void);
