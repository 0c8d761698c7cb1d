#!/bin/sh
# Runs the benchmarks behind the README's benchmark table, one after the
# other, in a release build: BUILD (default build/release) and, for the
# memory run, nothing else on the machine that allocates in this process.
# Each program prints its own summary after Google Benchmark's table.
#
#   bench/figures.sh [BUILD] [OUT_DIR]     (default OUT_DIR: BUILD/bench-figures)
set -eu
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
run session "$b/tolp_bench_session_bench"
run metadata "$b/tolp_bench_metadata_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run memory "$b/tolp_bench_memory_growth" --benchmark_filter=full_session
run device-size "$b/tolp_bench_device_size_bench"
echo "figures in $out" >&2
