#!/usr/bin/env python3
"""Writes the seed corpus of the pdf_parser harness: the small sample PDFs
(under 20 KB), damaged copies of them (startxref gone or off, rows shifted,
/Prev loops, overlapping /Index, wrong /First, cut short) and a few
hand-made files (hybrid table, cross-reference stream with an object
stream, encryption with unknown parameters).

Usage: make_pdf_parser_seeds.py CORPUS_PDF_DIR OUT_DIR (writes OUT_DIR/pdf_parser)
"""
import os
import re
import sys
import zlib

SMALL = 20000


def startxref(data):
    m = list(re.finditer(rb'startxref\s+(\d+)', data))
    return (m[-1].start(1), m[-1].end(1), int(m[-1].group(1))) if m else None


def damaged(data):
    out = {}
    sx = startxref(data)
    if sx:
        s, e, v = sx
        out['startxref_gone'] = data[:s - 2] + b'X' + data[s - 1:]
        out['startxref_off'] = data[:s] + str(v + 7).encode() + data[e:]
        t = data.rfind(b'trailer')
        if t >= 0:
            o = data.find(b'<<', t) + 2
            out['prev_self'] = data[:o] + b'/Prev %d ' % v + data[o:]
    x = data.rfind(b'\nxref')
    if x >= 0:
        r = data.find(b'\n', data.find(b'\n', x + 1) + 1) + 1
        out['rows_shifted'] = data[:r] + b'1' + data[r:]
    i = data.rfind(b'/Type/XRef')
    if i < 0:
        i = data.rfind(b'/Type /XRef')
    if i >= 0:
        out['index_overlap'] = data[:i] + b'/Index [0 5 3 2] ' + data[i:]
        out['w_wide'] = re.sub(rb'/W\s*\[[^\]]*\]', b'/W [1 9 1]', data, count=1)
    f = data.find(b'/First ')
    if f >= 0:
        out['first_wrong'] = data[:f + 7] + b'9' + data[f + 8:]
    out['cut_50'] = data[:len(data) // 2]
    out['cut_90'] = data[:len(data) * 9 // 10]
    return out


def handmade():
    files = {}
    # A classic table with an /XRefStm stream beside it (hybrid).
    body = b'%PDF-1.5\n'
    o1 = len(body)
    body += b'1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n'
    o2 = len(body)
    body += b'2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n'
    members = b'3 0 (in a stream)'
    head = b'3 0 '
    objstm = zlib.compress(head + b'(in a stream)')
    o4 = len(body)
    body += b'4 0 obj\n<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n' % (
        len(head), len(objstm)) + objstm + b'\nendstream\nendobj\n'
    rows = b''.join(bytes([t]) + v.to_bytes(2, 'big') + bytes([g]) for t, v, g in
                    [(0, 0, 255), (1, o1, 0), (1, o2, 0), (2, 4, 0), (1, o4, 0)])
    o5 = len(body)
    body += b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Length %d >>\nstream\n' % len(rows) + rows + \
        b'\nendstream\nendobj\n'
    x = len(body)
    body += b'xref\n0 3\n0000000000 65535 f\r\n%010d 00000 n\r\n%010d 00000 n\r\n' % (o1, o2)
    body += b'trailer\n<< /Size 6 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n' % (o5, x)
    files['hybrid'] = body
    # Only a cross-reference stream, with its /Prev pointing at itself.
    files['xref_stream_loop'] = body.replace(b'/Type /XRef /Size 6', b'/Type /XRef /Size 6 /Root 1 0 R /Prev %d' % o5)[:x] + \
        b'startxref\n%d\n%%%%EOF\n' % o5
    # Encryption with parameters no handler knows.
    files['encrypt_unknown'] = body.replace(b'/XRefStm', b'/Encrypt << /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /Foo >> >> /StmF /StdCF /StrF /Identity /O (x) /U (y) /P -1 >> /XRefStm')
    # A linearization dictionary with a hint stream that runs out.
    lin = b'%PDF-1.5\n1 0 obj\n<< /Linearized 1 /N 3 /O 1 /E 10 /H [ 60 20 ] >>\nendobj\n'
    files['linearized_short_hints'] = lin + body[len(b'%PDF-1.5\n'):]
    return files


def main():
    corpus, out = sys.argv[1], os.path.join(sys.argv[2], 'pdf_parser')
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(corpus)):
        path = os.path.join(corpus, name)
        if not name.endswith('.pdf') or os.path.getsize(path) > SMALL:
            continue
        data = open(path, 'rb').read()
        stem = re.sub(r'[^A-Za-z0-9]+', '_', name[:-4])
        open(os.path.join(out, stem), 'wb').write(data)
        if stem in ('simpletype3font', 'qpdf_c_r4', 'qpdf_enc_R2_V1', 'cid_cff', 'qpdf_c_r6_in'):
            for kind, bytes_ in damaged(data).items():
                open(os.path.join(out, stem + '.' + kind), 'wb').write(bytes_)
    for kind, bytes_ in handmade().items():
        open(os.path.join(out, 'made.' + kind), 'wb').write(bytes_)


if __name__ == '__main__':
    main()
