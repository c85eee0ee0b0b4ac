#!/usr/bin/python3
"""Builds the small fonts the glyph engine tests use (needs fontTools):

- symbol_cmap.ttf: a TrueType whose only charmap is Windows symbol (3, 0),
  mapping U+F041 to the glyph "A".
- sjis_cmap.ttf: a TrueType whose only charmap is Windows Shift-JIS (3, 2),
  holding code 0x4081 (a two-byte code stored byte-swapped).
- vert_delta.ttf: Unicode charmap for U+3001 and U+3002 and a GSUB "vert"
  feature that maps each to the next glyph (a delta-form substitution).
- cff_small.otf: a CFF-flavoured OpenType with two glyphs, for the fuzz
  corpus.

usage: make_fonts.py <out dir>
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def square(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def tt_glyph(x0, y0, x1, y1, curve=False):
    pen = TTGlyphPen(None)
    if curve:
        pen.moveTo((x0, y0))
        pen.qCurveTo((x0, y1), (x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    else:
        square(pen, x0, y0, x1, y1)
    return pen.glyph()


def truetype(path, order, glyphs, cmap_tables=None, unicode_map=None, features=None):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    if unicode_map is not None:
        fb.setupCharacterMap(unicode_map)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (600, 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": os.path.splitext(os.path.basename(path))[0],
                       "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    if features:
        fb.addOpenTypeFeatures(features)
    if cmap_tables is not None:
        fb.font["cmap"].tables = cmap_tables
    fb.save(path)


def subtable(platform, encoding, mapping):
    t = cmap_format_4(4)
    t.platformID = platform
    t.platEncID = encoding
    t.language = 0
    t.cmap = mapping
    return t


def main():
    out = sys.argv[1]
    order = [".notdef", "A", "B"]
    glyphs = {".notdef": tt_glyph(50, 0, 550, 700), "A": tt_glyph(100, 0, 500, 700, True),
              "B": tt_glyph(100, 0, 300, 300)}
    truetype(os.path.join(out, "symbol_cmap.ttf"), order, glyphs, unicode_map={},
             cmap_tables=[subtable(3, 0, {0xF041: "A"})])
    truetype(os.path.join(out, "sjis_cmap.ttf"), order, glyphs, unicode_map={},
             cmap_tables=[subtable(3, 2, {0x4081: "B"})])

    order = [".notdef", "comma", "comma.vert", "stop", "stop.vert"]
    glyphs = {g: tt_glyph(100 + 10 * i, 0, 500, 100 + 100 * i) for i, g in enumerate(order)}
    truetype(os.path.join(out, "vert_delta.ttf"), order, glyphs,
             unicode_map={0x3001: "comma", 0x3002: "stop"},
             features="feature vert { sub comma by comma.vert; sub stop by stop.vert; } vert;")

    fb = FontBuilder(1000, isTTF=False)
    order = [".notdef", "A"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A"})
    strings = {}
    for g in order:
        pen = T2CharStringPen(600, None)
        square(pen, 100, 0, 500, 700)
        strings[g] = pen.getCharString()
    fb.setupCFF("CffSmall", {"FullName": "CffSmall"}, strings, {})
    fb.setupHorizontalMetrics({g: (600, 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "CffSmall", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(os.path.join(out, "cff_small.otf"))


if __name__ == "__main__":
    main()
