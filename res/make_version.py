#!/usr/bin/env python3
"""Writes the program's version block (the data of an RT_VERSION resource).

Each string value is a fixed-width slot: its text, a NUL, "X" filler up to
the slot's width, and a closing NUL, so that a later step can patch a text
in place without moving the block. The resource compiler cuts a value at
its first NUL, hence this script. There is no translation table.
Usage: make_version.py OUTPUT.bin"""
import struct
import sys

VERSION = (1, 0, 0, 0)
TABLE = "040904E4"  # US English, code page 1252
SLOT = 43  # characters before the closing NUL
# (name, text, slot width before the closing NUL)
STRINGS = [
    ("CompanyName", "KTVR Stub project", SLOT),
    ("FileDescription", "KTVR self-extracting installer front end", SLOT),
    ("FileVersion", "1.0", 15),
    ("LegalCopyright", "Copyright (C) 2026 KTVR Stub project", SLOT),
]

VS_FF_MASK = 0x3F
VOS__WINDOWS32 = 0x4
VFT_APP = 0x1


def wide(text):
    return (text + "\0").encode("utf-16-le")


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def node(key, value, value_length, is_text, children=()):
    """One node: length, value length, type, key, value and children, each
    part starting on a 32-bit boundary. The length leaves out the padding
    behind the last part."""
    body = pad4(struct.pack("<HHH", 0, value_length, 1 if is_text else 0) + wide(key))
    if children:
        body = pad4(body + value) + b"".join(pad4(c) for c in children[:-1]) + children[-1]
    else:
        body += value
    return struct.pack("<H", len(body)) + body[2:]


def slot(text, width):
    if len(text) >= width:
        raise SystemExit(f"text {text!r} does not fit its {width}-character slot")
    chars = text + "\0" + "X" * (width - len(text) - 1)
    return chars.encode("utf-16-le") + b"\0\0", width + 1


def fixed_info():
    ms, ls = (VERSION[0] << 16) | VERSION[1], (VERSION[2] << 16) | VERSION[3]
    return struct.pack("<13I", 0xFEEF04BD, 0x00010000, ms, ls, ms, ls, VS_FF_MASK, 0,
                       VOS__WINDOWS32, VFT_APP, 0, 0, 0)


def main():
    strings = [node(name, *slot(text, width), True) for name, text, width in STRINGS]
    table = node(TABLE, b"", 0, True, strings)
    string_info = node("StringFileInfo", b"", 0, True, [table])
    info = fixed_info()
    block = node("VS_VERSION_INFO", info, len(info), False, [string_info])
    with open(sys.argv[1], "wb") as f:
        f.write(block)


if __name__ == "__main__":
    main()
