#!/usr/bin/env bash
# Checks sorvel-cli entries/extract on the sample book against unzip, and
# the text command on a Debian font when it is installed.
# Usage: cli_test.sh SORVEL_CLI SAMPLE_EPUB
set -u
cli=$1
book=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=$'20\tmimetype\n0\tMETA-INF/\n252\tMETA-INF/container.xml\n0\tOEBPS/\n599\tOEBPS/content.opf\n364\tOEBPS/chapter1.xhtml'
[ "$("$cli" entries "$book")" = "$expected" ] || fail "entries listing differs"

if command -v unzip >/dev/null; then
  for entry in mimetype META-INF/container.xml OEBPS/content.opf OEBPS/chapter1.xhtml; do
    cmp -s <("$cli" extract "$book" "$entry") <(unzip -p "$book" "$entry") ||
      fail "extract $entry differs from unzip -p"
  done
fi

err=$("$cli" extract "$book" no/such/entry 2>&1 >/dev/null) && fail "missing entry exited 0"
case $err in *"$book"*": 1"*) ;; *) fail "missing entry message: $err" ;; esac
err=$("$cli" entries "$book.missing" 2>&1 >/dev/null) && fail "missing book exited 0"
case $err in *"$book.missing: 2002, no such file or folder"*) ;; *) fail "missing book message: $err" ;; esac
"$cli" frobnicate "$book" 2>/dev/null && fail "unknown command exited 0"

# structure and book-text: the chapter's text from its document structure.
lines=$'Chapter One\nThe lamp on the desk was the only light in the room, and it was enough.\nShe turned the page and read on, slowly, the way one reads a letter twice.'
[ "$("$cli" structure "$book" OEBPS/chapter1.xhtml --text)" = "$lines" ] || fail "structure --text differs"
[ "$("$cli" structure "$book" OEBPS/chapter1.xhtml --no-css --text)" = "$lines" ] || fail "structure --no-css --text differs"
[ "$("$cli" book-text "$book")" = "$lines" ] || fail "book-text differs"
[ "$("$cli" book-text "$book" --no-css)" = "$lines" ] || fail "book-text --no-css differs"
dump=$("$cli" structure "$book" OEBPS/chapter1.xhtml) || fail "structure exited non-zero"
[ "$(grep -c $'^paragraph\t' <<<"$dump")" -eq 3 ] || fail "structure: not three paragraphs"
grep -q $'^piece\t3\t3\t0\t166+11\t.*heading=1 .*\tChapter One$' <<<"$dump" || fail "structure: heading run"
err=$("$cli" structure "$book" OEBPS/none.xhtml 2>&1 >/dev/null) && fail "missing chapter exited 0"
case $err in *"OEBPS/none.xhtml"*": 1"*) ;; *) fail "missing chapter message: $err" ;; esac
"$cli" structure "$book" OEBPS/chapter1.xhtml --bogus 2>/dev/null && fail "unknown option exited 0"

# text: a PNG just large enough for one line; bad sizes and fonts fail.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ -f "$font" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  "$cli" text "$font" 24 "Hello" "$out/a.png" || fail "text exited non-zero"
  [ "$(head -c 8 "$out/a.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
    fail "text did not write a PNG"
  w=$((16#$(od -An -tx1 -j16 -N4 "$out/a.png" | tr -d ' \n')))
  h=$((16#$(od -An -tx1 -j20 -N4 "$out/a.png" | tr -d ' \n')))
  [ "$w" -gt 30 ] && [ "$w" -lt 120 ] && [ "$h" -gt 10 ] && [ "$h" -lt 60 ] ||
    fail "text picture is ${w}x${h}"
  "$cli" text "$font" 0 "Hello" "$out/b.png" 2>/dev/null && fail "size 0 exited 0"
  "$cli" text "$font.missing" 24 "Hello" "$out/c.png" 2>/dev/null && fail "missing font exited 0"
  [ ! -e "$out/c.png" ] || fail "missing font still wrote a picture"
fi
echo "sorvel-cli checks passed"
