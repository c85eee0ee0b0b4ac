#!/bin/bash
# sorvel-cli info and pages on PDF books: the lines' form, the password
# answers, and page lines that agree with pdfinfo.
set -u
cli=$1
corpus=${2:-}
dir=$corpus/pdf
if [ ! -d "$dir" ]; then echo "no corpus: skipped"; exit 0; fi
fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }

out=$("$cli" info "$dir/tracemonkey.pdf") || { echo "FAIL: info tracemonkey"; exit 1; }
check '[ "$(echo "$out" | head -1 | cut -f1)" = title ]' "title first"
check 'echo "$out" | grep -qx "encrypt	none"' "encrypt none"
check 'echo "$out" | grep -qx "pages	14"' "pages 14"
check 'echo "$out" | grep -qx "page	1	612	792	0	0 0 612 792	0 0 612 792	1"' "page 1 line"
check '[ "$(echo "$out" | grep -c "^page	")" = 14 ]' "14 page lines"
check '[ "$("$cli" pages "$dir/tracemonkey.pdf" | tr "\n" " ")" = "pages	14 chapter	0	1	14 " ]' "pages"

f="$dir/qpdf-c-r4.pdf"
"$cli" info "$f" >/dev/null 2>&1; check '[ $? -ne 0 ]' "no password fails"
check '"$cli" info "$f" 2>&1 | grep -q ": 1012, a password is needed$"' "1012 without a password"
check '"$cli" info "$f" --password wrong 2>&1 | grep -q ": 1013, the password is wrong$"' "1013 for a wrong password"
check '"$cli" info "$f" --password user2 | grep -q "^encrypt	Standard	4	4	128	.*	user$"' "user password"
check '"$cli" info "$f" --password owner2 | grep -q "^encrypt	Standard	.*	owner$"' "owner password"

if command -v pdfinfo >/dev/null; then
  for f in "$dir/vertical.pdf" "$dir/TAMReview.pdf"; do
    n=$("$cli" pages "$f" | head -1 | cut -f2)
    ours=$("$cli" info "$f" | awk -F'\t' '$1=="page"{print $2, $5}')
    theirs=$(pdfinfo -box -f 1 -l "$n" "$f" | awk '/ rot:/{print $2, $4}')
    check '[ "$ours" = "$theirs" ]' "rotation of $(basename "$f") equals pdfinfo"
  done
fi
exit $fail
