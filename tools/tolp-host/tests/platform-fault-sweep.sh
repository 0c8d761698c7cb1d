#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Every platform call of a session failing in turn. A clean run numbers the
# plug-in's platform calls (--platform-calls); then each injection point (a
# call with a failure form, in each of its forms: every form of the file
# calls, a dead service at the first transaction of each binder site) fails
# in a fresh process, the request section played twice:
#   - every run ends normally (no crash, no sanitizer report, no hang), every
#     planned call failed (a point a group's earlier failure steered around
#     is played again alone), and the host records the tool reads back stay in
#     bounds (no write outside a host buffer, HAL cache slots 0 to 15, the
#     blob sizes the host allocates by);
#   - a point of the first iteration leaves the second as in the clean run.
#     Points of the first iteration fail GROUP to a process, far apart; a
#     group whose second iteration differs is played again point by point,
#     and a point that still differs is reported. Only the display-power
#     node may differ: a failed node write leaves it at another value, which
#     the zoom step keeps (saves and restores) from then on.
#   - a point before or after the request section (construction, static
#     metadata, open; flush, close) fails alone: what the plug-in keeps from
#     it is the run with that value absent from the start.
#
#   platform-fault-sweep.sh TOOL DEVICE SCENARIO
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
# TOLP_SWEEP_GROUP (default 24) and TOLP_SWEEP_JOBS (default 2) set the points
# per process and the processes at once; TOLP_SWEEP_EVERY=N sweeps every N-th
# point only (default 1: all).
set -eu

if [ "${1:-}" = "--run" ]; then
  # One process: --run WORK ID CHECK_SECOND SPECS
  work=$2 id=$3 second=$4 specs=$5
  out="$work/runs/$id"
  rc=0
  timeout 300 ${EMULATOR:-} "$TOOL" --no-timing --no-progress --result-threads 1 --repeat 2 --device "$DEVICE" \
    --fail-platform-calls "$specs" "$SCENARIO" >"$out.txt" 2>"$out.err" || rc=$?
  why=""
  [ "$rc" -eq 0 ] || why="exit status $rc"
  if grep -q -e 'runtime error:' -e 'Sanitizer' "$out.err"; then why="${why:+$why, }sanitizer report"; fi
  if grep -q 'did not fail' "$out.err"; then
    case $specs in
      # An earlier failure of the group took another path to this call:
      # those points are played again alone.
      *,*) sed -n 's/^planned platform call \([^ ]*\) did not fail.*/\1/p' "$out.err" >"$out.retry" ;;
      *) why="${why:+$why, }the planned call did not fail" ;;
    esac
  fi
  if grep -q '^   answer FAILURE' "$out.txt"; then why="${why:+$why, }wrote outside a host buffer"; fi
  bad=$(sed -n -e 's/^   answer halmetaIndex = //p' "$out.txt" | grep -v -x -E '[0-9]|1[0-5]' | head -n 1 || true)
  [ -z "$bad" ] || why="${why:+$why, }halmetaIndex $bad"
  bad=$(sed -n -e 's/^   answer debugInfoSize = //p' -e 's/^   answer tuningDataSize = //p' "$out.txt" |
        grep -v -x -e '392448 (0x5fd00)' -e '3145728 (0x300000)' | head -n 1 || true)
  [ -z "$bad" ] || why="${why:+$why, }blob size $bad"
  if [ -z "$why" ] && [ "$second" = 1 ]; then
    sed -n "/frame=$FRAME2 /,/^stage  /p" "$out.txt" | sed '$d' >"$out.second"
    if ! cmp -s "$out.second" "$work/clean.second"; then
      # Kept on purpose: a node write that failed leaves the display-power
      # node at another value (or empty, after the truncating open), which
      # the zoom step then saves and restores as the node's own, or fails to
      # read; only the node's lines may differ.
      if diff "$work/clean.second" "$out.second" | grep '^[<>]' | grep -v -q -F -e "$KEPT_NODE" -e 'the idpa node'; then
        why="second iteration differs"
      else
        printf '%s\n' "$specs" >"$out.kept"
      fi
    fi
  fi
  if [ -n "$why" ]; then
    printf '%s\t%s\t%s\n' "$id" "$specs" "$why" >"$out.bad"
  else
    rm -f "$out.txt" "$out.err" "$out.second"
  fi
  exit 0
fi

