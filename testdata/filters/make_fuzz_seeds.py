#!/usr/bin/env python3
"""Writes the seed corpus of the decode_filters fuzz harness from the filter
fixtures and a few hand-made inputs (two parameter bytes, then the data)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'fuzz', 'decode_filters')


def fixture(name, limit=2048):
    with open(os.path.join(HERE, name), 'rb') as f:
        return f.read()[:limit]


seeds = {
    'lzw_tiff': b'\x80\x00' + fixture('lzw_tiff.bin'),
    'fax_g4': b'\x00\xfa' + fixture('fax_g4.bin', 600),
    'fax_g3_2d': b'\x11\xfa' + fixture('fax_g3_2d.bin', 600),
    'dct_cmyk': b'\x07\x00' + fixture('dct_cmyk.jpg'),
    'jpx_gray16': b'\x03\x00' + fixture('jpx_gray16.jp2'),
    'jbig2_page': b'\x00\x00' + bytes([0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19, 0, 0, 0, 10, 0, 0, 0, 2,
                                       0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 49, 0, 1, 0,
                                       0, 0, 0]),
    'text': b'\x00\x00' + b'48656C6C6F> FCfN8z~> QUJD %4a%4A a+b',
    'runlength': b'\x00\x00' + bytes([255, 0x41, 0, 0x42, 129, 7, 128]),
}
os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)
