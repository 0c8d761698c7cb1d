#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs every test: the release build, then the whole suite once more
# with the vendor tree's toolchain and flags (arm64 clang, libc++, lld; run
# under qemu-user), clang's thread-safety analysis and clang-tidy over the
# plug-in, then the whole suite
# under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer,
# then the format check and a short bounded run of each fuzzer (skip the last
# two with TOLP_QUICK=1). The HTML report test needs Chromium, installed here
# like the other packages.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs ctest (on a build tree or a test preset) and keeps its output for the
# closing count.
run_ctest() {
  ctest "$@" --output-on-failure -j "$jobs" 2>&1 | tee -a "$log"
  return "${PIPESTATUS[0]}"
}

scripts/deps.sh --cross clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 chromium \
  dpkg-dev lintian man-db

echo "== release build and tests" >&2
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
run_ctest --test-dir build/release

# The device's architecture, toolchain and standard library, and the vendor
# tree's flags on the plug-in: what differs there (plain char, library
# corners, a flag the tree sets) fails here.
echo "== vendor toolchain (arm64 clang, libc++, lld) build and tests under qemu-user" >&2
cmake --preset vendor >/dev/null
cmake --build --preset vendor -j "$jobs"
run_ctest --preset vendor

echo "== clang: thread-safety analysis and clang-tidy of the plug-in" >&2
tools/ci/check-thread-safety.sh
tools/ci/run-clang-tidy.sh build/release

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer" >&2
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest --test-dir build/asan-ubsan

echo "== tests under ThreadSanitizer" >&2
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest --test-dir build/tsan

if [ "${TOLP_QUICK:-0}" != "1" ]; then
  if [ -x tools/ci/check-format.sh ]; then
    echo "== format check" >&2
    tools/ci/check-format.sh
  fi
  if [ -x tools/ci/run-fuzzers.sh ]; then
    echo "== fuzzers (bounded)" >&2
    FUZZ_SECONDS="${FUZZ_SECONDS:-60}" tools/ci/run-fuzzers.sh
  fi
fi
# ctest's own "out of N" lines, added up over every build.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{s += $1} END {print s + 0}')
echo "tests: $total passed, 0 failed"
