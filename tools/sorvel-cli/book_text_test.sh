#!/usr/bin/env bash
# book-text on every corpus EPUB: without the book's sheets its text is,
# white space aside, the body text xsltproc reads from the spine chapters
# (testdata/html/body_text.xsl); with them it keeps that text's order and
# loses only what the sheets hide (nothing in the books listed below).
# Usage: book_text_test.sh SORVEL_CLI CORPUS_DIR XSL
set -u
cli=$1
corpus=$2/epub
xsl=$3
fail() { echo "FAIL: $*" >&2; status=1; }
[ -d "$corpus" ] || { echo "no corpus at $corpus: skipped"; exit 0; }
command -v xsltproc >/dev/null || { echo "no xsltproc: skipped"; exit 0; }
command -v python3 >/dev/null && command -v unzip >/dev/null || { echo "no python3 or unzip: skipped"; exit 0; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
squeeze() { tr -d ' \t\n\r\f'; }
for book in "$corpus"/*.epub; do
  name=$(basename "$book")
  : >"$work/reference"
  rm -rf "$work/book"
  unzip -q -o "$book" -d "$work/book" || { fail "$name: unzip"; continue; }
  while IFS=$'\t' read -r kind _ entry; do
    [ "$kind" = spine ] || continue
    case "${entry,,}" in *.xhtml | *.html | *.htm | *.xml) ;; *) continue ;; esac
    xsltproc --html --encoding UTF-8 "$xsl" "$work/book/$entry" 2>/dev/null >>"$work/reference"
  done < <("$cli" info "$book")
  squeeze <"$work/reference" >"$work/a.ref"
  "$cli" book-text "$book" --no-css >"$work/a.txt" || { fail "$name: book-text --no-css exited non-zero"; continue; }
  "$cli" book-text "$book" >"$work/b.txt" || { fail "$name: book-text exited non-zero"; continue; }
  squeeze <"$work/a.txt" >"$work/a.got"
  squeeze <"$work/b.txt" >"$work/b.got"
  if ! cmp -s "$work/a.ref" "$work/a.got"; then
    at=$(cmp "$work/a.ref" "$work/a.got" 2>/dev/null | awk '{print $5}' | tr -d ,)
    fail "$name: book-text --no-css differs from the body text at byte ${at:-?}"
  fi
  case $name in
    regime-anticancer-arabic.epub | wasteland-otf-obf.epub)
      cmp -s "$work/a.got" "$work/b.got" || fail "$name: the sheets changed the text" ;;
    *)
      # The sheets may change letter case (text-transform, small capitals).
      python3 - "$work/b.got" "$work/a.got" <<'PY' || fail "$name: book-text is not a part of the --no-css text"
import sys
import unicodedata
fold = lambda t: unicodedata.normalize("NFKC", t).casefold()
needle = fold(open(sys.argv[1], encoding="utf-8").read())
hay = iter(fold(open(sys.argv[2], encoding="utf-8").read()))
sys.exit(0 if all(c in hay for c in needle) else 1)
PY
      ;;
  esac
done
[ $status -eq 0 ] && echo "book-text checks passed"
exit $status
