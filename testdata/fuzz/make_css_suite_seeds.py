#!/usr/bin/env python3
"""Writes the css-suite fixtures as seeds of the page-layout harness: an
option byte (0: paged, horizontal), the fixture's style sheet, a NUL, then
its body. Run from the repository root after changing the suite."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUITE = os.path.join(ROOT, "testdata", "css-suite")
OUT = os.path.join(ROOT, "testdata", "fuzz", "page_layout")

for name in sorted(os.listdir(SUITE)):
    if not name.endswith(".xhtml"):
        continue
    with open(os.path.join(SUITE, name), encoding="utf-8") as f:
        text = f.read()
    css = "\n".join(re.findall(r"<style[^>]*>(.*?)</style>", text, re.S)).strip()
    body = re.search(r"<body[^>]*>(.*?)</body>", text, re.S).group(1).strip()
    seed = b"\x00" + css.encode("utf-8") + b"\x00" + body.encode("utf-8")
    with open(os.path.join(OUT, "css_suite_" + name[:-len(".xhtml")]), "wb") as f:
        f.write(seed)

# The same fixtures as seeds of the inline (block processor) harness: each
# block's text as text pieces after a paragraph piece that carries the
# block's alignment, indent and line height, in that harness's records.
import html

BLOCK = re.compile(r"<(p|h[1-6]|li|div)([^>]*)>(.*?)</\1>", re.S)
ALIGN = {"center": 2, "right": 1, "justify": 3}
INLINE_OUT = os.path.join(ROOT, "testdata", "fuzz", "html_block")


def paragraph(align, indent, pitch, heading):
    fields = bytearray(13)
    fields[0] = 64                       # 16 px
    fields[1] = 50                       # line-height ratio 1
    fields[3] = heading + 1
    fields[4] = indent
    fields[5] = (1 if pitch else 0) | (align << 6)
    fields[6] = min(254, int(round(pitch / 0.02))) if pitch else 0
    return bytes([5 | (align << 4), len(fields)]) + bytes(fields)


def text_pieces(text, align):
    out = b""
    for i in range(0, len(text), 23):
        chunk = text[i:i + 23]
        data = b"".join(bytes([ord(c) & 0xFF, (ord(c) >> 8) & 0xFF]) for c in chunk)
        out += bytes([0 | (align << 4), len(data)]) + data
    return out


for name in sorted(os.listdir(SUITE)):
    if not name.endswith(".xhtml"):
        continue
    with open(os.path.join(SUITE, name), encoding="utf-8") as f:
        text = f.read()
    css = "\n".join(re.findall(r"<style[^>]*>(.*?)</style>", text, re.S))
    settings = bytes([255, 255, 0, 0, 2, 12]) + bytes(10)
    seed = settings
    for tag, attrs, inner in BLOCK.findall(text):
        words = html.unescape(re.sub(r"<[^>]+>", "", inner))
        if not words.strip():
            continue
        klass = re.search(r'class="([^"]+)"', attrs)
        rules = ""
        for sel, body in re.findall(r"([^{}]+)\{([^}]*)\}", css):
            sel = sel.strip()
            if sel == tag or (klass and sel in ("%s.%s" % (tag, klass.group(1)), "." + klass.group(1))):
                rules += body + ";"
        align = 0
        m = re.search(r"text-align:\s*(\w+)", rules)
        if m:
            align = ALIGN.get(m.group(1), 0)
        m = re.search(r"text-indent:\s*([\d.]+)em", rules)
        indent = int(float(m.group(1))) if m else 0
        pitch = 0
        m = re.search(r"line-height:\s*([\d.]+)(px|%)?", rules)
        if m:
            v = float(m.group(1))
            pitch = v / 16 if m.group(2) == "px" else v / 100 if m.group(2) == "%" else v
        heading = int(tag[1]) if tag[0] == "h" else 0
        seed += paragraph(align, indent, pitch, heading) + text_pieces(words, align)
    with open(os.path.join(INLINE_OUT, "css_suite_" + name[:-len(".xhtml")]), "wb") as f:
        f.write(seed[:16 * 1024])
