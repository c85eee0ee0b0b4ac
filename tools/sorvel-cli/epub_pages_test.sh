#!/usr/bin/env bash
# pages, render and page-text on EPUB books: a small book made here, then
# (when the corpus is there) moby-dick and the vertical kusamakura. Page
# lines tile the book, every page draws ink, and the pages' text holds the
# book's text (white space aside) in order, each character once.
# Usage: epub_pages_test.sh SORVEL_CLI [CORPUS_DIR]
set -u
cli=$1
corpus=${2:-}/epub
fail() { echo "FAIL: $*" >&2; status=1; }
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 0; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
squeeze() { tr -d ' \t\n\r\f'; }

python3 - "$work/small.epub" <<'PY'
import sys, zipfile
words = "the quick brown fox jumps over the lazy dog and keeps running far away".split()
paras = "".join("<p>%d %s</p>" % (i, " ".join(words[(i + k) % len(words)] for k in range(40)))
                for i in range(60))
opf = """<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">small</dc:identifier>
<dc:title>Small</dc:title><dc:language>en</dc:language></metadata>
<manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
<item id="e" href="e.xhtml" media-type="application/xhtml+xml"/>
<item id="b" href="b.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine><itemref idref="a"/><itemref idref="e"/><itemref idref="b"/></spine></package>"""
def page(body):
    return '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body>%s</body></html>' % body
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
    z.writestr("META-INF/container.xml", """<?xml version="1.0"?><container version="1.0"
xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OPS/p.opf"
media-type="application/oebps-package+xml"/></rootfiles></container>""")
    z.writestr("OPS/p.opf", opf)
    z.writestr("OPS/a.xhtml", page("<h1>Chapter one</h1>" + paras))
    z.writestr("OPS/e.xhtml", page(""))
    z.writestr("OPS/b.xhtml", page("<h1>Chapter two</h1><p>A last short page.</p>"))
PY

# Page lines: the total, then per chapter FIRST_PAGE following on and the
# counts adding up to the total.
check_pages() {
  awk -F'\t' '
    NR == 1 { if ($1 != "pages") exit 1; total = $2; next }
    $1 != "chapter" || $2 != NR - 2 || $3 != next_first { exit 1 }
    { next_first = $3 + $4; sum += $4 }
    BEGIN { next_first = 1 }
    END { exit (sum == total && total > 0) ? 0 : 1 }' "$1"
}

# Whether a PNG holds a pixel that is not white.
has_ink() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat, w, h, bpp = 8, b"", 0, 0, 4
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, color = struct.unpack(">IIBB", body[:10])
        bpp = {2: 3, 6: 4, 0: 1, 4: 2}[color]
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw, stride, prev = zlib.decompress(idat), w * bpp, bytearray(w * bpp)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        p = a + b - c
        pred = [0, a, b, (a + b) // 2,
                a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
        line[i] = (line[i] + pred) & 255
    if any(v < 200 for i, v in enumerate(line) if bpp < 4 or i % 4 != 3):
        sys.exit(0)
    prev = line
sys.exit(1)
PY
}

# The pages' text is the book's text, nothing lost or repeated.
check_text() {
  local book=$1 name=$2
  "$cli" page-text "$book" >"$work/pt" || { fail "$name: page-text exited non-zero"; return; }
  "$cli" book-text "$book" >"$work/bt" || { fail "$name: book-text exited non-zero"; return; }
  local pages feeds
  pages=$(head -1 "$work/pages" | cut -f2)
  feeds=$(grep -c $'^\f$' "$work/pt")
  [ "$feeds" -eq $((pages - 1)) ] || fail "$name: $feeds page separators for $pages pages"
  squeeze <"$work/pt" >"$work/pt.s"
  squeeze <"$work/bt" >"$work/bt.s"
  cmp -s "$work/pt.s" "$work/bt.s" || fail "$name: page-text differs from book-text at byte $(cmp "$work/pt.s" "$work/bt.s" | awk '{print $5}' | tr -d ,)"
}

small=$work/small.epub
"$cli" pages "$small" >"$work/pages" || fail "small: pages exited non-zero"
check_pages "$work/pages" || fail "small: bad page lines: $(tr '\n\t' '; ' <"$work/pages")"
grep -q $'^chapter\t1\t[0-9]*\t0$' "$work/pages" || fail "small: the empty chapter has pages"
total=$(head -1 "$work/pages" | cut -f2)
[ "$total" -ge 4 ] || fail "small: only $total pages"
"$cli" pages "$small" --size 300x400 --font-size 20 >"$work/pages.small" || fail "small: pages --size exited non-zero"
check_pages "$work/pages.small" || fail "small: bad page lines at 300x400"
[ "$(head -1 "$work/pages.small" | cut -f2)" -gt "$total" ] || fail "small: smaller pages are not more"
check_text "$small" small
"$cli" render "$small" 1 "$work/one.png" || fail "small: render exited non-zero"
has_ink "$work/one.png" || fail "small: page 1 is blank"
"$cli" render "$small" 1 "$work/p%d.png" --pages 1-"$total" || fail "small: render --pages exited non-zero"
for ((n = 1; n <= total; ++n)); do has_ink "$work/p$n.png" || fail "small: page $n is blank"; done
# Chapters are laid out side by side: a page drawn within a range is the
# page drawn alone.
for n in 1 "$total"; do
  "$cli" render "$small" "$n" "$work/alone.png" || fail "small: render $n exited non-zero"
  cmp -s "$work/alone.png" "$work/p$n.png" || fail "small: page $n differs when drawn alone"
done
"$cli" render "$small" 1 "$work/s.png" --size 200x100 --dpi 144 || fail "small: render --size exited non-zero"
# Bad requests fail with a message.
"$cli" render "$small" $((total + 1)) "$work/x.png" 2>/dev/null && fail "small: a page past the end rendered"
"$cli" render "$small" 0 "$work/x.png" 2>/dev/null; [ $? -eq 2 ] || fail "small: page 0 not refused as usage"
"$cli" render "$small" 1 "$work/x.png" --pages 1-2 2>/dev/null; [ $? -eq 2 ] || fail "small: --pages without %d accepted"
"$cli" pages "$small" --size 0x10 2>/dev/null; [ $? -eq 2 ] || fail "small: a zero size accepted"

if [ -d "$corpus" ]; then
  for name in moby-dick.epub kusamakura-japanese-vertical-writing.epub; do
    book=$corpus/$name
    [ -f "$book" ] || continue
    "$cli" pages "$book" >"$work/pages" || { fail "$name: pages exited non-zero"; continue; }
    check_pages "$work/pages" || fail "$name: bad page lines"
    check_text "$book" "$name"
    "$cli" render "$book" 5 "$work/c%d.png" --pages 5-6 || fail "$name: render exited non-zero"
    has_ink "$work/c5.png" && has_ink "$work/c6.png" || fail "$name: pages 5-6 have no ink"
    # A page drawn in a range is the page drawn alone (moby-dick: the next chapter).
    "$cli" render "$book" 6 "$work/alone.png" || fail "$name: render 6 exited non-zero"
    cmp -s "$work/alone.png" "$work/c6.png" || fail "$name: page 6 differs when drawn alone"
  done
else
  echo "no corpus: corpus books skipped"
fi
[ $status -eq 0 ] && echo "EPUB page checks passed"
exit $status
