#!/usr/bin/env python3
"""A picture drawn alone on a white page, fitted whole and centred: the
reference the picture-page tests compare a book's page with.

    draw_alone.py SOURCE PAGE_WIDTH PAGE_HEIGHT OUT.png

Rasters are scaled with PIL; SVG drawings (by their .svg name) are drawn by
rsvg-convert at the fitted size, their shape from width and height or else
from the viewBox.
"""
import re
import subprocess
import sys
import tempfile

from PIL import Image


def svg_shape(path):
    with open(path, "rb") as f:
        head = f.read(65536).decode("utf-8", "replace")
    tag = re.search(r"<(?:\w+:)?svg\b[^>]*>", head, re.S)
    if not tag:
        raise SystemExit("no svg element in " + path)
    tag = tag.group(0)

    def attr(name):
        m = re.search(r"\s" + name + r"\s*=\s*[\"']([^\"']*)[\"']", tag)
        return m.group(1).strip() if m else None

    def px(value):
        if not value or value.endswith("%"):
            return None
        m = re.match(r"([0-9.]+)\s*(px|pt|in|cm|mm)?$", value)
        if not m:
            return None
        scale = {None: 1, "px": 1, "pt": 96 / 72, "in": 96, "cm": 96 / 2.54, "mm": 96 / 25.4}
        return float(m.group(1)) * scale[m.group(2)]

    w, h = px(attr("width")), px(attr("height"))
    if w and h:
        return w, h
    box = attr("viewBox")
    if not box:
        raise SystemExit("no size and no viewBox in " + path)
    bw, bh = [float(v) for v in re.split(r"[\s,]+", box)][2:4]
    if w:
        return w, w * bh / bw
    if h:
        return h * bw / bh, h
    return bw, bh


def main():
    source, page_w, page_h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    if source.endswith(".svg"):
        w, h = svg_shape(source)
    else:
        picture = Image.open(source).convert("RGBA")
        w, h = picture.size
    scale = min(page_w / w, page_h / h)
    fw, fh = max(1, round(w * scale)), max(1, round(h * scale))
    if source.endswith(".svg"):
        with tempfile.NamedTemporaryFile(suffix=".png") as drawn:
            subprocess.run(["rsvg-convert", "-w", str(fw), "-h", str(fh), "-o", drawn.name, source],
                           check=True)
            picture = Image.open(drawn.name).convert("RGBA")
            picture.load()
    else:
        picture = picture.resize((fw, fh), Image.LANCZOS)
    page = Image.new("RGBA", (page_w, page_h), (255, 255, 255, 255))
    page.alpha_composite(picture, ((page_w - fw) // 2, (page_h - fh) // 2))
    page.convert("RGB").save(out)


if __name__ == "__main__":
    main()
