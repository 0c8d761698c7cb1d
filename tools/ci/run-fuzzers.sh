#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz preset and runs every fuzzer for a bounded time.
#
#   tools/ci/run-fuzzers.sh [name...]     (default: all fuzzers)
#
# Environment:
#   FUZZ_SECONDS   time per fuzzer (default 60)
#   FUZZ_JOBS      parallel libFuzzer workers per fuzzer (default 1)
#   FUZZ_MAX_LEN   largest input libFuzzer generates (default 8192); a
#                  fuzzer whose seeds are longer names its own bound in
#                  fuzz/CMakeLists.txt (MAX_LEN), which this only raises
#
# The working corpus of each fuzzer lives in build/fuzz/corpus/<name> and
# grows from run to run; the seeds are copied in at every start. Any crash,
# leak, timeout or out-of-memory input is copied to fuzz/regressions/<name>/,
# where the test fuzz_replay.<name> of every normal build replays it, and the
# script exits non-zero.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-8192}

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

manifest=$root/build/fuzz/fuzz/fuzzers.txt
[[ -f $manifest ]] || { echo "missing $manifest" >&2; exit 2; }

wanted=("$@")
selected() {
  [[ ${#wanted[@]} -eq 0 ]] && return 0
  local w
  for w in "${wanted[@]}"; do [[ $w == "$1" ]] && return 0; done
  return 1
}

failed=()
while IFS='|' read -r name exe dict seeds own_max_len; do
  [[ -n $name ]] || continue
  selected "$name" || continue

  corpus=$root/build/fuzz/corpus/$name
  artifacts=$root/build/fuzz/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*

  # Seeds: files and folders (recursively); names are kept unique by hash.
  IFS=';' read -r -a seed_paths <<<"$seeds"
  for s in "${seed_paths[@]}"; do
    [[ -e $s ]] || continue
    while IFS= read -r -d '' f; do
      cp -n "$f" "$corpus/seed-$(sha1sum "$f" | cut -c1-16)"
    done < <(find "$s" -type f -print0)
  done

  len=$max_len
  [[ -n $own_max_len && $own_max_len -gt $len ]] && len=$own_max_len
  echo "=== $name: ${seconds}s, inputs up to $len bytes"
  # libFuzzer cuts longer inputs to the bound: say so rather than fuzz a
  # seed's first part unnoticed.
  cut=$(find "$corpus" -maxdepth 1 -type f -name 'seed-*' -size +"$len"c | wc -l)
  [[ $cut -eq 0 ]] || echo "  note: $cut seeds are longer and are cut to their first $len bytes"

  args=(-max_total_time="$seconds" -max_len="$len" -timeout=20 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  [[ -n $dict && -f $dict ]] && args+=(-dict="$dict")
  if [[ $jobs -gt 1 ]]; then
    args+=(-fork="$jobs" -ignore_crashes=0)
  fi

  status=0
  (cd "$artifacts" && "$exe" "${args[@]}" "$corpus" </dev/null) || status=$?

  shopt -s nullglob
  found=("$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*)
  shopt -u nullglob
  if [[ $status -ne 0 || ${#found[@]} -gt 0 ]]; then
    mkdir -p "$root/fuzz/regressions/$name"
    for f in "${found[@]}"; do
      cp "$f" "$root/fuzz/regressions/$name/"
      echo "  saved $(basename "$f") -> fuzz/regressions/$name/"
    done
    failed+=("$name")
  fi
done <"$manifest"

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzers that failed: ${failed[*]}" >&2
  exit 1
fi
echo "all fuzzers ran clean"
