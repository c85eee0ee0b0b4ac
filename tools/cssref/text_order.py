#!/usr/bin/env python3
"""Checks that a book's laid pages hold every character of its structure
text, in order (white space aside): page-text may add list markers and
generated text, but must lose nothing.

usage: text_order.py SORVEL_CLI BOOK [BOOK...]
Prints one line per book and exits 1 when any book loses text."""
import subprocess
import sys


def stripped(text):
    # Soft hyphens are dropped where no break falls on them; both texts are
    # the structure's, so letter case and widths agree already.
    return "".join(c for c in text if not c.isspace() and c != "\u00ad")


def first_loss(book_text, page_text):
    """Index in book_text of the first character page_text lacks, or -1."""
    j = 0
    n = len(page_text)
    for i, c in enumerate(book_text):
        while j < n and page_text[j] != c:
            j += 1
        if j == n:
            return i
        j += 1
    return -1


def run(cli, cmd, book):
    out = subprocess.run([cli, cmd, book, "--margin", "24"] if cmd == "page-text" else [cli, cmd, book],
                         capture_output=True, check=True)
    return out.stdout.decode("utf-8", "replace")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    cli = sys.argv[1]
    bad = 0
    for book in sys.argv[2:]:
        want = stripped(run(cli, "book-text", book))
        have = stripped(run(cli, "page-text", book))
        at = first_loss(want, have)
        name = book.rsplit("/", 1)[-1]
        if at < 0:
            print(f"ok\t{name}\t{len(want)} characters")
        else:
            bad += 1
            print(f"LOST\t{name}\tat {at} of {len(want)}: {want[max(0, at - 30):at]}[{want[at:at + 40]}]")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
