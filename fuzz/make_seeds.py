#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus into fuzz/seeds (run by hand when
the input layout changes; the seeds are committed).

Each seed is the target's 12 settings bytes followed by either a payload
entry (raw deflate streams of every block kind made by zlib, in the
trailer form, so that the differential mode finds the stream in front of
the CRC, and in the local-header form, some split over payload files) or,
in the generating mode, bytes that drive the target's own encoder."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds")

WORDS = [b"deflate ", b"window ", b"install ", b"payload ", b"engine ", b"the ", b"of ",
         b"CRC-32 ", b"block ", b"\r\n", b"Setup ", b"0x7FFF, ", b"disk "]


def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        yield seed >> 8


def text(n, seed):
    r = lcg(seed)
    out = bytearray()
    while len(out) < n:
        out += WORDS[next(r) % len(WORDS)]
    return bytes(out[:n])


def repetitive(n, seed):
    """Text whose paragraph comes back every 2 KB with a changed number:
    copies at every distance up to the window's, a few bytes compressed."""
    para = text(2000, seed)
    out = bytearray()
    i = 0
    while len(out) < n:
        out += para + b"%05d\n" % i
        i += 1
    return bytes(out[:n])


def noise(n, seed):
    r = lcg(seed)
    return bytes(next(r) & 0xFF for _ in range(n))


