#!/bin/bash
# sorvel-cli page-text on PDF books: a form feed line after every page, each
# page's characters close to pdftotext's (NFKC, white space and directional
# marks left out) and, where book-text reads PDF, within book-text's page.
set -u
cli=$1
corpus=${2:-}
dir=$corpus/pdf
if [ ! -d "$dir" ]; then echo "no corpus: skipped"; exit 0; fi
fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cli" page-text "$dir/tracemonkey.pdf" > "$tmp/tm.txt" || { echo "FAIL: page-text tracemonkey"; exit 1; }
check '[ "$(grep -c $'"'"'^\f$'"'"' "$tmp/tm.txt")" = 14 ]' "14 form feed lines"
check '[ "$(tail -c 2 "$tmp/tm.txt" | od -An -c | tr -d " ")" = "\f\n" ]' "ends with a form feed line"
check 'grep -q "Trace-based Just-in-Time" "$tmp/tm.txt"' "the title is read"
"$cli" page-text "$dir/no-such-book.pdf" >/dev/null 2>&1; check '[ $? -ne 0 ]' "a missing book fails"
"$cli" page-text "$dir/qpdf-c-r4.pdf" >/dev/null 2>&1; check '[ $? -ne 0 ]' "no password fails"
check '"$cli" page-text "$dir/qpdf-c-r4.pdf" --password user2 | grep -q $'"'"'^\f$'"'"'' "user password"
"$cli" page-text "$dir/tracemonkey.pdf" --bogus >/dev/null 2>&1; check '[ $? -eq 2 ]' "unknown option"
# Reflowed pages: as many form feed lines as pages says, and a drawn page.
n=$("$cli" pages "$dir/tracemonkey.pdf" --reflow --size 600x800 --font-size 16 | sed -n 's/^pages\t//p')
check '[ -n "$n" ] && [ "$n" -gt 14 ]' "reflowed tracemonkey has more pages than the book"
check '[ "$("$cli" page-text "$dir/tracemonkey.pdf" --reflow | grep -c $'"'"'^\f$'"'"')" = "$n" ]' "a form feed line per reflowed page"
check '"$cli" render "$dir/tracemonkey.pdf" 2 "$tmp/r.png" --reflow && [ -s "$tmp/r.png" ]' "render --reflow writes a page"
"$cli" render "$dir/tracemonkey.pdf" 100000 "$tmp/r.png" --reflow >/dev/null 2>&1; check '[ $? -ne 0 ]' "a reflowed page past the end fails"

# Pages whose reference text the text pass does not reach (an annotation's
# appearance): floors keep them from getting worse.
floors="annotation-freetext:1:0.34"

# Per page multiset comparison; prints the pages below the bound.
compare() {  # mode (overlap|within) ours theirs
  python3 - "$@" <<'PY'
import sys, unicodedata
from collections import Counter
mode, ours, theirs = sys.argv[1], sys.argv[2], sys.argv[3]
name = sys.argv[4] if len(sys.argv) > 4 else ''
floor = {}
for item in (sys.argv[5] if len(sys.argv) > 5 else '').split():
    book, page, value = item.split(':')
    if book == name: floor[int(page)] = float(value)
def pages(path):
    text = open(path, encoding='utf-8', errors='replace').read()
    return text.split('\f')
skip = {0x200e, 0x200f, 0x061c, 0xfeff} | set(range(0x202a, 0x202f)) | set(range(0x2066, 0x206a))
def bag(s):
    s = unicodedata.normalize('NFKC', s)
    return Counter(c for c in s if not c.isspace() and unicodedata.category(c) != 'Cc' and ord(c) not in skip)
a, b = pages(ours), pages(theirs)
bad = []
for i in range(max(len(a), len(b)) - 1):
    x, y = bag(a[i] if i < len(a) else ''), bag(b[i] if i < len(b) else '')
    common = sum((x & y).values())
    if mode == 'overlap':
        total = max(sum(x.values()), sum(y.values()))
        if total and common / total < floor.get(i + 1, 0.99): bad.append('page %d %.4f' % (i + 1, common / total))
    elif common < sum(x.values()):
        bad.append('page %d: %d characters not in book-text' % (i + 1, sum(x.values()) - common))
print('; '.join(bad))
PY
}

if command -v pdftotext >/dev/null && command -v python3 >/dev/null; then
  for name in tracemonkey nested_outline vertical shading_extend alphatrans annotation-freetext \
              annotation-highlight cid_cff text_clip_cff_cid; do
    f="$dir/$name.pdf"
    [ -f "$f" ] || continue
    "$cli" page-text "$f" > "$tmp/ours.txt" || { echo "FAIL: page-text $name"; fail=1; continue; }
    pdftotext -q -enc UTF-8 "$f" "$tmp/theirs.txt"
    bad=$(compare overlap "$tmp/ours.txt" "$tmp/theirs.txt" "$name" "$floors")
    check '[ -z "$bad" ]' "$name: overlap with pdftotext below 0.99: $bad"
  done
fi

# book-text of a PDF, where it is built, holds every page's characters.
if command -v python3 >/dev/null && "$cli" book-text "$dir/tracemonkey.pdf" > "$tmp/book.txt" 2>/dev/null &&
   [ "$(grep -c $'^\f$' "$tmp/book.txt")" = 14 ]; then
  for name in tracemonkey nested_outline vertical TAMReview; do
    f="$dir/$name.pdf"
    [ -f "$f" ] || continue
    "$cli" page-text "$f" > "$tmp/ours.txt" && "$cli" book-text "$f" > "$tmp/book.txt"
    bad=$(compare within "$tmp/ours.txt" "$tmp/book.txt")
    check '[ -z "$bad" ]' "$name: page-text outside book-text: $bad"
  done
else
  echo "book-text does not read PDF here: containment not checked"
fi
exit $fail
