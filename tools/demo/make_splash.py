#!/usr/bin/env python3
"""Writes the demo installer's splash bitmap: a packed device-independent
bitmap (BITMAPINFOHEADER, 256-colour table, 8-bit bottom-up rows, no file
header), as the payload's first entry holds it. A blue-to-teal wash with a
light frame and a package drawn in the middle, all our own.
Usage: make_splash.py OUTPUT [WIDTH HEIGHT]"""
import struct
import sys


def palette():
    colours = []
    for i in range(192):  # the wash: deep blue to teal
        t = i / 191
        colours.append((int(20 + 10 * t), int(40 + 120 * t), int(120 + 80 * t)))
    extra = [(255, 255, 255), (230, 200, 80), (170, 130, 40), (40, 30, 20), (200, 220, 240)]
    colours += extra + [(0, 0, 0)] * (64 - len(extra))
    return colours


WHITE, LID, BOX, EDGE, FRAME = 192, 193, 194, 195, 196


def pixel(x, y, w, h):
    if x < 3 or y < 3 or x >= w - 3 or y >= h - 3:
        return FRAME
    cx, cy = w // 2, h // 2
    bx, by = x - cx, y - cy
    if abs(bx) <= 40 and -30 <= by <= 40:  # the package
        if abs(bx) == 40 or by in (-30, 40) or by == -10:
            return EDGE
        return LID if by < -10 else BOX
    return int(191 * (x + y) / (w + h))


def main():
    out = sys.argv[1]
    w = int(sys.argv[2]) if len(sys.argv) > 2 else 360
    h = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    stride = (w + 3) & ~3
    rows = []
    for y in reversed(range(h)):
        row = bytes(pixel(x, y, w, h) for x in range(w))
        rows.append(row + b"\0" * (stride - w))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
    table = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette())
    with open(out, "wb") as f:
        f.write(header + table + bits)


if __name__ == "__main__":
    main()
