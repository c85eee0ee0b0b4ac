#!/usr/bin/env python3
"""Writes the seed corpus of the bridge_text harness, which reads every
input four ways: as UTF-16LE units, as UCS-4 values, as an inline-image text
record (first byte: text length; then kind, 32-bit offset, alternative text
length and text per entry), and as UTF-8 text (versions, stored positions,
words).

Usage: make_bridge_text_seeds.py OUT_DIR
"""
import os
import struct
import sys


def utf16(text):
    return text.encode('utf-16-le', 'surrogatepass')


def ucs4(values):
    return b''.join(struct.pack('<I', v) for v in values)


def record(text, entries):
    out = bytes([len(text)]) + text.encode('ascii')
    for kind, offset, alt in entries:
        out += bytes([kind]) + struct.pack('<i', offset) + bytes([len(alt)]) + bytes(alt)
    return out


SEEDS = {
    'plain_utf16': utf16('Call me Ishmael.'),
    'pairs_and_lone_surrogates': utf16('a\U0001F600b\U00020000') + b'\x3d\xd8x\x00\x00\xdc',
    'ucs4_no_characters': ucs4([0x41, 0xD800, 0x110000, 0xFFFFFFFF, 0x10FFFF, 0x20000]),
    'merge_hostile_offsets': record('abcde', [(1, -2**31, [1, 2, 3]), (1, 2**31 - 1, [4, 5]),
                                              (2, 3, [6]), (1, 2, []), (1, -1, [7])]),
    'merge_many_entries': record('x' * 31, [(1, i * 7 - 40, [i % 5] * (i % 4)) for i in range(40)]),
    'versions': b'2.6.1',
    'position': b'12 3 0 and more',
    'position_wide': b'-1 4294967296 99999999999999999999',
    'cjk_words': '中文分词测试 \U00020000 ab, call me Ishmael.'.encode('utf-8'),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
