#!/bin/bash
# Runs a 32-bit Windows program under wine for ctest (the win32 build's
# CMAKE_CROSSCOMPILING_EMULATOR) and for the demo.
#   STUB_SCREEN=WxHxD  give the program its own Xvfb display of that size
#                      (one wineserver per display, so it is stopped after)
#   STUB_WINEPREFIX    the wine prefix (default: per machine, outside the checkout)
#   STUB_WINE_STDERR   a file for wine's standard error, which every process
#                      that the program starts shares: tests read wine's
#                      traces of those processes there
# The program's exit code (modulo 256) is this script's.
set -u

: "${STUB_WINEPREFIX:=/var/tmp/stub-wine/prefix}"
export WINEPREFIX="$STUB_WINEPREFIX"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

# qemu 7.2 scans memory page by page at every guest mmap unless the guest's
# address space is reserved up front; qemu 10 does not need it.
if qemu-i386 --version 2>/dev/null | grep -q 'version [0-7]\.' ||
   { ! command -v qemu-i386 >/dev/null && qemu-i386-static --version 2>/dev/null | grep -q 'version [0-7]\.'; }; then
  export QEMU_RESERVED_VA=0x81000000
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    env -u DISPLAY wine wineboot -i >/dev/null 2>&1
    env -u DISPLAY wineserver -w
  fi
) 9>"$(dirname "$WINEPREFIX")/.lock"

xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

if [ -n "${STUB_SCREEN:-}" ]; then
  # A wineserver started for another display would keep drawing there.
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  fdfile=$(mktemp)
  Xvfb -displayfd 7 -screen 0 "$STUB_SCREEN" -nolisten tcp 7>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  display=$(head -n1 "$fdfile")
  rm -f "$fdfile"
  [ -n "$display" ] || { echo "wine-run: Xvfb did not start" >&2; exit 125; }
  export DISPLAY=":$display"
else
  unset DISPLAY
fi

if [ -n "${STUB_WINE_STDERR:-}" ]; then
  wine "$@" 2>"$STUB_WINE_STDERR"
else
  wine "$@"
fi
rc=$?
exit $rc
