#!/usr/bin/env python3
"""Writes the program's class icon: one 32 x 32 image, 16 colours, with its
AND mask. A package box with a down arrow, drawn here pixel by pixel.
Usage: make_icon.py OUTPUT.ico"""
import struct
import sys

SIZE = 32
# The 16-colour palette as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, BLUE, CYAN, WHITE, YELLOW = 0, 4, 8, 12, 14, 15, 11


def pixel(x, y):
    """Colour index and transparency of the pixel at (x, y), y downwards."""
    inside = 2 <= x <= 29 and 4 <= y <= 29
    corner = (x in (2, 29)) and (y in (4, 29))
    if not inside or corner:
        return 0, True
    if x in (2, 29) or y in (4, 29):
        return BLACK, False
    if y <= 10:  # the box's lid
        return (YELLOW if (x + y) % 7 else GREY), False
    # a white down arrow on blue
    shaft = 13 <= x <= 18 and 12 <= y <= 19
    head = 20 <= y <= 27 and abs(x - 15.5) <= 27 - y
    if shaft or head:
        return WHITE, False
    return (BLUE if y < 20 else NAVY), False


def main():
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up, as DIBs are stored
        xor, mask_bits = bytearray(), 0
        for x in range(0, SIZE, 2):
            (a, _), (b, _) = pixel(x, y), pixel(x + 1, y)
            xor.append((a << 4) | b)
        for x in range(SIZE):
            if pixel(x, y)[1]:
                mask_bits |= 1 << (SIZE - 1 - x)
        xor_rows.append(bytes(xor))
        and_rows.append(struct.pack(">I", mask_bits))
    xor_bits, and_bits = b"".join(xor_rows), b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor_bits) + len(and_bits), 0, 0, 16, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + colours + xor_bits + and_bits
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main()
