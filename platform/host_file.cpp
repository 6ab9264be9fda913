// Host implementation of the 16-bit compatible file calls over POSIX
// descriptors. Relies on open/read/write/lseek; never buffers, so every
// call reaches the file at once as on the platform.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int OpenFlags(int iReadWrite) {
  switch (iReadWrite & 0x3) {
    case OF_WRITE:
      return O_WRONLY;
    case OF_READWRITE:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

}  // namespace

HFILE _lopen(LPCSTR lpPathName, int iReadWrite) {
  if (lpPathName == nullptr) return HFILE_ERROR;
  int fd = open(lpPathName, OpenFlags(iReadWrite) | O_CLOEXEC);
  return fd < 0 ? HFILE_ERROR : fd;
}

HFILE _lcreat(LPCSTR lpPathName, int /*iAttribute*/) {
  if (lpPathName == nullptr) return HFILE_ERROR;
  int fd = open(lpPathName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? HFILE_ERROR : fd;
}

UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  BYTE *lpb = static_cast<BYTE *>(lpBuffer);
  UINT cbDone = 0;
  // A regular file gives short reads only at its end; loop so that a
  // signal cannot make one look like the end.
  while (cbDone < uBytes) {
    ssize_t cb = read(hFile, lpb + cbDone, uBytes - cbDone);
    if (cb < 0) {
      if (errno == EINTR) continue;
      return cbDone ? cbDone : static_cast<UINT>(HFILE_ERROR);
    }
    if (cb == 0) break;
    cbDone += static_cast<UINT>(cb);
  }
  return cbDone;
}

UINT _lwrite(HFILE hFile, LPCCH lpBuffer, UINT uBytes) {
  if (uBytes == 0) {
    off_t pos = lseek(hFile, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(hFile, pos) != 0) return static_cast<UINT>(HFILE_ERROR);
    return 0;
  }
  UINT cbDone = 0;
  while (cbDone < uBytes) {
    ssize_t cb = write(hFile, lpBuffer + cbDone, uBytes - cbDone);
    if (cb < 0) {
      if (errno == EINTR) continue;
      return cbDone ? cbDone : static_cast<UINT>(HFILE_ERROR);
    }
    cbDone += static_cast<UINT>(cb);
  }
  return cbDone;
}

LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
  int whence = iOrigin == FILE_CURRENT ? SEEK_CUR : iOrigin == FILE_END ? SEEK_END : SEEK_SET;
  off_t pos = lseek(hFile, lOffset, whence);
  if (pos < 0 || pos > 0x7FFFFFFF) return HFILE_ERROR;
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE hFile) { return close(hFile) == 0 ? 0 : HFILE_ERROR; }
