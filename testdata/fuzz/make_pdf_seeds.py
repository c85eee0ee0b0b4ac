#!/usr/bin/env python3
"""Writes the seed corpora of the pdf_lexer and pdf_object harnesses:
slices (at most 1 KB) of the sample PDFs, in their stored and in qpdf's
uncompressed QDF form, around objects, streams, inline images and trailers,
plus a few hand-made hostile inputs. The object harness reads its first byte
as its mode.

Usage: make_pdf_seeds.py CORPUS_PDF_DIR OUT_DIR (writes OUT_DIR/pdf_lexer and
OUT_DIR/pdf_object)
"""
import os
import re
import subprocess
import sys
import tempfile

SAMPLES = ['tracemonkey.pdf', 'simpletype3font.pdf', 'annotation-freetext.pdf',
           'cid_cff.pdf', 'nested_outline.pdf', 'vertical.pdf', 'qpdf-c-r2.pdf',
           'qpdf-V4-aes.pdf', 'bug_jpx.pdf', 'alphatrans.pdf']
MARKS = [rb'\d+ \d+ obj', rb'stream\r?\n', rb'BI\b', rb'trailer', rb'/Font', rb'\(', rb'<[0-9A-Fa-f]']
SLICE = 1024

HANDMADE = [
    b'[' * 3000,
    b'<< /A ' * 2000,
    b'<< /A 1 /B >> /C 2 >>',
    b'(a(b)c\\101\\0\\777\\\r\nx) <41 4G> /A#42#G /' + b'x' * 200,
    b'+5 -.5 . 1.123456789 4294967301 0 R 12 0 R 12 0 obj',
    b'BI /W 1 /H 1 /BPC 8 ID \x01EIx\xff EI Q',
    b'BI ID ' + b'E' * 500,
    b'1 0 obj << /Length 2 >> stream\r\nABCDEFGH\nendstream endobj',
    b'2 0 obj << /Length 1 0 R >> stream\nHELLO\nendstream',
    b'3 0 obj << /Length 6 >> stream\nABC\n7 0 obj trailer',
    b'(' + b'z' * 3000,
    b'<FEFFD83DDE00> (\xfe\xffN-) (\xb0\xa1\x01) <d83d>',
    b'> ) { } %comment\r\n[1 2 R 3] true false null endobj',
]


def slices(data):
    out = []
    for mark in MARKS:
        m = re.search(mark, data[1000:]) or re.search(mark, data)
        if m:
            start = max(0, m.start() + (1000 if data[1000:].find(m.group(0)) >= 0 else 0) - 64)
            out.append(data[start:start + SLICE])
    out.append(data[:SLICE])
    out.append(data[-SLICE:])
    return out


def main():
    corpus, out_dir = sys.argv[1], sys.argv[2]
    seeds = list(HANDMADE)
    with tempfile.TemporaryDirectory() as tmp:
        for name in SAMPLES:
            path = os.path.join(corpus, name)
            if not os.path.exists(path):
                continue
            raw = open(path, 'rb').read()
            seeds.extend(slices(raw)[:3])
            qdf = os.path.join(tmp, name)
            password = {'qpdf-c-r2.pdf': 'user1'}.get(name, '')
            subprocess.run(['qpdf', '--qdf', '--object-streams=disable',
                            '--password=' + password, path, qdf],
                           stderr=subprocess.DEVNULL)
            if os.path.exists(qdf):
                seeds.extend(slices(open(qdf, 'rb').read()))
    unique = []
    for s in seeds:
        if s and s not in unique:
            unique.append(s)
    for harness in ('pdf_lexer', 'pdf_object'):
        d = os.path.join(out_dir, harness)
        os.makedirs(d, exist_ok=True)
        for i, s in enumerate(unique):
            data = s if harness == 'pdf_lexer' else bytes([(i * 5) & 0x1F]) + s
            with open(os.path.join(d, 'seed_%03d' % i), 'wb') as f:
                f.write(data)
    print(len(unique), 'seeds')


if __name__ == '__main__':
    main()
