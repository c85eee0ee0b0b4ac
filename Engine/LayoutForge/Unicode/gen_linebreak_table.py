#!/usr/bin/env python3
"""Writes LineBreakTable.inc: the property word of every BMP code point (line
break class in bits 16-23, the language-tailored bit 24 and the layout flags
in bits 0-10) as runs, and the classes of the supplementary planes as ranges.

Classes come from the Unicode LineBreak data, limited to the characters that
Unicode 5.2 assigned (later ones are XX), with the classes added since then
folded back into the 37-class set the break table knows.

usage: gen_linebreak_table.py /usr/share/unicode > LineBreakTable.inc
"""
import os
import re
import sys

CLASSES = ["undefined", "OP", "CL", "CP", "QU", "GL", "NS", "EX", "SY", "IS",
           "PR", "PO", "NU", "AL", "ID", "IN", "HY", "BA", "BB", "B2", "ZW",
           "CM", "WJ", "H2", "H3", "JL", "JV", "JT", "AI", "BK", "CB", "CR",
           "LF", "NL", "SA", "SG", "SP", "XX"]
CLS = {name: i for i, name in enumerate(CLASSES)}
# Classes introduced after the set above, mapped to the nearest old one.
FOLD = {"CJ": "NS", "HL": "AL", "RI": "AL", "EB": "ID", "EM": "CM", "ZWJ": "CM"}
AGE_LIMIT = (5, 2)

# Fixed answers that hold whatever the data release says.
ANCHORS = {0x2E31: "BA", 0x20B8: "PR", 0x20B9: "XX", 0x2E32: "XX",
           0x00B7: "AI", 0xFEFF: "WJ"}
TAILORED = [0x00AB, 0x00BB, 0x2018, 0x2019, 0x201C, 0x201D, 0x2039, 0x203A]

LANG_TAILORED = 1 << 24


def spans(text):
    """'0401, 0410-044F' -> [(0x401, 0x401), (0x410, 0x44F)]"""
    out = []
    for item in text.split(","):
        item = item.strip()
        lo, _, hi = item.partition("-")
        out.append((int(lo, 16), int(hi or lo, 16)))
    return out


FLAGS = [
    (0x001, spans(
        "0401, 0410-044F, 0451, 1100-1159, 115F-11A2, 11A8-11F9, 2010, 2013-2016, "
        "2018-2019, 201C-201D, 2020-2022, 2024-2027, 2030, 2032-2033, 2035, 203B, "
        "203E, 2074, 207F, 2081-2084, 20AC, 2103, 2105, 2109, 2113, 2116, 2121-2122, "
        "2126, 212B, 2153-2154, 215B-215E, 2160-216B, 2170-2179, 2190-2199, 21B8-21B9, "
        "21D2, 21D4, 21E7, 2200, 2202-2203, 2207-2208, 220B, 220F, 2211, 2215, 221A, "
        "221D-2220, 2223, 2225, 2227-222C, 222E, 2234-2237, 223C-223D, 2248, 224C, "
        "2252, 2260-2261, 2264-2267, 226A-226B, 226E-226F, 2282-2283, 2286-2287, 2295, "
        "2299, 22A5, 22BF, 2312, 2329-232A, 2460-24E9, 24EB-254B, 2550-2573, 2580-258F, "
        "2592-2595, 25A0-25A1, 25A3-25A9, 25B2-25B3, 25B6-25B7, 25BC-25BD, 25C0-25C1, "
        "25C6-25C8, 25CB, 25CE-25D1, 25E2-25E5, 25EF, 2605-2606, 2609, 260E-260F, "
        "2614-2615, 261C, 261E, 2640, 2642, 2660-2661, 2663-2665, 2667-266A, 266C-266D, "
        "266F, 273D, 2776-277F, 2E80-2E99, 2E9B-2EF3, 2F00-2FD5, 2FF0-2FFB, 3000-303E, "
        "3041-3096, 3099-30FF, 3105-312D, 3131-318E, 3190-31B7, 31C0-31E3, 31F0-321E, "
        "3220-3243, 3250-32FE, 3300-4DB5, 4E00-9FC3, A000-A48C, A490-A4C6, A900-A92F, "
        "AC00-D7A3, E000-FA2D, FA30-FA6A, FA70-FAD9, FE00-FE19, FE30-FE52, FE54-FE66, "
        "FE68-FE6B, FF01-FF60, FF66-FF6F, FF71-FF9D, FFA0-FFBE, FFC2-FFC7, FFCA-FFCF, "
        "FFD2-FFD7, FFDA-FFDC, FFE0-FFE6, FFFD")),
    (0x002, spans(
        "2018, 2019, 201C, 201D, 3001, 3002, 300A, 300B, 3010, 3011, FEFF, FF01, FF08, "
        "FF09, FF0C, FF1A, FF1B, FF1F")),
    (0x004, spans(
        "0021, 0025, 0029, 002C, 002E, 003A, 003B, 003E, 003F, 005D, 007D, 00A2, 00A8, "
        "00AF, 00B0, 00B7, 02C7, 2014, 2016, 2019, 201D, 2026, 2030, 2032, 2033, 203A, "
        "2103, 2236, 3001-3003, 3009, 300B, 300D, 300F, 3011, 3015, 3017, 301E, FE36, "
        "FE3A, FE3E, FE40, FE44, FE5A, FE5C, FE5E, FF01, FF02, FF05, FF07, FF09, FF0C, "
        "FF0E, FF1A, FF1B, FF1F, FF3D, FF40, FF5C-FF5E, FFE0")),
    (0x008, spans(
        "0024, 0028, 005B, 007B, 00A3, 00A5, 00B7, 2018, 201C, 3008, 300A, 300C, 300E, "
        "3010, 3014, 3016, 301D, FE59, FE5B, FE5D, FE69, FF08, FF0E, FF3B, FF5B, FFE1, "
        "FFE5")),
    (0x010, spans("0041-005A, 0061-007A")),
    (0x020, spans("00C4, 00D6, 00DC, 00DF, 00E4, 00F6, 00FC")),
    (0x040, spans("3400-4DB5, 4E00-9FBB, F900-FA2D, FA30-FA6A, FA70-FAD9")),
    (0x080, spans("0030-0039")),
    (0x200, spans("2018, 201C, 300A, 3010, FF08")),
    (0x400, spans("002F, 005C")),
]
BLANKS = [0x0009, 0x000A, 0x000D, 0x0020, 0x3000]
NON_BLANK = 0x100

