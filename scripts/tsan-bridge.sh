#!/bin/bash
# Opt-in ThreadSanitizer run of the engine bridge's book wrappers: builds
# the bridge tests with ThreadSanitizer in a build folder of its own, over
# cairo and pixman built the same way (scripts/tsan-deps.sh), and runs the
# test that draws pages on the main thread and a global queue while a third
# thread searches the same book, and the one that paginates a text book
# while its table is read and texts are drawn on two threads. Any report
# fails the run; none is suppressed.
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
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/Classes/EngineBridge/classes_engine_bridge_tests" --gtest_filter='BridgeThreads.*:BridgeTextThreads.*'
