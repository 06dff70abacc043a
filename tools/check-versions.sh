#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Checks that every place that states the release's version states the same
# one: CMakeLists.txt (project VERSION, where the others are meant to come
# from), debian/changelog, the npm package (wasm/package.json) and the Python
# package (python/setup.py, which reads CMakeLists.txt). Given a build folder,
# also what that build made of it: the converter's --version, the shared
# library's file name (libroduvivir32.so.<SONAME number>.<version>), the
# pkg-config file and, where they were built, the Python module's __version__
# and the GStreamer plugin's version.
#
#   sh tools/check-versions.sh [BUILD]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
[ -z "$build" ] || build=$(cd "$build" && pwd)
cd "$top"
failures=0
python=${RODUVIVIR_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3

version=$(sed -n 's/^project(roduvivir32 VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
case $version in
  [0-9]*.[0-9]*.[0-9]*) ;;
  *) echo "check-versions: no MAJOR.MINOR.PATCH version in CMakeLists.txt's project()" >&2; exit 1 ;;
esac

# agree WHAT FOUND: FOUND must be the project's version.
agree() {
  if [ "$2" = "$version" ]; then
    echo "check-versions: $1: $2"
  else
    echo "check-versions: $1 says '$2', CMakeLists.txt $version" >&2
    failures=$((failures + 1))
  fi
}

# The changelog's newest entry, as dpkg reads it where dpkg is installed.
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  agree debian/changelog "$(dpkg-parsechangelog -l debian/changelog -S Version)"
else
  agree debian/changelog "$(sed -n '1s/^roduvivir32 (\([^)]*\)).*/\1/p' debian/changelog)"
fi
agree wasm/package.json "$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' \
  wasm/package.json)"
# setup.py needs setuptools and pybind11 to run at all.
if "$python" -c 'import setuptools, pybind11.setup_helpers' 2>/dev/null; then
  agree python/setup.py "$(cd python && "$python" setup.py --version 2>/dev/null | tail -n 1)"
else
  echo "check-versions: python/setup.py not checked ($python lacks setuptools or pybind11)"
fi

# The module and the plugin are loaded into the system's python3 and
# gst-inspect-1.0, which neither a cross build's objects nor a sanitizer
# build's (its runtime missing there) load into.
host_loads=yes
[ -z "${RODUVIVIR_EMULATOR:-}" ] && [ -z "${RODUVIVIR_SANITIZED:-}" ] || host_loads=no

if [ -n "$build" ]; then
  # The first line of --version: "roduvivir32-convert (roduvivir32) VERSION".
  if [ -x "$build/tools/roduvivir32-convert" ]; then
    agree "roduvivir32-convert --version" \
      "$(${RODUVIVIR_EMULATOR:-} "$build/tools/roduvivir32-convert" --version | sed -n '1s/.*(roduvivir32) //p')"
  fi
  soname_number=$(sed -n 's/^set(RODUVIVIR_SOVERSION \([0-9]*\))$/\1/p' CMakeLists.txt)
  # The SONAME's link names the file this build made.
  real=$(readlink "$build/libroduvivir32.so.$soname_number")
  agree "$real" "${real#libroduvivir32.so."$soname_number".}"
  agree roduvivir32.pc "$(sed -n 's/^Version: //p' "$build/roduvivir32.pc")"
  if [ -d "$build/python/roduvivir32" ] && [ "$host_loads" = yes ]; then
    agree "the Python module's __version__" \
      "$(PYTHONPATH=$build/python "$python" -c 'import roduvivir32; print(roduvivir32.__version__)')"
  fi
  if [ -f "$build/gst/libgstroduvivir32.so" ] && [ "$host_loads" = yes ] &&
    command -v gst-inspect-1.0 >/dev/null 2>&1; then
    agree "the GStreamer plugin" "$(GST_REGISTRY=$build/gst-versions-registry.bin \
      gst-inspect-1.0 "$build/gst/libgstroduvivir32.so" | sed -n 's/^ *Version *//p' | head -n 1)"
  fi
fi

[ "$failures" -eq 0 ] || { echo "check-versions: $failures disagree" >&2; exit 1; }
