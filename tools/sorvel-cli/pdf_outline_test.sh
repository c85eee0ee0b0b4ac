#!/bin/bash
# The toc lines of sorvel-cli info for every corpus PDF with an outline,
# against qpdf's --json outlines and mutool show FILE outline: titles,
# depths and destination pages.
set -u
cli=$1
corpus=${2:-}
dir=$corpus/pdf
if [ ! -d "$dir" ]; then echo "no corpus: skipped"; exit 0; fi
if ! command -v qpdf >/dev/null || ! command -v python3 >/dev/null; then
  echo "qpdf or python3 missing: skipped"; exit 0
fi
password() {
  case "$1" in
    qpdf-c-r2) echo user1 ;;
    qpdf-c-r3|qpdf-c-r4) echo user2 ;;
    qpdf-c-r5-in) echo user3 ;;
    qpdf-c-r6-in) echo user4 ;;
    *U=view*) echo view ;;
    *O=master*) echo master ;;
    *O=view*) echo view ;;
    *) echo "" ;;
  esac
}
flatten='
import json, sys
def walk(items, depth):
    for i in items:
        page = i.get("destpageposfrom1") or 0
        title = " ".join(i.get("title", "").split())
        print("toc\t%d\t%s\t%d" % (depth, title, page))
        walk(i.get("kids", []), depth + 1)
walk(json.load(sys.stdin).get("outlines", []), 1)
'
# mutool's outline lines: markers, one tab per level, "TITLE", #page=N.
mutool_flatten='
import re, sys
for line in sys.stdin:
    m = re.match(r"^([^\"]*)\"(.*)\"\t?(.*)$", line.rstrip("\n"))
    if not m:
        continue
    depth = m.group(1).count("\t")
    page = re.search(r"#page=(\d+)", m.group(3))
    print("toc\t%d\t%s\t%s" % (depth, " ".join(m.group(2).split()), page.group(1) if page else 0))
'
fail=0
checked=0
for f in "$dir"/*.pdf; do
  stem=$(basename "$f" .pdf)
  pw=$(password "$stem")
  if [ -n "$pw" ]; then
    theirs=$(qpdf --password="$pw" --json --json-key=outlines "$f" 2>/dev/null | python3 -c "$flatten" 2>/dev/null)
    ours=$("$cli" info "$f" --password "$pw" 2>/dev/null | grep -a "^toc$(printf '\t')")
  else
    theirs=$(qpdf --json --json-key=outlines "$f" 2>/dev/null | python3 -c "$flatten" 2>/dev/null)
    ours=$("$cli" info "$f" 2>/dev/null | grep -a "^toc$(printf '\t')")
  fi
  [ -z "$theirs" ] && [ -z "$ours" ] && continue
  if command -v mutool >/dev/null; then
    mu=$(mutool show ${pw:+-p "$pw"} "$f" outline 2>/dev/null | python3 -c "$mutool_flatten" 2>/dev/null)
    if [ "$ours" != "$mu" ]; then
      echo "FAIL: outline of $stem differs from mutool"
      diff <(echo "$ours") <(echo "$mu") | head -10
      fail=1
    fi
  fi
  checked=$((checked + 1))
  if [ "$ours" != "$theirs" ]; then
    echo "FAIL: outline of $stem differs from qpdf"
    diff <(echo "$ours") <(echo "$theirs") | head -10
    fail=1
  fi
done
echo "$checked outlines compared"
exit $fail
