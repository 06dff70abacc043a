#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Builds the npm package's contents into wasm/dist/: the library and the
# host code compiled to WebAssembly with emscripten, wrapped into the ES and
# CommonJS entry points, with the AudioWorklet and the TypeScript
# declarations. Installs what it needs (Debian's emscripten and nodejs).
#
#   sh wasm/build.sh [CMAKE_ARGS...]     then: npm pack wasm/
#
# BUILD (default build/wasm) is the build folder; CMAKE_ARGS go to its
# configuration (the tests add -DRODUVIVIR_WERROR=ON).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
BUILD=${BUILD:-build/wasm}
sh tools/ensure-packages.sh emscripten nodejs cmake make
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# emcc's optimiser needs the acorn parser, which Debian keeps in its own
# folder of Node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake -S . -B "$BUILD" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF \
  -DRODUVIVIR_BUILD_ALSA=OFF -DRODUVIVIR_BUILD_PYTHON=OFF -DRODUVIVIR_BUILD_GSTREAMER=OFF "$@" >/dev/null
cmake --build "$BUILD" -j "$jobs" --target roduvivir32_wasm
node wasm/tools/assemble.mjs "$BUILD/wasm/roduvivir32-wasm.js" "$BUILD/wasm/roduvivir32-wasm.wasm" \
  wasm/dist
cp LICENSE wasm/LICENSE   # npm packs the package root's LICENSE
echo "wasm/dist/ is built; npm pack wasm/ makes the package"
