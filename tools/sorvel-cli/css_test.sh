#!/usr/bin/env bash
# Checks sorvel-cli css: a .css file with an import beside it, a missing
# file, and corpus books when the corpus is present.
# Usage: css_test.sh SORVEL_CLI CORPUS_DIR
set -u
cli=$1
corpus=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

mkdir -p "$out/css"
printf '@import url(b.css) screen;\np, h1.x { color: red !important; margin: 0 }\n@media print { q { color: red } }\n@media (min-width: 10px) { r { padding: 1px } }\n@font-face { font-family: "F"; src: url(f.otf) }\n' > "$out/css/a.css"
printf 'b { color: blue }\n' > "$out/css/b.css"
expected=$'sheet\ta.css\nrule\t1\t1\tp\ttext margin\t!color\nrule\t2\t11\th1.x\ttext margin\t!color\nfont-face\tF\nimport\tb.css\tb.css\tscreen\nmedia\tall and (min-width: 10px)\n  rule\t3\t1\tr\tpadding\nend media\nsheet\tb.css\nrule\t1\t1\tb\ttext'
got=$("$cli" css "$out/css/a.css") || fail "css of a file exited non-zero"
[ "$got" = "$expected" ] || fail "css of a file differs: $got"
err=$("$cli" css "$out/missing.css" 2>&1 >/dev/null) && fail "missing file exited 0"
case $err in *": 2002"*) ;; *) fail "missing file message: $err" ;; esac

if [ -d "$corpus/epub" ]; then
  got=$("$cli" css "$corpus/epub/wasteland-otf-obf.epub") || fail "css of wasteland exited non-zero"
  [ "$(grep -c '^sheet' <<< "$got")" = 3 ] || fail "wasteland: not three sheets"
  [ "$(grep -c '^font-face	OldStandard' <<< "$got")" = 3 ] || fail "wasteland: not three faces"
  got=$("$cli" css "$corpus/epub/moby-dick.epub") || fail "css of moby-dick exited non-zero"
  grep -q $'^media\tall and (orientation: landscape)$' <<< "$got" || fail "moby-dick: no landscape block"
fi
exit 0
