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
# the memory run. The session bench runs twice, on glibc's allocator and on
# Scudo's (preloaded: libclang-rt-14-dev, which scripts/test.sh installs).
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
# The same session on Scudo, the hardened allocator of Android's processes
# (TOLP_SCUDO_LIB: another build of it): its figures carry "_scudo".
scudo=${TOLP_SCUDO_LIB:-$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.scudo_standalone-x86_64.so 2>/dev/null | tail -n 1)}
if [ -n "$scudo" ] && [ -f "$scudo" ]; then
  run session-scudo env LD_PRELOAD="$scudo" "$b/tolp_bench_session_bench"
else
  echo "figures.sh: no Scudo library (libclang-rt-14-dev); the session is timed on glibc only" >&2
  : >"$out/session-scudo.txt"
fi
run metadata "$b/tolp_bench_metadata_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run memory "$b/tolp_bench_memory_growth" --benchmark_filter=full_session
run device-size "$b/tolp_bench_device_size_bench"
echo "figures in $out" >&2

[ -n "$json" ] || exit 0
# The last value of each figure ("figure NAME VALUE", the name may hold
# spaces); "a.b" names go into the object "a".
cat "$out/frame.txt" "$out/capture.txt" "$out/session.txt" "$out/session-scudo.txt" | awk '
  $1 == "figure" && NF >= 3 {
    k = substr($0, 8, length($0) - 8 - length($NF))
    value[k] = $NF
    if (!(k in seen)) { seen[k] = 1; order[++n] = k }
  }
  END {
    if (("frame_fraction_120fps" in value) && ("frame_fraction_120fps_scudo" in value) && value["frame_fraction_120fps"] > 0) {
      k = "frame_scudo_vs_glibc"
      value[k] = sprintf("%.4g", value["frame_fraction_120fps_scudo"] / value["frame_fraction_120fps"])
      order[++n] = k
    }
    want = "frame_fraction_120fps|frame_vs_request_copy|frame400_fraction_120fps|stage9_400_vs_100|" \
           "stage16_3MiB_vs_memcpy|plugin_allocations_per_frame|" \
           "plugin_allocations_per_frame_by_kind.required by a Part|plugin_allocations_per_frame_by_kind.implementation|" \
           "container_allocations_per_frame|frame_fraction_120fps_scudo|frame_scudo_vs_glibc"
    count = split(want, names, "|")
    for (i = 1; i <= count; ++i)
      if (!(names[i] in value)) { printf "figures.sh: no figure %s in the outputs\n", names[i] > "/dev/stderr"; bad = 1 }
    printf "{\n"
    sep = ""
    groups = 0
    for (i = 1; i <= n; ++i) {
      k = order[i]
      dot = index(k, ".")
      if (dot) {
        g = substr(k, 1, dot - 1)
        if (!(g in grouped)) { grouped[g] = 1; group[++groups] = g }
        continue
      }
      printf "%s  \"%s\": %s", sep, k, value[k]
      sep = ",\n"
    }
    for (j = 1; j <= groups; ++j) {
      g = group[j]
      printf "%s  \"%s\": {", sep, g
      inner = ""
      for (i = 1; i <= n; ++i) {
        k = order[i]
        if (index(k, g ".") != 1) continue
        printf "%s\"%s\": %s", inner, substr(k, length(g) + 2), value[k]
        inner = ", "
      }
      printf "}"
      sep = ",\n"
    }
    printf "\n}\n"
    exit bad
  }' >"$json.tmp"
mv "$json.tmp" "$json"
echo "figures as JSON in $json" >&2