TOOL=$1 DEVICE=$2 SCENARIO=$3
group=${TOLP_SWEEP_GROUP:-24}
jobs=${TOLP_SWEEP_JOBS:-2}
every=${TOLP_SWEEP_EVERY:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/runs"
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

${EMULATOR:-} "$TOOL" --no-timing --no-progress --result-threads 1 --repeat 2 --device "$DEVICE" \
  --platform-calls "$work/calls.tsv" "$SCENARIO" >"$work/clean.txt" 2>"$work/clean.err"
frames=$(sed -n 's/.* frames \([0-9]*\)-\([0-9]*\), 2 iterations.*/\1 \2/p' "$work/clean.txt")
[ -n "$frames" ] || { echo "FAIL: the clean run has no frame range"; cat "$work/clean.err"; exit 1; }
set -- $frames
FRAME2=$(( $1 + ($2 - $1 + 1) / 2 ))
sed -n "/frame=$FRAME2 /,/^stage  /p" "$work/clean.txt" | sed '$d' >"$work/clean.second"
[ -s "$work/clean.second" ] || { echo "FAIL: no second iteration from frame $FRAME2"; exit 1; }
KEPT_NODE=/proc/zelu_idpa/misc_dev/camera
export TOOL DEVICE SCENARIO FRAME2 EMULATOR KEPT_NODE

# The injection points: "section spec kind" (section 1: the first iteration,
# 0: outside the request section; points of the second iteration are the
# first's again).
awk -F'\t' -v every="$every" '
  $4 > 0 && $6 != 1 {
    n = 1
    if ($3 == "fileOpens" || $3 == "fileReads" || $3 == "fileWrites") n = $4
    else if ($3 == "binder" && !seen[$5]++) n = $4
    for (f = 0; f < n; f++) if (count++ % every == 0) print ($6 == 0 ? 1 : 0), $2 ":" f, $3
  }' "$work/calls.tsv" >"$work/points"
total=$(wc -l <"$work/points")
[ "$total" -gt 0 ] || { echo "FAIL: no injection points"; exit 1; }

# The processes: each outside point alone; the first iteration's points
# dealt round-robin into groups, so that a group's points lie far apart.
inner=$(awk '$1 == 1' "$work/points" | wc -l)
groups=$(( (inner + group - 1) / group ))
awk -v groups="$groups" '
  $1 == 0 { print "single" NR, 0, $2; next }
  { g = i++ % groups; if (g in specs) specs[g] = specs[g] "," $2; else specs[g] = $2 }
  END { for (g = 0; g < groups; g++) print "group" g, 1, specs[g] }' "$work/points" >"$work/jobs"
processes=$(wc -l <"$work/jobs")
xargs -P "$jobs" -L 1 sh "$self" --run "$work" <"$work/jobs"

# A group that failed is played again point by point, and so are the points
# a group did not reach.
: >"$work/retry"
for f in "$work"/runs/group*.bad; do
  [ -e "$f" ] || continue
  cut -f 2 "$f" | tr ',' '\n' | awk -v g="$(basename "$f" .bad)" '{ print g "_point" NR, 1, $1 }' >>"$work/retry"
  rm -f "$f" "${f%.bad}.retry"
done
for f in "$work"/runs/group*.retry; do
  [ -e "$f" ] || continue
  awk -v g="$(basename "$f" .retry)" '{ print g "_unreached" NR, 1, $1 }' "$f" >>"$work/retry"
done
if [ -s "$work/retry" ]; then
  xargs -P "$jobs" -L 1 sh "$self" --run "$work" <"$work/retry"
  processes=$(( processes + $(wc -l <"$work/retry") ))
fi

kinds=$(cut -d ' ' -f 3 "$work/points" | sort | uniq -c | awk '{ printf "%s %d, ", $2, $1 }' | sed 's/, $//')
kept=$(ls "$work"/runs | grep -c '\.kept$' || true)
echo "platform fault sweep: $total injection points ($kinds), $processes processes"
echo "processes whose second iteration differs only in the display-power node's value: $kept"
failed=0
for f in "$work"/runs/*.bad; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  id=$(cut -f 1 "$f")
  spec=$(cut -f 2 "$f")
  echo "FAIL: $spec: $(cut -f 3 "$f")"
  # The call that failed, as the clean run listed it.
  awk -F'\t' -v p="${spec%%:*}" '$2 "" == p "" { print "  " $3 " " $5 " in " $7 " (iteration " $6 ")" }' "$work/calls.tsv"
  head -n 5 "$work/runs/$id.err" | sed 's/^/  /'
  if [ -s "$work/runs/$id.second" ]; then
    diff "$work/clean.second" "$work/runs/$id.second" | head -n 10 | sed 's/^/  /'
  fi
done
[ "$failed" -eq 0 ] || { echo "FAIL: $failed of $processes processes"; exit 1; }
echo "every point: no crash, no sanitizer report, records in bounds, the second iteration as in the clean run"
