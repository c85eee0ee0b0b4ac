#!/usr/bin/env python3
"""Regenerates the filter fixtures in this folder.

Needs libtiff-tools (tiffcp), imagemagick (convert) and libjpeg-turbo-progs
(cjpeg). Bitmaps and pictures are drawn here, coded by those tools, and the
coded bytes are kept beside their source:

  fax_source.pbm          bilevel source (1 = black)
  fax_g3_1d.bin           its strip from tiffcp -c g3       (K 0, EOL before rows)
  fax_g3_2d.bin           its strip from tiffcp -c g3:2d    (K > 0)
  fax_g4.bin              its strip from tiffcp -c g4       (K -1, EOFB)
  lzw_source.raw          an 8-bit grey image, raw
  lzw_tiff.bin            its strip from tiffcp -c lzw      (EarlyChange 1)
  dct_400x300.jpg         baseline RGB, 400 x 300
  dct_progressive.jpg     progressive grey, 96 x 64
  dct_cmyk.jpg            CMYK, 16 x 8
  jpx_gray.jp2            grey JP2 file, 128 x 96
  jpx_rgb.j2k             three-component raw codestream, 64 x 48
  jpx_gray16.jp2          16-bit grey JP2 file, 32 x 16
  jpx_one_level.jp2       grey JP2 file with a single resolution level, 32 x 16
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def pack_rows(bits, w):
    out = bytearray()
    for row in bits:
        for i in range(0, w, 8):
            v = 0
            for j in range(8):
                v = v << 1 | (row[i + j] if i + j < w else 0)
            out.append(v)
    return bytes(out)


def fax_bitmap():
    # Shapes that reach every mode: long runs (make-up codes above 1728),
    # thin strokes, diagonals (vertical modes), and noise (horizontal mode).
    w, h = 2000, 41
    rows = []
    seed = 12345
    for y in range(h):
        row = [0] * w
        for x in range(100 + y * 3, 130 + y * 3):
            row[x] = 1
        for x in range(90, 90 + 1790 if y % 10 == 3 else 90):
            row[x] = 1
        if 10 <= y <= 30:
            for x in range(1900, 1990):
                row[x] = 1 if (x // 3 + y) % 2 else 0
        for x in range(600, 700):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            row[x] = (seed >> 16) & 1
        row[w - 1] = 1 if y % 2 else 0
        row[0] = 1 if y % 3 == 0 else 0
        rows.append(row)
    return w, h, rows


def write_tiff(path, w, h, bps, spp, photometric, data):
    # Little-endian, one uncompressed strip.
    entries = [
        (256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, bps), (259, 3, 1, 1),
        (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, spp),
        (278, 4, 1, h), (279, 4, 1, len(data)),
    ]
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(entries) + 4
    out = bytearray(b'II*\x00' + struct.pack('<I', ifd_offset))
    out += struct.pack('<H', len(entries))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data_offset
        if typ == 3:
            out += struct.pack('<HHIHH', tag, typ, count, value, 0)
        else:
            out += struct.pack('<HHII', tag, typ, count, value)
    out += struct.pack('<I', 0)
    out += data
    with open(path, 'wb') as f:
        f.write(out)


def strip_of(path):
    with open(path, 'rb') as f:
        blob = f.read()
    assert blob[:2] == b'II', 'expected a little-endian TIFF'
    (ifd,) = struct.unpack_from('<I', blob, 4)
    (n,) = struct.unpack_from('<H', blob, ifd)
    tags = {}
    for i in range(n):
        tag, typ, count, value = struct.unpack_from('<HHII', blob, ifd + 2 + 12 * i)
        if typ == 3:
            value &= 0xFFFF
        tags[tag] = (count, value)
    assert tags[273][0] == 1, 'expected one strip'
    off, size = tags[273][1], tags[279][1]
    return blob[off:off + size]


def run(*args):
    subprocess.run(args, check=True)


def main():
    tmp = tempfile.mkdtemp()
    w, h, rows = fax_bitmap()
    packed = pack_rows(rows, w)
    with open(os.path.join(HERE, 'fax_source.pbm'), 'wb') as f:
        f.write(b'P4\n%d %d\n' % (w, h) + packed)
    src = os.path.join(tmp, 'fax.tif')
    write_tiff(src, w, h, 1, 1, 0, packed)  # min-is-white: 0 bits are white
    for name, mode in (('fax_g3_1d', 'g3'), ('fax_g3_2d', 'g3:2d'), ('fax_g4', 'g4')):
        out = os.path.join(tmp, name + '.tif')
        run('tiffcp', '-c', mode, '-r', str(h), src, out)
        with open(os.path.join(HERE, name + '.bin'), 'wb') as f:
            f.write(strip_of(out))

    gw, gh = 61, 23
    grey = bytes(((x * 7 + y * 13) // 3 if (x // 8 + y // 4) % 2 else 200) & 0xFF
                 for y in range(gh) for x in range(gw))
    with open(os.path.join(HERE, 'lzw_source.raw'), 'wb') as f:
        f.write(grey)
    src = os.path.join(tmp, 'grey.tif')
    write_tiff(src, gw, gh, 8, 1, 1, grey)
    out = os.path.join(tmp, 'grey_lzw.tif')
    run('tiffcp', '-c', 'lzw', '-r', str(gh), src, out)
    with open(os.path.join(HERE, 'lzw_tiff.bin'), 'wb') as f:
        f.write(strip_of(out))

    def ppm(path, w, h, fn):
        with open(path, 'wb') as f:
            f.write(b'P6\n%d %d\n255\n' % (w, h))
            f.write(bytes(v for y in range(h) for x in range(w) for v in fn(x, y)))

    def pgm(path, w, h, fn, maxval=255):
        with open(path, 'wb') as f:
            f.write(b'P5\n%d %d\n%d\n' % (w, h, maxval))
            for y in range(h):
                for x in range(w):
                    v = fn(x, y)
                    f.write(struct.pack('>H', v) if maxval > 255 else bytes([v]))

    p = os.path.join(tmp, 'rgb.ppm')
    ppm(p, 400, 300, lambda x, y: (x * 255 // 399, y * 255 // 299, 128))
    run('cjpeg', '-quality', '40', '-outfile', os.path.join(HERE, 'dct_400x300.jpg'), p)
    p = os.path.join(tmp, 'grey.pgm')
    pgm(p, 96, 64, lambda x, y: (x * 2 + y) & 0xFF)
    run('cjpeg', '-progressive', '-grayscale', '-outfile',
        os.path.join(HERE, 'dct_progressive.jpg'), p)
    p = os.path.join(tmp, 'small.ppm')
    ppm(p, 16, 8, lambda x, y: (x * 16, y * 32, 255 - x * 16))
    run('convert', p, '-colorspace', 'CMYK', '-quality', '90',
        os.path.join(HERE, 'dct_cmyk.jpg'))

    p = os.path.join(tmp, 'jgrey.pgm')
    pgm(p, 128, 96, lambda x, y: (x + y * 2) & 0xFF)
    run('convert', p, os.path.join(HERE, 'jpx_gray.jp2'))
    p = os.path.join(tmp, 'jrgb.ppm')
    ppm(p, 64, 48, lambda x, y: (x * 4, y * 5, 90))
    run('convert', p, os.path.join(HERE, 'jpx_rgb.j2k'))
    p = os.path.join(tmp, 'jgrey16.pgm')
    pgm(p, 32, 16, lambda x, y: x * 2000 + y * 10, maxval=65535)
    run('convert', p, '-depth', '16', os.path.join(HERE, 'jpx_gray16.jp2'))
    p = os.path.join(tmp, 'jone.pgm')
    pgm(p, 32, 16, lambda x, y: (x * 7 + y) & 0xFF)
    run('convert', p, '-define', 'jp2:number-resolutions=1',
        os.path.join(HERE, 'jpx_one_level.jp2'))


if __name__ == '__main__':
    main()
