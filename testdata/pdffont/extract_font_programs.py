#!/usr/bin/env python3
"""Writes the embedded font programs of PDF files into a folder, with a
manifest the glyph engine tests read: one line per program,
"<file>\t<program kind>\t<font name>".

Program kinds: 0 Type 1 (FontFile) and bare CFF (FontFile3 /Type1C),
1 TrueType (FontFile2), 2 CID-keyed CFF and OpenType (FontFile3
/CIDFontType0C, /OpenType).

usage: extract_font_programs.py <out dir> <pdf>...
"""
import json
import os
import subprocess
import sys

KINDS = {"/FontFile": 0, "/FontFile2": 1}
KINDS3 = {"/Type1C": 0, "/CIDFontType0C": 2, "/OpenType": 2}


def objects(pdf):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", pdf], capture_output=True,
                         check=False)
    if out.returncode not in (0, 3):
        return {}
    return json.loads(out.stdout)["qpdf"][1]


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    lines = []
    for pdf in sys.argv[2:]:
        objs = objects(pdf)
        stem = os.path.splitext(os.path.basename(pdf))[0]
        for value in objs.values():
            d = value.get("value")
            if not isinstance(d, dict) or d.get("/Type") != "/FontDescriptor":
                continue
            for key in ("/FontFile", "/FontFile2", "/FontFile3"):
                ref = d.get(key)
                if not isinstance(ref, str) or not ref.endswith(" R"):
                    continue
                if key == "/FontFile3":
                    stream = objs.get("obj:" + ref, {}).get("stream", {})
                    kind = KINDS3.get(stream.get("dict", {}).get("/Subtype"), 0)
                else:
                    kind = KINDS[key]
                number = ref.split()[0]
                data = subprocess.run(
                    ["qpdf", "--show-object=" + number, "--filtered-stream-data", pdf],
                    capture_output=True, check=False).stdout
                if not data:
                    continue
                name = "%s_%s.bin" % (stem, number)
                with open(os.path.join(out_dir, name), "wb") as f:
                    f.write(data)
                font = str(d.get("/FontName", "/Unnamed")).lstrip("/")
                lines.append("%s\t%d\t%s\n" % (name, kind, font))
    with open(os.path.join(out_dir, "manifest.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
