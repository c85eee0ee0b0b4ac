#!/bin/bash
# Builds the PDF module's tests with ThreadSanitizer in a build folder of
# their own, over cairo and pixman built the same way (tsan-deps.sh), and
# runs the page tests that use one document from several threads.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
prefix=$(bash "$root/scripts/tsan-deps.sh" "$build")
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCANVAS_CAIRO_ARCHIVE="$prefix/lib/libcairo.a" \
  -DCANVAS_PIXMAN_ARCHIVE="$prefix/lib/libpixman-1.a"
cmake --build "$build" -j"${JOBS:-4}" --target pdf_tests
TSAN_OPTIONS=halt_on_error=1 "$build/Engine/Pdf/pdf_tests" --gtest_filter='PdfDocTest.*'
