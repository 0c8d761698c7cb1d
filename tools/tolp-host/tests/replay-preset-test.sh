#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# scripts/replay.sh builds the replay preset, and installs only the replay's
# packages for it: that preset must configure with GoogleTest, GoogleMock and
# Google Benchmark unavailable (CMake fails on a REQUIRED package it is told
# to ignore), in a folder of its own.
#
#   replay-preset-test.sh CMAKE SOURCE_DIR
set -eu
cmake=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source"
"$cmake" --preset replay -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: the replay preset needs a test or benchmark library"; exit 1; }
grep -q 'TOLP_BUILD_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || { echo "FAIL: the replay preset builds the tests"; exit 1; }
echo "the replay preset configures without GoogleTest and Google Benchmark"
