#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Cycle estimates of the NEON block loop bodies on Cortex-A55 and Cortex-A76
# models: bench/mca/neon_frames.cpp compiled by the aarch64 cross compiler as
# the Release build compiles the library, each marked region cut out of the
# assembly and given to llvm-mca. A region's marker gives the output frames
# it writes after its name ("frames 2"); the figures are per output frame. Estimates from
# scheduling models, not measurements. Writes CSV (region, cpu, cycles per
# frame, instructions per frame) to standard output.
#
#   sh bench/mca/neon-estimates.sh > mca.csv
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
sh "$top/tools/ensure-packages.sh" g++-aarch64-linux-gnu llvm >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aarch64-linux-gnu-g++ -std=c++20 -O3 -DNDEBUG -S -I"$top/src" -I"$top/include" \
  "$top/bench/mca/neon_frames.cpp" -o "$work/frames.s"
regions=$(sed -n 's|.*// LLVM-MCA-BEGIN \([A-Za-z0-9_]*\) frames \([0-9]*\).*|\1:\2|p' "$work/frames.s")
echo "region,cpu,cycles_per_frame,instructions_per_frame"
for marked in $regions; do
  region=${marked%:*}
  frames=${marked#*:}
  # The region's instructions without directives, labels and compiler notes.
  awk -v r="$region" '
    $0 ~ "LLVM-MCA-BEGIN " r " frames" { on = 1; next }
    $0 ~ "LLVM-MCA-END " r "$" { on = 0 }
    on && $1 !~ /^(\.|\/\/|#)/ && $1 !~ /:$/ { print }' "$work/frames.s" > "$work/$region.s"
  for cpu in cortex-a55 cortex-a76; do
    llvm-mca -mtriple=aarch64-linux-gnu -mcpu=$cpu -iterations=200 "$work/$region.s" 2>/dev/null |
      awk -v r="$region" -v c="$cpu" -v n="$frames" '
        /^Iterations:/ { it = $2 } /^Instructions:/ { ins = $2 } /^Total Cycles:/ { cyc = $3 }
        END { printf "%s,%s,%.1f,%.0f\n", r, c, cyc / it / n, ins / it / n }'
  done
done
