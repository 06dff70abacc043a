#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Runs the libFuzzer target over the converter's public interface.
#
#   sh tools/run-fuzzer.sh SECONDS [single|multi|both]
#
# single fuzzes schedules on single instances, multi on the multichannel
# wrapper, both (the default) gives each half of SECONDS, one after the other.
# Builds the Clang fuzz build in build-fuzz/ (RODUVIVIR_FUZZ_BUILD overrides)
# and keeps the growing work corpus outside the repository, in
# RODUVIVIR_FUZZ_WORK (default ~/.cache/roduvivir32-fuzz/), seeded from the
# committed tests/fuzz/corpus/. RODUVIVIR_FUZZ_ARGS adds libFuzzer options
# (e.g. -len_control=0 to try schedules of every length at once). Prints
# executions and coverage per kind; a finding is written to the work
# directory's artifacts/ and fails the script.
set -eu
usage="usage: $0 SECONDS [single|multi|both]"
seconds=${1:?$usage}
kind=${2:-both}
case "$seconds" in '' | *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
case "$kind" in single | multi | both) ;; *) echo "$usage" >&2; exit 2 ;; esac

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/ensure-packages.sh cmake make clang libclang-rt-14-dev
build=${RODUVIVIR_FUZZ_BUILD:-$top/build-fuzz}
work=${RODUVIVIR_FUZZ_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/roduvivir32-fuzz}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRODUVIVIR_FUZZ=ON \
  -DRODUVIVIR_BUILD_TOOLS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j 2 --target fuzz_converter >/dev/null

status=0
fuzz() { # kind seconds
  mkdir -p "$work/$1" "$work/artifacts"
  log="$work/$1-$(date -u +%Y%m%d-%H%M%S).log"
  echo "fuzzing $1 schedules for $2 s; corpus $work/$1, log $log"
  # -max_len: 512 bytes hold a schedule of 48 calls, its limit; -timeout
  # catches a call that does not end (one schedule takes milliseconds).
  RODUVIVIR_FUZZ_KIND=$1 "$build/tests/fuzz/fuzz_converter" \
    -max_len=512 -timeout=10 -rss_limit_mb=2048 -max_total_time="$2" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$1-" ${RODUVIVIR_FUZZ_ARGS:-} \
    "$work/$1" tests/fuzz/corpus >"$log" 2>&1 || rc=$?
  grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)" "$log" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|slowest_unit_time_sec|peak_rss_mb)' "$log" || true
  # libFuzzer exits non-zero on a crash, a failed check, a timeout or running
  # out of memory, and names the input it kept.
  if [ "${rc:-0}" -ne 0 ]; then
    status=$rc
    grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$log" | head -n 20
  fi
  rc=0
}

half=$(( (seconds + 1) / 2 ))
case "$kind" in
  single | multi) fuzz "$kind" "$seconds" ;;
  both) fuzz single "$half"; fuzz multi "$half" ;;
esac
exit "$status"
