#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# How much faster a batch runs on every core than on one: converts 200
# short files (the converter's 3-second built-in test signal, copied SECONDS/3
# times over with sox, 15 s by default) from 48000 Hz to 44100 Hz with -j 1 and
# with -j the cores available, and prints both wall times and the speed-up.
#
#   sh bench/batch-speedup.sh [path/to/roduvivir32-convert] [files] [seconds]
set -eu
sh "$(dirname "$0")/../tools/ensure-packages.sh" sox bc
convert=$(cd "$(dirname "${1:-build/tools/roduvivir32-convert}")" && pwd)/$(basename "${1:-build/tools/roduvivir32-convert}")
files=${2:-200}
repeats=$(( ${3:-15} / 3 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$convert" >/dev/null # the test signal, at 48000 Hz
mkdir in
sox roduvivir32-demo-48000.wav long.wav repeat $((repeats - 1))
i=0
while [ "$i" -lt "$files" ]; do
  cp long.wav "in/f$i.wav"
  i=$((i + 1))
done
seconds() {
  start=$(date +%s.%N)
  "$convert" -q -r 44100 "$@" -o "out$1$2" in
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
one=$(seconds -j 1)
all=$(seconds -j "$(nproc)")
printf '%s files: -j 1 %.2f s, -j %s %.2f s, speed-up %.1fx\n' "$files" "$one" "$(nproc)" "$all" \
  "$(echo "$one / $all" | bc -l)"
