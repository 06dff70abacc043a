#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Builds the library, the tools and every test, and runs the whole suite:
# GCC (with the Python module, the GStreamer element and the WebAssembly
# package), GCC with only the baseline vector kernels (SSE2 on x86-64),
# Clang under ASan and UBSan, Clang at -O0, and an aarch64 cross build under
# qemu, with the ABI of the GCC and aarch64 libraries checked against abi/.
# Every build runs roduvivir32-checkkernels --test with its tests.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/ensure-packages.sh cmake make g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libsndfile1-dev \
  libbenchmark-dev libspeexdsp-dev libsamplerate0-dev libsoxr-dev libfftw3-dev python3-matplotlib python3-numpy \
  libasound2-dev alsa-utils \
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base \
  gstreamer1.0-plugins-good flac sox \
  python3-dev python3-pytest pybind11-dev python3-pybind11 python3-setuptools python3-wheel python3-pip python3-venv \
  abigail-tools reuse doxygen groff man-db
# The Dask recipe's test (dask_recipe) runs where Dask's distributed
# scheduler can be installed, and says it is skipped otherwise.
sh tools/ensure-packages.sh python3-distributed ||
  echo "python3-distributed cannot be installed here: the Dask recipe is not tested" >&2
# Every file states its licence and copyright (REUSE).
reuse lint >/dev/null || { reuse lint; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# GCC: full build and every test (the ThreadSanitizer test, the fuzz corpus
# replay, the benchmarks' smoke tests, the ALSA plugin played through aplay,
# the GStreamer element through GstHarness and gst-launch-1.0 pipelines, the
# long differential run of the block drivers and the converter's ten-minute
# runs included), warnings as errors. The other builds leave the long runs
# out. The Python module is built too and its tests run against it
# (python_module). The library carries debug info (the same code, plus the
# layouts the ABI check reads), and its ABI must match the baseline
# (docs/abi.md); the check's own test (abi_check_catches_changes) runs with
# the others.
cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_WERROR=ON -DRODUVIVIR_BUILD_BENCH=ON \
  -DRODUVIVIR_BUILD_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3 -DRODUVIVIR_DEBUG_INFO=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc -j "$jobs"
sh tools/check-abi.sh build/gcc
ctest --test-dir build/gcc --output-on-failure -j "$jobs"

# The whole suite (drivers, fuzz replay, converter) once more with only the
# architecture's baseline kernels built: on an AVX2 machine the SSE2 forms
# then run end to end too.
cmake -S . -B build/gcc-baseline -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_WERROR=ON -DRODUVIVIR_BASELINE_ONLY=ON \
  -DRODUVIVIR_BUILD_ALSA=OFF -DRODUVIVIR_BUILD_GSTREAMER=OFF -DRODUVIVIR_BUILD_WASM=OFF \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc-baseline -j "$jobs"
ctest --test-dir build/gcc-baseline --output-on-failure -j "$jobs"

# The Python package as a user installs it: pip from Debian's packages only,
# into a venv that sees them, then the same tests on the installed module,
# against the library and converter built above.
rm -rf build/python-venv
/usr/bin/python3 -m venv --system-site-packages build/python-venv
RODUVIVIR_BUILD_JOBS=$jobs build/python-venv/bin/pip install -q --no-build-isolation --no-index ./python
RODUVIVIR32_LIBRARY="$top/build/gcc/libroduvivir32.so" \
  RODUVIVIR32_CONVERT="$top/build/gcc/tools/roduvivir32-convert" \
  build/python-venv/bin/python -m pytest -q -p no:cacheprovider python/tests

# The npm package: its two WebAssembly modules (SIMD128 and scalar) built
# with emscripten into wasm/dist/, warnings as errors; then Node's tests (resample() against the
# converter built above, streams against the native reference program, the
# packed tarball installed offline, the TypeScript declarations compiled by
# tsc) and headless chromium rendering the AudioWorklet. Skipped, saying so,
# where the toolchain cannot be installed.
if sh tools/ensure-packages.sh emscripten nodejs chromium node-typescript; then
  sh wasm/build.sh -DRODUVIVIR_WERROR=ON
  # The kernel harness of each module under Node: its SIMD128 variants
  # against the scalar reference (the scalar module has the reference only).
  for kind in simd scalar; do
    node build/wasm/$kind/wasm/roduvivir32-checkkernels.js --test
  done
  # Once with the module the package picks (SIMD128), once with its scalar
  # module forced: both give the library's bytes.
  for scalar in 0 1; do
    RODUVIVIR32_SCALAR=$scalar RODUVIVIR32_CONVERT="$top/build/gcc/tools/roduvivir32-convert" \
      RODUVIVIR32_STREAM_REFERENCE="$top/build/gcc/wasm/wasm_stream_reference" \
      node --test wasm/tests/
  done
else
  echo "emscripten, nodejs, chromium or node-typescript cannot be installed here: the WebAssembly package is not tested" >&2
fi

# Clang, under AddressSanitizer and UndefinedBehaviorSanitizer: the same
# sources build warning-free and the suite runs with zero reports.
cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRODUVIVIR_WERROR=ON \
  -DRODUVIVIR_SANITIZE=address,undefined \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/clang -j "$jobs"
ctest --test-dir build/clang --output-on-failure -j "$jobs" -LE long

# Clang without optimisation: what -O0 leaves undefined (padding copied from
# stack temporaries, say) must not change a byte the library writes.
cmake -S . -B build/clang-O0 -DCMAKE_BUILD_TYPE=Debug -DRODUVIVIR_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/clang-O0 -j "$jobs"
ctest --test-dir build/clang-O0 --output-on-failure -j "$jobs" -LE long

# 64-bit ARM: cross-compiled, with the whole suite run under qemu, so that the
# NEON kernels are proved against the scalar reference too; its ABI is checked
# against the aarch64 baseline.
sh tools/ensure-packages.sh g++-aarch64-linux-gnu qemu-user
cmake -S . -B build/aarch64 -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_WERROR=ON -DRODUVIVIR_DEBUG_INFO=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake >/dev/null
cmake --build build/aarch64 -j "$jobs"
sh tools/check-abi.sh build/aarch64
ctest --test-dir build/aarch64 --output-on-failure -j "$jobs" -LE long

# The install as a packager does it (a DESTDIR stage and a scratch prefix):
# nothing outside them, and programs build against the install with
# pkg-config and with find_package.
sh tools/check-install.sh

# The source release (tools/make-release.sh): the same bytes from two runs and
# from a clone in another folder, exactly the commit's files, and a distcheck:
# the unpacked tarball configures, builds, passes ctest (-LE long) and
# installs, outside any git checkout.
sh tools/check-release.sh

# The Debian packages: dpkg-buildpackage of a clean copy of the checkout in a
# scratch folder, each package's files against its own paths, lintian, and
# debian/tests on the unpacked packages. Skipped where dpkg-buildpackage is
# missing.
sh tools/check-debian-packages.sh
