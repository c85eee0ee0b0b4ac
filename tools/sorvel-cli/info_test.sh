#!/usr/bin/env bash
# Checks sorvel-cli info: the sample book zipped and unpacked, a book the
# kind test refuses, and corpus books when the corpus is present.
# Usage: info_test.sh SORVEL_CLI SAMPLE_EPUB CORPUS_DIR
set -u
cli=$1
book=$2
corpus=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

expected=$'title\tA Small Sample\nlanguage\ten\nidentifier\turn:uuid:6f1c2d4e-0a7b-4c1e-9d3f-5b8e2a7c9d10\nspine\t0\tOEBPS/chapter1.xhtml'
[ "$("$cli" info "$book")" = "$expected" ] || fail "info of the sample differs"

# The same book unpacked into a folder, entry by entry.
mkdir -p "$out/book"
while IFS=$'\t' read -r size name; do
  case $name in */) mkdir -p "$out/book/$name" ;; *) mkdir -p "$(dirname "$out/book/$name")"
    "$cli" extract "$book" "$name" > "$out/book/$name" ;; esac
done < <("$cli" entries "$book")
[ "$("$cli" info "$out/book")" = "$expected" ] || fail "info of the unpacked sample differs"

printf 'plain text\n' > "$out/a.txt"
[ "$("$cli" info "$out/a.txt")" = $'title\ta\nencoding\tGB18030' ] || fail "plain text info differs"
err=$("$cli" info "$out/missing.epub" 2>&1 >/dev/null) && fail "missing book exited 0"
case $err in *": 2002"*) ;; *) fail "missing book message: $err" ;; esac
rm "$out/book/mimetype"
mkdir -p "$out/bad" && cp -r "$out/book/." "$out/bad/"
err=$("$cli" info "$out/bad" 2>&1 >/dev/null) && fail "book without mimetype exited 0"
case $err in *": 2011"*) ;; *) fail "book without mimetype message: $err" ;; esac

k="$corpus/epub/kusamakura-japanese-vertical-writing.epub"
if [ -f "$k" ]; then
  "$cli" info "$k" | grep -qx $'title\t草枕' || fail "kusamakura title"
  [ "$("$cli" info "$k" | grep -c '^spine')" = 16 ] || fail "kusamakura spine"
  "$cli" info "$k" | grep -qx $'spine\t2\tOPS/xhtml/一.xhtml' || fail "kusamakura spine path"
  # The navigation document's 14 entries (the NCX's 15 add the cover).
  [ "$("$cli" info "$k" | grep -c '^toc')" = 14 ] || fail "kusamakura toc"
  [ "$("$cli" info "$k" | grep -m1 '^toc')" = $'toc\t1\t一\tOPS/xhtml/一.xhtml' ] || fail "kusamakura first toc line"
fi
j="$corpus/epub/jlreq-in-japanese.epub"
if [ -f "$j" ]; then
  [ "$("$cli" info "$j" | grep -c '^spine')" = 159 ] || fail "jlreq spine"
  [ "$("$cli" info "$j" | grep -c $'^toc\t3\t')" = 98 ] || fail "jlreq toc depth"
  [ "$("$cli" info "$j" | grep -m1 '^toc')" = $'toc\t1\t第1章 序論\tOEBPS/xhtml/introduction.xhtml#introduction' ] ||
    fail "jlreq first toc line"
  # The toc lines follow the spine lines.
  [ "$("$cli" info "$j" | tail -n 1 | cut -f1)" = toc ] || fail "jlreq toc order"
fi
g="$corpus/epub/georgia-cfi.epub"
if [ -f "$g" ]; then
  # No NCX: the toc lines come from the navigation document alone.
  [ "$("$cli" info "$g" | grep -c '^toc')" = 10 ] || fail "georgia toc"
  [ "$("$cli" info "$g" | grep '^toc' | sed -n 2p)" = $'toc\t2\tClimate and Soils\tEPUB/georgia.xhtml#d10e85' ] ||
    fail "georgia nested toc line"
fi
echo "sorvel-cli info checks passed"
