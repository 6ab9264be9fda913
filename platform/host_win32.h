// Host (Linux) stand-in for the parts of the Win32 API that the decoder and
// the window-free front-end code use: fixed-width types, the 16-bit
// compatible file calls and movable global memory.
// Relies on POSIX file descriptors (a HFILE is a descriptor) and malloc.
// Never provides windows, drawing or anything the host tests do not need;
// widths of handles and pointers follow the host, so layouts that depend on
// 4-byte pointers are checked only in the win32 build.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef int BOOL;
typedef int16_t SHORT;
typedef char CHAR;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;

typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef const char *LPCCH;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef LONG *LPLONG;

typedef int HFILE;
typedef void *HANDLE;
typedef void *HGLOBAL;

// Opaque window-system handles: only stored, never used, on the host.
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef struct HPALETTE__ *HPALETTE;
typedef struct HDC__ *HDC;

#define TRUE 1
#define FALSE 0

#define HFILE_ERROR ((HFILE)-1)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

// ExitWindowsEx flags and GetVersionExA platform ids, for the end of the
// run's decisions.
#define EWX_LOGOFF 0
#define EWX_REBOOT 0x00000002
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))

// Device-independent bitmap header and colour-table entry, as stored in a
// packed DIB (little-endian, no padding).
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// biCompression values.
#define BI_RGB 0
#define BI_BITFIELDS 3

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

// Opens an existing file; OF_READ, OF_WRITE or OF_READWRITE (share bits
// are accepted and ignored). HFILE_ERROR when it cannot be opened.
HFILE _lopen(LPCSTR lpPathName, int iReadWrite);
// Creates or truncates a file for reading and writing.
HFILE _lcreat(LPCSTR lpPathName, int iAttribute);
// Bytes read (0 at the end of the file), HFILE_ERROR on failure.
UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// Bytes written, HFILE_ERROR on failure. A count of 0 sets the end of the
// file at the current position, as the platform's call does.
UINT _lwrite(HFILE hFile, LPCCH lpBuffer, UINT uBytes);
// New position, or HFILE_ERROR.
LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin);
// 0, or HFILE_ERROR.
HFILE _lclose(HFILE hFile);

// Global memory. A movable block's handle is not its address: the address
// comes from GlobalLock. Null on failure.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
// Null on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL hMem);
