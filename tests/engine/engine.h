// The test engine: an installation engine DLL for stub.exe's whole-run
// tests and the demo. It does what an engine does (dispatches the windows'
// messages, waits out the splash, shows the background window, installs
// payload entries through the front end's services, destroys both windows)
// as its script, the installer's second entry, tells it, and writes a
// report of what it saw for the test to read back.
// Relies on StubParams as the front end hands it; one thread, one run.
// Never calls extraction from inside one of extraction's callbacks.
#pragma once

#include "params/stub_params.h"

#define ENGINE_MAX_ENTRIES 10
#define ENGINE_MAX_DISKS 8
#define ENGINE_PATH 260
#define ENGINE_BUFFER 128  // OrvaMain's command and second buffers

// The front end's numbers as an engine built apart from it knows them:
// written out here, never taken from the front end's own names, so that a
// value changed on one side shows in the whole-run tests.
#define ENG_IDT_WAIT 8297             // the engine's wait timer at the background window
#define ENG_WM_FTPFIRST 0x401         // the two private messages for HandleFtp
#define ENG_WM_FTPLAST 0x402
#define ENG_PHF_WINDOWMODE 0x00000003u  // header flags: window mode in bits 0-1
#define ENG_PHF_LOCALHEADER 0x00000100u // entries behind local headers
#define ENG_WNDMODE_MAXIMIZED 0
#define ENG_WNDMODE_THREEQUARTER 1
#define ENG_WNDMODE_HIDDEN 2
#define ENG_WNDMODE_DEFAULT 3
#define ENG_ERR_NONE 0                // bError
#define ENG_DECODE_OK 0               // InflateEntry's result
#define ENG_HEADER_FIXED 92           // payload header bytes before the texts
#define ENG_BANDS 96                  // gradient bands of the background window

// One further entry to install (script line "entry").
struct EntryOrder {
  int iEntry;      // 4 for the first further entry, as the build tool counts
  BOOL fClosed;    // read from handle -1: DiskPrompt opens the payload file
  BOOL fMemory;    // decode into a memory block of cbMemory bytes, then save it
  DWORD cbMemory;
  CHAR szPath[ENGINE_PATH];
};

// What the script asks for (engine_script.cpp describes the lines).
struct EngineScript {
  CHAR szReport[ENGINE_PATH];
  DWORD dwExit;
  DWORD dwResult;
  BOOL fResult;
  CHAR szCommand[ENGINE_BUFFER];
  CHAR szSpare[ENGINE_BUFFER];
  int cDisks;  // payload files 2 on; file 1 is the program's own
  CHAR rgszDisk[ENGINE_MAX_DISKS][ENGINE_PATH];
  int cEntries;
  EntryOrder rgEntry[ENGINE_MAX_ENTRIES];
  BOOL fProbe;
  CHAR szDemoDir[ENGINE_PATH];
  DWORD dwHoldMs;
  int iBadLine;  // first line not understood, 0 when none
};

// The run's state, shared by the engine's files.
extern StubParams *g_lpParams;
extern EngineScript g_script;

// Callback counts (engine_callbacks.cpp).
struct EngineCalls {
  DWORD rgcUpdateScreen[2];  // by argument 0 or 1
  DWORD cDisplayGraphics;
  DWORD cFileWrite;
  DWORD cbFileWrite;
  DWORD cHandleFtp;
  UINT uLastFtpMsg;
  DWORD cDiskPrompt;
  int cInstalled;  // entries installed so far, for the demo's status line
};
extern EngineCalls g_calls;

BOOL ParseScript(const char *lpText, DWORD cbText, EngineScript *lpScript);

// The report: "key=value" lines, written at the end of the run.
void Report(const char *lpszKey, const char *lpszFormat, ...);
BOOL WriteReport(const char *lpszPath);

// Writes cb bytes to a new file at lpszPath; FALSE unless all were written.
BOOL SaveBytes(const char *lpszPath, const BYTE *lpb, DWORD cb);

// The CRC-32 of the payload format, from zlib: independent of the front end.
DWORD EngineCrc32(const BYTE *lpb, DWORD cb);

// Payload files (engine_disks.cpp). Learns the files' sizes; file 1 is the
// payload file open at the call, under the program's own name.
void InitDisks(void);
// Makes hPayloadFile the file that holds payload position lPos, opening it
// if need be; lDiskBase follows. FALSE when no file holds it.
BOOL OpenDiskHolding(LONG lPos);
// Set while a local-header entry is read from handle -1: the next
// DiskPrompt(0, 0) must open the payload file instead of giving up.
extern BOOL g_fOpenOnPrompt;

// Windows (engine_windows.cpp).
void PumpMessages(DWORD dwMs);
void EndSplash(void);
void ShowBackground(void);
// Reports how many gradient bands the background window shows, each seen
// at its middle row in the colour the header's gradient gives it.
void ReportBandsShown(const char *lpszKey);
void ProbeWindowProcedure(void);
void DestroyWindows(void);

// Installing the further entries (engine_install.cpp).
void InstallEntries(void);

// The demo's pictures (screen_capture.cpp): the whole screen as a .bmp.
BOOL SaveScreen(const char *lpszPath);
