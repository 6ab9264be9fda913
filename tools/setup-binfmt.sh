#!/bin/sh
# Registers qemu user emulation for 32-bit x86 ELF programs (wine32's
# loader), which this machine's kernel cannot run natively. Needs root;
# does nothing when the entry already exists.
set -e
BINFMT=/proc/sys/fs/binfmt_misc
QEMU=$(command -v qemu-i386-static || command -v qemu-i386)
[ -n "$QEMU" ] || { echo "setup-binfmt: no qemu-i386" >&2; exit 1; }
if [ ! -e "$BINFMT/register" ]; then
  mount -t binfmt_misc binfmt_misc "$BINFMT"
fi
if [ ! -e "$BINFMT/qemu-i386" ]; then
  printf '%s' ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$QEMU:F" > "$BINFMT/register"
fi
