#!/usr/bin/env python3
"""Writes the project's own sample library, the books the main job's roads
play on, into OUT_DIR, laid out as the roads and the service read a book
folder:

  epub/lamplighter.epub     The Lamplighter's Year: fourteen chapters in four
                            parts (nested contents, nav and NCX), a cover,
                            four pictures and a footnote
  epub/harbour-tales.epub   Harbour Tales: a shorter book of five tales
  epub/field-notes.epub     Field Notes: the side-loaded book the phone uploads
                            to its cloud space
  serials/clockwork-orchard.epub
                            The Clockwork Orchard: a serial of thirty chapters
  txt/river-letters.txt     Letters from the River: a plain-text book

Everything is made here from text written for the project; the pictures are
drawn by this script (no fonts, no image library), and the archives carry
fixed dates, so every run on every machine writes the same bytes.

usage: sample_library.py OUT_DIR
"""
import os
import random
import struct
import sys
import zipfile
import zlib

# ------------------------------------------------------------ pictures


class Canvas:
    """An RGB raster with the few shapes the covers and pictures need."""

    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = bytearray(bytes(colour) * (w * h))

    def rect(self, x0, y0, x1, y1, colour):
        x0, y0, x1, y1 = max(0, int(x0)), max(0, int(y0)), min(self.w, int(x1)), min(self.h, int(y1))
        if x0 >= x1:
            return
        row = bytes(colour) * (x1 - x0)
        for y in range(y0, y1):
            at = (y * self.w + x0) * 3
            self.px[at:at + len(row)] = row

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
            self.rect(0, y, self.w, y + 1, c)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (y - cy) ** 2
            if d >= 0:
                half = d ** 0.5
                self.rect(cx - half, y, cx + half + 1, y + 1, colour)

    def triangle(self, x0, y0, x1, y1, x2, y2, colour):
        """A filled triangle, by rows."""
        ys = sorted([(y0, x0), (y1, x1), (y2, x2)])
        (ya, xa), (yb, xb), (yc, xc) = ys

        def at(y, p, q):
            (py, px), (qy, qx) = p, q
            return px if qy == py else px + (qx - px) * (y - py) / (qy - py)
        for y in range(int(ya), int(yc) + 1):
            left = at(y, (ya, xa), (yc, xc))
            right = at(y, (ya, xa), (yb, xb)) if y < yb else at(y, (yb, xb), (yc, xc))
            self.rect(min(left, right), y, max(left, right) + 1, y + 1, colour)

    def text(self, x, y, words, scale, colour):
        """Capital letters of the 5 x 7 face below, `scale` pixels a dot."""
        for ch in words.upper():
            glyph = FACE.get(ch)
            if glyph:
                for row, bits in enumerate(glyph):
                    for col in range(5):
                        if bits >> (4 - col) & 1:
                            self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                      y + (row + 1) * scale, colour)
            x += 6 * scale

    def png(self):
        raw = b''.join(b'\0' + bytes(self.px[y * self.w * 3:(y + 1) * self.w * 3]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def text_width(words, scale):
    return len(words) * 6 * scale - scale


# A small face of capitals, digits and a few signs: seven rows of five dots.
FACE = {
    'A': (14, 17, 17, 31, 17, 17, 17), 'B': (30, 17, 17, 30, 17, 17, 30), 'C': (14, 17, 16, 16, 16, 17, 14),
    'D': (30, 17, 17, 17, 17, 17, 30), 'E': (31, 16, 16, 30, 16, 16, 31), 'F': (31, 16, 16, 30, 16, 16, 16),
    'G': (14, 17, 16, 23, 17, 17, 15), 'H': (17, 17, 17, 31, 17, 17, 17), 'I': (14, 4, 4, 4, 4, 4, 14),
    'J': (7, 2, 2, 2, 2, 18, 12), 'K': (17, 18, 20, 24, 20, 18, 17), 'L': (16, 16, 16, 16, 16, 16, 31),
    'M': (17, 27, 21, 21, 17, 17, 17), 'N': (17, 17, 25, 21, 19, 17, 17), 'O': (14, 17, 17, 17, 17, 17, 14),
    'P': (30, 17, 17, 30, 16, 16, 16), 'Q': (14, 17, 17, 17, 21, 18, 13), 'R': (30, 17, 17, 30, 20, 18, 17),
    'S': (15, 16, 16, 14, 1, 1, 30), 'T': (31, 4, 4, 4, 4, 4, 4), 'U': (17, 17, 17, 17, 17, 17, 14),
    'V': (17, 17, 17, 17, 17, 10, 4), 'W': (17, 17, 17, 21, 21, 21, 10), 'X': (17, 17, 10, 4, 10, 17, 17),
    'Y': (17, 17, 10, 4, 4, 4, 4), 'Z': (31, 1, 2, 4, 8, 16, 31), "'": (4, 4, 8, 0, 0, 0, 0),
    '.': (0, 0, 0, 0, 0, 12, 12), '-': (0, 0, 0, 14, 0, 0, 0), ' ': (0,) * 7,
    '0': (14, 17, 19, 21, 25, 17, 14), '1': (4, 12, 4, 4, 4, 4, 14), '2': (14, 17, 1, 2, 4, 8, 31),
    '3': (30, 1, 1, 14, 1, 1, 30), '4': (2, 6, 10, 18, 31, 2, 2), '5': (31, 16, 30, 1, 1, 17, 14),
}


def cover(title_lines, author, top, bottom, ink, motif):
    c = Canvas(600, 900, top)
    c.gradient(top, bottom)
    motif(c)
    y = 90
    for line in title_lines:
        scale = 9 if text_width(line, 9) <= 540 else 7
        c.text((600 - text_width(line, scale)) // 2, y, line, scale, ink)
        y += 9 * scale + 16
    c.rect(150, y + 10, 450, y + 16, ink)
    c.text((600 - text_width(author, 5)) // 2, 800, author, 5, ink)
    return c.png()


def lamp(c, cx=300, cy=520, glow=(255, 214, 120)):
    for r, shade in ((170, 0.18), (120, 0.32), (80, 0.55)):
        base = c.px[(int(cy) * c.w + int(cx)) * 3:(int(cy) * c.w + int(cx)) * 3 + 3]
        c.disc(cx, cy, r, tuple(int(b + (g - b) * shade) for b, g in zip(base, glow)))
    c.rect(cx - 6, cy + 60, cx + 6, cy + min(230, c.h - cy), (40, 36, 48))
    c.triangle(cx - 55, cy - 20, cx + 55, cy - 20, cx, cy - 75, (40, 36, 48))
    c.rect(cx - 45, cy - 20, cx + 45, cy + 60, (255, 236, 170))
    c.rect(cx - 50, cy + 55, cx + 50, cy + 65, (40, 36, 48))


def harbour(c):
    c.disc(430, 300, 70, (250, 232, 200))
    for i in range(6):
        y = 560 + i * 40
        c.rect(0, y, 600, y + 22, (40 + i * 6, 90 + i * 8, 130 + i * 10))
    c.triangle(180, 540, 300, 540, 300, 380, (245, 245, 240))
    c.rect(150, 540, 360, 580, (110, 70, 50))
    c.rect(298, 370, 304, 545, (80, 60, 50))


def leaves(c):
    rnd = random.Random(7)
    for _ in range(60):
        x, y, r = rnd.randrange(40, 560), rnd.randrange(300, 760), rnd.randrange(12, 34)
        c.disc(x, y, r, (60 + rnd.randrange(60), 120 + rnd.randrange(80), 60 + rnd.randrange(40)))


def orchard(c):
    for i, x in enumerate((120, 300, 480)):
        c.rect(x - 10, 520, x + 10, 760, (90, 60, 40))
        c.disc(x, 470, 95, (70, 130 + i * 15, 70))
        for k in range(5):
            c.disc(x - 60 + k * 30, 430 + (k % 2) * 60, 11, (220, 60, 50))
    c.disc(300, 300, 40, (230, 200, 90))
    for k in range(12):
        c.rect(296, 262 + k * 0, 304, 275, (120, 90, 40))


def picture(kind):
    """The main book's pictures, 480 x 300."""
    if kind == 'lamp':
        c = Canvas(480, 300, (30, 34, 60))
        c.gradient((28, 30, 64), (70, 60, 90))
        lamp(c, 240, 120)
    elif kind == 'harbour':
        c = Canvas(480, 300, (150, 190, 220))
        c.gradient((150, 190, 225), (225, 225, 210))
        for i in range(4):
            c.rect(0, 200 + i * 25, 480, 214 + i * 25, (50 + i * 10, 100 + i * 10, 150))
        for x in (90, 250, 390):
            c.triangle(x, 200, x + 70, 200, x + 70, 110, (250, 250, 245))
            c.rect(x - 20, 200, x + 90, 220, (120, 80, 60))
    elif kind == 'ladder':
        c = Canvas(480, 300, (220, 230, 200))
        c.gradient((200, 225, 240), (230, 240, 200))
        c.rect(170, 20, 182, 290, (120, 80, 50))
        c.rect(298, 20, 310, 290, (120, 80, 50))
        for k in range(8):
            c.rect(170, 40 + k * 33, 310, 48 + k * 33, (150, 100, 60))
    else:  # lanterns
        c = Canvas(480, 300, (20, 20, 40))
        c.gradient((15, 15, 45), (60, 30, 70))
        c.rect(0, 60, 480, 63, (90, 80, 70))
        for k, col in enumerate(((250, 120, 80), (250, 210, 90), (130, 210, 140), (120, 170, 250), (240, 130, 200))):
            x = 50 + k * 95
            c.rect(x - 1, 60, x + 1, 100, (90, 80, 70))
            c.disc(x, 140, 38, col)
            c.rect(x - 20, 98, x + 20, 106, (60, 50, 40))
    return c.png()


# ---------------------------------------------------------------- prose

# Sentences of the lamplighter's town, written for the sample library.
# {place} and {thing} take words of the chapter they are in.
TOWN = [
    "The lamps of {place} were lit one by one, and each made a small room of light on the wet stones.",
    "I carried the long pole on my shoulder, and the tin can of oil knocked against my hip at every step.",
    "Old Hollis said that a street without a lamp forgets its own name by the end of the winter.",
    "Children followed me for a while, counting the lamps aloud, and then ran home when the counting grew dull.",
    "There was always one wick that would not take, and it was always the one nearest the baker's door.",
    "The wind came up from the harbour smelling of rope, tar and {thing}.",
    "A cart went past with its wheels wrapped in sacking so as not to wake the sleeping houses.",
    "I had learned to read the sky by the colour of the chimney smoke, grey for rain and white for frost.",
    "Somewhere a window opened and a voice asked whether it was late already, and nobody answered it.",
    "The brass of the lamp posts was cold enough to bite, so I wore my father's gloves with the mended thumbs.",
    "Each lamp had its habits, and after a year I knew them better than I knew most of my neighbours.",
    "At the corner of {place} the cobbles dipped, and in wet weather a puddle held a second lamp upside down.",
    "I stopped to trim a wick, and while I worked a cat sat on the wall and judged my work.",
    "The clock on the customs house was seven minutes fast, and the whole town kept its time by it anyway.",
    "My round took two hours on a good night and three when the ice made every ladder a promise not to fall.",
    "Shopkeepers put up their shutters as I passed, as if the lamps were the signal that the day had ended.",
    "I liked the moment just after a lamp caught, when the glass fogged and then cleared like an eye waking.",
    "From the top of the hill the lit streets looked like a net thrown over the dark, with {place} at its knot.",
    "The fishermen's wives hung {thing} in their windows, and the light came through them in green and gold.",
    "Hollis kept a book of every lamp in the town, with the date of its last new glass written in brown ink.",
    "When the fog came in, the lamps made soft round moons that hung in the air and lit nothing at all.",
    "I often thought that the town at night belonged to three people: the watchman, the baker and me.",
    "The ladder's feet squealed on the stones, and I oiled them with the last drops left in the can.",
    "A horse stood patiently in the shafts of a waiting cab, its breath rising like a small grey flag.",
    "On quiet nights I could hear the sea turning over the shingle below the harbour wall.",
    "People gave me directions I had not asked for, and I thanked them, because that is the way of {place}.",
    "The oil merchant measured everything twice and charged for it once, which made him an honest man in our eyes.",
    "My sister said the lamps were only fire in a box, but she still watched from the window when I went out.",
    "By the end of the round my hands smelled of paraffin and my coat of smoke, and I was content.",
    "The gulls slept on the roofs with their heads under their wings, and did not care for light at all.",
    "I counted the lamps in my head as I walked home, and the number was the same as always, which pleased me.",
    "Some evenings the sky held a little green at its edge long after the sun was gone.",
    "The watchman rang his hand bell at the hours, and between the hours he whistled the same four notes.",
    "A boy asked me once whether the stars were lamps too, and who climbed up to light them.",
    "I told him that the stars lit themselves, and that this was why nobody was paid to do it.",
    "Frost drew ferns on the lamp glass, and the light made them shine like something found in a garden.",
    "Nothing in {place} was quite straight, not the houses, not the streets, and not the people either.",
    "My boots had been made for someone with larger feet, so I wore two pairs of socks and walked with care.",
    "On the way back I looked at every lamp I had lit, as a farmer looks over a field he has sown.",
    "The harbour master's dog barked at the pole every night, and every night I told it that the pole meant no harm.",
]

SERIAL = [
    "The trees of the orchard ticked softly, as they always did when the morning warmed their brass.",
    "Nell wound the oldest apple tree first, because it was slow and liked to be spoken to.",
    "Each branch had a key hole hidden under a leaf, and each key hung on a numbered nail in the shed.",
    "Her grandfather had built the orchard when iron was cheap and patience was not.",
    "The apples were glass, filled with a cider that never went sour, and they rang when they touched.",
    "A mechanical blackbird sat on the gate post and sang the hour, though its song ran a little flat.",
    "Nell kept a notebook of every tree: its number, its mood, and the last time its springs were oiled.",
    "On windy days the orchard played a tune of its own, and the village children came to listen.",
    "Mr Pell from the next farm said the orchard was a waste of good land, and came every week to look at it.",
    "The well in the middle of the orchard held oil instead of water, and it was never quite full.",
    "At dusk the trees folded their leaves one after another, like a crowd closing its umbrellas.",
    "Nell found a key she had never seen before, with a number that belonged to no tree in her book.",
]

# The lamplighter's chapters: (title, place, thing, opening sentence).
PARTS = [
    ('Part One: Winter', [
        ('The Lamp on Gull Street', 'Gull Street', 'salt fish', 'Lamps were mine.'),
        ('Oil and Wicks', 'the oil yard', 'paraffin', 'Every lamp begins in the oil yard.'),
        ('The Night Watchman', 'the market square', 'coal smoke', 'The watchman never slept before dawn.'),
        ('Snow on the Harbour', 'the harbour steps', 'snow', 'Snow came in the night without a sound.'),
    ]),
    ('Part Two: Spring', [
        ('The Mended Ladder', 'Rope Walk', 'new paint', 'My ladder broke on the first day of March.'),
        ('A Letter from the Coast', 'the post office', 'wet ink', 'The letter had travelled for nine days.'),
        ('The Market Bell', 'the market square', 'oranges', 'The market bell was cracked, and proud of it.'),
        ('Rain in the Lanes', 'Tanner Lane', 'rain', 'It rained for a week, and then it rained more.'),
    ]),
    ('Part Three: Summer', [
        ('The Long Evenings', 'the sea wall', 'cut grass', 'In summer the lamps were hardly needed.'),
        ('The Festival of Lights', 'Lantern Row', 'candle wax', 'The festival came on the longest night.'),
        ('The Glassblower', 'Furnace Yard', 'hot sand', 'The glassblower made every lamp glass in town.'),
        ('Storm Warning', 'the lighthouse road', 'seaweed', 'The barometer fell all afternoon.'),
    ]),
    ('Part Four: Autumn', [
        ('The Last Round', 'Gull Street', 'woodsmoke', 'Hollis walked the round with me one last time.'),
        ('The Year Turns', 'the customs house', 'apples', 'A new lamp went up on the first of November.'),
    ]),
]
PICTURES = {2: 'lamp', 4: 'harbour', 5: 'ladder', 10: 'lanterns'}
PICTURE_CAPTIONS = {'lamp': 'A street lamp at dusk.', 'harbour': 'Boats in the winter harbour.',
                    'ladder': 'The mended ladder.', 'lanterns': 'Lanterns on the festival night.'}


def paragraphs(pool, seed, count, size, words):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        picked = rnd.sample(pool, size)
        out.append(' '.join(s.format(**words) for s in picked))
    return out


def esc(s):
    return s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


XHTML = '''<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="en" lang="en">
<head><meta charset="utf-8"/><title>{title}</title><link rel="stylesheet" type="text/css" href="style.css"/></head>
<body>
{body}
</body>
</html>
'''

STYLE = '''body { font-family: serif; line-height: 1.4; }
h1 { font-size: 1.4em; text-align: center; margin: 0 0 1em 0; }
h2 { font-size: 1.8em; text-align: center; margin-top: 30%; }
p { margin: 0; text-align: justify; }
p + p { text-indent: 1.4em; }
p.first { text-indent: 0; }
.title { text-align: center; font-size: 1.6em; margin-top: 25%; }
.author { text-align: center; font-style: italic; margin-top: 1em; }
div.figure { text-align: center; margin: 1em 0; }
div.figure img { width: 90%; }
p.caption { text-align: center; font-style: italic; text-indent: 0; font-size: 0.9em; }
aside { font-size: 0.85em; }
a.noteref { vertical-align: super; font-size: 0.75em; }
'''


class Book:
    """An EPUB 3 with an EPUB 2 NCX beside its nav, written in one go."""

    def __init__(self, ident, title, author, summary):
        self.ident, self.title, self.author, self.summary = ident, title, author, summary
        self.docs = []      # (href, id, xhtml, in spine)
        self.files = []     # (href, id, bytes, media type, properties)
        self.toc = []       # (label, href, children)

    def doc(self, href, title, body, spine=True):
        self.docs.append((href, href.split('.')[0].replace('/', '-'),
                          XHTML.format(title=esc(title), body=body), spine))

    def nav(self):
        def items(entries, depth):
            pad = '  ' * depth
            out = f'{pad}<ol>\n'
            for label, href, kids in entries:
                out += f'{pad}  <li><a href="{href}">{esc(label)}</a>'
                out += ('\n' + items(kids, depth + 2) + f'{pad}  ') if kids else ''
                out += '</li>\n'
            return out + f'{pad}</ol>\n'
        return XHTML.format(title='Contents', body='<nav epub:type="toc" id="toc"><h1>Contents</h1>\n' +
                            items(self.toc, 1) + '</nav>')

    def ncx(self):
        order = [0]

        def points(entries, depth):
            out = ''
            for label, href, kids in entries:
                order[0] += 1
                n = order[0]
                out += (f'{"  " * depth}<navPoint id="p{n}" playOrder="{n}"><navLabel><text>{esc(label)}</text>'
                        f'</navLabel><content src="{href}"/>\n' + points(kids, depth + 1) +
                        f'{"  " * depth}</navPoint>\n')
            return out
        return ('<?xml version="1.0" encoding="utf-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
                f'version="2005-1">\n<head><meta name="dtb:uid" content="{self.ident}"/></head>\n'
                f'<docTitle><text>{esc(self.title)}</text></docTitle>\n<navMap>\n' + points(self.toc, 1) +
                '</navMap>\n</ncx>\n')

    def opf(self):
        manifest = ['<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>',
                    '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>',
                    '<item id="style" href="style.css" media-type="text/css"/>']
        for href, i, _, _ in self.docs:
            manifest.append(f'<item id="{i}" href="{href}" media-type="application/xhtml+xml"/>')
        for href, i, _, kind, props in self.files:
            manifest.append(f'<item id="{i}" href="{href}" media-type="{kind}"' +
                            (f' properties="{props}"' if props else '') + '/>')
        spine = [f'<itemref idref="{i}"/>' for _, i, _, s in self.docs if s]
        return ('<?xml version="1.0" encoding="utf-8"?>\n'
                '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid" xml:lang="en">\n'
                '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
                f'<dc:identifier id="uid">urn:sorvel:sample:{self.ident}</dc:identifier>\n'
                f'<dc:title>{esc(self.title)}</dc:title>\n<dc:creator>{esc(self.author)}</dc:creator>\n'
                f'<dc:language>en</dc:language>\n<dc:description>{esc(self.summary)}</dc:description>\n'
                '<dc:publisher>Sorvel Reader sample library</dc:publisher>\n'
                '<meta property="dcterms:modified">2026-01-01T00:00:00Z</meta>\n'
                '<meta name="cover" content="cover-image"/>\n</metadata>\n<manifest>\n' +
                '\n'.join(manifest) + '\n</manifest>\n<spine toc="ncx">\n' + '\n'.join(spine) + '\n</spine>\n</package>\n')

    def write(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        stamp = (2026, 1, 1, 0, 0, 0)

        def put(z, name, data, method=zipfile.ZIP_DEFLATED):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = method
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
        with zipfile.ZipFile(path, 'w') as z:
            put(z, 'mimetype', 'application/epub+zip', zipfile.ZIP_STORED)
            put(z, 'META-INF/container.xml',
                '<?xml version="1.0" encoding="utf-8"?>\n<container version="1.0" '
                'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                '<rootfile full-path="OPS/package.opf" media-type="application/oebps-package+xml"/>'
                '</rootfiles></container>\n')
            put(z, 'OPS/package.opf', self.opf())
            put(z, 'OPS/nav.xhtml', self.nav())
            put(z, 'OPS/toc.ncx', self.ncx())
            put(z, 'OPS/style.css', STYLE)
            for href, _, xhtml, _ in self.docs:
                put(z, 'OPS/' + href, xhtml)
            for href, _, data, _, _ in self.files:
                put(z, 'OPS/' + href, data, zipfile.ZIP_STORED)


def cover_page(book, png):
    book.files.append(('images/cover.png', 'cover-image', png, 'image/png', 'cover-image'))
    book.doc('cover.xhtml', book.title, f'<div class="figure"><img src="images/cover.png" alt="{esc(book.title)}"/></div>')


def lamplighter():
    b = Book('lamplighter', "The Lamplighter's Year", 'Wren Adler',
             'A year of evenings in a small harbour town, told by the one who lights its lamps: '
             'winter ice on the ladders, spring rain, the summer festival of lights and the last round of autumn.')
    cover_page(b, cover(["THE", "LAMPLIGHTER'S", "YEAR"], 'WREN ADLER', (24, 28, 62), (88, 64, 96), (255, 226, 150),
                        lamp))
    b.toc.append(('Cover', 'cover.xhtml', []))
    b.doc('title.xhtml', 'Title page', f'<p class="title">{esc(b.title)}</p><p class="author">{esc(b.author)}</p>')
    b.toc.append(('Title Page', 'title.xhtml', []))
    b.doc('foreword.xhtml', 'Foreword', '<h1>Foreword</h1>' + ''.join(
        f'<p>{p}</p>' for p in paragraphs(TOWN, 1, 3, 4, {'place': 'the town', 'thing': 'the sea'})))
    b.toc.append(('Foreword', 'foreword.xhtml', []))
    n = 0
    for k, (part, chapters) in enumerate(PARTS, 1):
        part_href = f'part_{k}.xhtml'
        b.doc(part_href, part, f'<h2>{esc(part)}</h2>')
        kids = []
        for title, place, thing, opening in chapters:
            n += 1
            href = f'chapter_{n:02d}.xhtml'
            heading = f'Chapter {n}. {title}'
            body = [f'<h1>{esc(heading)}</h1>']
            words = {'place': place, 'thing': thing}
            paras = paragraphs(TOWN, 100 + n, 16, 6, words)
            body.append(f'<p class="first">{esc(opening)} {paras[0]}</p>')
            for i, p in enumerate(paras[1:], 1):
                if i == 6 and n in PICTURES:
                    kind = PICTURES[n]
                    body.append(f'<div class="figure"><img src="images/{kind}.png" alt="{esc(PICTURE_CAPTIONS[kind])}"/>'
                                f'</div><p class="caption">{esc(PICTURE_CAPTIONS[kind])}</p>')
                if i == 3 and n == 2:
                    p += (' Hollis swore by whale oil<a class="noteref" epub:type="noteref" href="#note-1" '
                          'id="ref-1">1</a> until the day he died.')
                body.append(f'<p>{p}</p>')
            if n == 2:
                body.append('<aside epub:type="footnote" id="note-1"><p><a href="#ref-1">1.</a> No whale oil was '
                            'burned in the town after the oil yard opened; Hollis meant paraffin, and knew it.</p></aside>')
            b.doc(href, heading, '\n'.join(body))
            kids.append((heading, href, []))
        b.toc.append((part, part_href, kids))
    for kind in ('lamp', 'harbour', 'ladder', 'lanterns'):
        b.files.append((f'images/{kind}.png', f'img-{kind}', picture(kind), 'image/png', ''))
    return b


def harbour_tales():
    b = Book('harbour-tales', 'Harbour Tales', 'Jonah Penn',
             'Five short tales of the boats, the nets and the people of one small harbour, from the first tide '
             'of the year to the last.')
    cover_page(b, cover(['HARBOUR', 'TALES'], 'JONAH PENN', (150, 190, 225), (230, 225, 205), (30, 50, 90), harbour))
    b.toc.append(('Cover', 'cover.xhtml', []))
    tales = [('The First Tide', 'the slipway', 'tar'), ('The Net Mender', 'the net loft', 'hemp'),
             ('A Boat Named Patience', 'the north quay', 'new rope'), ('Fog Bell', 'the pier head', 'fog'),
             ('The Last Tide', 'the slipway', 'woodsmoke')]
    for n, (title, place, thing) in enumerate(tales, 1):
        href = f'tale_{n}.xhtml'
        heading = f'{n}. {title}'
        paras = paragraphs(TOWN, 500 + n, 8, 5, {'place': place, 'thing': thing})
        b.doc(href, heading, f'<h1>{esc(heading)}</h1>' + ''.join(f'<p>{p}</p>' for p in paras))
        b.toc.append((heading, href, []))
    return b


def field_notes():
    b = Book('field-notes', 'Field Notes', 'Ivy Marsh',
             'A walker\'s notes on moss, lichen and the small green things on old walls.')
    cover_page(b, cover(['FIELD', 'NOTES'], 'IVY MARSH', (210, 230, 200), (150, 190, 140), (30, 60, 30), leaves))
    b.toc.append(('Cover', 'cover.xhtml', []))
    notes = [
        "The wall behind the church is older than the church, and the moss on it is older than both.",
        "Lichen grows a finger's width in ten years, so a patch the size of a plate has seen a great deal.",
        "After rain the cushions of moss swell and turn a green that no paint has ever matched.",
        "I sat on a stone and counted seven kinds without moving, and there were surely more behind me.",
        "A snail had drawn a silver map across the stones, going nowhere in particular with great care.",
        "The north side of every tree was furred, and the south side bare, just as the old rule says.",
    ]
    for n, title in enumerate(('Walls', 'Stones', 'Trees'), 1):
        href = f'note_{n}.xhtml'
        paras = paragraphs(notes, 900 + n, 6, 4, {})
        b.doc(href, title, f'<h1>{title}</h1>' + ''.join(f'<p>{p}</p>' for p in paras))
        b.toc.append((title, href, []))
    return b


SERIAL_TITLES = [
    "The Gardener's Key", 'The Flat Blackbird', 'Oil in the Well', 'Mr Pell Looks Over the Wall',
    'The Numbered Nails', 'A Tree That Would Not Wind', 'The Glass Harvest', 'Rain on Brass',
    'The Thirteenth Key', 'A Map in the Shed', 'The Locked Tree', 'Night Ticking', 'The Tinker',
    'Springs and Secrets', 'The Orchard Sings', 'A Visitor from Town', 'The Broken Branch',
    'Grandfather\'s Notebook', 'The Silent Hour', 'Frost on the Gears', 'The Cider Fair',
    'What the Blackbird Saw', 'The Deep Well', 'Under the Roots', 'The Last Key', 'Winding Down',
    'The Orchard Wakes', 'Mr Pell\'s Apology', 'The New Tree', 'Spring Again',
]


def clockwork_orchard():
    b = Book('clockwork-orchard', 'The Clockwork Orchard', 'Mira Holt',
             'A serial in thirty chapters: Nell keeps her grandfather\'s orchard of brass trees and glass apples, '
             'and finds a key that fits none of them.')
    cover_page(b, cover(['THE CLOCKWORK', 'ORCHARD'], 'MIRA HOLT', (230, 220, 180), (170, 200, 150), (60, 40, 30),
                        orchard))
    b.toc.append(('Cover', 'cover.xhtml', []))
    b.docs[-1] = b.docs[-1][:3] + (False,)
    for n, title in enumerate(SERIAL_TITLES, 1):
        href = f'chapter_{n:02d}.xhtml'
        heading = f'Chapter {n}. {title}'
        paras = paragraphs(SERIAL, 2000 + n, 5, 5, {})
        b.doc(href, heading, f'<h1>{esc(heading)}</h1>' + ''.join(f'<p>{p}</p>' for p in paras))
        b.toc.append((heading, href, []))
    return b


def river_letters():
    letters = [
        "The river is high this spring, and the ferry runs only in the mornings.",
        "I have planted beans along the fence, though the rabbits have their own plans for them.",
        "The miller's boy brought your parcel; the string had come loose but nothing was lost.",
        "We had a week of fog, and the church bell rang at noon to tell us the day had arrived.",
        "The swallows came back on a Tuesday, all at once, as if they had agreed on it.",
        "Write soon, and tell me whether the city is as loud as you said it would be.",
        "Mother sends her love and a reminder about the umbrella you forgot.",
        "The willow by the bridge has fallen at last, and half the village came to look at it.",
    ]
    out = ['Letters from the River', '', 'by Ada Birch', '']
    for n, place in enumerate(('the ferry house', 'the mill', 'the bridge', 'the orchard', 'the school'), 1):
        out.append(f'Chapter {n}')
        out.append('')
        for p in paragraphs(letters, 700 + n, 10, 4, {}):
            out.append('    ' + p)
        out.append('')
    return '\n'.join(out) + '\n'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])


def write(out):
    """Writes the library into `out`; answers the files' paths by role."""
    paths = {
        'main': os.path.join(out, 'epub', 'lamplighter.epub'),
        'second': os.path.join(out, 'epub', 'harbour-tales.epub'),
        'side_loaded': os.path.join(out, 'epub', 'field-notes.epub'),
        'serial': os.path.join(out, 'serials', 'clockwork-orchard.epub'),
        'text': os.path.join(out, 'txt', 'river-letters.txt'),
    }
    lamplighter().write(paths['main'])
    harbour_tales().write(paths['second'])
    field_notes().write(paths['side_loaded'])
    clockwork_orchard().write(paths['serial'])
    os.makedirs(os.path.dirname(paths['text']), exist_ok=True)
    with open(paths['text'], 'w', encoding='utf-8') as f:
        f.write(river_letters())
    return paths


if __name__ == '__main__':
    main()
