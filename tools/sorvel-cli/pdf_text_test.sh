#!/bin/bash
# sorvel-cli book-text and find on PDF books: a form feed line after every
# page, the match lines' form and order, and the errors.
set -u
cli=$1
corpus=${2:-}
dir=$corpus/pdf
if [ ! -d "$dir" ]; then echo "no corpus: skipped"; exit 0; fi
fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
tab=$(printf '\t')

f="$dir/tracemonkey.pdf"
out=$("$cli" book-text "$f") || { echo "FAIL: book-text tracemonkey"; exit 1; }
check '[ "$(printf "%s\n" "$out" | grep -cx $'"'"'\f'"'"')" = 14 ]' "14 form feed lines"
check 'printf "%s\n" "$out" | head -1 | grep -q "^Trace-based Just-in-Time"' "page 1 first line"
check '[ "$(printf "%s\n" "$out" | tail -1)" = $'"'"'\f'"'"' ]' "a form feed line ends the text"
# Page 4 of the text is what the fourth page holds: its section heading.
check 'printf "%s\n" "$out" | awk "BEGIN{RS=\"\f\n\"} NR==4" | grep -q "Trace Trees"' "page 4 in place"

hits=$("$cli" find "$f" TraceMonkey) || { echo "FAIL: find tracemonkey"; exit 1; }
check '[ "$(printf "%s\n" "$hits" | wc -l)" = 39 ]' "39 hits of TraceMonkey"
check '! printf "%s\n" "$hits" | grep -v "^0${tab}[0-9]*:[0-9]*:[0-9]*${tab}[0-9]*:[0-9]*:[0-9]*${tab}.*TraceMonkey"' "line form"
check 'printf "%s\n" "$hits" | cut -f2 | cut -d: -f1 | sort -n -c' "pages in order"
check '[ "$(printf "%s\n" "$hits" | cut -f2 | cut -d: -f1 | sort -n -u | tr "\n" " ")" = "2 3 4 5 6 9 10 11 " ]' "pages of the hits"
check '[ "$("$cli" find "$f" tracemonkey | wc -l)" = 39 ]' "case-insensitive"
check '[ -z "$("$cli" find "$f" zzqqzz)" ]' "no hit: no line"
"$cli" find "$f" "" >/dev/null 2>&1; check '[ $? -eq 2 ]' "empty text: exit 2"
"$cli" find "$f" >/dev/null 2>&1; check '[ $? -eq 2 ]' "no text: exit 2"

v=$("$cli" book-text "$dir/vertical.pdf")
check '[ "$(printf "%s\n" "$v" | grep -cx $'"'"'\f'"'"')" = 3 ]' "3 pages of vertical.pdf"
check 'printf "%s\n" "$v" | head -1 | grep -q "あいうえお"' "vertical text"

e="$dir/qpdf-c-r4.pdf"
"$cli" book-text "$e" >/dev/null 2>&1; check '[ $? -ne 0 ]' "no password fails"
check '"$cli" find "$e" a 2>&1 | grep -q ": 1012, a password is needed$"' "find: 1012 without a password"
check '"$cli" book-text "$e" --password user2 | grep -q .' "book-text with the password"
exit $fail
