// The one include for platform types and calls.
// On 32-bit Windows it is <windows.h>; on the host it is our own small
// stand-in (host_win32.h) for the KERNEL32 file and memory calls that the
// decoder and the window-free parts of the front end use.
// Never declares anything of its own on Windows.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/host_win32.h"
#endif
