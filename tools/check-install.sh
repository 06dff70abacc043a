#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Installs every component (library, header, CMake package, pkg-config file,
# converter, ALSA plugin, Python module, GStreamer element) as a packager
# does: once under DESTDIR with the prefix /usr, once with `cmake --install
# --prefix` into a scratch folder. Each install manifest must lie inside its root and list
# exactly the files found there; then programs are built against the scratch
# install with its pkg-config file and with find_package, before and after the
# installed tree is moved.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/ensure-packages.sh cmake make gcc g++ pkg-config libsndfile1-dev libasound2-dev \
  python3-dev pybind11-dev
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

build=build/install
rm -rf "$build"
# The tree is installed under DESTDIR and moved, so the pkg-config file is
# asked for its relocatable form, which is otherwise not the one under /usr.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DRODUVIVIR_WERROR=ON \
  -DRODUVIVIR_PC_RELOCATABLE=ON \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

# Where each component belongs under the prefix /usr on this Debian system,
# named independently of the build's own choices: the multiarch libdir the
# compiler reports, alsa-lib's plugin folder, Debian's Python folder.
multiarch=$(gcc -print-multiarch)
libdir=lib/$multiarch
alsa_plugins=$(pkg-config --variable=libdir alsa)/alsa-lib
expected="
$libdir/libroduvivir32.so.0
$libdir/libroduvivir32.so
include/roduvivir32.h
include/roduvivir32_instance.h
share/man/man3/roduvivir32.3
share/man/man3/Zelvor_Process.3
$libdir/pkgconfig/roduvivir32.pc
$libdir/cmake/roduvivir32/roduvivir32Config.cmake
bin/roduvivir32-convert
${alsa_plugins#/usr/}/libasound_module_rate_roduvivir32.so
lib/python3/dist-packages/roduvivir32/__init__.py"
# The GStreamer element where its development files are here to build it:
# GStreamer's own plugin folder.
if pkg-config --exists gstreamer-1.0 gstreamer-base-1.0 gstreamer-audio-1.0; then
  gst_plugins=$(pkg-config --variable=pluginsdir gstreamer-1.0)
  expected="$expected
${gst_plugins#/usr/}/libgstroduvivir32.so"
fi

# check_manifest TREE DESTDIR PREFIX: every entry of the manifest lies under
# PREFIX and exists under DESTDIR (empty for none); TREE, the folder the
# install wrote into, holds nothing the manifest does not list; every
# component is there.
check_manifest() {
  tree=$1 destdir=$2 prefix=$3
  manifest=$build/install_manifest.txt
  [ -s "$manifest" ] || fail "no install manifest"
  while IFS= read -r file; do
    case $file in
      "$prefix"/*) ;;
      *) fail "installed outside $prefix: $file" ;;
    esac
    [ -e "$destdir$file" ] || [ -L "$destdir$file" ] || fail "listed but not installed: $destdir$file"
  done <"$manifest"
  find "$tree" ! -type d | while IFS= read -r file; do echo "${file#"$destdir"}"; done | sort >"$scratch/found"
  sort "$manifest" | diff -u - "$scratch/found" >&2 || fail "the files under $tree differ from the manifest"
  for file in $expected; do
    grep -qxF "$prefix/$file" "$manifest" || fail "missing from the install: $prefix/$file"
  done
}

DESTDIR=$scratch/stage cmake --install "$build" >/dev/null
check_manifest "$scratch/stage" "$scratch/stage" /usr

# The same prefix once inside a DESTDIR first, so that a rule that ignores the
# prefix is caught before it writes into the running system.
prefix=$scratch/prefix
DESTDIR=$scratch/jail cmake --install "$build" --prefix "$prefix" >/dev/null
check_manifest "$scratch/jail" "$scratch/jail" "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
check_manifest "$prefix" "" "$prefix"

# The installed converter finds the installed library through its relative
# run path, and the module imports from the install.
"$prefix/bin/roduvivir32-convert" --version >/dev/null
ldd "$prefix/bin/roduvivir32-convert" | grep -qF "$prefix/bin/../$libdir/libroduvivir32.so.0" ||
  fail "the installed converter does not load the installed library"
PYTHONPATH=$prefix/lib/python3/dist-packages /usr/bin/python3 -c "
import sys, roduvivir32
sys.exit(not roduvivir32.__file__.startswith('$prefix/'))" || fail "the installed module does not import"

# build_consumers PREFIX: the README's example, built with the pkg-config file
# alone (no other .pc folder is searched) and with find_package, runs against
# the installed library.
build_consumers() {
  prefix=$1
  pc_folder=$prefix/$libdir/pkgconfig
  [ "$(cd "$(PKG_CONFIG_LIBDIR=$pc_folder pkg-config --variable=prefix roduvivir32)" && pwd -P)" = \
    "$(cd "$prefix" && pwd -P)" ] || fail "roduvivir32.pc names another prefix than $prefix"
  # shellcheck disable=SC2046
  cc -std=c99 -o "$scratch/pc_example" tests/c/minimal_example.c \
    $(PKG_CONFIG_LIBDIR=$pc_folder pkg-config --cflags --libs roduvivir32) -lm
  LD_LIBRARY_PATH=$prefix/$libdir "$scratch/pc_example" >/dev/null

  rm -rf "$scratch/consumer"
  cmake -S tests/consumer -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
  grep -qxF "roduvivir32_DIR:PATH=$prefix/$libdir/cmake/roduvivir32" "$scratch/consumer/CMakeCache.txt" ||
    fail "find_package did not find the package under $prefix"
  cmake --build "$scratch/consumer" >/dev/null
  "$scratch/consumer/minimal_example" >/dev/null
}
build_consumers "$prefix"
mv "$prefix" "$scratch/moved"
build_consumers "$scratch/moved"
echo "check-install: every component installs inside the prefix and DESTDIR; pkg-config and find_package consumers build"
