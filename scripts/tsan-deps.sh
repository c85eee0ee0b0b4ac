#!/bin/bash
# Builds cairo and pixman from the Debian sources of the versions installed
# here, with ThreadSanitizer, into BUILD/tsan-deps/prefix (once; later runs
# reuse it), so that the ThreadSanitizer runs see into the drawing library
# instead of calling an uninstrumented one. Prints the prefix.
# Usage: tsan-deps.sh BUILD
set -euo pipefail
build=${1:?usage: tsan-deps.sh BUILD}
deps="$build/tsan-deps"
prefix="$deps/prefix"
if [ -f "$prefix/lib/libcairo.a" ] && [ -f "$prefix/lib/libpixman-1.a" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/apt/parts" "$deps/src"
# A source list of its own: the machine's apt configuration is left alone.
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  > "$deps/apt/sources.list"
apt=(-o Dir::Etc::SourceList="$deps/apt/sources.list" -o Dir::Etc::SourceParts="$deps/apt/parts"
     -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache")
cairo_version=$(dpkg-query -W -f='${source:Version}' libcairo2)
pixman_version=$(dpkg-query -W -f='${source:Version}' libpixman-1-0)
(
  cd "$deps/src"
  apt-get "${apt[@]}" -q update >&2
  apt-get "${apt[@]}" -q source --download-only "cairo=$cairo_version" >&2
  # The pixman packaging carries no change to the library's code.
  apt-get "${apt[@]}" -q source --download-only --tar-only "pixman=$pixman_version" >&2
)
flags="-O1 -g -fsanitize=thread -fPIC"
jobs=${JOBS:-4}

pixman_dir="$deps/src/pixman-${pixman_version%-*}"
rm -rf "$pixman_dir"
tar -xzf "$deps/src/pixman_${pixman_version%-*}.orig.tar.gz" -C "$deps/src"
(
  cd "$pixman_dir"
  CFLAGS="$flags" LDFLAGS=-fsanitize=thread ./configure --prefix="$prefix" --enable-static \
    --disable-shared --disable-gtk --disable-libpng >&2
  make -j"$jobs" -C pixman >&2
  make -C pixman install >&2
  make install-pkgconfigDATA >&2
)

cairo_dir="$deps/src/cairo-${cairo_version%-*}"
rm -rf "$cairo_dir"
(
  cd "$deps/src"
  dpkg-source -x "cairo_${cairo_version}.dsc" "$cairo_dir" >&2
  cd "$cairo_dir"
  # The Debian patches leave the generated build files older than their
  # sources; they stand as shipped (the patches matter to the shared
  # library's symbols only).
  find . \( -name Makefile.in -o -name aclocal.m4 -o -name config.h.in \) -exec touch {} +
  touch configure
  PKG_CONFIG_PATH="$prefix/lib/pkgconfig" CFLAGS="$flags" LDFLAGS=-fsanitize=thread \
    ./configure --prefix="$prefix" --enable-static --disable-shared --disable-xlib --disable-xcb \
    --disable-xlib-xrender --disable-gl --disable-gtk-doc --disable-trace --disable-interpreter \
    --disable-script --disable-valgrind --enable-ft --enable-fc --enable-png >&2
  make -j"$jobs" -C src >&2
  # The library, its headers and its pkg-config files.
  make -C src install >&2
)
echo "$prefix"
