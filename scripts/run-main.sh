#!/usr/bin/env bash
# Installs what is needed, builds the release tools, writes the project's
# sample library (tools/demo/sample_library.py, into the build folder) and
# runs the main job on it: the main book's entries and package, a line of
# text, and the first pages of a plain-text book and of the EPUB book drawn
# as PNG into out/, and the reader program's sample screen played headless (a
# tap, then a snapshot); then the reading app's road (tools/demo):
# sorvel-service on 127.0.0.1 with a fresh data folder, the sample books on a
# phone's shelf, the scripted run at the iPhone 6 Plus profile and the iPad's,
# each step as out/app-NN-STEP.png; then the store road on the same kind of
# service with the sample books in its catalog and the sample serial
# (out/app2-NN-STEP.png). Nothing of it needs ../shared: the pictures are the
# same on every machine. JOBS caps the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
# Text drawn through fontconfig takes the faces install-deps.sh installs
# only, so the pictures are the same on a machine with more fonts.
export FONTCONFIG_FILE="$PWD/testdata/fontconfig/fonts.conf"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEL_TESTS=OFF
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target sorvel-cli sorvel-reader sorvel-service
LIBRARY="$BUILD/sample-library"
rm -rf "$LIBRARY"
python3 tools/demo/sample_library.py "$LIBRARY"
echo "== the sample library: $(cd "$LIBRARY" && find . -type f | sort | tr '\n' ' ')"
BOOK=${1:-$LIBRARY/epub/lamplighter.epub}
echo "== entries of $BOOK"
"$BUILD/tools/sorvel-cli" entries "$BOOK"
echo "== info of $BOOK"
"$BUILD/tools/sorvel-cli" info "$BOOK"
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
[ -f "$FONT" ] || FONT=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
mkdir -p out && "$BUILD/tools/sorvel-cli" text "$FONT" 32 "Hello 中文" out/hello.png &&
  echo "== \"Hello 中文\" rendered with $FONT: $(pwd)/out/hello.png"

# Pages of a plain-text book (made here, three chapters of Chinese and
# English), laid out and drawn by the engine.
TEXT=out/风起.txt
for c in 1 2 3; do
  printf '第%s章 风起\n' "$c"
  for p in $(seq 1 12); do
    printf '　　天色渐晚，城里的灯火一盏盏亮了起来，河面上映着细碎的光。He walked along the river, listening to the bells of the old town. 远处传来钟声，风从山那边吹过来。\n'
  done
done > "$TEXT"
echo "== pages of $TEXT"
"$BUILD/tools/sorvel-cli" pages "$TEXT" --size 600x800 | tee out/txt-pages.txt
N=$(sed -n 's/^pages\t//p' out/txt-pages.txt)
LAST=$(( N < 3 ? N : 3 ))
"$BUILD/tools/sorvel-cli" render "$TEXT" 1 out/txt-page-%d.png --pages 1-"$LAST" --size 600x800 &&
  echo "== pages 1-$LAST of $TEXT rendered: $(pwd)/out/txt-page-*.png"

# The first pages of the EPUB book, laid out and drawn by the engine.
echo "== pages of $BOOK"
"$BUILD/tools/sorvel-cli" pages "$BOOK" --size 600x800 | tee out/pages.txt
N=$(sed -n 's/^pages\t//p' out/pages.txt)
LAST=$(( N < 3 ? N : 3 ))
"$BUILD/tools/sorvel-cli" render "$BOOK" 1 out/page-%d.png --pages 1-"$LAST" --size 600x800 &&
  echo "== pages 1-$LAST of $BOOK rendered: $(pwd)/out/page-*.png"
printf 'tap 187.5 90\nwait 1\nsnapshot reader.png\n' > out/reader-script.txt
"$BUILD/tools/sorvel-reader" --profile iphone6 --headless out/reader-script.txt &&
  echo "== sorvel-reader's sample screen after a tap: $(pwd)/out/reader.png"

# The reading road: the sample library's books, The Lamplighter's Year first.
python3 tools/demo/demo.py "$BUILD/tools/sorvel-reader" "$BUILD/Service/sorvel-service" out \
  "$LIBRARY"/epub/lamplighter.epub "$LIBRARY"/epub/harbour-tales.epub "$LIBRARY"/epub/field-notes.epub \
  "$LIBRARY"/txt/river-letters.txt
# The store road: sign in, search, buy, download, read, share, top up, a serial,
# my books, the cloud space, statistics, then the iPad on the same account.
python3 tools/demo/store_demo.py "$BUILD/tools/sorvel-reader" "$BUILD/Service/sorvel-service" "$LIBRARY" out
echo "== written to $(pwd)/out/: $(cd out && ls | tr '\n' ' ')"
