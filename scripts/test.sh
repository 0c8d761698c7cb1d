#!/usr/bin/env bash
# Builds and runs every test: the release build, then the whole suite once more
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the format check and
# a short bounded run of each fuzzer (skip the last two with TOLP_QUICK=1).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

scripts/deps.sh clang-14 libclang-rt-14-dev clang-format-14

echo "== release build and tests" >&2
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer" >&2
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan-ubsan --output-on-failure -j "$jobs"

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
echo "all tests passed" >&2