LINE = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*([\w.]+)")


def read(path):
    with open(path, encoding="utf-8") as f:
        for raw in f:
            m = LINE.match(raw)
            if m:
                lo = int(m.group(1), 16)
                hi = int(m.group(2) or m.group(1), 16)
                yield lo, hi, m.group(3)


def classes(root):
    assigned = bytearray(0x110000)
    for lo, hi, age in read(os.path.join(root, "DerivedAge.txt")):
        if tuple(int(x) for x in age.split(".")) <= AGE_LIMIT:
            assigned[lo:hi + 1] = b"\1" * (hi - lo + 1)
    cls = bytearray([CLS["XX"]]) * 0x110000
    for lo, hi, name in read(os.path.join(root, "LineBreak.txt")):
        value = CLS[FOLD.get(name, name)]
        for c in range(lo, hi + 1):
            if assigned[c]:
                cls[c] = value
    for c, name in ANCHORS.items():
        cls[c] = CLS[name]
    for c in range(0xD800, 0xE000):
        cls[c] = CLS["SG"]
    for c in TAILORED:
        cls[c] = CLS["QU"]
    return cls


def main():
    cls = classes(sys.argv[1])
    props = [cls[c] << 16 | NON_BLANK for c in range(0x10000)]
    for c in BLANKS:
        props[c] &= ~NON_BLANK
    for c in TAILORED:
        props[c] |= LANG_TAILORED
    for bit, ranges in FLAGS:
        for lo, hi in ranges:
            for c in range(lo, hi + 1):
                props[c] |= bit

    print("// Generated by gen_linebreak_table.py from the Unicode LineBreak and")
    print("// DerivedAge data (characters of Unicode %d.%d). Do not edit." % AGE_LIMIT)
    print("#ifdef LB_BMP_RUN")
    print("// {first, last, property word} for every BMP code point, in order.")
    start = 0
    for c in range(1, 0x10001):
        if c == 0x10000 or props[c] != props[start]:
            print("LB_BMP_RUN(0x%04X, 0x%04X, 0x%08X)" % (start, c - 1, props[start]))
            start = c
    print("#endif")
    print("#ifdef LB_SUPP_RANGE")
    print("// {first, last, class} above U+FFFF; code points in no range are XX.")
    xx = CLS["XX"]
    start = None
    for c in range(0x10000, 0x110001):
        value = cls[c] if c < 0x110000 else xx
        if start is not None and (value != cls[start]):
            print("LB_SUPP_RANGE(0x%05X, 0x%05X, %d)  // %s" %
                  (start, c - 1, cls[start], CLASSES[cls[start]]))
            start = None
        if start is None and value != xx:
            start = c
    print("#endif")


if __name__ == "__main__":
    main()
