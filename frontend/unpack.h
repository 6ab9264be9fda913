// The front end's use of payload extraction before the engine: the
// services it hands on, the default write service, the splash bitmap and
// the script unpacked into blocks of their own, and the payload file's
// size check that sits between the two.
// Relies on extraction's buffers being set up and hPayloadFile standing at
// the entry to unpack. Never frees a block it hands on: they are the engine's.
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
#define STUB_EXPORT __declspec(dllexport)
#else
#define STUB_EXPORT
#endif

// The default write service, exported by this plain name: _lwrite's result
// unchanged (bytes written, or HFILE_ERROR).
extern "C" STUB_EXPORT UINT WINAPI StubFileWrite(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer);

// lpfnInflateEntry, lpfnUpdateCrc and the write service StubFileWrite.
void StoreServices(void);

// Entry 1 into a new block of cbSplash + 1 bytes (hmemSplash, lpbiSplash);
// entry 2 into one of cbScript + 1 bytes (hmemScript, lpScript), both
// zero-filled. Each must decode to exactly the unpacked size from the
// header, so the block's last byte stays 0 and a longer or a shorter entry
// counts as damaged (bError).
// FALSE when the block cannot be had: nothing is read, and the members
// stay as they were (null), so no pointer ever names a smaller block.
BOOL UnpackSplash(void);
BOOL UnpackScript(void);

// TRUE when cbPayloadFile is 0 or the payload file's size; the file's
// position is left where it was.
BOOL PayloadSizeMatches(void);
