#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs the benchmarks behind the README's benchmark table, one after the
# other, in a release build: BUILD (default build/release) and, for the
# memory run, nothing else on the machine that allocates in this process.
# Each program prints its own summary after Google Benchmark's table.
#
#   bench/figures.sh [--json FILE] [BUILD] [OUT_DIR]   (default OUT_DIR: BUILD/bench-figures)
#
# --json FILE also writes the README's figures as one JSON object (fractions
# as fractions, 0.001 being 0.1 %; ratios as plain numbers), from the
# "figure NAME VALUE" lines the programs print. TOLP_BENCH_PLAYS shortens
# the memory run.
set -eu
json=
if [ "${1:-}" = "--json" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--json FILE] [BUILD] [OUT_DIR]" >&2; exit 2; }
  json=$2
  shift 2
fi
build=${1:-build/release}
out=${2:-$build/bench-figures}
mkdir -p "$out"
b=$build/bench
run() {
  name=$1
  shift
  echo "== $name" >&2
  "$@" --benchmark_color=false >"$out/$name.txt" 2>&1
}
run frame "$b/tolp_bench_frame_bench"
run config "$b/tolp_bench_config_stages_bench" --benchmark_filter=stage03
run stages "$b/tolp_bench_stages_bench" --benchmark_filter='stage15|stage17|request_meta_copy'
run capture "$b/tolp_bench_capture_bench" --benchmark_filter=stage16_3MiB
run session "$b/tolp_bench_session_bench"
run metadata "$b/tolp_bench_metadata_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run memory "$b/tolp_bench_memory_growth" --benchmark_filter=full_session
run device-size "$b/tolp_bench_device_size_bench"
echo "figures in $out" >&2

[ -n "$json" ] || exit 0
# The last value of each figure; "a.b" names go into the object "a".
cat "$out/frame.txt" "$out/capture.txt" "$out/session.txt" | awk '
  $1 == "figure" && NF == 3 { value[$2] = $3; if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
  END {
    want = "frame_fraction_120fps frame_vs_request_copy frame400_fraction_120fps stage9_400_vs_100 " \
           "stage16_3MiB_vs_memcpy plugin_allocations_per_frame"
    count = split(want, names, " ")
    for (i = 1; i <= count; ++i)
      if (!(names[i] in value)) { printf "figures.sh: no figure %s in the outputs\n", names[i] > "/dev/stderr"; bad = 1 }
    printf "{\n"
    sep = ""
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if (index(k, ".")) continue
      printf "%s  \"%s\": %s", sep, k, value[k]
      sep = ",\n"
    }
    printf "%s  \"platform_calls_per_frame\": {", sep
    inner = ""
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if (index(k, "platform_calls_per_frame.") != 1) continue
      printf "%s\"%s\": %s", inner, substr(k, 26), value[k]
      inner = ", "
    }
    printf "}\n}\n"
    exit bad
  }' >"$json.tmp"
mv "$json.tmp" "$json"
echo "figures as JSON in $json" >&2
