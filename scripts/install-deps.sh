#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev python3
  # the layout check of the service's files (tools/check_format.sh)
  clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine libraries
  zlib1g-dev libdeflate-dev libxml2-dev libfreetype-dev libjpeg-dev libpng-dev libgif-dev
  libtiff-dev libwebp-dev libjbig2dec0-dev libopenjp2-7-dev libuchardet-dev librsvg2-dev
  libicu-dev libcairo2-dev libagg-dev libssl-dev unicode-data
  # text of the app's drawing kit (Pango over HarfBuzz; fonts found through fontconfig)
  libpango1.0-dev libfontconfig-dev
  # text shaping of complex scripts, and hb-shape as the tests' reference
  libharfbuzz-dev libharfbuzz-bin
  # fonts used by tests and resources
  fonts-dejavu-core fonts-wqy-zenhei fonts-wqy-microhei fonts-noto-cjk fonts-urw-base35
  # the per-script fallback faces, found through fontconfig
  fonts-noto-core
  # OpenType math faces (MATH table) of the formula engine's display operators
  fonts-texgyre-math
  # PDF code-page tables (CID to Unicode) and the JSON reader of the PDF tests
  poppler-data nlohmann-json3-dev
  # reference tools the tests and benchmarks compare against
  unzip zip imagemagick libtiff-tools webp libjpeg-turbo-progs qpdf
  # pictures drawn alone for the picture-page tests (rsvg-convert, PIL) and
  # the SVG page benchmark's peer
  librsvg2-bin python3-pil
  # the store road's runner makes its payment and receipt keys
  python3-cryptography
  # the encoding-detection benchmark's peer (the uchardet command)
  uchardet
  # the long-image benchmark's peer (pango-view draws the note's lines to PNG)
  pango1.0-tools
  # body-text reference of the chapter parse checks (xsltproc with libxml2-utils)
  xsltproc
  # the PDF document tests and benchmark compare pages and boxes with pdfinfo
  # (mutool: a further peer of the benchmark)
  poppler-utils mupdf-tools
  # XML reading of the PDF metadata the XMP corpus test compares with (xmllint)
  libxml2-utils
  # reference browser of the CSS layout suite (tools/cssref)
  chromium-headless-shell
  # line-breaking oracle of the tests and peer of the benchmark
  libunibreak-dev
  # CSS parser peer of the style-sheet benchmark (benchmarks only)
  liblitehtml-dev
  # font fixture generators
  python3-fonttools
  # the app's data and network kits and the local book service
  libcurl4-openssl-dev libjsoncpp-dev libcpp-httplib-dev libsqlite3-dev libzip-dev curl
  # the JSON reader of the data kit (JsonCpp stays as the reference its tests compare with)
  libsimdjson-dev
  # the media kit (FFmpeg's libraries, SDL2 sound) and the script engine of the web view
  # (its single-file source is built with the kit); ffmpeg makes the media
  # tests' files and is the decode benchmark's peer
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev libsdl2-dev ffmpeg
  duktape-dev
  # read-aloud: the speech engine and its voices; the espeak-ng command is
  # the peer of the tests and the speech benchmark
  libespeak-ng-dev espeak-ng
  # hyphenation patterns the build writes into Resource/Hyphen/
  hyphen-en-us texlive-lang-german
  # the window host (SDL2) and its test in a virtual X server: Xvfb, xdotool
  # to click, xwd (x11-apps) to capture the window
  libsdl2-dev xvfb xdotool x11-apps
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
