#!/bin/bash
# sorvel-cli render on PDF books: PNG sizes from the crop box, /Rotate,
# /UserUnit and the resolution, page ranges, passwords, and the refusals.
set -u
cli=$1
corpus=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
# Width and height of a PNG file.
size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }

# One page per given page dictionary tail, with a correct cross-reference table.
python3 - "$work/made.pdf" <<'EOF'
import sys
pages = ["/MediaBox [0 0 100.5 200] /Rotate 90 /UserUnit 2",
         "/MediaBox [0 0 200 300] /CropBox [10 10 60 110]",
         "/MediaBox [0 0 0 0]",
         "/MediaBox [0 0 20000 20000]"]
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count %d /Kids [%s] >>" % (len(pages), " ".join("%d 0 R" % (i + 3) for i in range(len(pages))))]
content = 3 + len(pages)
objs += ["<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Resources << >> %s >>" % (content, p) for p in pages]
objs.append("<< /Length 0 >>\nstream\n\nendstream")
out = b"%PDF-1.7\n"
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o.encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
EOF
made=$work/made.pdf
"$cli" render "$made" 1 "$work/a.png" || fail=1
check '[ "$(size "$work/a.png")" = "534 268" ]' "turned page with /UserUnit 2: 200 x 100.5 units at 96 dpi"
"$cli" render "$made" 2 "$work/b.png" --dpi 72 || fail=1
check '[ "$(size "$work/b.png")" = "50 100" ]' "crop box at 72 dpi"
"$cli" render "$made" 2 "$work/b.png" || fail=1
check '[ "$(size "$work/b.png")" = "67 134" ]' "crop box at 96 dpi"
"$cli" render "$made" 3 "$work/c.png" --dpi 72 || fail=1
check '[ "$(size "$work/c.png")" = "612 792" ]' "an empty media box reads as US Letter"
out=$("$cli" render "$made" 4 "$work/d.png" --dpi 96 2>&1); rc=$?
check '[ $rc -ne 0 ] && echo "$out" | grep -q ": 5"' "a page over 100 megapixels is refused with 5"
check '[ ! -e "$work/d.png" ]' "nothing written for a refused page"
"$cli" render "$made" 4 "$work/d.png" --dpi 1 || fail=1
check '[ "$(size "$work/d.png")" = "278 278" ]' "the same page at 1 dpi"
"$cli" render "$made" 5 "$work/e.png" 2>/dev/null; check '[ $? -eq 1 ]' "a page past the end"
"$cli" render "$made" 0 "$work/e.png" 2>/dev/null; check '[ $? -eq 2 ]' "page 0"
"$cli" render "$made" 1 "$work/e.png" --pages 1-2 2>/dev/null; check '[ $? -eq 2 ]' "--pages without %d"
"$cli" render "$made" 1 "$work/e.png" --dpi 0 2>/dev/null; check '[ $? -eq 2 ]' "--dpi 0"
"$cli" render "$made" 1 "$work/p%d.png" --pages 1-2 --size 600x800 --font-size 20 || fail=1
check '[ "$(size "$work/p1.png")" = "534 268" ] && [ "$(size "$work/p2.png")" = "67 134" ]' "--pages 1-2"

dir=$corpus/pdf
if [ ! -d "$dir" ]; then echo "no corpus: the corpus checks skipped"; exit $fail; fi
"$cli" render "$dir/tracemonkey.pdf" 1 "$work/t.png" || fail=1
check '[ "$(size "$work/t.png")" = "816 1056" ]' "tracemonkey page 1 at 96 dpi"
"$cli" render "$dir/tracemonkey.pdf" 1 "$work/t%d.png" --pages 13-14 --dpi 72 || fail=1
check '[ "$(size "$work/t13.png")" = "612 792" ] && [ -s "$work/t14.png" ]' "tracemonkey pages 13-14 at 72 dpi"
f="$dir/qpdf-c-r4.pdf"
out=$("$cli" render "$f" 1 "$work/q.png" 2>&1); check 'echo "$out" | grep -q ": 1012, a password is needed$"' "1012 without a password"
"$cli" render "$f" 1 "$work/q.png" --password user2 || fail=1
check '[ -s "$work/q.png" ]' "rendered with the user password"
# Every page of vertical.pdf the size its info line gives.
f="$dir/vertical.pdf"
expected=$("$cli" info "$f" | awk -F'\t' '$1=="page"{w=$3*96*$8/72; h=$4*96*$8/72; printf "%d %d\n", (w==int(w))?w:int(w)+1, (h==int(h))?h:int(h)+1}')
"$cli" render "$f" 1 "$work/v%d.png" --pages 1-3 || fail=1
ours=$(for i in 1 2 3; do size "$work/v$i.png"; done)
check '[ "$ours" = "$expected" ]' "vertical.pdf sizes from the crop box"
exit $fail
