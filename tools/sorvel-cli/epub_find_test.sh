#!/usr/bin/env bash
# find on EPUB books: a small book made here, then (with the corpus)
# moby-dick. One line per match in reading order, CHAPTER, START and END
# positions and a snippet holding the match.
# Usage: epub_find_test.sh SORVEL_CLI [CORPUS_DIR]
set -u
cli=$1
corpus=${2:-}/epub
fail() { echo "FAIL: $*" >&2; status=1; }
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 0; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/small.epub" <<'PY'
import sys, zipfile
opf = """<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">small</dc:identifier>
<dc:title>Small</dc:title><dc:language>en</dc:language></metadata>
<manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
<item id="b" href="b.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine><itemref idref="a"/><itemref idref="b"/></spine></package>"""
def page(body):
    return '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body>%s</body></html>' % body
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
    z.writestr("META-INF/container.xml", """<?xml version="1.0"?><container version="1.0"
xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OPS/p.opf"
media-type="application/oebps-package+xml"/></rootfiles></container>""")
    z.writestr("OPS/p.opf", opf)
    z.writestr("OPS/a.xhtml", page("<p>The whale rose.</p><p>A second\twhale, and a WHALE.</p>"))
    z.writestr("OPS/b.xhtml", page("<p>Last whale of all</p>"))
PY

small=$work/small.epub
"$cli" find "$small" whale >"$work/find" || fail "small: find exited non-zero"
[ "$(wc -l <"$work/find")" -eq 4 ] || fail "small: $(wc -l <"$work/find") matches, not 4"
awk -F'\t' 'NF != 4 || $2 !~ /^[0-9]+:[0-9]+:[0-9]+$/ || $3 !~ /^[0-9]+:[0-9]+:[0-9]+$/ ||
            index($2, $1 ":") != 1 || tolower($4) !~ /whale/ { exit 1 }' "$work/find" ||
  fail "small: bad lines: $(tr '\n\t' '; ' <"$work/find")"
[ "$(cut -f1 "$work/find" | tr '\n' ' ')" = "0 0 0 1 " ] || fail "small: matches not in reading order"
grep -q $'\tA second whale, and a WHALE.$' "$work/find" || fail "small: white space not collapsed"
[ -z "$("$cli" find "$small" zzqqzz)" ] || fail "small: a line for no match"
"$cli" find "$small" "" >/dev/null 2>&1; [ $? -eq 2 ] || fail "small: empty text not refused"
"$cli" find "$small" >/dev/null 2>&1; [ $? -eq 2 ] || fail "small: missing text not refused"

if [ -f "$corpus/moby-dick.epub" ]; then
  "$cli" find "$corpus/moby-dick.epub" "Call me Ishmael" >"$work/moby" || fail "moby-dick: find exited non-zero"
  head -1 "$work/moby" | grep -q $'^6\t6:.*Call me Ishmael' || fail "moby-dick: first match is not in spine item 6"
else
  echo "no corpus: moby-dick skipped"
fi
[ $status -eq 0 ] && echo "EPUB find checks passed"
exit $status
