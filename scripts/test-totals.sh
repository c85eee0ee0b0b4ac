#!/usr/bin/env bash
# Reads a ctest log on standard input and prints its totals as
# "N passed, N failed" (0 and 0 when no tests ran).
# ctest's summary: "96% tests passed, 3 tests failed out of 80".
set -u
summary=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' | tail -n 1)
read -r failed total <<<"${summary:-0 0}"
echo "$((total - failed)) passed, $failed failed"
