// Placeholder until the decoder lands: lets the front end link.
#include "extract/extract.h"

BOOL AllocDecodeBuffers(void) { return TRUE; }
void FreeDecodeBuffers(void) {}
LONG WINAPI InflateEntry(HFILE, HFILE, LONG, LPDWORD) { return DECODE_ERR_DATA; }
DWORD WINAPI UpdateCrc(LPCVOID, DWORD) { return 0; }
