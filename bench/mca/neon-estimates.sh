#!/bin/sh
# Cycle estimates of the NEON column filters on Cortex-A55 and Cortex-A76
# models: bench/mca/neon_frames.cpp compiled by the aarch64 cross compiler as
# the Release build compiles the library, each marked region cut out of the
# assembly and given to llvm-mca. Estimates from scheduling models, not
# measurements. Writes CSV (region, cpu, cycles per frame, instructions per
# frame) to standard output.
#
#   sh bench/mca/neon-estimates.sh > mca.csv
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
sh "$top/tools/ensure-packages.sh" g++-aarch64-linux-gnu llvm >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aarch64-linux-gnu-g++ -std=c++20 -O3 -DNDEBUG -S -I"$top/src" -I"$top/include" \
  "$top/bench/mca/neon_frames.cpp" -o "$work/frames.s"
regions=$(sed -n 's|.*// LLVM-MCA-BEGIN \([A-Za-z0-9_]*\).*|\1|p' "$work/frames.s")
echo "region,cpu,cycles_per_frame,instructions_per_frame"
for region in $regions; do
  # The region's instructions without directives, labels and compiler notes.
  awk -v r="$region" '
    $0 ~ "LLVM-MCA-BEGIN " r "$" { on = 1; next }
    $0 ~ "LLVM-MCA-END " r "$" { on = 0 }
    on && $1 !~ /^(\.|\/\/|#)/ && $1 !~ /:$/ { print }' "$work/frames.s" > "$work/$region.s"
  for cpu in cortex-a55 cortex-a76; do
    llvm-mca -mtriple=aarch64-linux-gnu -mcpu=$cpu -iterations=200 "$work/$region.s" 2>/dev/null |
      awk -v r="$region" -v c="$cpu" '
        /^Iterations:/ { it = $2 } /^Instructions:/ { ins = $2 } /^Total Cycles:/ { cyc = $3 }
        END { printf "%s,%s,%.1f,%.0f\n", r, c, cyc / it, ins / it }'
  done
done
