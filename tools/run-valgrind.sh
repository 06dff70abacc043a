#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Runs the test suite under valgrind memcheck in a plain build (no sanitizers)
# of its own, build-valgrind/ (RODUVIVIR_VALGRIND_BUILD overrides). Every
# valgrind error, and every leak, fails the test it happens in.
#
#   sh tools/run-valgrind.sh [ctest arguments, e.g. -R multichannel]
#
# The ThreadSanitizer test is left out: its program carries the ThreadSanitizer
# runtime, which cannot run under valgrind. The command-line converter's tests
# run under valgrind as test programs; the converter processes they start are
# not traced.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/ensure-packages.sh cmake make g++ valgrind libgtest-dev libgmock-dev
build=${RODUVIVIR_VALGRIND_BUILD:-$top/build-valgrind}
jobs=2

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRODUVIVIR_WERROR=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$build" -j "$jobs"

# ctest -T memcheck puts valgrind in front of every test command and collects
# its reports; --error-exitcode makes a report fail the test as well.
ctest --test-dir "$build" -T memcheck -j "$jobs" --output-on-failure \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="--tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --track-origins=yes --num-callers=30" \
  -E '^tsan_' "$@"
