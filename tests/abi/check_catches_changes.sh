#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Proves the ABI check (tools/check-abi.sh) on a scratch copy of the
# library's sources, built at -O0 with debug info and compared with the
# committed baseline: unchanged, and with an added function, it passes; a
# reordered field of Zelvor_Instance, a field of Zelvor_Param of another type,
# a longer array in Zelvor_MultiInstance and a function no longer exported
# each make it fail.
#
#   sh check_catches_changes.sh SOURCE_TREE SCRATCH_FOLDER C_COMPILER CXX_COMPILER
set -eu
top=$1
scratch=$2
tree=$scratch/tree
rm -rf "$scratch"
mkdir -p "$tree"
cp -R "$top/CMakeLists.txt" "$top/cmake" "$top/docs" "$top/include" "$top/src" "$tree/"
mkdir -p "$scratch/pristine"
cp -R "$tree/include" "$tree/src" "$scratch/pristine/"
cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Debug -DRODUVIVIR_DEBUG_INFO=ON \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF \
  -DRODUVIVIR_BUILD_GSTREAMER=OFF -DRODUVIVIR_BUILD_WASM=OFF \
  -DCMAKE_C_COMPILER="$3" -DCMAKE_CXX_COMPILER="$4" >/dev/null

failures=0
# edit FILE SED-SCRIPT: changes one file of the copy, which must change.
edit() {
  cp "$tree/$1" "$scratch/before"
  sed -i "$2" "$tree/$1"
  if cmp -s "$tree/$1" "$scratch/before"; then
    echo "FAIL: the edit '$2' no longer matches $1"
    failures=$((failures + 1))
  fi
}
# expect STATUS TEXT WHAT: builds the copy, runs the check and wants its exit
# status and TEXT in its output; then puts the copy back as it was.
expect() {
  cmake --build "$tree/build" --target roduvivir32 -j 4 >/dev/null
  status=0
  sh "$top/tools/check-abi.sh" "$tree/build" >"$scratch/out" 2>&1 || status=$?
  if [ $status -eq "$1" ] && grep -q -- "$2" "$scratch/out"; then
    echo "ok: $3 (status $status)"
  else
    echo "FAIL: $3: status $status, wanted $1 and '$2' in:"
    sed 's/^/    /' "$scratch/out"
    failures=$((failures + 1))
  fi
  rm -rf "$tree/include" "$tree/src"
  cp -R "$scratch/pristine/include" "$scratch/pristine/src" "$tree/"
}

expect 0 "matches" "the sources as they are"

edit src/interface/rate_pair.cpp '$a extern "C" RODUVIVIR32_API uint32_t Zelvor_AbiProbe(void) { return 1; }'
edit src/roduvivir32.map 's/^    CheckTableRelation;/&\n    Zelvor_AbiProbe;/'
expect 0 "compatible additions" "an added function"

edit include/roduvivir32.h '/^    uint32_t hist_fill; /{h;d};/^    uint32_t hist_base; /G'
expect 1 "Zelvor_Instance" "hist_fill and hist_base swapped in Zelvor_Instance"

edit include/roduvivir32.h 's/^    uint32_t pcm_format; \(.*one of the ZELVOR_PCM_\)/    int32_t pcm_format; \1/'
expect 1 "Zelvor_Param" "pcm_format of Zelvor_Param signed"

edit include/roduvivir32.h 's/^    void \*handles\[4\];/    void *handles[5];/'
expect 1 "Zelvor_MultiInstance" "five handles in Zelvor_MultiInstance"

edit src/roduvivir32.map '/^    Interp32;/d'
expect 1 "Interp32" "Interp32 no longer exported"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
