#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# --baseline: the full session through two builds of the plug-in.
# - the same build: exit 0, "calls that differ: 0 of M", M every call the
#   report of one run shows;
# - a build whose zoom CCM power is 4945 instead of 4944: exactly the calls
#   whose effects name 4944 in a plain run differ, each with the node values
#   of both builds, exit 5, and --json carries the same;
# - a baseline that cannot play (a library without the factories): that
#   run's failure and its exit status, and where the two runs part;
# - a temporary folder for the runs that cannot be made: named, with why.
#
#   baseline-test.sh TOOL DEVICE SCENARIO PLUGIN VARIANT STAND_INS
set -eu
tool=$1 device=$2 scenario=$3 plugin=$4 variant=$5 standins=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
play() { "$tool" --no-timing --no-progress --device "$device" "$@"; }

play "$scenario" >"$work/plain.txt"
calls=$(grep -c '^== ' "$work/plain.txt")

rc=0
play --baseline "$plugin" "$scenario" >"$work/same.txt" 2>"$work/same.err" || rc=$?
[ "$rc" -eq 0 ] || fail "the same build: exit $rc: $(cat "$work/same.err")"
[ "$(tail -1 "$work/same.txt")" = "calls that differ: 0 of $calls" ] ||
  fail "the same build: $(tail -1 "$work/same.txt"), expected 0 of $calls"

# The calls that wrote or restored the node value, as the plain run shows
# them ("== " heads without their arguments but the frame).
head_of() { sed -E 's/^(== [^ ]+ [^ ]+( \([0-9]+\))?  [^ ]+).*( frame=[0-9]+).*/\1 \3/; s/  +/ /g'; }
awk '/^== /{head=$0} /4944/{print head}' "$work/plain.txt" | uniq | head_of >"$work/want.txt"
[ -s "$work/want.txt" ] || fail "the plain run wrote no 4944: nothing to compare"
rc=0
play --baseline "$variant" --json "$work/diff.json" "$scenario" >"$work/diff.txt" 2>"$work/diff.err" || rc=$?
[ "$rc" -eq 5 ] || fail "the variant: exit $rc, expected 5: $(cat "$work/diff.err")"
grep '^== ' "$work/diff.txt" | head_of >"$work/got.txt"
diff -u "$work/want.txt" "$work/got.txt" || fail "the calls reported are not those that wrote the value"
n=$(wc -l <"$work/want.txt")
[ "$(tail -1 "$work/diff.txt")" = "calls that differ: $n of $calls" ] || fail "summary: $(tail -1 "$work/diff.txt")"
# Each with the values of both: the baseline's 4945 where the new run writes 4944.
grep -v '^== ' "$work/diff.txt" | sed 1d | sed '$d' >"$work/items.txt"
grep -vE '^   effect: .*"4945".* -> .*"4944"' "$work/items.txt" && fail "items above are not the node values of both builds"
[ "$(grep -c 'was "250"' "$work/items.txt")" -gt 0 ] && [ "$(grep -c 'was "4944"' "$work/items.txt")" -gt 0 ] ||
  fail "the writes and the restores of the value are not both reported"
grep -qE "\"callsDiffering\":[[:space:]]*$n," "$work/diff.json" || fail "--json: no callsDiffering $n"
[ "$(grep -cE '"baseline":[[:space:]]*".*4945' "$work/diff.json")" -eq "$(wc -l <"$work/items.txt")" ] ||
  fail "--json does not carry every item with the baseline's value"

rc=0
play --baseline "$standins" "$scenario" >"$work/failed.txt" 2>"$work/failed.err" || rc=$?
[ "$rc" -eq 1 ] || fail "a baseline that cannot play: exit $rc, expected 1"
grep -q "^tolp-host: .*libtolp_hostplatform.so: the baseline run failed (exit status 1)$" "$work/failed.err" ||
  fail "the failed run is not named: $(cat "$work/failed.err")"
grep -q "^the runs part after call 1 (platform answers): the baseline run ended there, the new run played $((calls - 1)) more" \
  "$work/failed.txt" || fail "where the runs part: $(cat "$work/failed.txt")"
# Its temporary folder, where it cannot be made: the path tried and why.
rc=0
TMPDIR=$work/missing play --baseline "$plugin" "$scenario" >/dev/null 2>"$work/tmp.err" || rc=$?
[ "$rc" -eq 1 ] || fail "no temporary folder: exit $rc, expected 1"
grep -qx "tolp-host: $work/missing/tolp-host-baseline-XXXXXX: cannot create a temporary folder for the runs' records: No such file or directory" \
  "$work/tmp.err" || fail "the temporary-folder message: $(cat "$work/tmp.err")"
echo "baseline: ok"
