#!/usr/bin/env python3
"""Writes a CID-to-Unicode table for the PDF code-page converter from a
poppler-data cidToUnicode file (one hexadecimal Unicode value per line, line
n for CID n).

Output layout: 4 bytes per CID; the first half of the file holds one
little-endian 16-bit value per CID (0 for values past U+FFFF), the rest is
zero.

Usage: cid_to_unicode.py SOURCE OUT
"""
import sys


def main():
    source, out = sys.argv[1], sys.argv[2]
    values = []
    with open(source, encoding='ascii') as f:
        for line in f:
            text = line.strip()
            value = int(text, 16) if text else 0
            values.append(value if value <= 0xFFFF else 0)
    data = bytearray(len(values) * 4)
    for i, v in enumerate(values):
        data[2 * i] = v & 0xFF
        data[2 * i + 1] = v >> 8
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
