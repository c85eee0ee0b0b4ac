#!/usr/bin/env python3
"""Draws corpus pages with sorvel-cli next to Chromium's picture of the
chapter that holds them (600x800, 24 px margin, the same fonts), for a
person to look at side by side.

usage: snapshots.py SORVEL_CLI CORPUS_EPUB_DIR OUT_DIR
       snapshots.py SORVEL_CLI --fixtures FIXTURE_DIR OUT_DIR
Writes BOOK-pPAGE-sorvel.png and BOOK-pPAGE-chromium.png (the chapter from
its top) for each page below, and a side-by-side BOOK-pPAGE.png when
ImageMagick's convert is there. With --fixtures, the same for the first
page of each XHTML fixture (as compare.py lays it out): NAME-sorvel.png,
NAME-chromium.png and NAME.png.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = [("moby-dick.epub", 5), ("moby-dick.epub", 20), ("moby-dick.epub", 22),
         ("moby-dick.epub", 100), ("jlreq-in-japanese.epub", 9), ("wasteland-otf-obf.epub", 5)]
PAGE = ["--size", "600x800", "--margin", "24"]


def run(*args):
    return subprocess.run(list(args), capture_output=True, check=True, timeout=600).stdout.decode()


def chapter_of(cli, book, page):
    spine = [l.split("\t")[2] for l in run(cli, "info", book).splitlines() if l.startswith("spine\t")]
    for l in run(cli, "pages", book, *PAGE).splitlines():
        f = l.split("\t")
        if f[0] == "chapter" and int(f[2]) <= page < int(f[2]) + int(f[3]):
            return spine[int(f[1])]
    return None


def side_by_side(convert, stem):
    if convert and os.path.exists(stem + "-chromium.png"):
        subprocess.run([convert, stem + "-sorvel.png", stem + "-chromium.png", "+append",
                        "-colorspace", "Gray", stem + ".png"], check=False)


def fixtures(cli, folder, out):
    sys.path.insert(0, HERE)
    import compare  # the fixture's one-chapter book, as the comparison makes it
    import tempfile
    os.makedirs(out, exist_ok=True)
    convert = shutil.which("convert")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xhtml") or name.startswith("."):
            continue
        fixture = os.path.join(folder, name)
        stem = os.path.join(out, name[:-len(".xhtml")])
        with tempfile.TemporaryDirectory(prefix="css-snap-") as tmp:
            book = compare.make_book(fixture, os.path.join(tmp, "book"))
            run(cli, "render", book, "1", stem + "-sorvel.png", *PAGE)
        subprocess.run([sys.executable, os.path.join(HERE, "cssref.py"), fixture, "--screenshot",
                        stem + "-chromium.png"], capture_output=True, timeout=600, check=False)
        side_by_side(convert, stem)
        print(name)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--fixtures":
        return fixtures(argv[0], argv[2], argv[3])
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    cli, corpus, out = argv
    os.makedirs(out, exist_ok=True)
    convert = shutil.which("convert")
    for name, page in PAGES:
        book = os.path.join(corpus, name)
        if not os.path.exists(book):
            print("skip " + name)
            continue
        stem = os.path.join(out, "%s-p%d" % (name[:-len(".epub")], page))
        run(cli, "render", book, str(page), stem + "-sorvel.png", *PAGE)
        entry = chapter_of(cli, book, page)
        subprocess.run([sys.executable, os.path.join(HERE, "cssref.py"), book, entry, "--screenshot",
                        stem + "-chromium.png"], capture_output=True, timeout=600, check=False)
        side_by_side(convert, stem)
        print("%s page %d (%s)" % (name, page, entry))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
