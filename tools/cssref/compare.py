#!/usr/bin/env python3
"""Compares our laid page of small XHTML fixtures with Chromium's layout of
the same file on the same fonts, and prints a table of the differences.

usage: compare.py SORVEL_CLI FIXTURE.xhtml|DIR [...] [--verbose]

Each fixture is wrapped into a one-chapter EPUB folder (with the files
beside it) and laid out by `sorvel-cli layout-dump BOOK 1` at 600x800 with
a 24 px margin; tools/cssref/cssref.py lays the file out in Chromium with
the same inset. A fixture agrees when
  - both lay out the same characters in the same order;
  - both have the same number of text lines, or, where the lines break
    differently (glyph widths differ), every Chromium line that starts with
    the same words as one of ours is compared and the rest are noted;
  - matched lines start within 2 px of each other and their baselines lie
    within 15% of the line pitch;
  - right-to-left lines hold their characters in the same order from left
    to right;
  - we draw at least as many list markers, decoration lines, backgrounds,
    borders and images as Chromium does, the markers beside the same side
    of their text.
Fixtures listed in known-differences.txt beside them (a reason outside
the CSS layout, such as font selection) are printed but do not fail.
Exits 0 when every fixture agrees, 1 when one differs, 77 when there is no
browser (the test is skipped).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT, MARGIN = 600, 800, 24
BOX_KINDS = ("marker", "decoration", "background", "border", "image")

CONTAINER = """<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
"""

PACKAGE = """<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">css-suite</dc:identifier>
<dc:title>%s</dc:title><dc:language>%s</dc:language></metadata>
<manifest><item id="c" href="%s" media-type="application/xhtml+xml"/>%s</manifest>
<spine><itemref idref="c"/></spine>
</package>
"""

TYPES = {".css": "text/css", ".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
         ".gif": "image/gif", ".svg": "image/svg+xml"}


def make_book(fixture, root):
    """An EPUB folder whose one chapter is the fixture; files beside it go
    in as resources."""
    oebps = os.path.join(root, "OEBPS")
    os.makedirs(os.path.join(root, "META-INF"))
    os.makedirs(oebps)
    with open(os.path.join(root, "mimetype"), "w") as f:
        f.write("application/epub+zip")
    with open(os.path.join(root, "META-INF", "container.xml"), "w") as f:
        f.write(CONTAINER)
    folder = os.path.dirname(os.path.abspath(fixture))
    items = []
    for n, name in enumerate(sorted(os.listdir(folder))):
        ext = os.path.splitext(name)[1].lower()
        if ext in TYPES:
            shutil.copy(os.path.join(folder, name), oebps)
            items.append('<item id="r%d" href="%s" media-type="%s"/>' % (n, name, TYPES[ext]))
    name = os.path.basename(fixture)
    shutil.copy(fixture, os.path.join(oebps, name))
    with open(fixture, encoding="utf-8") as f:
        lang = "ja" if "xml:lang=\"ja\"" in f.read() else "en"
    with open(os.path.join(oebps, "content.opf"), "w") as f:
        f.write(PACKAGE % (name, lang, name, "".join(items)))
    return root


def records(text):
    out = []
    for line in text.splitlines():
        line = line.strip()
        if line:
            out.append(json.loads(line))
    return out


def ours(cli, fixture):
    with tempfile.TemporaryDirectory(prefix="css-suite-") as tmp:
        book = make_book(fixture, os.path.join(tmp, "book"))
        done = subprocess.run([cli, "layout-dump", book, "1", "--size", "%dx%d" % (WIDTH, HEIGHT),
                               "--margin", str(MARGIN)], capture_output=True, timeout=120)
        if done.returncode != 0:
            raise RuntimeError("layout-dump failed: " + done.stderr.decode(errors="replace"))
        return records(done.stdout.decode("utf-8"))


def chromium(fixture):
    done = subprocess.run([sys.executable, os.path.join(HERE, "cssref.py"), fixture, "--width",
                           str(WIDTH), "--height", str(HEIGHT), "--margin", str(MARGIN)],
                          capture_output=True, timeout=180)
    if done.returncode == 3:
        return None
    if done.returncode != 0:
        raise RuntimeError("cssref failed: " + done.stderr.decode(errors="replace"))
    # Only what falls on the first page is ours to compare.
    return [r for r in records(done.stdout.decode("utf-8")) if r["top"] < HEIGHT - MARGIN]


def words(text, n=3):
    return " ".join(text.replace("\u00ad", "").split()[:n])


def pitch(lines):
    steps = sorted(b["baseline"] - a["baseline"] for a, b in zip(lines, lines[1:])
                   if 0 < b["baseline"] - a["baseline"] < 4 * a["size"])
    if steps:
        return steps[len(steps) // 2]
    return 1.2 * lines[0]["size"] if lines else 20.0


def compare(mine, ref, notes=None):
    """The list of differences, empty when the fixture agrees; where the
    lines break differently (glyph widths differ) the lines are noted."""
    problems = []
    notes = [] if notes is None else notes
    a = [r for r in mine if r["kind"] == "line"]
    b = [r for r in ref if r["kind"] == "line"]
    tolerance = 0.15 * pitch(b)
    # The same characters in the same order, whatever the line breaks.
    have = "".join(r["text"] for r in a).replace(" ", "")
    want = "".join(r["text"] for r in b).replace(" ", "")
    if have != want:
        at = next((i for i, (x, y) in enumerate(zip(have, want)) if x != y), min(len(have), len(want)))
        problems.append("text differs at %d: ours %r, Chromium %r" % (at, have[at:at + 30], want[at:at + 30]))
    if len(a) != len(b):
        # Breaks that differ (glyph widths differ) change the count.
        notes.append("lines: ours %d, Chromium %d" % (len(a), len(b)))
    pairs = []
    if len(a) == len(b):
        pairs = list(zip(a, b))
    else:
        used = 0
        for r in b:
            for k in range(used, len(a)):
                if words(a[k]["text"]) == words(r["text"]):
                    pairs.append((a[k], r))
                    used = k + 1
                    break
    for x, y in pairs:
        what = words(y["text"], 4)
        if abs(x["left"] - y["left"]) > 2:
            problems.append("left %.1f, Chromium %.1f: %s" % (x["left"], y["left"], what))
        if abs(x["baseline"] - y["baseline"]) > tolerance:
            problems.append("baseline %.1f, Chromium %.1f: %s" % (x["baseline"], y["baseline"], what))
        if x["weight"] != y["weight"]:
            problems.append("weight %d, Chromium %d: %s" % (x["weight"], y["weight"], what))
        if x["text"].replace(" ", "") != y["text"].replace(" ", "") and len(a) == len(b):
            notes.append("breaks differently: %r, Chromium %r" % (words(x["text"], 8), words(y["text"], 8)))
        elif y.get("rtl") and "visual" in x and x["visual"] != y["visual"]:
            # Right-to-left lines: the runs stand in the same order.
            problems.append("order %r, Chromium %r" % (x["visual"][:30], y["visual"][:30]))
    # Pictures keep their size.
    mine_images = [r for r in mine if r["kind"] == "image"]
    for r, x in zip([r for r in ref if r["kind"] == "image"], mine_images):
        if abs(r["width"] - x["width"]) > 2 or abs(r["height"] - x["height"]) > 2:
            problems.append("image %.0fx%.0f, Chromium %.0fx%.0f"
                            % (x["width"], x["height"], r["width"], r["height"]))
    # List markers stand on the side of their text that Chromium puts them.
    for x, y in zip([r for r in mine if r["kind"] == "marker"], [r for r in ref if r["kind"] == "marker"]):
        mx, my = x["left"] + x["width"] / 2, y["left"] + y["width"] / 2
        if abs(mx - my) > 0.75 * y["height"]:
            problems.append("marker at %.1f, Chromium %.1f" % (x["left"], y["left"]))
    for kind in BOX_KINDS:
        have = sum(1 for r in mine if r["kind"] == kind)
        want = sum(1 for r in ref if r["kind"] == kind)
        if have < want:
            problems.append("%s: ours %d, Chromium %d" % (kind, have, want))
    return problems


def fixtures(args):
    for a in args:
        if os.path.isdir(a):
            for name in sorted(os.listdir(a)):
                # cssref's working copies (.cssref-PID.xhtml) are no fixtures
                if name.endswith(".xhtml") and not name.startswith("."):
                    yield os.path.join(a, name)
        else:
            yield a


def main(argv):
    verbose = "--verbose" in argv
    argv = [a for a in argv if a != "--verbose"]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    cli = argv[0]
    failed = 0
    passed = 0
    known = {}
    for a in argv[1:]:
        listed = os.path.join(a if os.path.isdir(a) else os.path.dirname(a), "known-differences.txt")
        if os.path.exists(listed):
            with open(listed, encoding="utf-8") as f:
                for line in f:
                    if line.strip() and not line.startswith("#") and "\t" in line:
                        k, why = line.rstrip("\n").split("\t", 1)
                        known[k] = why
    for fixture in fixtures(argv[1:]):
        name = os.path.basename(fixture)
        ref = chromium(fixture)
        if ref is None:
            print("SKIP: no chromium-headless-shell")
            return 77
        mine = ours(cli, fixture)
        notes = []
        problems = compare(mine, ref, notes)
        print("%-32s %s" % (name, "agrees" if not problems else "DIFFERS"))
        for p in problems:
            print("    " + p)
        for n in notes:
            print("    (note) " + n)
        if verbose:
            for r in mine:
                print("    ours     " + json.dumps(r, ensure_ascii=False))
            for r in ref:
                print("    chromium " + json.dumps(r, ensure_ascii=False))
        if problems and name in known:
            print("    known difference: " + known[name])
            passed += 1
        elif problems:
            failed += 1
        else:
            passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
