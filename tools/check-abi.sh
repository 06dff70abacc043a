#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Compares the ABI of BUILD/libroduvivir32.so with the baseline kept in abi/
# for its architecture: the exported functions and tables with their version
# node, the records of the public header (Zelvor_Param, Zelvor_Instance,
# Zelvor_MultiInstance) and the types the functions take. Fails on any change
# but added functions or tables, which are reported. The library must carry
# debug info (configure with -DRODUVIVIR_DEBUG_INFO=ON).
#
#   sh tools/check-abi.sh BUILD            check
#   sh tools/check-abi.sh --update BUILD   make BUILD's ABI the baseline, on purpose
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
update=no
if [ "${1:-}" = --update ]; then
  update=yes
  shift
fi
[ $# -eq 1 ] || { echo "usage: sh tools/check-abi.sh [--update] BUILD" >&2; exit 2; }
build=$(cd "$1" && pwd)
lib=$build/libroduvivir32.so
[ -f "$lib" ] || { echo "check-abi: no $lib" >&2; exit 1; }
command -v abidw >/dev/null 2>&1 || sh "$top/tools/ensure-packages.sh" abigail-tools

# The tree the library was built from: its headers tell public types from
# private ones. The build names its files relative to it (RODUVIVIR_DEBUG_INFO),
# and nothing else that depends on where it lies is written, so the same
# sources give the same text wherever the checkout lies.
src=$(sed -n 's/^roduvivir32_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
[ -d "$src/include" ] || { echo "check-abi: no source tree recorded in $build/CMakeCache.txt" >&2; exit 1; }

mkdir -p "$build/abi"
now=$build/abi/roduvivir32.abi
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-parameter-names \
  --type-id-style hash --load-all-types --drop-private-types --headers-dir "$src/include" \
  --out-file "$now" "$lib"

for record in Zelvor_Param Zelvor_Instance Zelvor_MultiInstance; do
  grep -q "<class-decl name='$record' size-in-bits=" "$now" || {
    echo "check-abi: $lib has no layout of $record: build it with debug info (-DRODUVIVIR_DEBUG_INFO=ON)" >&2
    exit 1
  }
done

case $(sed -n "s/.* architecture='\([^']*\)'.*/\1/p" "$now" | head -n 1) in
  elf-amd-x86_64) arch=x86_64 ;;
  elf-arm-aarch64) arch=aarch64 ;;
  *) echo "check-abi: no baseline is kept for the architecture of $lib" >&2; exit 1 ;;
esac
baseline=$top/abi/roduvivir32-$arch.abi

# abidiff's status is a bit field: 1 error, 2 usage error, 4 change, 8 a
# change known to be incompatible (a removed function or table). A change is
# compatible only when nothing is left once added functions and tables are
# set aside. -t takes in the records no function takes (Zelvor_MultiInstance).
compare() {
  abidiff -t --suppressions "$top/abi/internal-types.abignore" "$@" "$baseline" "$now"
}

if [ $update = yes ]; then
  [ -f "$baseline" ] && { compare || true; }
  cp "$now" "$baseline"
  echo "check-abi: abi/roduvivir32-$arch.abi now holds the ABI of $lib"
  exit 0
fi
[ -f "$baseline" ] || { echo "check-abi: no baseline abi/roduvivir32-$arch.abi (make it with --update)" >&2; exit 1; }

status=0
report=$(compare) || status=$?
if [ $status -eq 0 ]; then
  echo "check-abi: $lib matches abi/roduvivir32-$arch.abi"
  exit 0
fi
printf '%s\n' "$report"
if [ $((status & 3)) -ne 0 ]; then
  echo "check-abi: abidiff failed (status $status)" >&2
  exit 1
fi
rest=0
compare --no-added-syms >/dev/null || rest=$?
if [ $((status & 8)) -eq 0 ] && [ $rest -eq 0 ]; then
  echo "check-abi: compatible additions to abi/roduvivir32-$arch.abi (see above);" \
    "take them into the baseline with: sh tools/check-abi.sh --update $1"
  exit 0
fi
echo "check-abi: the ABI of $lib differs from abi/roduvivir32-$arch.abi (see above)." >&2
echo "check-abi: if the change is meant, update the baseline: sh tools/check-abi.sh --update $1" >&2
exit 1
