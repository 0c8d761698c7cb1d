#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Partial results delivered from several threads: each call's side effects
# are still shown on that call, so the per-stage table (calls, changed,
# answers, effects) is the one the serial run prints. The scenario's result
# stages must do the same in any order (the zoom node the full session
# writes does not: which partial enters or leaves depends on the order).
#
#   result-threads-test.sh TOOL DEVICE SCENARIO
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 scenario=$3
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
