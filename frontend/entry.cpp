// Process entry: hands over to the start routine. The C runtime's start-up
// code calls this; its return value becomes the exit code.
#include "frontend/start.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return StubMain(); }
