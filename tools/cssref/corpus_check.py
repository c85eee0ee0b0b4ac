#!/usr/bin/env python3
"""End-to-end checks of the corpus EPUBs at 600x800 with a 24 px margin:

  - every book's laid pages hold every character of its structure text, in
    order (white space and soft hyphens aside);
  - moby-dick's body paragraphs have indented first lines;
  - the list markers of childrens-literature and jlreq-in-japanese are drawn
    (on the first pages of their chapters that hold list items).

usage: corpus_check.py SORVEL_CLI CORPUS_EPUB_DIR
Exits 77 (skipped) when the corpus is absent, 1 when a check fails.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_order  # noqa: E402

PAGE = ["--size", "600x800", "--margin", "24"]


def run(cli, *args):
    done = subprocess.run([cli] + list(args), capture_output=True, timeout=1200)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args[:2]), done.stderr.decode(errors="replace")))
    return done.stdout.decode("utf-8", "replace")


def dump(cli, book, page):
    return [json.loads(l) for l in run(cli, "layout-dump", book, str(page), *PAGE).splitlines() if l.strip()]


def list_pages(cli, book, per_chapter=8):
    """The first pages of each chapter whose structure holds list items."""
    spine = [l.split("\t")[2] for l in run(cli, "info", book).splitlines() if l.startswith("spine\t")]
    firsts = {}
    for l in run(cli, "pages", book, *PAGE).splitlines():
        f = l.split("\t")
        if f[0] == "chapter":
            firsts[int(f[1])] = (int(f[2]), int(f[3]))
    pages = []
    for i, entry in enumerate(spine):
        if i in firsts and "node\tstart\tli\t" in run(cli, "structure", book, entry):
            first, count = firsts[i]
            pages.extend(range(first, first + min(count, per_chapter)))
    return pages


def indented(records):
    """Lines that start one text-indent in from the text's left side."""
    lines = [r for r in records if r["kind"] == "line" and r["size"] < 20]
    if len(lines) < 4:
        return 0
    left = min(r["left"] for r in lines)
    return sum(1 for r in lines if 8 <= r["left"] - left <= 64)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    cli, corpus = argv
    if not os.path.isdir(corpus):
        print("SKIP: no corpus at " + corpus)
        return 77
    books = sorted(os.path.join(corpus, n) for n in os.listdir(corpus) if n.endswith(".epub"))
    failed = passed = 0

    def report(ok, what):
        nonlocal failed, passed
        print("%s\t%s" % ("ok" if ok else "FAILED", what))
        if ok:
            passed += 1
        else:
            failed += 1

    for book in books:
        want = text_order.stripped(run(cli, "book-text", book))
        have = text_order.stripped(run(cli, "page-text", book, *PAGE))
        at = text_order.first_loss(want, have)
        name = os.path.basename(book)
        report(at < 0, "%s: page-text holds book-text (%d characters)%s"
               % (name, len(want), "" if at < 0 else ", lost from %d: %r" % (at, want[at:at + 40])))

    moby = os.path.join(corpus, "moby-dick.epub")
    if os.path.exists(moby):
        counts = {p: indented(dump(cli, moby, p)) for p in (20, 22, 100)}
        report(all(n > 0 for n in counts.values()),
               "moby-dick.epub: indented paragraph lines on pages 20, 22, 100: %s" % counts)

    for name in ("childrens-literature.epub", "jlreq-in-japanese.epub"):
        book = os.path.join(corpus, name)
        if not os.path.exists(book):
            continue
        # Each dump lays the book out up to its page: stop at the first
        # page that shows markers.
        markers = {}
        for p in list_pages(cli, book, 4):
            n = sum(1 for r in dump(cli, book, p) if r["kind"] == "marker")
            if n:
                markers[p] = n
                break
        report(bool(markers), "%s: list markers drawn (page: markers) %s" % (name, markers))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
