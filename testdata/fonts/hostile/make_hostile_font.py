#!/usr/bin/python3
"""Builds hostile_glyphs.ttf (needs fontTools): a TrueType with unitsPerEm 231
whose glyphs reach far beyond their em, so that modest pixel sizes ask for
masks of many millions of pixels.

- A (U+0041): a box 25600 x 45800 units (14407 x 25775 px at 130 px).
- B (U+0042): a box 64000 units a side.
- C (U+0043): a sliver 60 units wide and 64000 tall.
- D (U+0044): a plain small box, which must still render.
- E (U+0045): a composite of B moved by 30000 units each way, whose glyph
  header (like the font header) claims a small box.

usage: make_hostile_font.py <out file>
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


def box(x0, y0, x1, y1):
    # Points midway along the sides keep each stored step within 16 bits.
    xm, ym = (x0 + x1) // 2, (y0 + y1) // 2
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    for point in ((x0, ym), (x0, y1), (xm, y1), (x1, y1), (x1, ym), (x1, y0), (xm, y0)):
        pen.lineTo(point)
    pen.closePath()
    return pen.glyph()


def main():
    order = [".notdef", "A", "B", "C", "D", "E"]
    glyphs = {
        ".notdef": box(20, 0, 180, 200),
        "A": box(-12800, -22900, 12800, 22900),
        "B": box(-32000, -32000, 32000, 32000),
        "C": box(0, -32000, 60, 32000),
        "D": box(20, 0, 200, 200),
    }
    composite = Glyph()
    composite.numberOfContours = -1
    part = GlyphComponent()
    part.glyphName = "B"
    part.x, part.y = 30000, 30000
    part.flags = 0x4  # round to grid
    composite.components = [part]
    glyphs["E"] = composite
    fb = FontBuilder(231, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41 + i: g for i, g in enumerate(order[1:])})
    fb.setupGlyf(glyphs)
    # The stored boxes are left as set: E's claims less than its outline.
    fb.font.recalcBBoxes = False
    glyf = fb.font["glyf"]
    for name in order[:-1]:
        glyf[name].recalcBounds(glyf)
    composite.xMin, composite.yMin, composite.xMax, composite.yMax = 0, 0, 200, 200
    fb.setupHorizontalMetrics({g: (231, 0) for g in order})
    fb.setupHorizontalHeader(ascent=200, descent=-31)
    fb.setupNameTable({"familyName": "Hostile Glyphs", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font["maxp"].recalc(fb.font)
    fb.save(sys.argv[1])


if __name__ == "__main__":
    main()
