#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Instructions per output frame on 64-bit ARM, counted exactly under
# qemu-aarch64 by a plugin (bench/arm/insncount.c): ours with 16-bit and
# 32-bit samples beside Debian's arm64 libsoxr (LQ, MQ) and libspeexdsp
# (quality 3), all converting the same noise in 1024-frame blocks
# (bench/arm/arm_count.cpp), for every pair and channel count below, with
# each pair's floor and what the noise alone costs. Ours is counted twice,
# built by GCC and by Clang (the compiler Android builds use; Debian's Clang
# targeting aarch64 over the GNU cross sysroot, cmake/toolchain-aarch64-
# linux-clang.cmake), both at the Release build's options: the columns
# ours16/ours32 and ours16-clang/ours32-clang. Without clang the Clang
# columns are left out. Each figure is the
# difference of two runs (FRAMES and 2 * FRAMES input frames) over the
# difference of their outputs, so set-up and start-up cancel. Instruction
# counts are not cycles (bench/mca/neon-estimates.sh estimates those).
#
# Needs qemu-user, the aarch64 cross compiler and the arm64 peers through
# multiarch; as root (or with sudo) it installs them. Where qemu-aarch64 or
# the peers are missing it says so and counts nothing. Writes
# $BUILD/armcount.csv (default build/arm-count) and prints the table.
#
#   sh bench/run-arm-count.sh
#
# PAIRS ("in:out ..."), CHANNELS ("1 2"), WHO and FRAMES (65536) narrow or
# lengthen a run.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
BUILD=${BUILD:-build/arm-count}
PAIRS=${PAIRS:-"44100:48000 48000:44100 16000:48000 48000:16000 44100:47952 48000:48010 48000:47990 44100:44090 48000:44056 48000:48000 11025:48000 22050:32000"}
CHANNELS=${CHANNELS:-"1 2"}
WHO=${WHO:-"ours16 ours32 soxr-lq soxr-mq speex-q3 noise"}
FRAMES=${FRAMES:-65536}

# What it needs; a machine where nothing can be installed keeps what it has.
if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  sh tools/ensure-packages.sh cmake make gcc pkg-config qemu-user g++-aarch64-linux-gnu || true
  if command -v dpkg >/dev/null 2>&1 && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64 || true
  fi
  sh tools/ensure-packages.sh libsoxr-dev:arm64 libspeexdsp-dev:arm64 || true
fi
if ! command -v qemu-aarch64 >/dev/null 2>&1; then
  echo "run-arm-count: qemu-aarch64 is not installed (Debian package qemu-user):" \
    "no ARM instruction counts on this machine" >&2
  exit 0
fi
if ! command -v aarch64-linux-gnu-g++ >/dev/null 2>&1; then
  echo "run-arm-count: aarch64-linux-gnu-g++ is not installed (g++-aarch64-linux-gnu):" \
    "no ARM instruction counts on this machine" >&2
  exit 0
fi

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake -DRODUVIVIR_BUILD_BENCH=ON \
  -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF >/dev/null
if ! cmake --build "$BUILD" -j 2 --target roduvivir32-armcount >/dev/null 2>&1; then
  echo "run-arm-count: the arm64 libsoxr and libspeexdsp are not installed" \
    "(libsoxr-dev:arm64, libspeexdsp-dev:arm64): no ARM instruction counts on this machine" >&2
  exit 0
fi
# The same program built by Clang, for the Clang columns.
clang_program=""
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B "$BUILD-clang" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-clang.cmake -DRODUVIVIR_BUILD_BENCH=ON \
    -DRODUVIVIR_BUILD_TESTS=OFF -DRODUVIVIR_BUILD_TOOLS=OFF -DRODUVIVIR_BUILD_ALSA=OFF >/dev/null
  if cmake --build "$BUILD-clang" -j 2 --target roduvivir32-armcount >/dev/null 2>&1; then
    clang_program="$BUILD-clang/bench/roduvivir32-armcount"
  else
    echo "run-arm-count: the Clang cross build failed: no Clang columns" >&2
  fi
fi
gcc -shared -fPIC -O2 -o "$BUILD/insncount.so" bench/arm/insncount.c
program="$BUILD/bench/roduvivir32-armcount"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions and output frames of one run of program $1.
run() {
  exe=$1
  shift
  qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$BUILD/insncount.so" -d plugin -D "$work/log" \
    "$exe" "$@" > "$work/out"
  echo "$(sed -n 's/^insns //p' "$work/log") $(cat "$work/out")"
}

# The columns: each of WHO, and ours also built by Clang.
columns=""
for who in $WHO; do
  columns="$columns $who"
  case $who in
    ours*) [ -z "$clang_program" ] || columns="$columns $who-clang" ;;
  esac
done

# What was measured with, for the page.
{
  qemu-aarch64 --version | head -n 1
  aarch64-linux-gnu-g++ --version | head -n 1
  [ -z "$clang_program" ] || clang++ --version | head -n 1
} > "$BUILD/armcount-about.txt"
csv="$BUILD/armcount.csv"
echo "in_rate,out_rate,channels,converter,instructions_per_frame" > "$csv"
printf "%-14s %-3s" pair ch
for who in $columns floor16 floor32; do printf " %12s" "$who"; done
echo "   (instructions per output frame)"
for pair in $PAIRS; do
  a=${pair%:*}
  b=${pair#*:}
  for ch in $CHANNELS; do
    printf "%-14s %-3s" "$a->$b" "$ch"
    for who in $columns; do
      exe=$program
      mode=$who
      case $who in
        *-clang) exe=$clang_program mode=${who%-clang} ;;
      esac
      set -- $(run "$exe" "$mode" "$a" "$b" "$ch" "$FRAMES") $(run "$exe" "$mode" "$a" "$b" "$ch" $((2 * FRAMES)))
      per=$(awk -v i1="$1" -v o1="$2" -v i2="$3" -v o2="$4" 'BEGIN { printf "%.1f", (i2 - i1) / (o2 - o1) }')
      printf " %12s" "$per"
      echo "$a,$b,$ch,$who,$per" >> "$csv"
    done
    set -- $(qemu-aarch64 -L /usr/aarch64-linux-gnu "$program" floor "$a" "$b" "$ch")
    printf " %12s %12s\n" "$1" "$2"
    echo "$a,$b,$ch,floor16,$1" >> "$csv"
    echo "$a,$b,$ch,floor32,$2" >> "$csv"
  done
done
echo "wrote $csv"
