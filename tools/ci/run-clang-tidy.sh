#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# clang-tidy (the checks of .clang-tidy) over the plug-in's sources, with the
# compile commands of a configured build (default build/release), one source
# per core. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
tidy=${CLANG_TIDY:-clang-tidy-14}
jobs=$(nproc 2>/dev/null || echo 2)
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure first" >&2; exit 2; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
sources=(tolpintf/platform/MTK/MTK6993/feature/*.cpp)
status=0
# The commands are GCC's: clang passes over the GCC-only warning options.
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 1 "$tidy" -p "$build" --quiet \
  --extra-arg=-Wno-unknown-warning-option >"$out" 2>&1 || status=1
grep -E "(warning|error):" "$out" || true
if [ "$status" -ne 0 ] || grep -qE "(warning|error):" "$out"; then
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#sources[@]} sources"
