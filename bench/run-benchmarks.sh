#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Regenerates docs/benchmarks.md and its pictures: installs what it needs
# (Debian packages, through tools/ensure-packages.sh), builds Release with the
# benchmarks on, runs the microbenchmarks and the comparison with the other
# resamplers, the real-time figures, the instruction counts under qemu and the
# llvm-mca estimates for 64-bit ARM, and writes the page and the PNGs into
# docs/; then the front ends beside the library
# (bench/frontends/run-benchmarks.sh). Single-threaded;
# takes a few minutes. The raw results stay in $BUILD/bench-results.
#
#   sh bench/run-benchmarks.sh
#
# BUILD (default build/bench) is the build directory.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
BUILD=${BUILD:-build/bench}

sh tools/ensure-packages.sh cmake make g++ pkg-config libbenchmark-dev \
  libspeexdsp-dev libsamplerate0-dev libsoxr-dev libfftw3-dev python3-matplotlib python3-numpy

# What is measured and when, taken before the build.
started=$(date -u '+%Y-%m-%d %H:%M UTC')
revision=""
if git rev-parse --short HEAD >/dev/null 2>&1; then
  revision="sources at commit $(git rev-parse --short HEAD)"
  [ -z "$(git status --porcelain -- src include bench)" ] || revision="$revision with local changes"
fi

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_BUILD_BENCH=ON \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target roduvivir32-bench roduvivir32-compare roduvivir32-realtime

results="$BUILD/bench-results"
mkdir -p "$results"
rm -f "$results"/sweep_*.f32

# Microbenchmarks: repetitions interleaved at random, so that a slow spell of
# the machine hits no benchmark in all of them; every repetition is kept in
# the JSON and make_docs.py takes the fastest of each.
"$BUILD/bench/roduvivir32-bench" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results/microbench.json" --benchmark_out_format=json \
  | tee "$results/microbench.txt"

# The comparison: 10 s of audio per pair, best of 15 interleaved repetitions
# (slow spells of a shared machine last seconds: with enough repetitions every
# converter meets a quiet moment), both sample widths; then the quality
# measurements.
"$BUILD/bench/roduvivir32-compare" --seconds 10 --reps 15 --out "$results" \
  | tee "$results/compare.txt"

# Real-time figures: single calls on 10 ms blocks, first calls, rate changes.
"$BUILD/bench/roduvivir32-realtime" --out "$results" | tee "$results/realtime.txt"

# Instructions per output frame on 64-bit ARM, under qemu-aarch64 where it
# runs (the script says plainly where it does not), beside the arm64 peers.
rm -f "$results/armcount.csv" "$results/armcount-about.txt"
BUILD="$BUILD-arm" sh bench/run-arm-count.sh | tee "$results/armcount.txt"
if [ -f "$BUILD-arm/armcount.csv" ]; then
  cp "$BUILD-arm/armcount.csv" "$BUILD-arm/armcount-about.txt" "$results/"
fi

# Cycle estimates of the NEON block loops for two 64-bit ARM cores (llvm-mca).
sh bench/mca/neon-estimates.sh > "$results/mca.csv"

/usr/bin/python3 bench/make_docs.py --compare "$results" --micro "$results/microbench.json" \
  --realtime "$results/realtime.csv" --mca "$results/mca.csv" --armcount "$results/armcount.csv" \
  --docs docs --date "$started" --build "$BUILD" --results "$results" \
  --revision "$revision"

# The front ends beside the library: their own section of the page.
sh bench/frontends/run-benchmarks.sh
echo "docs/benchmarks.md and docs/*.png regenerated; raw results in $results"
