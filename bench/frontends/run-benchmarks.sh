#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Measures what the front ends' whole-signal path costs beside the library
# (roduvivir32-frontends: the library alone, the host layer's resample() and
# the converter's job, side by side in one run, 16-bit samples on the
# comparison pairs) and writes the result into its own section of
# docs/benchmarks.md (between the frontends markers; the rest of the page is
# bench/run-benchmarks.sh's). Installs what it needs.
#
#   sh bench/frontends/run-benchmarks.sh [SECONDS [REPETITIONS]]
#
# FRONTENDS_BUILD (default build/frontends-bench) is the build directory.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
seconds=${1:-10}
reps=${2:-25}
BUILD=${FRONTENDS_BUILD:-build/frontends-bench}
sh tools/ensure-packages.sh cmake make g++ pkg-config libsndfile1-dev python3
results="$BUILD/results"
mkdir -p "$results"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_BUILD_BENCH=ON -DRODUVIVIR_BUILD_TOOLS=ON \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_ALSA=OFF -DRODUVIVIR_BUILD_PYTHON=OFF \
  -DRODUVIVIR_BUILD_GSTREAMER=OFF -DRODUVIVIR_BUILD_WASM=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target roduvivir32-frontends >/dev/null

"$BUILD/bench/roduvivir32-frontends" "$seconds" "$reps" | tee "$results/frontends.csv"
/usr/bin/python3 bench/frontends/make_section.py "$results/frontends.csv" "$seconds" "$reps" \
  docs/benchmarks.md
echo "docs/benchmarks.md: the front ends' section is updated (raw results in $results)"
