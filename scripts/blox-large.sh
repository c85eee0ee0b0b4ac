#!/bin/bash
# Opt-in run of the block-storage tests on a sparse file of 5 GiB and one
# byte (its SHA-1 and MD5 take about 17 s and 10 s), in the test build.
# Usage: blox-large.sh [BUILD] (default build-test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
cmake --build "$build" -j"${JOBS:-4}" --target classes_cloud_tests
SORVEL_BLOX_LARGE=1 "$build/Classes/Cloud/classes_cloud_tests" --gtest_filter='*FilesPastFourGiB*'
