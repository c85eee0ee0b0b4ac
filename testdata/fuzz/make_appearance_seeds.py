#!/usr/bin/env python3
"""Writes the seed corpus of the appearance_builder harness: every operation
once, texts with parentheses, backslashes, CJK and unconvertible characters,
reals that have no plain decimal form, resets in the middle, and random runs.
Each input is a list of operations: one byte picks it (mod 31), the bytes
after it are its operands.

Usage: make_appearance_seeds.py OUT_DIR
"""
import os
import random
import struct
import sys


def real(v):
    return b'\x00' + struct.pack('>h', int(v * 8))


def raw(v):
    return b'\xf0' + struct.pack('>d', v)


def text(units):
    out = bytes([len(units)])
    for u in units:
        if 0x20 <= u < 0x80:
            out += bytes([u - 0x20])
        else:
            out += bytes([0xC0 | (u >> 16)]) + struct.pack('>H', u & 0xFFFF)
    return out


def every_operation():
    ops = [
        b'\x00' + real(2.5), b'\x01' + b'\x00\x00\x00\x05', b'\x02' + b'\x00\x00\x00\x01',
        b'\x03' + real(-1.25), b'\x04\x02' + real(3) + real(2) + real(0), b'\x04\x00' + real(0),
        b'\x04\x0b' + real(1) * 11 + real(0), b'\x05\xff\xff\xff\xf9', b'\x06' + real(0.5),
        b'\x07\x01', b'\x08', b'\x06' + real(1.7), b'\x09', b'\x09',
        b'\x0a' + real(1) + real(0) + real(0) + real(1) + real(10.5) + real(-3),
        b'\x0b' + real(1) + real(2), b'\x0c' + real(3) + real(4),
        b'\x0d\x03' + real(1) + real(2) + real(3) + real(4) + real(5) + real(6),
        b'\x0e' + real(1) * 6, b'\x0f', b'\x10' + real(10) + real(70) + real(110) + real(20),
    ] + [b'\x11' + bytes([k]) for k in range(8)] + [
        b'\x12', b'\x13\x03' + real(1) + real(0) + real(0) + real(0),
        b'\x14\x02' + real(1) * 4, b'\x13\x04' + real(0) * 4, b'\x14\x01' + real(0.25) * 4,
        b'\x15', b'\x17\x01\x00\x00\x00\x0c', b'\x18' + real(100) + real(200) + text([0x41, 0x62, 0x4E2D]),
        b'\x19' + real(110) + real(190) + text([]), b'\x1a' + text([ord(c) for c in 'a(b)\\']),
        b'\x1a' + text([0xD800, 0x41]), b'\x1b', b'\x17\x00\x00\x00\x00\x09', b'\x16',
        b'\x1e\x80',
    ]
    return b''.join(ops)


def hostile():
    nan = float('nan')
    return [
        b'\x00' + raw(nan) + b'\x0b' + raw(1e300) + raw(-1e300) + b'\x03' + raw(float('inf')),
        b'\x10' + raw(1e16) + raw(-1e16) + raw(nan) + raw(5e-324),
        b'\x06' + real(0.5) + b'\x08\x07\x01\x1c\x09\x06' + real(1) + b'\x09',
        b'\x15\x15\x18' + real(1) + real(1) + text([0x29] * 63) + b'\x1c\x19' + real(2) + real(2) + text([]),
        b'\x1e\xff' * 64,
        b'\x04\x0c' + real(1) * 12 + real(0),
        b'\x1a' + text([0x10FFFF, 0x1F600, 0xFFFE, 0x5C, 0x28]),
    ]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = [every_operation()] + hostile()
    rng = random.Random(64)
    for _ in range(24):
        seeds.append(bytes(rng.randrange(256) for _ in range(rng.randrange(16, 600))))
    for i, s in enumerate(seeds):
        with open(os.path.join(out, 'seed-%02d' % i), 'wb') as f:
            f.write(s)


if __name__ == '__main__':
    main()
