#!/usr/bin/env bash
# Pages of books made the way other publishers make them, drawn by `render`:
# a Hebrew chapter whose right-to-left body and sheet ask for text-align
# right is set flush right, its short lines at the right margin; an SVG page
# whose text places each letter by an x list draws every letter at its own
# place, evenly spaced, none over another.
# Usage: render_strangers_test.sh SORVEL_CLI
set -u
cli=$1
here=$(dirname "$0")
fail() { echo "FAIL: $*" >&2; status=1; }
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 0; }
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || { echo "no DejaVu Sans: skipped"; exit 0; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys, zipfile
work = sys.argv[1]
container = """<?xml version="1.0"?><container version="1.0"
xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="p.opf"
media-type="application/oebps-package+xml"/></rootfiles></container>"""
def book(name, manifest, files, lang):
    opf = """<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">%s</dc:identifier>
<dc:title>%s</dc:title><dc:language>%s</dc:language></metadata>
<manifest>%s</manifest><spine><itemref idref="a"/></spine></package>""" % (name, name, lang, manifest)
    with zipfile.ZipFile(os.path.join(work, name + ".epub"), "w") as z:
        z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml", container)
        z.writestr("p.opf", opf)
        for path, data in files.items():
            z.writestr(path, data)
words = "הספרנית פתחה את החלון והרוח נכנסה אל החדר הקטן ועל השולחן חיכו ספרים ישנים".split()
long = " ".join(words[k % len(words)] for k in range(40))
book("hebrew",
     '<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>'
     '<item id="s" href="s.css" media-type="text/css"/>',
     {"s.css": "p { text-align: right; font-family: 'DejaVu Sans' }",
      "a.xhtml": '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
                 '<head><title>t</title><link rel="stylesheet" type="text/css" href="s.css"/></head>'
                 '<body style="text-align:right" dir="rtl"><p>%s.</p><p>שורה קצרה.</p></body></html>' % long},
     "he")
xs = ",".join(str(30 * k) for k in range(7))
book("svgtext",
     '<item id="a" href="a.svg" media-type="image/svg+xml"/>',
     {"a.svg": '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="400" height="200" '
               'viewBox="0 0 400 200"><rect width="400" height="200" fill="#fff"/>'
               '<text font-family="DejaVu Sans" font-size="20" transform="translate(20 50)">'
               '<tspan x="%s" y="0">IIIIIII</tspan></text></svg>' % xs},
     "en")
PY

# Bands of rows holding ink, each as its top, bottom and the runs of inked
# columns across it.
bands() {
  python3 - "$here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import png_ink
inked = []
for w, h, bpp, line in png_ink.rows(sys.argv[2]):
    colours = bpp - 1 if bpp in (2, 4) else bpp
    inked.append([min(line[x * bpp:x * bpp + colours]) < 200 for x in range(w)])
y = 0
while y < len(inked):
    if not any(inked[y]):
        y += 1
        continue
    top = y
    while y < len(inked) and any(inked[y]):
        y += 1
    cols = [any(inked[r][x] for r in range(top, y)) for x in range(len(inked[top]))]
    runs, x = [], 0
    while x < len(cols):
        if cols[x]:
            s = x
            while x < len(cols) and cols[x]:
                x += 1
            runs.append("%d-%d" % (s, x - 1))
        else:
            x += 1
    print(top, y - 1, " ".join(runs))
PY
}

# The Hebrew page at the phone's size: every line ends at the right margin
# (the body's own 8 px inside it) and the short last line stays right.
"$cli" render "$work/hebrew.epub" 1 "$work/he.png" --size 414x736 --margin 24 || fail "render hebrew"
mapfile -t lines < <(bands "$work/he.png")
[ "${#lines[@]}" -ge 3 ] || fail "hebrew: ${#lines[@]} lines"
for l in "${lines[@]}"; do
  set -- $l
  shift 2
  last=${!#}
  right=${last#*-}
  [ "$right" -ge 376 ] || fail "hebrew: a line ends at x = $right, short of the right margin ($l)"
done
set -- ${lines[${#lines[@]}-1]}
shift 2
[ "${1%-*}" -gt 207 ] || fail "hebrew: the short line starts at x = ${1%-*}, at the left"

# The SVG page: seven strokes, evenly spaced, a stroke's width apart at least.
"$cli" render "$work/svgtext.epub" 1 "$work/svg.png" --size 600x800 || fail "render svg"
mapfile -t lines < <(bands "$work/svg.png")
[ "${#lines[@]}" -eq 1 ] || fail "svg: ${#lines[@]} bands of ink"
set -- ${lines[0]}
shift 2
[ $# -eq 7 ] || fail "svg: $# strokes ($*), not 7 set apart"
if [ $# -eq 7 ]; then
  lefts=()
  for r in "$@"; do lefts+=("${r%-*}"); done
  step=$((lefts[1] - lefts[0]))
  [ "$step" -gt 20 ] || fail "svg: strokes $step px apart"
  for k in 2 3 4 5 6; do
    d=$((lefts[k] - lefts[k - 1]))
    [ $((d - step)) -le 2 ] && [ $((step - d)) -le 2 ] || fail "svg: strokes $k apart by $d, not $step"
  done
fi
[ "$status" -eq 0 ] && echo "ok"
exit $status
