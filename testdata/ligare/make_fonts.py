#!/usr/bin/python3
"""Builds the small fonts the typesetting font engine tests use (needs
fontTools). All outline fonts have simple boxes as glyphs, so every metric
the tests expect can be read off this file.

- lg_metrics.ttf: 1000 units per em, ascender 800, descender -200; glyphs
  for space, A, V, g, U+3001, U+3002, U+FF08, U+FF09 and U+4E2D, a "kern"
  table (A V -80, V A -60) and a "vert" feature with two lookups: U+3001 and
  U+3002 by a delta-form subtable, U+FF08 and U+FF09 by a list-form one.
- lg_fallback.ttf: 2048 units per em; A (advance 1200), Z (1536) and U+4E00
  (2048), kern pair Z Z -100; no U+4E2D.
- lg_family.ttc: a collection of "LgFamily" Bold (A advance 700) then
  Regular (A advance 600).
- lg_strike.ttf: no outlines, one 8-bit strike of 109 pixels per em with A
  (a 40 x 50 gradient) and B (a 7 x 3 ramp).
- lg_strike_mono.ttf: no outlines, one 1-bit strike of 12 pixels per em
  with A, 8 x 2 pixels: the left half of the top row and the right half of
  the bottom row set.

usage: make_fonts.py <out dir>
"""
import os
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from fontTools.ttLib.ttCollection import TTCollection


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    if x1 > x0 and y1 > y0:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def add_kern(fb, pairs):
    kern = newTable("kern")
    kern.version = 0
    sub = KernTable_format_0()
    sub.version = 0
    sub.coverage = 1
    sub.format = 0
    sub.kernTable = dict(pairs)
    kern.kernTables = [sub]
    fb.font["kern"] = kern


def outline_font(upem, family, style, glyphs, cmap, ascent, descent, features=None, kern=None):
    """glyphs: name -> (advance, (x0, y0, x1, y1))."""
    order = list(glyphs)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({g: box(*glyphs[g][1]) for g in order})
    fb.setupHorizontalMetrics({g: (glyphs[g][0], max(glyphs[g][1][0], 0)) for g in order})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=-descent,
                usWeightClass=700 if "Bold" in style else 400)
    fb.setupPost()
    if features:
        fb.addOpenTypeFeatures(features)
    if kern:
        add_kern(fb, kern)
    return fb.font


METRICS_FEATURES = """
languagesystem DFLT dflt;
lookup VertDelta { sub uni3001 by uni3001.vert; sub uni3002 by uni3002.vert; } VertDelta;
lookup VertList { sub uniFF08 by uniFF08.vert; sub uniFF09 by uniFF09.vert; } VertList;
feature vert { lookup VertDelta; lookup VertList; } vert;
"""


def metrics_font():
    glyphs = {
        ".notdef": (500, (50, 0, 450, 700)),
        "space": (250, (0, 0, 0, 0)),
        "A": (600, (0, 0, 600, 700)),
        "V": (600, (0, 0, 600, 700)),
        "g": (550, (50, -200, 500, 500)),
        "uni3001": (1000, (100, -100, 400, 200)),
        "uni3002": (1000, (100, -100, 300, 100)),
        "uni3001.vert": (1000, (600, 600, 900, 900)),  # glyph 7: delta 2
        "uni3002.vert": (1000, (600, 600, 800, 800)),  # glyph 8: delta 2
        "uniFF08": (1000, (500, -100, 900, 800)),
        "uniFF09": (1000, (100, -100, 500, 800)),
        "uniFF09.vert": (1000, (0, 300, 900, 700)),    # glyph 11: FF09 + 1
        "uniFF08.vert": (1000, (0, 0, 900, 400)),      # glyph 12: FF08 + 3
        "uni4E2D": (1000, (50, -80, 950, 820)),
    }
    cmap = {0x20: "space", 0x41: "A", 0x56: "V", 0x67: "g", 0x3001: "uni3001",
            0x3002: "uni3002", 0xFF08: "uniFF08", 0xFF09: "uniFF09", 0x4E2D: "uni4E2D"}
    return outline_font(1000, "LgMetrics", "Regular", glyphs, cmap, 800, -200,
                        features=METRICS_FEATURES, kern={("A", "V"): -80, ("V", "A"): -60})


def fallback_font():
    glyphs = {
        ".notdef": (1000, (100, 0, 900, 1400)),
        "A": (1200, (0, 0, 1200, 1400)),
        "Z": (1536, (100, 0, 1436, 1400)),
        "uni4E00": (2048, (0, 600, 2048, 800)),
    }
    cmap = {0x41: "A", 0x5A: "Z", 0x4E00: "uni4E00"}
    return outline_font(2048, "LgFallback", "Regular", glyphs, cmap, 1600, -448,
                        kern={("Z", "Z"): -100})


