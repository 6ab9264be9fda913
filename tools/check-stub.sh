#!/bin/bash
# Checks the built stub.exe: PE32 for Intel 386, GUI subsystem, imports
# from KERNEL32, USER32, GDI32 and ADVAPI32 alone (an installer must start
# on a bare Windows 95, which has no C runtime DLL), the payload offset
# marker exactly once, exactly the exports named on the command line, each
# by its plain name, and a size of at most 32 KB.
#   tools/check-stub.sh build/win32/frontend/stub.exe MainWndProc StubFileWrite
set -euo pipefail
exe=${1:-build/win32/frontend/stub.exe}
shift || true
max_bytes=32768
dump=$(i686-w64-mingw32-objdump -p "$exe")
fail() { echo "check-stub: $*" >&2; exit 1; }

grep -q 'file format pei-i386' <<<"$dump" || fail "not a PE32 i386 image"
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$dump" || fail "not the GUI subsystem"
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll) ;;
    *) fail "imports $dll" ;;
  esac
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")

count=$(python3 -c 'import sys; print(open(sys.argv[1],"rb").read().count(bytes.fromhex("a4e79d72")))' "$exe")
[ "$count" = 1 ] || fail "payload offset marker found $count times"

# The export names, one a line, from the name pointer table.
names_table='/^\[Ordinal\/Name Pointer\] Table/,/^$/'
exported=$(sed -n "${names_table}s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p" <<<"$dump" | sort)
wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
[ "$exported" = "$wanted" ] || fail "exports [$(echo $exported)], expected exactly [$(echo $wanted)]"

bytes=$(stat -c %s "$exe")
[ "$bytes" -le "$max_bytes" ] || fail "$bytes bytes, more than $max_bytes"
echo "check-stub: $exe ok ($bytes bytes)"
