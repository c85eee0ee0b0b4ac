#!/usr/bin/env python3
"""Writes the PDF engine's predefined CMaps and CID-to-Unicode tables from
Debian's poppler-data (Adobe's published CMap resources).

Every CMap of the collection folders lands flat in OUT/CMap/<name>, with each
"cidchar" entry written as a one-code "cidrange" (the engine reads ranges
only). The Identity CMaps are left out: the engine serves them without a
file. Each collection's CID-to-Unicode table is copied to
OUT/CIDToUnicode/<collection>.cidToUnicode.

Usage: pdf_cmap_resources.py CMAP_SRC CID_TO_UNICODE_SRC OUT
"""
import os
import re
import sys

BLOCK = re.compile(rb'(\d+)\s+begincidchar(.*?)endcidchar', re.S)
ENTRY = re.compile(rb'(<[0-9A-Fa-f]+>)\s+(\d+)')


def as_ranges(match):
    entries = ENTRY.findall(match.group(2))
    lines = [b'%d begincidrange' % len(entries)]
    lines += [b'%s %s %s' % (code, code, cid) for code, cid in entries]
    lines.append(b'endcidrange')
    return b'\n'.join(lines)


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    cmap_src, cid_src, out = sys.argv[1:4]
    cmap_out = os.path.join(out, 'CMap')
    cid_out = os.path.join(out, 'CIDToUnicode')
    os.makedirs(cmap_out, exist_ok=True)
    os.makedirs(cid_out, exist_ok=True)
    names = {}
    for collection in sorted(os.listdir(cmap_src)):
        folder = os.path.join(cmap_src, collection)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name in names:
                sys.exit(f'CMap {name} is in both {names[name]} and {collection}')
            names[name] = collection
            with open(os.path.join(folder, name), 'rb') as f:
                data = BLOCK.sub(as_ranges, f.read())
            write_if_changed(os.path.join(cmap_out, name), data)
    for collection in sorted(os.listdir(cid_src)):
        with open(os.path.join(cid_src, collection), 'rb') as f:
            write_if_changed(os.path.join(cid_out, collection + '.cidToUnicode'), f.read())


if __name__ == '__main__':
    main()
