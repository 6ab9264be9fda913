#!/bin/bash
# Prepares a fresh Debian bookworm machine (as root) for building and
# testing: Debian packages, qemu user emulation for wine32 through
# binfmt_misc, and the wine prefix. Quick when everything is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3
  libgtest-dev zlib1g-dev libdeflate-dev
  g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine64 wine32:i386
  xvfb x11-apps x11-utils xdotool netpbm
)

# The address of the configured source that carries the bookworm suite
# (one-line or deb822 form), or nothing.
debian_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $0 ~ /[[:space:]]bookworm[[:space:]]/ {
           for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           uri = ""; suite = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, w, /[[:space:]]+/); uri = w[2] }
             if ($i ~ /^Suites:/ && $i ~ /[[:space:]]bookworm([[:space:]]|$)/) suite = 1
           }
           if (uri != "" && suite) { print uri; exit }
         }' "$f"
  done | head -n1
}

missing=()
have_arch=$(dpkg --print-foreign-architectures)
if ! grep -qx i386 <<<"$have_arch"; then
  dpkg --add-architecture i386
  missing+=(i386)
fi
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
qemu_missing=
command -v qemu-i386 >/dev/null || command -v qemu-i386-static >/dev/null || qemu_missing=1

if [ ${#missing[@]} -gt 0 ] || [ -n "$qemu_missing" ]; then
  if [ -n "$qemu_missing" ] && [ ! -e /etc/apt/sources.list.d/bookworm-backports.list ]; then
    # The backports suite lives beside the machine's own Debian suite: take
    # the address from its configured sources rather than naming a host.
    mirror=$(debian_mirror)
    if [ -n "$mirror" ]; then
      echo "deb $mirror bookworm-backports main" >/etc/apt/sources.list.d/bookworm-backports.list
    fi
  fi
  apt-get update -q
  pkgs=()
  for p in "${missing[@]}"; do [ "$p" = i386 ] || pkgs+=("$p"); done
  [ ${#pkgs[@]} -eq 0 ] || apt-get install -y -q "${pkgs[@]}"
  if [ -n "$qemu_missing" ]; then
    # qemu 10 starts a wine process in 1-3 s; bookworm's 7.2 needs
    # QEMU_RESERVED_VA (set by tools/wine-run.sh) and is slower.
    apt-get install -y -q -t bookworm-backports qemu-user ||
      apt-get install -y -q qemu-user-static
  fi
fi

"$(dirname "$0")/setup-binfmt.sh"

# Create the wine prefix now rather than inside the first test's time.
"$(dirname "$0")/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
