#!/usr/bin/env bash
# Fails when a C++ file of the folders named differs from the layout the
# project's .clang-format gives it: check_format.sh ROOT FOLDER...
set -euo pipefail
root=$1
shift
cd "$root"
tool=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$tool" ]; then
  echo "clang-format is not installed (scripts/install-deps.sh installs it)"
  exit 1
fi
mapfile -t files < <(git ls-files -- "${@/%//*.cpp}" "${@/%//*.h}" 2>/dev/null ||
                     find "$@" -name '*.cpp' -o -name '*.h')
status=0
for f in "${files[@]}"; do
  if ! "$tool" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (clang-format -i $f)"
    status=1
  fi
done
echo "${#files[@]} files checked"
exit "$status"
