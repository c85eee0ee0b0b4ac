#!/usr/bin/env bash
# The README link check: first on a made tree, where it must name the one
# missing path and nothing else, then on this tree's Markdown files.
# Usage: readme_links_test.sh PYTHON CHECKER ROOT
set -u
python=$1
checker=$2
root=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Engine/Txt/Header" "$work/scripts"
touch "$work/Engine/Txt/Header/QVTEngine.h" "$work/scripts/run.sh"
cat >"$work/README.md" <<'MD'
See [the text engine](Engine/Txt/Header/QVTEngine.h#L3), `scripts/run.sh` and
`Engine/Txt/` (placeholders like `Engine/<Module>` and `out/page-1.png` are not paths).
![a page](out/page-1.png) and [a site](https://example.org/x).

    bash scripts/gone.sh --size 600x800
MD
cat >"$work/Engine/Txt/README.md" <<'MD'
Its header: [QVTEngine.h](Header/QVTEngine.h); the engine's foundation is
[Kernel](../Kernel/README.md).
MD
out=$("$python" "$checker" "$work") && fail "a tree with missing paths passed"
expected=$'missing: README.md:5: scripts/gone.sh\nmissing: Engine/Txt/README.md:2: ../Kernel/README.md'
[ "$out" = "$expected" ] || fail "the made tree's report differs: $out"

"$python" "$checker" "$root" || fail "the READMEs name paths that do not exist"
