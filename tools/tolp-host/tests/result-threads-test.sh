#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Partial results delivered from several threads: each call's side effects
# are still shown on that call, so the per-stage table (calls, changed,
# answers, effects) is the one the serial run prints. The scenario's result
# stages must do the same in any order (the zoom node the full session
# writes does not: which partial enters or leaves depends on the order).
# With a second scenario (the full session), whose zoom node the plug-in
# writes as often as the order the partials came in asks for: every write
# it logs is shown as a file effect line on a call, of the stages that write
# the node in the serial run.
#
#   result-threads-test.sh TOOL DEVICE SCENARIO [FILE_SCENARIO]
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 scenario=$3 files=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for threads in 1 4; do
  ${EMULATOR:-} "$tool" --no-timing --no-progress --device "$device" --result-threads $threads "$scenario" >"$work/out$threads.txt"
  # The table's name, calls, changed, answers and effects columns.
  sed -n '/^stage  /,/^$/p' "$work/out$threads.txt" | awk '{print $1, $2, $3, $4, $5}' >"$work/table$threads.txt"
done
grep -q '^STAGE_RESULT_ZRC_OVERRIDE' "$work/table1.txt" || { echo "FAIL: no result stage in the table"; exit 1; }
if ! diff -u "$work/table1.txt" "$work/table4.txt"; then
  echo "FAIL: the per-stage table differs with 4 result threads (diff above)"
  exit 1
fi
grep '^summary:' "$work/out4.txt"

[ -n "$files" ] || exit 0
for threads in 1 4; do
  ${EMULATOR:-} "$tool" --no-timing --no-progress --log-level debug --device "$device" --result-threads $threads \
    "$files" >"$work/files$threads.txt"
  writes=$(grep -c 'Write .* to the idpa node' "$work/files$threads.txt")
  awk '/^== / { stage = "-"; for (i = 2; i <= NF; i++) if ($i ~ /^STAGE_/) stage = $i }
       /^   effect file (created|written) \/proc\/zelu_idpa\// { n[stage]++ }
       END { for (s in n) print s, n[s] }' "$work/files$threads.txt" | sort >"$work/stages$threads.txt"
  lines=$(awk '{ s += $2 } END { print s + 0 }' "$work/stages$threads.txt")
  echo "$threads thread(s): $writes node writes logged, file effect lines: $(tr '\n' ' ' <"$work/stages$threads.txt")"
  [ "$writes" -gt 1 ] && [ "$lines" = "$writes" ] || { echo "FAIL: not every node write is shown on its call"; exit 1; }
  awk '{ print $1 }' "$work/stages$threads.txt" >"$work/names$threads.txt"
done
diff -u "$work/names1.txt" "$work/names4.txt" || { echo "FAIL: other stages write the node in parallel"; exit 1; }
