#!/usr/bin/env bash
# Checks sorvel-cli entries/extract on the sample book against unzip.
# Usage: cli_test.sh SORVEL_CLI SAMPLE_EPUB
set -u
cli=$1
book=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=$'20\tmimetype\n0\tMETA-INF/\n252\tMETA-INF/container.xml\n0\tOEBPS/\n599\tOEBPS/content.opf\n364\tOEBPS/chapter1.xhtml'
[ "$("$cli" entries "$book")" = "$expected" ] || fail "entries listing differs"

if command -v unzip >/dev/null; then
  for entry in mimetype META-INF/container.xml OEBPS/content.opf OEBPS/chapter1.xhtml; do
    cmp -s <("$cli" extract "$book" "$entry") <(unzip -p "$book" "$entry") ||
      fail "extract $entry differs from unzip -p"
  done
fi

err=$("$cli" extract "$book" no/such/entry 2>&1 >/dev/null) && fail "missing entry exited 0"
case $err in *"$book"*"result 1"*) ;; *) fail "missing entry message: $err" ;; esac
err=$("$cli" entries "$book.missing" 2>&1 >/dev/null) && fail "missing book exited 0"
case $err in *"$book.missing"*"result 2002"*) ;; *) fail "missing book message: $err" ;; esac
"$cli" frobnicate "$book" 2>/dev/null && fail "unknown command exited 0"
echo "sorvel-cli checks passed"
