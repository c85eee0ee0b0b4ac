#!/usr/bin/env bash
# sorvel-cli on plain-text books: info, pages, render and book-text on a
# generated book, and every corpus sample when the corpus is there.
set -euo pipefail
cli="$1"
corpus="${2:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book="$work/风起.txt"
{
  for c in 1 2; do
    printf '第%s章 风起\n' "$c"
    for p in $(seq 1 40); do
      printf '　　天色渐晚，城里的灯火亮了起来。He walked along the river. 远处传来钟声。\n'
    done
  done
} > "$book"
"$cli" info "$book" > "$work/info"
grep -qx $'title\t风起' "$work/info"
grep -qx $'encoding\tUTF-8' "$work/info"
grep -qx $'toc\t1\t第1章 风起\t0' "$work/info"
[ "$(grep -c $'^toc\t1\t第2章 风起\t[0-9]*$' "$work/info")" -eq 1 ]
# find: one line per match with its byte range and a snippet holding it.
"$cli" find "$book" 钟声 > "$work/find"
[ "$(wc -l < "$work/find")" -eq 80 ]
first=$(head -n 1 "$work/find" | cut -f 2)
[ "$(tail -c +$((first + 1)) "$book" | head -c 6)" = "钟声" ]
head -n 1 "$work/find" | grep -q $'^0\t[0-9]*\t'$((first + 6))$'\t.*钟声'
[ "$("$cli" find "$book" nowhere-in-it | wc -l)" -eq 0 ]
! "$cli" find "$book" "" 2>/dev/null
"$cli" pages "$book" --size 300x400 --font-size 16 > "$work/pages"
n=$(sed -n 's/^pages\t//p' "$work/pages")
[ "$n" -gt 2 ]
grep -qx $'chapter\t0\t1\t'"$n" "$work/pages"
"$cli" render "$book" 1 "$work/one.png" --size 300x400
[ "$(head -c 4 "$work/one.png" | od -An -c | tr -d ' ')" = "211PNG" ]
"$cli" render "$book" 1 "$work/p%d.png" --pages 2-3 --size 300x400
[ -s "$work/p2.png" ] && [ -s "$work/p3.png" ]
# Pages are found only up to the one drawn; the last still draws, and past
# it the whole count is named.
"$cli" render "$book" "$n" "$work/last.png" --size 300x400
[ -s "$work/last.png" ]
! "$cli" render "$book" $((n + 1)) "$work/x.png" --size 300x400 2> "$work/err"
grep -q "has $n pages" "$work/err"
# A bad option fails.
! "$cli" pages "$book" --size 0x10 2>/dev/null
[ "$("$cli" book-text "$book" | wc -l)" -eq 82 ]
if [ -n "$corpus" ] && [ -d "$corpus/txt" ]; then
  # A few encodings through the whole command; the engine's own tests step
  # every sample.
  for f in "$corpus"/txt/{zh_gb18030.txt,ja_shift_jis.txt,fr_utf-16.be,ru_koi8-r.txt}; do
    "$cli" info "$f" | grep -q $'^encoding\t'
    "$cli" pages "$f" | grep -q $'^pages\t'
  done
  # The code pages and escape-sequence encodings are named as detected.
  for pair in ru_windows-1251.txt:WINDOWS-1251 ar_iso-8859-6.txt:ISO-8859-6 \
              ja_iso-2022-jp.txt:ISO-2022-JP ko_johab.txt:JOHAB zh_euc-tw.txt:EUC-TW; do
    "$cli" info "$corpus/txt/${pair%%:*}" | grep -qx $'encoding\t'"${pair#*:}"
  done
  "$cli" book-text "$corpus/txt/ru_windows-1251.txt" | grep -q 'кодировка'
fi
echo ok
