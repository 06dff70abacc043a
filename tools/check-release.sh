#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Checks the source release of HEAD (tools/make-release.sh):
# - reproducible: two runs in this checkout, and a run in a clone of the same
#   commit in another folder under another umask, give the same bytes;
# - complete and nothing more: the archive holds exactly the commit's files;
# - a "distcheck": unpacked in a scratch folder outside any git checkout, it
#   configures (the Python module too, warnings as errors), builds, passes
#   ctest (all but the long differential run, label `long`, which the GCC
#   build of the test command runs) and installs into a scratch prefix, where
#   the installed converter runs and a program builds against the installed
#   package with find_package.
#
#   sh tools/check-release.sh [FOLDER]
# FOLDER (created if missing) keeps the tarball and its SHA-256.
set -eu
keep=${1:-}
case $keep in "" | /*) ;; *) keep=$PWD/$keep ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fail() { echo "check-release: $*" >&2; exit 1; }
sh tools/ensure-packages.sh git xz-utils cmake make g++ pkg-config libsndfile1-dev libgtest-dev libgmock-dev \
  python3-dev python3-numpy python3-pytest pybind11-dev
# A release is made from a commit of this tree; an unpacked release has none.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ] || ! git rev-parse -q --verify HEAD >/dev/null; then
  echo "check-release: skipped (not the top of a git checkout with a commit)"
  exit 0
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Reproducible: the same bytes from two runs, and from another checkout of
# the same commit elsewhere (a clone, no worktree of this one).
sh tools/make-release.sh "$scratch/first" >/dev/null
sh tools/make-release.sh "$scratch/second" >/dev/null 2>&1
commit=$(git rev-parse HEAD)
git clone -q --no-checkout "$top" "$scratch/clone"
git -C "$scratch/clone" -c advice.detachedHead=false checkout -q "$commit"
(umask 077 && sh "$scratch/clone/tools/make-release.sh" "$scratch/other") >/dev/null
tarball=$(cd "$scratch/first" && ls ./*.tar.xz)
tarball=${tarball#./}
name=${tarball%.tar.xz}
for run in second other; do
  cmp -s "$scratch/first/$tarball" "$scratch/$run/$tarball" ||
    fail "make-release.sh gives other bytes in its $run run"
  cmp -s "$scratch/first/$tarball.sha256" "$scratch/$run/$tarball.sha256" ||
    fail "make-release.sh gives another SHA-256 file in its $run run"
done
(cd "$scratch/first" && sha256sum --quiet -c "$tarball.sha256") || fail "$tarball does not match its SHA-256"
echo "check-release: $tarball is the same from two runs and from a clone elsewhere: $(cut -d ' ' -f 1 "$scratch/first/$tarball.sha256")"

# Exactly the commit's files, each under the release's folder.
git ls-tree -r --name-only "$commit" | sed "s|^|$name/|" | sort >"$scratch/committed"
tar -tJf "$scratch/first/$tarball" | grep -v '/$' | sort >"$scratch/archived"
diff -u "$scratch/committed" "$scratch/archived" >&2 || fail "$tarball differs from the commit's files"

# The distcheck, in a folder no git command sees as a checkout.
dist=$scratch/dist
mkdir "$dist"
if git -C "$dist" rev-parse --git-dir >/dev/null 2>&1; then
  fail "the scratch folder $dist lies inside a git checkout: set TMPDIR to a folder outside one"
fi
tar -xJf "$scratch/first/$tarball" -C "$dist"
src=$dist/$name
build=$dist/build
prefix=$dist/prefix
log=$dist/distcheck.log
step() {
  what=$1
  shift
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    tail -n 60 "$log" >&2
    fail "distcheck: $what failed (in $src)"
  fi
}
step configure cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_WERROR=ON \
  -DRODUVIVIR_BUILD_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3
step build cmake --build "$build" -j "$jobs"
step ctest ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE long
step install cmake --install "$build" --prefix "$prefix"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for file in "$libdir/libroduvivir32.so.0" include/roduvivir32.h include/roduvivir32_instance.h \
  "$libdir/pkgconfig/roduvivir32.pc" "$libdir/cmake/roduvivir32/roduvivir32Config.cmake" bin/roduvivir32-convert; do
  [ -e "$prefix/$file" ] || fail "distcheck: the install lacks $file"
done
step "the installed converter" "$prefix/bin/roduvivir32-convert" --version
step "a program against the install" cmake -S "$src/tests/consumer" -B "$dist/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
step "a program against the install" cmake --build "$dist/consumer"
step "a program against the install" "$dist/consumer/minimal_example"
echo "check-release: $tarball configures, builds, passes ctest (-LE long) and installs outside git"

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$scratch/first/$tarball" "$scratch/first/$tarball.sha256" "$keep/"
  echo "check-release: $keep/$tarball"
fi
