#!/usr/bin/env bash
# engine-threads on a few books of each format, four threads: every task
# does its work (the ThreadSanitizer run of scripts/tsan-engines.sh takes
# the same program over more books).
set -euo pipefail
tool="$1"
testdata="$2"
corpus="${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  for c in 1 2 3; do
    printf '第%s章 风起\n' "$c"
    for p in $(seq 1 30); do printf '　　天色渐晚，城里的灯火亮了起来。He walked on. %s\n' "$n"; done
  done > "$work/book$n.txt"
done
books=("$testdata/zip/sample.epub" "$work/book1.txt" "$work/book2.txt"
       "$testdata/fuzz/pdf_document/boxes_rotate.pdf")
if [ -n "$corpus" ] && [ -d "$corpus/epub" ] && [ -d "$corpus/pdf" ]; then
  books+=("$corpus/epub/georgia-cfi.epub" "$corpus/pdf/alphatrans.pdf")
fi
out=$("$tool" --threads 4 --pages 2 "${books[@]}")
echo "$out" | grep -q $'\tfailures\t0$'
pages=$(echo "$out" | cut -f 6)
[ "$pages" -gt 4 ]
# Nothing to work on is a usage error.
! "$tool" --threads 4 2>/dev/null
echo ok
