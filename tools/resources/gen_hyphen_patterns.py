#!/usr/bin/env python3
"""Writes the hyphenation pattern files of the typesetting kit, one pattern a
line in UTF-8 after a byte-order mark, from the system's pattern packages.

Usage: gen_hyphen_patterns.py OUT_DIR NAME=SOURCE...
A source ending in .dic is a libhyphen dictionary (hyphen-en-us): its first
line names the charset and the lines that begin with an upper-case keyword
(LEFTHYPHENMIN and the like) are settings, not patterns; both are left out.
Any other source is a TeX pattern list (hyph-utf8's *.pat.txt), taken whole.
A missing source is reported and skipped, so its language is simply not
hyphenated.
"""
import os
import re
import sys

KEYWORD = re.compile(r'^[A-Z][A-Z0-9_-]*(\s|$)')


def patterns(source):
    with open(source, 'rb') as f:
        raw = f.read()
    lines = raw.decode('utf-8').splitlines()
    if source.endswith('.dic'):
        lines = [l for i, l in enumerate(lines) if i > 0 and not KEYWORD.match(l)]
    return [l.strip() for l in lines if l.strip() and not l.startswith('%')]


def main(argv):
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for pair in argv[2:]:
        name, source = pair.split('=', 1)
        target = os.path.join(out_dir, name)
        if not os.path.isfile(source):
            print(f'hyphenation source {source} not found; {name} not written')
            continue
        body = '\n'.join(patterns(source)) + '\n'
        data = b'\xef\xbb\xbf' + body.encode('utf-8')
        old = open(target, 'rb').read() if os.path.exists(target) else None
        if old != data:
            with open(target, 'wb') as f:
                f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
