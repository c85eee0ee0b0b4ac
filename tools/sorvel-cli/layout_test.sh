#!/usr/bin/env bash
# Checks sorvel-cli layout: a PNG of the box with its margin, ink in it, and
# clear failures for bad arguments. Uses the corpus's samples when present.
# Usage: layout_test.sh SORVEL_CLI CORPUS_DIR
set -u
cli=$1
corpus=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
[ -f "$font" ] || { echo "layout checks skipped: $font missing"; exit 0; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

size() {  # WIDTH HEIGHT of a PNG
  echo "$((16#$(od -An -tx1 -j16 -N4 "$1" | tr -d ' \n'))) $((16#$(od -An -tx1 -j20 -N4 "$1" | tr -d ' \n')))"
}

printf 'Typesetting hyphenation demonstration paragraphs\n\xe4\xb8\xad\xe6\x96\x87\xe6\x8e\x92\xe7\x89\x88\xe3\x80\x82\n' > "$out/t.txt"
"$cli" layout "$font" 16 200 120 "$out/t.txt" "$out/a.png" || fail "layout exited non-zero"
[ "$(head -c 8 "$out/a.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "layout did not write a PNG"
[ "$(size "$out/a.png")" = "216 136" ] || fail "picture is $(size "$out/a.png")"
"$cli" layout "$font" 16 120 200 "$out/t.txt" "$out/v.png" --vertical || fail "vertical exited non-zero"
cmp -s "$out/a.png" "$out/v.png" && fail "vertical picture equals the horizontal one"
if command -v convert >/dev/null; then
  ink=$(convert "$out/a.png" -format '%[fx:minima.r]' info:)
  [ "$ink" = "0" ] || fail "no black ink in the picture ($ink)"
fi

"$cli" layout "$font" 0 200 120 "$out/t.txt" "$out/b.png" 2>/dev/null && fail "size 0 exited 0"
"$cli" layout "$font" 16 0 120 "$out/t.txt" "$out/b.png" 2>/dev/null && fail "width 0 exited 0"
"$cli" layout "$font" 16 200 120 "$out/t.txt" "$out/b.png" --sideways 2>/dev/null &&
  fail "unknown option exited 0"
err=$("$cli" layout "$font" 16 200 120 "$out/none.txt" "$out/b.png" 2>&1) && fail "missing text exited 0"
case $err in *"none.txt"*": 1"*) ;; *) fail "missing text message: $err" ;; esac
"$cli" layout "$font.missing" 16 200 120 "$out/t.txt" "$out/c.png" 2>/dev/null &&
  fail "missing font exited 0"
[ ! -e "$out/c.png" ] || fail "missing font still wrote a picture"

# A box too small for the text still draws what fits and says so.
err=$("$cli" layout "$font" 16 60 20 "$out/t.txt" "$out/d.png" 2>&1) || fail "small box exited non-zero"
case $err in *"holds"*) ;; *) fail "small box message: $err" ;; esac

for sample in de_utf-8.txt ja_utf-8.txt; do
  [ -f "$corpus/txt/$sample" ] || continue
  "$cli" layout "$font" 16 480 640 "$corpus/txt/$sample" "$out/$sample.png" ||
    fail "layout of $sample exited non-zero"
  "$cli" layout "$font" 16 480 640 "$corpus/txt/$sample" "$out/$sample.v.png" --vertical ||
    fail "vertical layout of $sample exited non-zero"
done
echo "sorvel-cli layout checks passed"
