#!/usr/bin/env python3
"""Generates the simplified/traditional Chinese table of kernel_lang.

Reads the Unihan variants data (kTraditionalVariant / kSimplifiedVariant)
and the Big5 mapping (kBigFive), keeps one traditional form per simplified
ideograph of the Basic Multilingual Plane and writes
Engine/Kernel/Lang/ChineseTable.inc.

Usage: gen_chinese_table.py [Unihan folder | Unihan.zip] [out.inc]
Without arguments it reads /usr/share/unicode/ (Debian unicode-data), where
the Unihan files are kept bzip2-compressed.
"""

import bz2
import collections
import io
import os
import sys
import zipfile

DEFAULT_SOURCE = "/usr/share/unicode"

# The simplified column runs from U+359E (its first row) up to the end of the
# unified ideographs of Unicode 4.1 that the engine's ideograph test covers.
FIRST_SIMPLIFIED = 0x359E
LAST_SIMPLIFIED = 0x9FA5

# Rows the engine has always had and that stored settings and tests rely on.
# U+4E48 doubles as the traditional form of U+5E7A, and U+9EBC is the
# traditional form of both U+4E48 and U+9EBD.
FIXED_ROWS = {
    0x359E: 0x558E,
    0x4E48: 0x9EBC,
    0x4E66: 0x66F8,
    0x5E7A: 0x4E48,
    0x9EBD: 0x9EBC,
    0x9F99: 0x9F8D,
    0x9F9F: 0x9F9C,
}
SHARED_TRADITIONAL = 0x9EBC  # the one value the traditional column holds twice
BOTH_COLUMNS = 0x4E48  # the one code point in both columns


# Big5 level 1 (A440-C67E): the characters in everyday traditional use.
BIG5_LEVEL1_END = 0xC67F


def read_unihan(source, name):
    """Lines of one Unihan file from a folder (plain or .bz2) or Unihan.zip."""
    if source.endswith(".zip"):
        with zipfile.ZipFile(source) as z:
            return io.StringIO(z.read(name).decode("utf-8"))
    plain = os.path.join(source, name)
    if os.path.exists(plain):
        return open(plain, encoding="utf-8")
    return io.StringIO(bz2.open(plain + ".bz2").read().decode("utf-8"))


def fields(stream, keys):
    for line in stream:
        if line.startswith("#") or not line.strip():
            continue
        cp, key, value = line.rstrip("\n").split("\t")
        if key in keys:
            yield int(cp[2:], 16), key, value


def parse(source):
    trad, simp, big5 = {}, {}, {}
    variants = read_unihan(source, "Unihan_Variants.txt")
    for code, key, value in fields(variants, ("kTraditionalVariant", "kSimplifiedVariant")):
        values = [int(v.split("<")[0][2:], 16) for v in value.split()]
        (trad if key == "kTraditionalVariant" else simp)[code] = values
    for code, _, value in fields(read_unihan(source, "Unihan_OtherMappings.txt"), ("kBigFive",)):
        big5[code] = int(value, 16)
    return trad, simp, big5


def build(trad, simp, big5):
    rows = {}
    for s, ts in trad.items():
        if not FIRST_SIMPLIFIED <= s <= LAST_SIMPLIFIED:
            continue
        # A character that is also its own traditional form and common in
        # traditional text (U+9762 face beside U+9EB5 noodles, U+4E86 beside
        # U+77AD) depends on the word; converting it alone would often be
        # wrong, so it stays as it is.
        if s in ts and big5.get(s, 0xFFFF) < BIG5_LEVEL1_END:
            continue
        candidates = [t for t in ts if t != s and t <= 0xFFFF]
        if not candidates:
            continue
        # Prefer a form whose own simplified variant leads back to s.
        round_trip = [t for t in candidates if s in simp.get(t, [])]
        rows[s] = (round_trip or candidates)[0]
    rows.update(FIXED_ROWS)

    # One simplified form per traditional value: the one that the traditional
    # character names first as its simplified variant, else the lowest.
    by_trad = collections.defaultdict(list)
    for s, t in rows.items():
        by_trad[t].append(s)
    for t, ss in by_trad.items():
        if len(ss) < 2 or t == SHARED_TRADITIONAL:
            continue
        named = [x for x in simp.get(t, []) if x in ss]
        keep = named[0] if named else min(ss)
        for s in ss:
            if s != keep and s not in FIXED_ROWS:
                del rows[s]

    # A code point that is a traditional form must not also be converted
    # further (one step only); drop its own row.
    trads = set(rows.values())
    for s in sorted(rows):
        if s in trads and s != BOTH_COLUMNS:
            del rows[s]
    return rows


def check(rows):
    simplified = sorted(rows)
    traditional = [rows[s] for s in simplified]
    assert simplified[0] == 0x359E and simplified[-1] == 0x9F9F, "first/last rows"
    for s, t in FIXED_ROWS.items():
        assert rows[s] == t, hex(s)
    counts = collections.Counter(traditional)
    dups = [t for t, n in counts.items() if n > 1]
    assert dups == [SHARED_TRADITIONAL] and counts[SHARED_TRADITIONAL] == 2, dups
    assert set(simplified) & set(traditional) == {BOTH_COLUMNS}
    assert all(s != t and t <= 0xFFFF for s, t in rows.items())


def write(rows, out_path, source_name):
    simplified = sorted(rows)
    with open(out_path, "w", encoding="ascii", newline="\n") as out:
        out.write("// Generated by tools/gen_chinese_table.py from %s; do not edit.\n"
                  % source_name)
        out.write("// Simplified forms (ascending) and their traditional forms, row by row.\n")
        out.write("constexpr size_t kChineseTableSize = %d;\n" % len(simplified))
        for name, column in (("kSimplifiedColumn", simplified),
                             ("kTraditionalColumn", [rows[s] for s in simplified])):
            out.write("constexpr uint32_t %s[kChineseTableSize] = {\n" % name)
            for i in range(0, len(column), 10):
                out.write("    " + " ".join("0x%04X," % c for c in column[i:i + 10]) + "\n")
            out.write("};\n")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    src = argv[1] if len(argv) > 1 else DEFAULT_SOURCE
    out = argv[2] if len(argv) > 2 else os.path.join(
        here, "..", "Engine", "Kernel", "Lang", "ChineseTable.inc")
    try:
        trad, simp, big5 = parse(src)
    except OSError as e:
        sys.exit("Unihan data not readable (%s); install unicode-data or pass a path" % e)
    rows = build(trad, simp, big5)
    check(rows)
    write(rows, out, "Unihan_Variants.txt and Unihan_OtherMappings.txt")
    print("%d rows -> %s" % (len(rows), os.path.normpath(out)))


if __name__ == "__main__":
    main(sys.argv)
