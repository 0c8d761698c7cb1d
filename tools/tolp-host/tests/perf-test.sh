#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The replay tool's detailed mode over long runs and large device folders,
# measured side by side in one run as ratios (whole tolp-host runs, the
# fastest of a few, so that other work on the machine weighs little):
#  - time grows linearly with --repeat: N = 30 at most 1.2 x 10 x N = 3;
#  - no effect line is lost: per stage, the lines at N = 30 and 60 are those
#    at N = 3 plus (N - 3) x (N = 3 less N = 2), and no log reports a loss;
#  - a 20 000-file device folder plays in at most 1.5 x the sample's time
#    (through a merged view);
#  - a device holding one more 1 GiB file the plug-in never writes plays in
#    at most 1.5 x the time without it, through the merged view and in place;
#  - with the upper folder on a memory file system, the stage-9 calls that
#    write the zoom node take at most 5 x the other stage-9 calls (medians).
#
#   perf-test.sh TOOL DEVICE SCENARIO [--effects-at N]
# --effects-at N: only the effect lines, at N (no timing: the default run's
# check that a run long enough to fill the stand-ins' logs loses nothing).
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 scenario=$3
long="30 60"
[ "${4:-}" = --effects-at ] && long=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
run() { ${EMULATOR:-} "$tool" --no-progress "$@"; }

# The fastest of RUNS runs of the tool with these options, in seconds.
fastest() {
  best=
  for _ in $(seq "${RUNS:-5}"); do
    start=$(date +%s.%N)
    run "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{ t = $2 - $1; if ($3 != "" && $3 < t) t = $3; print t }')
  done
  echo "$best"
}

check() {  # WHAT VALUE LIMIT
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    echo "$1: $2 (target <= $3): met"
  else
    echo "$1: $2 (target <= $3): NOT met"
    failed=1
  fi
}

# Effect lines per stage of one run's text report.
effects() {
  awk '/^== / { stage = "-"; for (i = 2; i <= NF; i++) if ($i ~ /^STAGE_/) stage = $i }
       /^   effect / { n[stage]++ }
       END { for (s in n) print s, n[s] }' "$1" | sort
}

echo "== long runs"
for n in 2 3 $long; do
  run --no-timing --repeat $n --device "$device" "$scenario" >"$work/repeat$n.txt"
  effects "$work/repeat$n.txt" >"$work/effects$n.txt"
done
for n in $long; do
  join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/effects2.txt" "$work/effects3.txt" |
    join -a 1 -a 2 -e 0 -o 0,1.2,1.3,2.2 - "$work/effects$n.txt" |
    awk -v n=$n '{ want = $3 + (n - 3) * ($3 - $2); if ($4 != want) { print "  " $1 ": " $4 " effect lines, expected " want; bad = 1 } }
                 END { exit bad }' || {
    echo "effect lines per stage at N = $n: NOT as N = 2 and 3 predict"
    failed=1
    continue
  }
  echo "effect lines per stage at N = $n: $(awk '{ s += $2 } END { print s }' "$work/effects$n.txt"), as N = 2 and 3 predict: met"
done
last=${long##* }
if grep -q '^   effect lost ' "$work/repeat$last.txt"; then
  grep '^   effect lost ' "$work/repeat$last.txt" | sort | uniq -c | head
  echo "entries lost at N = $last: NOT met"
  failed=1
fi
[ "${4:-}" = --effects-at ] && exit $failed
t3=$(fastest --repeat 3 --device "$device" "$scenario")
t30=$(RUNS=3 fastest --repeat 30 --device "$device" "$scenario")
echo "detailed mode: N = 3 $t3 s, N = 30 $t30 s"
check "N = 30 over 10 x N = 3" "$(echo "$t30 $t3" | awk '{ printf "%.2f", $1 / (10 * $2) }')" 1.2

echo "== device folders"
cp -a "$device" "$work/large"
i=0
while [ $i -lt 100 ]; do  # 100 folders of 200 firmware blobs, 4 KiB each
  mkdir -p "$work/large/vendor/firmware/pack$i"
  head -c 819200 /dev/urandom | split -b 4096 -a 3 - "$work/large/vendor/firmware/pack$i/fw"
  i=$((i + 1))
done
echo "large device: $(find "$work/large" -type f | wc -l) regular files"
cp -a "$device" "$work/huge"
fallocate -l 1G "$work/huge/vendor/firmware.img" 2>/dev/null || truncate -s 1G "$work/huge/vendor/firmware.img"
run --no-timing --device "$work/large" "$scenario" >/dev/null 2>"$work/notice.txt"
if [ -s "$work/notice.txt" ]; then
  cat "$work/notice.txt"
  echo "(no merged view here: the 20 000-file target is not checked)"
else
  sample=$(fastest --device "$device" "$scenario")
  large=$(fastest --device "$work/large" "$scenario")
  echo "whole runs: sample device $sample s, 20 000-file device $large s"
  check "20 000-file device over the sample" "$(echo "$large $sample" | awk '{ printf "%.2f", $1 / $2 }')" 1.5
fi
for mode in merged in-place; do
  opt=
  if [ $mode = in-place ]; then
    opt=--device-write
    cp -a "$device" "$work/plain"
  else
    cp -a "$device" "$work/plain"
  fi
  without=$(fastest $opt --device "$work/plain" "$scenario")
  with=$(fastest $opt --device "$work/huge" "$scenario")
  echo "$mode: without the 1 GiB file $without s, with it $with s"
  check "$mode: with the 1 GiB file over without" "$(echo "$with $without" | awk '{ printf "%.2f", $1 / $2 }')" 1.5
  rm -rf "$work/plain"
done

echo "== stage 9 on the layer folder"
# Three runs' calls together, so that one slow moment of the machine weighs little.
for _ in 1 2 3; do run --device "$device" "$scenario" 2>/dev/null; done >"$work/timed.txt"
# The latency of every stage-9 call, split by whether it wrote the zoom node.
awk 'function us(t, u) { return u == "ms]" ? t * 1000 : u == "ns]" ? t / 1000 : u == "s]" ? t * 1e6 : t }
     function flush() { if (lat != "") print (node ? "node" : "other"), lat; lat = "" }
     /^== / { flush(); node = 0; if ($0 ~ /STAGE_RESULT_ZRC_OVERRIDE \(9\)/) { t = $(NF - 1); sub(/^\[/, "", t); lat = us(t, $NF) } }
     /^   effect file written \/proc\/zelu_idpa\// { node = 1 }
     END { flush() }' "$work/timed.txt" >"$work/stage9.txt"
median() { grep "^$1 " "$work/stage9.txt" | awk '{ print $2 }' | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
node=$(median node) other=$(median other)
echo "stage 9 medians: $(grep -c '^node ' "$work/stage9.txt") node-writing calls $node us, $(grep -c '^other ' "$work/stage9.txt") others $other us"
if [ -s "$work/notice.txt" ] || ! df -T /dev/shm 2>/dev/null | grep -q tmpfs; then
  echo "(no merged view on a memory file system here: the stage-9 target is not checked)"
else
  check "stage 9 node-writing over other calls" "$(echo "$node $other" | awk '{ printf "%.2f", $1 / $2 }')" 5
fi
exit $failed
