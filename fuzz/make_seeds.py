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

for i, (flags, cuts) in enumerate([(0, ()), (PROMPT, (50, 400)), (LOCAL | CLOSED, (9,)), (COUNT, ())]):
    seeds["generate-%d" % i] = settings(flags, cuts=cuts, tail=i, generate=True) + noise(400, 10 + i)

os.makedirs(OUT, exist_ok=True)
for name in os.listdir(OUT):
    os.remove(os.path.join(OUT, name))
for name, data in sorted(seeds.items()):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(sum(len(d) for d in seeds.values()), "bytes in", len(seeds), "seeds")
