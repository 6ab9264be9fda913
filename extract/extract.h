// Payload extraction's services for the front end and, through StubParams,
// the installation engine: decode one payload entry, the running CRC-32,
// and the decoder's long-lived buffers.
// Relies on g_stubParams for flags, positions and callbacks. Not
// re-entrant: one entry at a time, and no callback calls back in.
#pragma once

#include "extract/decode_status.h"
#include "params/stub_params.h"

#define WINDOW_SIZE 0x8000
#define INPUT_SIZE 0x8000

// Allocates and locks the window, the input buffer and the CRC-32 table,
// and fills the table. FALSE when a block cannot be had; nothing is then
// left allocated.
BOOL AllocDecodeBuffers(void);
// Unlocks and frees the three blocks.
void FreeDecodeBuffers(void);

// Decodes one entry of cbPacked stored bytes from hSource, to hDest through
// the write service or, when lpMemDest is set, to memory. Returns a
// DECODE_* status; the entry's soundness shows in fAbort and bError.
LONG WINAPI InflateEntry(HFILE hSource, HFILE hDest, LONG cbPacked, LPDWORD lpdwCrc);

// The front end's own decodes to memory, of entries whose unpacked size
// the payload header gives: as InflateEntry with lpMemDest set to lpbDest,
// except that the entry must unpack to exactly cbDest bytes. One that
// unpacks to more ends as damaged data (DECODE_ERR_DATA, bError
// STUB_ERR_CORRUPT) with nothing written past the block; one that ends
// short is judged as a CRC mismatch is (DECODE_OK, bError STUB_ERR_CORRUPT
// unless fAbort or bError tells already). lpMemDest is null again on
// return; a null lpbDest gives DECODE_ERR_MEMORY and STUB_ERR_CORRUPT.
LONG InflateEntryToMemory(HFILE hSource, LONG cbPacked, LPBYTE lpbDest, DWORD cbDest, LPDWORD lpdwCrc);

// Null lpData resets the register and returns 0; otherwise runs cbData
// bytes through it and returns the CRC-32 of everything since the reset.
DWORD WINAPI UpdateCrc(LPCVOID lpData, DWORD cbData);
