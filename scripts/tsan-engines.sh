#!/bin/bash
# Opt-in ThreadSanitizer run of the three book engines: builds the engine
# with ThreadSanitizer in a build folder of its own, over cairo and pixman
# built the same way (scripts/tsan-deps.sh), and runs engine-threads on
# four books of each format (EPUB, plain text, PDF) from ../shared/corpus
# on eight threads at once. Any report fails the run; none is suppressed.
# The instrumented cairo and pixman are linked in whole ahead of everything
# else: the image decoders' librsvg (loaded at the first SVG) brings the
# shared cairo, which would otherwise serve the canvas's calls.
# Usage: tsan-engines.sh [BUILD] (default build-tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
corpus=${SORVEL_CORPUS:-$root/../shared/corpus}
prefix=$(bash "$root/scripts/tsan-deps.sh" "$build")
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_TESTS=ON -DSORVEL_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -Wl,--whole-archive $prefix/lib/libcairo.a $prefix/lib/libpixman-1.a -Wl,--no-whole-archive" \
  -DCANVAS_CAIRO_ARCHIVE="$prefix/lib/libcairo.a" \
  -DCANVAS_PIXMAN_ARCHIVE="$prefix/lib/libpixman-1.a"
cmake --build "$build" -j"${JOBS:-4}" --target engine-threads
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Text books long enough to be paginated while they are drawn.
for n in 1 2 3 4; do
  for c in $(seq 1 30); do
    printf '第%s章 风起云涌\n' "$c"
    for p in $(seq 1 20); do
      printf '　　天色渐晚，城里的灯火亮了起来。He walked along the river, thinking of home. %s\n' "$n"
    done
  done > "$work/book$n.txt"
done
books=(
  "$corpus/epub/moby-dick.epub" "$corpus/epub/childrens-literature.epub"
  "$corpus/epub/jlreq-in-japanese.epub" "$corpus/epub/wasteland-otf-obf.epub"
  "$work/book1.txt" "$work/book2.txt" "$work/book3.txt" "$work/book4.txt"
  "$corpus/pdf/tracemonkey.pdf" "$corpus/pdf/TAMReview.pdf"
  "$corpus/pdf/tiling-pattern-box.pdf" "$corpus/pdf/ArabicCIDTrueType.pdf"
)
for b in "${books[@]}"; do
  [ -f "$b" ] || { echo "tsan-engines.sh: missing $b" >&2; exit 1; }
done
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tools/engine-threads" --threads 8 --pages 3 "${books[@]}"