def family_font(style, advance):
    glyphs = {".notdef": (500, (50, 0, 450, 700)), "A": (advance, (0, 0, advance, 700))}
    return outline_font(1000, "LgFamily", style, glyphs, {0x41: "A"}, 800, -200)


def strike_xml(glyphs, ppem=109, depth=8):
    """EBLC/EBDT as TTX: one strike, image format 1."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<ttFont sfntVersion="\\x00\\x01\\x00\\x00">']
    hori = dict(ascender=88, descender=-21, widthMax=100, caretSlopeNumerator=0,
                caretSlopeDenominator=0, caretOffset=0, minOriginSB=0, minAdvanceSB=0,
                maxBeforeBL=88, minAfterBL=-21, pad1=0, pad2=0)
    lines.append('<EBLC><header version="2.0"/><strike index="0"><bitmapSizeTable>')
    for direction in ("hori", "vert"):
        lines.append('<sbitLineMetrics direction="%s">' % direction)
        lines += ['<%s value="%d"/>' % (k, v) for k, v in hori.items()]
        lines.append('</sbitLineMetrics>')
    for k, v in (("colorRef", 0), ("startGlyphIndex", 1), ("endGlyphIndex", len(glyphs)),
                 ("ppemX", ppem), ("ppemY", ppem), ("bitDepth", depth), ("flags", 1)):
        lines.append('<%s value="%d"/>' % (k, v))
    lines.append('</bitmapSizeTable>')
    lines.append('<eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="1" lastGlyphIndex="%d">'
                 % len(glyphs))
    lines += ['<glyphLoc name="%s"/>' % g[0] for g in glyphs]
    lines.append('</eblc_index_sub_table_1></strike></EBLC>')
    lines.append('<EBDT><header version="2.0"/><strikedata index="0">')
    for name, width, height, bearing_x, bearing_y, advance, pixels in glyphs:
        lines.append('<ebdt_bitmap_format_1 name="%s"><SmallGlyphMetrics>' % name)
        lines.append('<height value="%d"/><width value="%d"/><BearingX value="%d"/>'
                     '<BearingY value="%d"/><Advance value="%d"/>'
                     % (height, width, bearing_x, bearing_y, advance))
        lines.append('</SmallGlyphMetrics><rawimagedata>')
        lines.append(bytes(pixels).hex())
        lines.append('</rawimagedata></ebdt_bitmap_format_1>')
    lines.append('</strikedata></EBDT></ttFont>')
    return "\n".join(lines)


def strike_font(path, glyphs, ppem=109, depth=8):
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef"] + [g[0] for g in glyphs]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(g[0]): g[0] for g in glyphs})
    fb.setupGlyf({g: box(0, 0, 0, 0) for g in order})
    fb.setupHorizontalMetrics({g: (0, 0) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "LgStrike", "styleName": "Regular"})
    fb.setupOS2(xAvgCharWidth=917)  # strike width: 917 * 109 / 1000 = 100 pixels
    fb.setupPost()
    font = fb.font
    with tempfile.NamedTemporaryFile("w", suffix=".ttx", delete=False) as f:
        f.write(strike_xml(glyphs, ppem, depth))
        ttx = f.name
    font.importXML(ttx)
    os.unlink(ttx)
    # No outlines: FreeType then sees a bitmap-only face.
    del font["glyf"]
    del font["loca"]
    font.save(path)


def main():
    out = sys.argv[1]
    metrics_font().save(os.path.join(out, "lg_metrics.ttf"))
    fallback_font().save(os.path.join(out, "lg_fallback.ttf"))
    collection = TTCollection()
    collection.fonts = [family_font("Bold", 700), family_font("Regular", 600)]
    collection.save(os.path.join(out, "lg_family.ttc"))
    a = [(x * 6 + y * 5) % 256 for y in range(50) for x in range(40)]
    b = [255, 200, 150, 100, 50, 25, 5] * 3
    strike_font(os.path.join(out, "lg_strike.ttf"),
                [("A", 40, 50, 2, 50, 44, a), ("B", 7, 3, 1, 3, 9, b)])
    strike_font(os.path.join(out, "lg_strike_mono.ttf"), [("A", 8, 2, 0, 2, 9, [0xF0, 0x0F])],
                ppem=12, depth=1)


if __name__ == "__main__":
    main()
