#!/bin/bash
# Opt-in ThreadSanitizer run of the engine bridge's book wrappers: builds
# the bridge tests with ThreadSanitizer in a build folder of its own, over
# cairo and pixman built the same way (scripts/tsan-deps.sh), and runs the
# tests where a book works on more than one thread: EPUB, PDF (fixed and
# reflowed) and text books drawn, searched and read from several threads,
# a PDF's page queue loading ahead while the reader draws and closes it, the
# library's covers, and the paginators on their copies beside the reader.
# The PDF pages compared with the command line's are left out: one thread,
# and slow here. Any report fails the run; none is suppressed.
# Usage: tsan-bridge.sh [BUILD] (default build-tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
prefix=$(bash "$root/scripts/tsan-deps.sh" "$build")
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_TESTS=ON -DSORVEL_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCANVAS_CAIRO_ARCHIVE="$prefix/lib/libcairo.a" \
  -DCANVAS_PIXMAN_ARCHIVE="$prefix/lib/libpixman-1.a"
cmake --build "$build" -j"${JOBS:-4}" --target classes_engine_bridge_tests
filter='BridgeThreads.*:BridgeTextThreads.*:PdfBookTest.*:PdfFlowTest.*:CorpusLibraryTest.*'
filter+=':PageBreaker.*:QVEPageTable.*:Corpus/PageBreakerCorpus.*:Corpus/TxtCorpus.PaginatesInTheBackground*'
filter+='-PdfBookTest.CorpusPagesAsTheCommandLineDrawsThem'
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/Classes/EngineBridge/classes_engine_bridge_tests" --gtest_filter="$filter"
