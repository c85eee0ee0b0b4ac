#!/usr/bin/env python3
"""Writes the seed corpus of the pdf_font harness: for every font pdffonts
lists in the sample PDFs, a minimal one-page PDF whose resources hold that
font with the objects its dictionary reaches (descriptor, widths, encoding,
ToUnicode and CMap streams, Type 3 procedures). Embedded programs are cut
to 64 bytes and other streams to 2 KB, so the seeds stay small; the page's
contents show a few strings in the font.

Usage: make_pdf_font_seeds.py CORPUS_PDF_DIR OUT_DIR (writes OUT_DIR/pdf_font)
"""
import base64
import hashlib
import json
import os
import re
import subprocess
import sys

PROGRAM_KEYS = {'/FontFile', '/FontFile2', '/FontFile3'}
PROGRAM_BYTES = 64
STREAM_BYTES = 2048
CONTENTS = (b'BT /F1 12 Tf 10 10 Td (Hello, 123) Tj <0001002A4E2D> Tj '
            b'<B0A1A3A8A1B2FF> Tj [(AV) -120 (a)] TJ ET')


def qpdf_objects(path):
    out = subprocess.run(['qpdf', '--json=2', '--json-stream-data=inline',
                          '--decode-level=generalized', path],
                         capture_output=True, check=False)
    if out.returncode not in (0, 3):
        return None
    return json.loads(out.stdout)['qpdf'][1]


def font_ids(path):
    out = subprocess.run(['pdffonts', path], capture_output=True, check=False)
    if out.returncode != 0:
        return []
    ids = []
    for line in out.stdout.decode('latin-1').splitlines()[2:]:
        words = line.split()
        if len(words) >= 8:
            ids.append(int(words[-2]))
    return ids


REF = re.compile(r'^(\d+) (\d+) R$')


class Writer:
    def __init__(self, objects):
        self.objects = objects
        self.numbers = {}  # original "n g R" -> new number
        self.order = []
        self.program = set()  # embedded font programs, cut shortest

    def number(self, ref):
        if ref not in self.numbers:
            self.numbers[ref] = len(self.numbers) + 5
            self.order.append(ref)
        return self.numbers[ref]

    def value(self, v, key=None):
        if isinstance(v, bool):
            return b'true' if v else b'false'
        if v is None:
            return b'null'
        if isinstance(v, (int, float)):
            return repr(v).encode()
        if isinstance(v, list):
            return b'[' + b' '.join(self.value(x) for x in v) + b']'
        if isinstance(v, dict):
            parts = []
            for k, x in v.items():
                if k == '/Parent':
                    continue
                parts.append(self.name(k) + b' ' + self.value(x, k))
            return b'<< ' + b' '.join(parts) + b' >>'
        if isinstance(v, str):
            if REF.match(v):
                if 'obj:' + v not in self.objects:
                    return b'null'
                if key in PROGRAM_KEYS:
                    self.program.add(v)
                return b'%d 0 R' % self.number(v)
            if v.startswith('/'):
                return self.name(v)
            if v.startswith('u:'):
                text = v[2:].encode('utf-16-be')
                return b'<FEFF' + text.hex().upper().encode() + b'>'
            if v.startswith('b:'):
                return b'<' + v[2:].encode() + b'>'
        return b'null'

    @staticmethod
    def name(text):
        out = b'/'
        for ch in text[1:].encode('utf-8'):
            if 33 <= ch <= 126 and chr(ch) not in '()<>[]{}/%#':
                out += bytes([ch])
            else:
                out += b'#%02X' % ch
        return out

    def body(self, ref):
        entry = self.objects['obj:' + ref]
        if 'stream' in entry:
            stream = entry['stream']
            data = base64.b64decode(stream.get('data', ''))
            cut = PROGRAM_BYTES if ref in self.program else STREAM_BYTES
            data = data[:cut]
            d = {k: x for k, x in stream['dict'].items()
                 if k not in ('/Length', '/Filter', '/DecodeParms', '/Length1', '/Length2',
                              '/Length3')}
            head = self.value(d)[:-2] + b'/Length %d >>' % len(data)
            return head + b'\nstream\n' + data + b'\nendstream'
        return self.value(entry.get('value'))


def seed(objects, font_id):
    w = Writer(objects)
    font_ref = '%d 0 R' % font_id
    if 'obj:' + font_ref not in objects:
        return None
    w.number(font_ref)
    bodies = {}
    i = 0
    while i < len(w.order):
        ref = w.order[i]
        bodies[ref] = w.body(ref)
        i += 1
        if len(w.order) > 400:
            return None
    chunks = [b'%PDF-1.7\n']
    offsets = {}
    fixed = {
        1: b'<< /Type /Catalog /Pages 2 0 R >>',
        2: b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        3: b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R '
           b'/Resources << /Font << /F1 5 0 R >> >> >>',
        4: b'<< /Length %d >>\nstream\n' % len(CONTENTS) + CONTENTS + b'\nendstream',
    }
    count = 5 + len(w.order)
    for n in range(1, count):
        body = fixed[n] if n in fixed else bodies[w.order[n - 5]]
        offsets[n] = sum(len(p) for p in chunks)
        chunks.append(b'%d 0 obj\n' % n + body + b'\nendobj\n')
    xref = sum(len(p) for p in chunks)
    table = [b'xref\n0 %d\n0000000000 65535 f \n' % count]
    for n in range(1, count):
        table.append(b'%010d 00000 n \n' % offsets[n])
    chunks += table
    chunks.append(b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (count, xref))
    return b''.join(chunks)


def main():
    corpus, out_root = sys.argv[1], sys.argv[2]
    out_dir = os.path.join(out_root, 'pdf_font')
    os.makedirs(out_dir, exist_ok=True)
    written = 0
    for name in sorted(os.listdir(corpus)):
        if not name.endswith('.pdf'):
            continue
        path = os.path.join(corpus, name)
        ids = font_ids(path)
        if not ids:
            continue
        objects = qpdf_objects(path)
        if objects is None:
            continue
        for font_id in ids:
            data = seed(objects, font_id)
            if data is None:
                continue
            digest = hashlib.sha1(data).hexdigest()[:16]
            with open(os.path.join(out_dir, 'seed-%s' % digest), 'wb') as f:
                f.write(data)
            written += 1
    print('wrote %d seeds into %s' % (written, out_dir))


if __name__ == '__main__':
    main()
