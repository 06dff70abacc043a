#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Measures the npm package's two WebAssembly builds of the library (SIMD128
# and scalar) against the native scalar build (-DRODUVIVIR_FORCE_SCALAR=ON),
# the native SSE2 baseline (-DRODUVIVIR_BASELINE_ONLY=ON) and the native
# default build (its top variants) on the comparison pairs, one run of each
# side by side, and writes the result into its own section of
# docs/benchmarks.md (between the webassembly markers; the rest of the page
# is bench/run-benchmarks.sh's). Installs what it needs.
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

common="-DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF"
cmake -S . -B build/wasm-bench/scalar $common -DRODUVIVIR_FORCE_SCALAR=ON >/dev/null
cmake -S . -B build/wasm-bench/baseline $common -DRODUVIVIR_BASELINE_ONLY=ON >/dev/null
cmake -S . -B build/wasm-bench/vector $common >/dev/null
# The package's two modules, built as wasm/build.sh builds them.
emcmake cmake -S . -B build/wasm-bench/wasm-scalar -Wno-dev $common >/dev/null 2>&1
emcmake cmake -S . -B build/wasm-bench/wasm-simd -Wno-dev $common \
  -DCMAKE_C_FLAGS=-msimd128 -DCMAKE_CXX_FLAGS=-msimd128 >/dev/null 2>&1
for build in scalar baseline vector wasm-scalar wasm-simd; do
  cmake --build build/wasm-bench/$build -j 4 --target roduvivir32-throughput >/dev/null
done

# One run of each, one after another, on the same pairs.
for build in scalar baseline vector; do
  build/wasm-bench/$build/wasm/roduvivir32-throughput "$seconds" "$reps" > "$results/$build.csv"
done
for build in wasm-scalar wasm-simd; do
  node build/wasm-bench/$build/wasm/roduvivir32-throughput.js "$seconds" "$reps" > "$results/$build.csv"
done

node wasm/bench/make_section.mjs "$results" "$seconds" "$reps" docs/benchmarks.md
echo "docs/benchmarks.md: the WebAssembly section is updated (raw results in $results)"
