// Reading the command line at start-up: the tail behind the program name,
// the one switch, and a hand-over that names another payload file.
// Relies on g_stubParams and g_lPayloadOffset; works in place on the
// process's command-line string. Never opens anything.
#pragma once

#include "platform/platform.h"

// Start of the string behind the program name and the blanks after it.
LPSTR FindCommandTail(LPSTR lpszCmdLine);

// Sets fSilent for "/S" or "/s" and fShowAtOnce for "/M4" or "/m4" at the
// very start of the tail; nothing else counts as a switch.
void ReadSwitch(LPCSTR lpszTail);

// Looks for a hand-over (0x7F, decimal number, one blank, file name) in the
// tail. When found it cuts the tail at the 0x7F, adds the number to
// g_lPayloadOffset and, if a name follows, copies it into lpszFileName
// (STUB_PATH_BUFFER bytes). cchModuleName is what GetModuleFileNameA
// returned for lpszFileName. Returns FALSE when the payload file's name
// does not fit the buffer with its terminator; it must then not be opened.
BOOL SelectPayloadFile(LPSTR lpszTail, LPSTR lpszFileName, DWORD cchModuleName);
