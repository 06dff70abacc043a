#!/bin/sh
# Builds the library, the tools and every test, and runs the whole suite:
# GCC, Clang under ASan and UBSan, and an aarch64 cross build under qemu.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/ensure-packages.sh cmake make g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libsndfile1-dev \
  libbenchmark-dev libspeexdsp-dev libsamplerate0-dev libsoxr-dev libfftw3-dev python3-matplotlib python3-numpy
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# GCC: full build and every test (the ThreadSanitizer test, the fuzz corpus
# replay and the benchmarks' smoke tests included), warnings as errors.
cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_WERROR=ON -DRODUVIVIR_BUILD_BENCH=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc --output-on-failure -j "$jobs"

# Clang, under AddressSanitizer and UndefinedBehaviorSanitizer: the same
# sources build warning-free and the suite runs with zero reports.
cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRODUVIVIR_WERROR=ON \
  -DRODUVIVIR_SANITIZE=address,undefined \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/clang -j "$jobs"
ctest --test-dir build/clang --output-on-failure -j "$jobs"

# 64-bit ARM: cross-compiled, with the whole suite run under qemu, so that the
# NEON kernels are proved against the scalar reference too.
sh tools/ensure-packages.sh g++-aarch64-linux-gnu qemu-user
cmake -S . -B build/aarch64 -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake >/dev/null
cmake --build build/aarch64 -j "$jobs"
ctest --test-dir build/aarch64 --output-on-failure -j "$jobs"
