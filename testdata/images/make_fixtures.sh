#!/bin/sh
# Regenerates the image fixtures with Debian tools (imagemagick, webp,
# libtiff-tools, python3). Run from anywhere; writes next to this script.
set -eu
cd "$(dirname "$0")"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# 32 x 24, four quadrants: red | lime over blue | white.
quad() {
  convert -size 32x24 xc:red -fill lime -draw 'rectangle 16,0 31,11' \
    -fill blue -draw 'rectangle 0,12 15,23' -fill white -draw 'rectangle 16,12 31,23' "$@"
}
quad -strip -quality 95 -sampling-factor 1x1 quad.jpg
quad -strip PNG24:quad.png
quad -strip BMP3:quad.bmp
quad -strip quad.gif
quad -strip "$T/quad.ppm"
quad -strip -compress none quad.tif
quad -strip PNG24:"$T/quad.png"
cwebp -quiet -lossless "$T/quad.png" -o quad.webp

# CMYK JPEG (Adobe, inverted) of the same picture.
quad -strip -colorspace CMYK -quality 95 -sampling-factor 1x1 quad_cmyk.jpg
# Greyscale and progressive JPEGs.
quad -strip -colorspace Gray -quality 95 quad_gray.jpg
quad -strip -interlace JPEG -quality 95 -sampling-factor 1x1 quad_progressive.jpg

# PNG variants: Adam7-interlaced, palette with a transparent colour,
# 16-bit grey with alpha.
quad -strip -interlace PNG PNG24:quad_interlaced.png
quad -strip -transparent blue PNG8:quad_palette_trns.png
convert -size 8x8 gradient:black-white -alpha set -channel A -evaluate set 50% +channel \
  -strip -depth 16 PNG64:gray16_alpha.png

# BMP variants: 1-bit, 4-bit RLE, 8-bit palette, 8-bit RLE, 16-bit 565,
# 32-bit with alpha.
convert -size 16x8 xc:white -fill black -draw 'rectangle 0,0 7,7' -strip -type bilevel \
  BMP3:bw_1bit.bmp
quad -strip -type palette -colors 16 -depth 4 BMP3:quad_4bit.bmp
quad -strip -type palette -colors 16 -compress RLE BMP3:quad_rle8.bmp
quad -strip -define bmp:subtype=RGB565 BMP:quad_565.bmp
convert -size 4x2 xc:'rgba(255,0,0,0.5)' -strip -define bmp:format=bmp4 BMP:half_red_32.bmp
# Top-down 24-bit BMP: the rows of quad.bmp reversed and the height negated.
python3 - <<'PY'
import struct
d = bytearray(open('quad.bmp', 'rb').read())
off = struct.unpack_from('<I', d, 10)[0]
w, h = struct.unpack_from('<ii', d, 18)
stride = (w * 3 + 3) & ~3
rows = [d[off + i * stride: off + (i + 1) * stride] for i in range(h)]
d[off:off + h * stride] = b''.join(reversed(rows))
struct.pack_into('<i', d, 22, -h)
open('quad_topdown.bmp', 'wb').write(d)

# 8-bit palette BMP of the quadrants (imagemagick would pick 4 bits), and a
# 4-bit RLE BMP (which imagemagick does not write): 8 x 2, bottom row red
# runs, top row an absolute run of blue/white and a delta-skipped tail.
def bmp(name, w, h, bpp, comp, palette, data):
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, comp, len(data), 0, 0, len(palette), 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    off = 14 + len(info) + len(pal)
    hdr = b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off)
    open(name, 'wb').write(hdr + info + pal + data)

colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
rows = []
for y in range(24):  # bottom-up
    top = y >= 12
    rows.append(bytes(([0] * 16 + [1] * 16) if top else ([2] * 16 + [3] * 16)))
bmp('quad_8bit.bmp', 32, 24, 8, 0, colours, b''.join(rows))
rle4 = bytes([8, 0x00, 0, 0,            # bottom row: 8 x red, end of line
              0, 4, 0x23, 0x23, 0, 2, 2, 0,  # top row: blue white blue white, delta +2
              0, 1])                     # end of bitmap
bmp('rle4.bmp', 8, 2, 4, 2, colours, rle4)
PY

# GIF variants: interlaced, and a two-frame animation (delay 7 and 25,
# disposal 2 on the first, transparency on both).
quad -strip -interlace GIF quad_interlaced.gif
convert -size 8x6 xc:red -size 8x6 xc:blue -strip -set delay 7 -set dispose Background \
  \( -clone 1 -set delay 25 -set dispose None \) -delete 1 \
  -transparent white anim.gif

# TIFF variants: RGBA with half alpha, big-endian, LZW strips.
convert -size 4x4 xc:'rgba(0,0,255,0.5)' -strip -alpha set -define tiff:alpha=unassociated \
  half_blue_alpha.tif
tiffcp -B quad.tif quad_bigendian.tif
tiffcp -c lzw quad.tif quad_lzw.tif

# The fuzz corpus starts from the small fixtures.
mkdir -p ../fuzz/image_decode
for f in quad.jpg quad.png quad.bmp quad.gif quad.tif quad.webp quad_cmyk.jpg \
    quad_rle8.bmp anim.gif quad_interlaced.png; do
  cp "$f" ../fuzz/image_decode/"$f"
done
# Damaged seeds: the first half, and every 17th byte flipped.
python3 - <<'PY'
for f in ['quad.jpg', 'quad.png', 'quad.gif', 'quad.tif', 'quad.webp', 'quad_rle8.bmp']:
    d = open(f, 'rb').read()
    open('../fuzz/image_decode/cut_' + f, 'wb').write(d[:len(d) // 2])
    b = bytearray(d)
    for i in range(10, len(b), 17):
        b[i] ^= 0xA5
    open('../fuzz/image_decode/flip_' + f, 'wb').write(bytes(b))
PY
