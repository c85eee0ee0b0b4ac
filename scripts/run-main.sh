#!/usr/bin/env bash
# Installs what is needed, builds the release tools and runs the main job on
# a sample book.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEL_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)" --target sorvel-cli
BOOK=${1:-../shared/corpus/epub/childrens-literature.epub}
if [ ! -f "$BOOK" ]; then
  BOOK=testdata/zip/sample.epub
fi
echo "== entries of $BOOK"
"$BUILD/tools/sorvel-cli" entries "$BOOK"
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
[ -f "$FONT" ] || FONT=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
mkdir -p out && "$BUILD/tools/sorvel-cli" text "$FONT" 32 "Hello 中文" out/hello.png &&
  echo "== \"Hello 中文\" rendered with $FONT: $(pwd)/out/hello.png"
