#!/usr/bin/env python3
"""Prints the box of a PNG's ink (pixels darker than 200 in any colour) as
"LEFT TOP RIGHT BOTTOM" (inclusive), or "none" for a blank picture, then the
picture's size as "WIDTH HEIGHT". Reads 8-bit grey, RGB and RGBA PNGs.

Usage: png_ink.py FILE.png
"""
import struct
import sys
import zlib


def rows(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    pos, idat, w, h, bpp = 8, b"", 0, 0, 4
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, color = struct.unpack(">IIBB", body[:10])
            if depth != 8:
                raise SystemExit("%s: depth %d" % (path, depth))
            bpp = {0: 1, 2: 3, 4: 2, 6: 4}[color]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride = zlib.decompress(idat), w * bpp
    prev = bytearray(stride)
    for y in range(h):
        start = y * (stride + 1)
        f, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        yield w, h, bpp, line
        prev = line


def main():
    box = None
    w = h = 0
    for y, (w, h, bpp, line) in enumerate(rows(sys.argv[1])):
        colours = bpp - 1 if bpp in (2, 4) else bpp
        for x in range(w):
            if min(line[x * bpp:x * bpp + colours]) < 200:
                if box is None:
                    box = [x, y, x, y]
                box = [min(box[0], x), box[1], max(box[2], x), y]
    print("none" if box is None else "%d %d %d %d" % tuple(box))
    print("%d %d" % (w, h))


if __name__ == "__main__":
    main()
