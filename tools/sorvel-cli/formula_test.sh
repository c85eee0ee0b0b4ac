#!/usr/bin/env bash
# Checks sorvel-cli formula: a PNG of the formula with its margin, and clear
# failures for bad arguments and formulas.
# Usage: formula_test.sh SORVEL_CLI FONT_FILE
set -u
cli=$1
font=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$font" ] || { echo "formula checks skipped: $font missing"; exit 0; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

size() {  # WIDTH HEIGHT of a PNG
  echo "$((16#$(od -An -tx1 -j16 -N4 "$1" | tr -d ' \n'))) $((16#$(od -An -tx1 -j20 -N4 "$1" | tr -d ' \n')))"
}

"$cli" formula "$font" 32 'x = \frac{-b \pm \sqrt{b^2-4ac}}{2a}' "$out/q.png" ||
  fail "formula exited non-zero"
[ "$(head -c 8 "$out/q.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "formula did not write a PNG"
read -r w h <<<"$(size "$out/q.png")"
[ "$w" -gt 100 ] && [ "$h" -gt 50 ] || fail "picture is ${w}x${h}"
"$cli" formula "$font" 32 'x' "$out/x.png" || fail "one letter exited non-zero"
read -r w2 h2 <<<"$(size "$out/x.png")"
[ "$w2" -lt "$w" ] || fail "one letter is as wide as the quadratic formula"
"$cli" formula "$font" 32 '' "$out/e.png" || fail "empty formula exited non-zero"

"$cli" formula "$font" 32 'x_1_2' "$out/f.png" 2>/dev/null && fail "bad formula exited 0"
"$cli" formula "$font" 0 'x' "$out/f.png" 2>/dev/null && fail "size 0 exited 0"
"$cli" formula "$out/none.ttf" 32 'x' "$out/f.png" 2>/dev/null && fail "missing font exited 0"
"$cli" formula "$font" 32 'x' "$out/no/such/dir/f.png" 2>/dev/null && fail "bad output exited 0"
echo "formula checks passed"
