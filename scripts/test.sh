#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds every target
# with clang as well (scripts/build-clang.sh, nothing run). The last line is
# the totals: "N passed, N failed". JOBS caps the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
# -O1 with compressed line tables: sanitizer reports keep file and line,
# and the build takes a third of the disk of a full debug build. Modules are
# shared libraries here: linked once, not into each of the sixty test
# programs, the build needs a quarter of the disk (3 GB, not 12).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON -DSORVEL_BENCH=OFF \
  -DBUILD_SHARED_LIBS=ON "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1 -gz" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1 -gz"
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
# Tests that need a display get a virtual X server on a free display (no
# TCP), stopped by its pid at exit; SDL plays sound to nothing there.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  xdir=$(mktemp -d)
  mkfifo "$xdir/display"
  Xvfb -displayfd 9 -screen 0 1600x2400x24 -nolisten tcp 9>"$xdir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$xdir"' EXIT
  read -r xnum <"$xdir/display"
  export DISPLAY=":$xnum"
  export SDL_AUDIODRIVER=dummy
fi
# Names other than localhost are looked up nowhere (Platform/Net): a
# resolver that never answers cannot hold a test.
export SORVEL_NET_LOOPBACK_ONLY=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The leak checker's defaults that programs set in code are not seen from a
# shared library; the suppressions are, and their use goes unprinted.
export LSAN_OPTIONS=${LSAN_OPTIONS:-print_suppressions=0}
log="$BUILD/ctest.log"
# A test that hangs fails by name after ten minutes (the longest take two)
# rather than holding the whole run.
status=0
ctest --test-dir "$BUILD" --output-on-failure --timeout 600 -j "${JOBS:-$(nproc)}" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
clang_log="$BUILD/clang-build.log"
if ! bash scripts/build-clang.sh >"$clang_log" 2>&1; then
  tail -n 60 "$clang_log"
  echo "the clang build failed (whole log: $clang_log)"
  status=1
fi
bash scripts/test-totals.sh <"$log"
exit "$status"
