#!/usr/bin/env bash
# --margin on every kind of page: the ink of a page stays inside the margin,
# a wider margin makes more pages, no margin lets the text reach the edge,
# 24 is the default, and fixed PDF pages draw the whole crop box whatever it
# is. A small EPUB and a plain-text book are made here; the reflowed PDF is
# a corpus book (skipped without the corpus).
# Usage: margin_test.sh SORVEL_CLI [CORPUS_DIR]
set -u
cli=$1
corpus=${2:-}
here=$(dirname "$0")
fail() { echo "FAIL: $*" >&2; status=1; }
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 0; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/plain.epub" <<'PY'
import sys, zipfile
words = "the quick brown fox jumps over the lazy dog and keeps running far away".split()
paras = "".join("<p>%d %s</p>" % (i, " ".join(words[(i + k) % len(words)] for k in range(40)))
                for i in range(40))
opf = """<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">m</dc:identifier>
<dc:title>Margins</dc:title><dc:language>en</dc:language></metadata>
<manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine><itemref idref="a"/></spine></package>"""
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
    z.writestr("META-INF/container.xml", """<?xml version="1.0"?><container version="1.0"
xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="p.opf"
media-type="application/oebps-package+xml"/></rootfiles></container>""")
    z.writestr("p.opf", opf)
    z.writestr("a.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head>'
               '<body>%s</body></html>' % paras)
PY
for p in $(seq 1 60); do
  echo "Line $p of a plain book, long enough to wrap on a narrow page and fill it to the edge."
done >"$work/plain.txt"

books=("$work/plain.epub" "$work/plain.txt")
reflow=()
pdf=$corpus/pdf/tracemonkey.pdf
if [ -f "$pdf" ]; then books+=("$pdf"); reflow=(--reflow); else echo "no corpus: reflowed PDF pages skipped"; fi

size=(--size 400x500)
for book in "${books[@]}"; do
  name=$(basename "$book")
  extra=()
  [ "$book" = "$pdf" ] && extra=("${reflow[@]}")
  # Page 2 of the PDF: page 1 opens with a wide title block.
  page=1
  [ "$book" = "$pdf" ] && page=2
  "$cli" render "$book" $page "$work/m60.png" "${size[@]}" --margin 60 "${extra[@]}" ||
    { fail "$name: render --margin 60"; continue; }
  read -r l t r b < <(python3 "$here/png_ink.py" "$work/m60.png" | head -1)
  [ "$l" != none ] || { fail "$name: a blank page"; continue; }
  # A glyph's ink may lean a pixel or two past its box.
  [ "$l" -ge 58 ] && [ "$t" -ge 58 ] && [ "$r" -le 342 ] && [ "$b" -le 442 ] ||
    fail "$name: ink at $l $t $r $b, outside a 60 px margin of 400x500"
  "$cli" render "$book" $page "$work/m0.png" "${size[@]}" --margin 0 "${extra[@]}" ||
    { fail "$name: render --margin 0"; continue; }
  read -r l t r b < <(python3 "$here/png_ink.py" "$work/m0.png" | head -1)
  [ "$l" -lt 30 ] && [ "$r" -gt 370 ] || fail "$name: with no margin the ink stays at $l..$r"
  count() { "$cli" pages "$book" "${size[@]}" "${extra[@]}" "$@" | sed -n 's/^pages\t//p'; }
  n0=$(count --margin 0) n24=$(count --margin 24) n100=$(count --margin 100) nd=$(count)
  [ -n "$n0" ] && [ -n "$n100" ] && [ "$n0" -lt "$n100" ] ||
    fail "$name: $n0 pages without a margin, $n100 with 100 px"
  [ "$nd" = "$n24" ] || fail "$name: $nd pages by default, $n24 with --margin 24"
done

# Fixed PDF pages have no margin: the option is taken and changes nothing.
if [ -f "$pdf" ]; then
  "$cli" render "$pdf" 1 "$work/f.png" --dpi 48 && "$cli" render "$pdf" 1 "$work/f60.png" --dpi 48 --margin 60 ||
    fail "tracemonkey: render --margin on a fixed page"
  cmp -s "$work/f.png" "$work/f60.png" || fail "tracemonkey: --margin changed a fixed page"
fi

# A margin that leaves no room, or a negative one, is refused as usage.
for m in 200 250 -1 x; do
  "$cli" pages "$work/plain.txt" "${size[@]}" --margin "$m" >/dev/null 2>&1
  [ $? -eq 2 ] || fail "--margin $m on 400x500 not refused with 2"
done
"$cli" pages "$work/plain.epub" --size 400x500 --margin 199 >/dev/null || fail "--margin 199 on 400x500 refused"
[ $status -eq 0 ] && echo "margin checks passed"
exit $status
