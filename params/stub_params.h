// The parameter block StubParams that the front end, extraction and the
// installation engine share, the payload header's layout, the named flag
// values, and the engine's entry points.
// The block's layout is a contract with a separately built engine that
// addresses members by offset: never reorder, resize or retype a member
// (the win32 build checks every offset). Relies on platform.h for types.
#pragma once

#include "platform/platform.h"

struct StubParams;

// Services the front end hands to the engine (standard calling convention).
typedef LONG(WINAPI *LPFNINFLATEENTRY)(HFILE hSource, HFILE hDest, LONG cbPacked, LPDWORD lpdwCrc);
typedef DWORD(WINAPI *LPFNUPDATECRC)(LPCVOID lpData, DWORD cbData);
typedef UINT(WINAPI *LPFNFILEWRITE)(HFILE hFile, LPCVOID lpBuffer, UINT cbBuffer);

// The engine's entry points, looked up by these names once it is loaded.
typedef DWORD(WINAPI *LPFNORVAMAIN)(StubParams *lpParams, LPSTR lpszCmdLine, LPDWORD lpdwResult,
                                    LPSTR lpszCommand, LPSTR lpszSpare);
typedef DWORD(WINAPI *LPFNUPDATESCREEN)(DWORD fDecoding);
typedef DWORD(WINAPI *LPFNDISPLAYGRAPHICS)(HWND hwnd, HDC hdc);
typedef DWORD(WINAPI *LPFNDISKPROMPT)(LONG cbRemaining, LONG cbRequest);
typedef DWORD(WINAPI *LPFNHANDLEFTP)(UINT uMsg, WPARAM wParam, LPARAM lParam);

#define ENGINE_ORVAMAIN "OrvaMain"
#define ENGINE_UPDATESCREEN "UpdateScreen"
#define ENGINE_DISPLAYGRAPHICS "DisplayGraphics"
#define ENGINE_DISKPROMPT "DiskPrompt"
#define ENGINE_FILEWRITE "FileWrite"
#define ENGINE_HANDLEFTP "HandleFtp"

// Header flags (dwHeaderFlags). Every other bit is the engine's.
#define PHF_WINDOWMODE 0x00000003u
#define PHF_CAPTION 0x00000008u
#define PHF_LOCALHEADER 0x00000100u
#define PHF_NOGRADIENT 0x00001000u
#define PHF_COUNTWRITTEN 0x00010000u
#define PHF_SHOWATONCE 0x40000000u

// Window modes (dwHeaderFlags & PHF_WINDOWMODE).
#define WNDMODE_MAXIMIZED 0
#define WNDMODE_THREEQUARTER 1
#define WNDMODE_HIDDEN 2
#define WNDMODE_DEFAULT 3

// Display flags (fsDisplay).
#define DSF_NOGRADIENT 0x01
#define DSF_UPDATEONLY 0x02
#define DSF_LOOPVIDEO 0x04

// OrvaMain's result word.
#define RESTART_NONE 1
#define RESTART_WINDOWS 0x42
#define RESTART_SYSTEM 0x43

// Error byte (bError).
#define STUB_ERR_NONE 0
#define STUB_ERR_WRITE 1
#define STUB_ERR_CORRUPT 2

// The splash window's timer, and the engine's wait timer on the background window.
#define IDT_WAIT 8297

// Private messages for the engine's HandleFtp.
#define WM_FTPFIRST 0x401
#define WM_FTPLAST 0x402

// The sixteen size words of the payload header.
struct PayloadSizes {
  DWORD cbScript;            // unpacked size of the script (entry 2)
  DWORD cbScriptPacked;      // stored size of entry 2
  DWORD cbEnginePacked;      // stored size of entry 3
  DWORD rgdwEngineSizes[10]; // the engine's
  DWORD cbPayloadFile;       // whole payload file's size; 0 = no check
  DWORD cbSplashPacked;      // stored size of entry 1
  DWORD cbSplash;            // unpacked size of the splash bitmap
};

struct StubParams {
  HWND hwndMain;                           // +0x00
  HWND hwndSplash;                         // +0x04
  HINSTANCE hInstance;                     // +0x08
  LONG lPayloadPos;                        // +0x0C logical read position in the payload
  LONG lDiskBase;                          // +0x10 logical position of the open file's byte 0
  LONG lPayloadOffset;                     // +0x14
  DWORD cbWritten;                         // +0x18
  HFILE hPayloadFile;                      // +0x1C
  DWORD fAbort;                            // +0x20
  BYTE bError;                             // +0x24 STUB_ERR_*
  BYTE rgbReserved1[3];                    // +0x25
  LONG cxClient;                           // +0x28
  LONG cyClient;                           // +0x2C
  DWORD fTimerWait;                        // +0x30
  DWORD fSilent;                           // +0x34
  DWORD fSplashWait;                       // +0x38
  DWORD dwHeaderFlags;                     // +0x3C PHF_*
  BYTE fsDisplay;                          // +0x40 DSF_*
  BYTE rgbReserved2[3];                    // +0x41
  HPALETTE hpalOverride;                   // +0x44
  HPALETTE hpalPaint;                      // +0x48
  PayloadSizes sizes;                      // +0x4C
  DWORD rgdwScriptOffsets[2];              // +0x8C
  SHORT *lpGradient;                       // +0x94
  HGLOBAL hmemScript;                      // +0x98
  LPBYTE lpScript;                         // +0x9C
  HGLOBAL hmemSplash;                      // +0xA0
  BITMAPINFOHEADER *lpbiSplash;            // +0xA4
  LPBYTE lpMemDest;                        // +0xA8
  LPFNINFLATEENTRY lpfnInflateEntry;       // +0xAC
  LPFNUPDATECRC lpfnUpdateCrc;             // +0xB0
  DWORD dwReserved3;                       // +0xB4
  LPFNDISPLAYGRAPHICS lpfnDisplayGraphics; // +0xB8
  LPFNUPDATESCREEN lpfnUpdateScreen;       // +0xBC
  DWORD fShowAtOnce;                       // +0xC0
  LPFNFILEWRITE lpfnFileWrite;             // +0xC4
  LPSTR lpszTexts;                         // +0xC8
  BYTE bCharSet;                           // +0xCC
  BYTE bPointSize;                         // +0xCD
  BYTE cbTexts;                            // +0xCE
  BYTE bReserved4;                         // +0xCF
  LPFNHANDLEFTP lpfnHandleFtp;             // +0xD0
  BYTE rgbReserved5[12];                   // +0xD4
  SHORT rgsGradient[6];                    // +0xE0 start R, G, B; change of R, G, B
  LPFNORVAMAIN lpfnOrvaMain;               // +0xEC
};

// The payload header at the payload offset: 92 fixed bytes, then cbTexts
// bytes of texts. Offsets within the file; read field by field.
#define PAYLOAD_HEADER_FIXED 92
#define PAYLOAD_TEXTS_BUFFER 256

// The start routine's file-name buffers (payload file, temporary engine).
#define STUB_PATH_BUFFER 256

// Value in the program's data right in front of g_lPayloadOffset, by which
// the build tool finds the word to fill in.
#define PAYLOAD_OFFSET_MARKER 0x729DE7A4u

extern StubParams g_stubParams;
extern HWND g_hwndMain;                  // the background window; owner of message boxes
extern LPFNDISKPROMPT g_lpfnDiskPrompt;  // the engine's DiskPrompt, once loaded
extern LONG &g_lPayloadOffset;           // file offset of PayloadHeader in our own file
