#!/bin/bash
# Checks the built stub.exe: PE32 for Intel 386, GUI subsystem, imports
# from nothing but the system's own DLLs (an installer must start on a
# bare Windows), the payload offset marker exactly once, and its exports.
set -euo pipefail
exe=${1:-build/win32/frontend/stub.exe}
dump=$(i686-w64-mingw32-objdump -p "$exe")
fail() { echo "check-stub: $*" >&2; exit 1; }

grep -q 'file format pei-i386' <<<"$dump" || fail "not a PE32 i386 image"
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$dump" || fail "not the GUI subsystem"
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | msvcrt.dll) ;;
    *) fail "imports $dll" ;;
  esac
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")

count=$(python3 -c 'import sys; print(open(sys.argv[1],"rb").read().count(bytes.fromhex("a4e79d72")))' "$exe")
[ "$count" = 1 ] || fail "payload offset marker found $count times"

for name in "$@"; do
  [ "$name" = "$exe" ] && continue
  grep -Eq "\]\s+$name\$" <<<"$dump" || fail "does not export $name"
done
echo "check-stub: $exe ok"
