#!/usr/bin/env python3
"""Writes the seed corpus of the zip_archive fuzz harness: small ZIP files,
well-formed and hostile. Run from the repository root:
    python3 Engine/Kernel/Archive/make_zip_fuzz_corpus.py testdata/fuzz/zip_archive
"""
import os
import struct
import sys
import zlib


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def build(entries, comment=b'', count=None, tamper=None):
    """entries: (name, data, deflated, descriptor). tamper(entry_index,
    local_fields, central_fields) may change the header dicts."""
    out = b''
    central = b''
    for i, (name, data, deflated, descriptor) in enumerate(entries):
        stored = deflate(data) if deflated else data
        f = dict(flags=8 if descriptor else 0, method=8 if deflated else 0,
                 crc=zlib.crc32(data), csize=len(stored), usize=len(data))
        lf, cf = dict(f), dict(f)
        if descriptor:
            lf.update(crc=0, csize=0, usize=0)
        if tamper:
            tamper(i, lf, cf)
        offset = len(out)
        out += struct.pack('<IHHHIIIIHH', 0x04034b50, 20, lf['flags'], lf['method'],
                           0x5A2B0000, lf['crc'], lf['csize'], lf['usize'], len(name), 0)
        out += name + stored
        if descriptor:
            out += struct.pack('<IIII', 0x08074b50, f['crc'], f['csize'], f['usize'])
        central += struct.pack('<IHHHHIIIIHHHHHII', 0x02014b50, 0x031E, 20, cf['flags'],
                               cf['method'], 0x5A2B0000, cf['crc'], cf['csize'], cf['usize'],
                               len(name), 0, 0, 0, 0, 0x81A40000, offset) + name
    n = len(entries) if count is None else count
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n & 0xFFFF, n & 0xFFFF, len(central),
                      len(out), len(comment)) + comment
    return out + central + end, len(out)


text = b'<p>The quick brown fox jumps over the lazy dog.</p>\n' * 20
book = [(b'mimetype', b'application/epub+zip', False, False),
        (b'OEBPS/', b'', False, False),
        (b'OEBPS/c1.xhtml', text, True, False),
        (b'OEBPS/c2.xhtml', text[:300], True, True)]


def size_claim(usize):
    def t(i, lf, cf):
        if i == 2:
            lf['usize'] = cf['usize'] = usize
    return t


def stored_claim(i, lf, cf):
    if i == 0:
        lf['csize'] = cf['csize'] = lf['usize'] = cf['usize'] = 0x7FFFFFF0


def mismatch(i, lf, cf):
    if i == 2:
        lf['crc'] ^= 1


cases = {}
good, central_at = build(book, b'sample comment')
cases['good.zip'] = good
cases['cut-central.zip'] = good[:central_at + 30]
cases['cut-data.zip'] = good[:central_at - 40]
cases['inflate-claims-4g.zip'] = build(book, tamper=size_claim(0xFFFFFFF0))[0]
cases['inflate-claims-short.zip'] = build(book, tamper=size_claim(len(text) + 500))[0]
cases['stored-claims-2g.zip'] = build(book, tamper=stored_claim)[0]
cases['local-crc-mismatch.zip'] = build(book, tamper=mismatch)[0]
cases['count-10-of-4.zip'] = build(book, count=10)[0]
cases['count-zero.zip'] = build(book, count=0)[0]
fake_end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, 0x10, 0xFFFFFFF0, 0)
cases['false-end-wrapping.zip'] = build([(b'a', fake_end + b'x', False, False)])[0]
cases['name-with-zero.zip'] = build([(b'a\0b', b'zero', False, False)])[0]
z, _ = build(book)
cases['name-length-past-end.zip'] = z[:26] + b'\xff\xff' + z[28:]
cases['local-huge-skip.zip'] = (struct.pack('<IHHHIIIIHH', 0x04034b50, 20, 0, 0, 0, 0,
                                            0xFFFFFFE0, 0xFFFFFFE0, 1, 0) + b'a' * 64)
cases['empty.zip'] = b''

os.makedirs(sys.argv[1], exist_ok=True)
for name, data in cases.items():
    with open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.write(data)
