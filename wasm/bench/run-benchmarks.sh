#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Measures the WebAssembly build of the library against the native scalar
# build (-DRODUVIVIR_FORCE_SCALAR=ON) and the native vector build on the
# comparison pairs, one run of each side by side, and writes the result into
# its own section of docs/benchmarks.md (between the webassembly markers; the
# rest of the page is bench/run-benchmarks.sh's). Installs what it needs.
#
#   sh wasm/bench/run-benchmarks.sh [SECONDS [REPETITIONS]]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
seconds=${1:-10}
reps=${2:-7}
sh tools/ensure-packages.sh cmake make g++ emscripten nodejs
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
results=build/wasm-bench/results
mkdir -p "$results"

cmake -S . -B build/wasm-bench/scalar -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_FORCE_SCALAR=ON \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF >/dev/null
cmake -S . -B build/wasm-bench/vector -DCMAKE_BUILD_TYPE=Release \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF >/dev/null
emcmake cmake -S . -B build/wasm-bench/wasm -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF >/dev/null 2>&1
for build in scalar vector wasm; do
  cmake --build build/wasm-bench/$build -j 4 --target roduvivir32-throughput >/dev/null
done

# One run of each, one after another, on the same pairs.
build/wasm-bench/scalar/wasm/roduvivir32-throughput "$seconds" "$reps" > "$results/scalar.csv"
build/wasm-bench/vector/wasm/roduvivir32-throughput "$seconds" "$reps" > "$results/vector.csv"
node build/wasm-bench/wasm/wasm/roduvivir32-throughput.js "$seconds" "$reps" > "$results/wasm.csv"

node wasm/bench/make_section.mjs "$results" "$seconds" "$reps" docs/benchmarks.md
echo "docs/benchmarks.md: the WebAssembly section is updated (raw results in $results)"
