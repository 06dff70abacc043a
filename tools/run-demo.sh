#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Builds the converter and converts its built-in test signal (44.1 kHz stereo
# tone, sweep and impulse) to 48 kHz; prints where the result is.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/ensure-packages.sh cmake make g++ pkg-config libsndfile1-dev
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DRODUVIVIR_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j 2 --target roduvivir32-convert >/dev/null
mkdir -p out
cd out
"$top/build/demo/tools/roduvivir32-convert" "$@"
