#!/usr/bin/env bash
# Builds every target (tests, benchmarks and the libFuzzer harnesses among
# them) with clang: the fuzz build uses clang, the test build gcc, and the
# code must build with both. Nothing is run, so the build is unoptimised,
# without debug information or sanitizers, in a folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${CLANG_BUILD_DIR:-build-clang}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSORVEL_FUZZ=ON -DSORVEL_FUZZ_SANITIZE=OFF -DBUILD_SHARED_LIBS=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0"
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
