#!/usr/bin/env bash
# The totals line of scripts/test.sh from ctest logs of each outcome.
set -u
here=$(dirname "$0")
fail() { echo "FAIL: $*" >&2; status=1; }
status=0
check() {  # EXPECTED LOG
  local got
  got=$(printf '%s\n' "$2" | bash "$here/test-totals.sh")
  [ "$got" = "$1" ] || fail "'$2' gave '$got', not '$1'"
}
check "812 passed, 0 failed" $'1/812 Test #1: layering ... Passed\n\n100% tests passed, 0 tests failed out of 812\n\nTotal Test time (real) = 1.2 sec'
check "17 passed, 1 failed" $'94% tests passed, 1 tests failed out of 18\n\nThe following tests FAILED:\n\t  2 - readme_links (Failed)'
check "0 passed, 0 failed" "No tests were found!!!"
# Skipped and disabled tests are neither passed nor failed.
check "2097 passed, 1 failed" $'99% tests passed, 1 tests failed out of 2100\n\nThe following tests did not run:\n\t682 - PaginatorCorpus.EveryBook (Skipped)\n\t1765 - SLContentStreamTest.Budget (Disabled)\n\nThe following tests FAILED:\n\t  2 - readme_links (Failed)'

# A test whose own output looks like a summary does not count: the last one does.
check "3 passed, 1 failed" $'0% tests passed, 9 tests failed out of 9\n75% tests passed, 1 tests failed out of 4'
[ $status -eq 0 ] && echo "totals checks passed"
exit $status