def gradient(n):
    return bytes(((i % 256) + (i // 256)) // 2 & 0xFF for i in range(n))


def raw(data, level, strategy=zlib.Z_DEFAULT_STRATEGY, memlevel=9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, memlevel, strategy)
    return c.compress(data) + c.flush()


def settings(flags=0, cuts=(), inject_at=1, capacity=0x4000, tail=0, generate=False):
    b1 = (len(cuts) & 3) | ((inject_at - 1) << 2)
    cut_words = list(cuts) + [0] * (3 - len(cuts))
    return bytes([flags, b1]) + struct.pack("<3HHBB", *cut_words, capacity, tail, int(generate))


def trailer(stream, data):
    return stream + struct.pack("<I", zlib.crc32(data))


def local(stream, data, name=b"setup.dat"):
    head = b"PK\x03\x04\x14\x00\x00\x00\x08\x00\x21\x43\x65\x27"
    head += struct.pack("<IIIHH", zlib.crc32(data), len(stream), len(data), len(name), 0)
    return head + name + stream


class Bits:
    """A raw deflate stream written bit by bit (RFC 1951 order)."""

    def __init__(self):
        self.bits = []

    def put(self, value, n):  # a field, least significant bit first
        self.bits += [(value >> i) & 1 for i in range(n)]

    def code(self, code, n):  # a Huffman code, most significant bit first
        self.bits += [(code >> i) & 1 for i in reversed(range(n))]

    def literal(self, b):  # fixed code
        self.code(0x30 + b, 8) if b < 144 else self.code(0x190 + b - 144, 9)

    def copy_258_back_1(self):  # fixed code 285, distance code 0
        self.code(0xC5, 8)
        self.code(0, 5)

    def align(self):
        self.bits += [0] * (-len(self.bits) % 8)

    def data(self):
        assert len(self.bits) % 8 == 0
        return bytes(sum(self.bits[i + k] << k for k in range(8)) for i in range(0, len(self.bits), 8))


def fixed_window_less(n):
    """A fixed block (not final) of 'z' and copies: 32767 - n bytes."""
    w = Bits()
    w.put(0, 1)
    w.put(1, 2)
    w.literal(ord("z"))
    for _ in range(126):
        w.copy_258_back_1()
    for _ in range(258 - n):
        w.literal(ord("z"))
    w.code(0, 7)  # end of block
    return w


def window_by_lookahead_literal():
    """Data that end on a byte boundary one byte short of a full window,
    inside a final fixed block without its end: the all-ones look-ahead
    reads as literal 255, which would complete the window."""
    w = fixed_window_less(5)
    w.put(1, 1)
    w.put(1, 2)
    for _ in range(5):  # 3 + 45 bits: the data end on a byte boundary
        w.literal(200)
    return w.data()


def window_by_lookahead_stored_byte():
    """A stored block whose data end one byte short of a full window while
    its length asks for more: the look-ahead 0xFF would complete it."""
    w = fixed_window_less(12)
    w.put(1, 1)
    w.put(0, 2)
    w.align()
    w.put(100, 16)
    w.put(~100 & 0xFFFF, 16)
    for b in b"twelve bytes":
        w.put(b, 8)
    return w.data()


def window_by_lookahead_copy():
    """Data that end inside a copy's distance, one literal and a length of
    10 short of a full window: the copy, its extra bit taken from the
    look-ahead, would complete the window."""
    w = fixed_window_less(10)
    w.put(1, 1)
    w.put(1, 2)
    w.literal(200)
    w.code(264 - 256, 7)  # length 10
    w.code(4, 5)  # distance 5 or 6: its extra bit is past the data
    return w.data()


def copy_cut_after_a_pair():
    """Over a window of letters, a literal and a copy (24 bits, which leave
    few bits held), then a literal and a copy whose 13 distance extra bits
    the data cut short, while a top-up would still find 4 bytes buffered:
    the copy from the look-ahead would go into the window."""
    w = Bits()
    w.put(1, 1)
    w.put(1, 2)
    for b in range(ord("a"), ord("z") + 1):
        w.literal(b)
    for i in range(131):
        if i == 130:
            w.literal(ord("k"))
        w.code(0xC5, 8)  # length 258
        w.code(8, 5)  # distance 17 + 1
        w.put(1, 3)
    w.literal(ord("Q"))
    w.code(0xC4, 8)  # length code 284
    w.put(0b10101, 5)
    w.code(29, 5)  # distance code 29: 13 extra bits
    w.put(0x0AAA, 13)
    del w.bits[len(w.bits) // 8 * 8:]
    return w.data()


LOCAL, CLOSED, PROMPT, ABORT_ON_REFUSE, COUNT, SCREEN = 1, 2, 4, 8, 16, 32

seeds = {}
t = repetitive(40000, 1)  # more than a window: flushes and far copies
seeds["text-9"] = settings(PROMPT | SCREEN) + trailer(raw(t, 9), t)
seeds["text-1-split"] = settings(PROMPT | ABORT_ON_REFUSE, cuts=(300, 1200)) + trailer(raw(t, 1), t)
s = text(600, 2)
seeds["stored"] = settings(COUNT) + trailer(raw(s, 0), s)
seeds["fixed"] = settings(SCREEN | (1 << 6), inject_at=2) + trailer(raw(s, 6, zlib.Z_FIXED), s)
g = gradient(1200)
seeds["huffman-only"] = settings() + trailer(raw(g, 9, zlib.Z_HUFFMAN_ONLY), g)
seeds["rle"] = settings(PROMPT | CLOSED, cuts=(40,)) + trailer(raw(g, 9, zlib.Z_RLE), g)
n = noise(300, 3)
seeds["noise-6"] = settings(capacity=0x20) + trailer(raw(n, 6), n)
r = text(800, 4)
seeds["local"] = settings(LOCAL | PROMPT | CLOSED, cuts=(20, 500)) + local(raw(r, 6), r)
seeds["local-short-write"] = settings(LOCAL | (2 << 6)) + local(raw(t, 6), t)
seeds["empty-blocks"] = settings(tail=3) + trailer(raw(b"", 6), b"") + b"\x00\x01\x02"
# Bytes that the data never held must never be handed on: a window that
# look-ahead would complete.
seeds["lookahead-literal"] = settings(PROMPT) + trailer(window_by_lookahead_literal(), b"")
seeds["lookahead-stored"] = settings(COUNT) + trailer(window_by_lookahead_stored_byte(), b"")
seeds["lookahead-copy"] = settings() + trailer(window_by_lookahead_copy(), b"")
seeds["lookahead-copy-in-window"] = settings() + trailer(copy_cut_after_a_pair(), b"")

for i, (flags, cuts) in enumerate([(0, ()), (PROMPT, (50, 400)), (LOCAL | CLOSED, (9,)), (COUNT, ())]):
    seeds["generate-%d" % i] = settings(flags, cuts=cuts, tail=i, generate=True) + noise(400, 10 + i)

os.makedirs(OUT, exist_ok=True)
for name in os.listdir(OUT):
    os.remove(os.path.join(OUT, name))
for name, data in sorted(seeds.items()):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(sum(len(d) for d in seeds.values()), "bytes in", len(seeds), "seeds")
