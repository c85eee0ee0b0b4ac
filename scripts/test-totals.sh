#!/usr/bin/env bash
# Reads a ctest log on standard input and prints its totals as
# "N passed, N failed" (0 and 0 when no tests ran). ctest's summary,
# "96% tests passed, 3 tests failed out of 80", counts skipped and disabled
# tests as passed; they are listed after it and are neither here.
set -u
log=$(cat)
summary=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' <<<"$log" | tail -n 1)
read -r failed total <<<"${summary:-0 0}"
skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' <<<"$log")
echo "$((total - failed - skipped)) passed, $failed failed"
