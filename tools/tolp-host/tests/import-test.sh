#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# A phone's dump, imported and played on the sample device: the scenario
# plays with exit 0, stage 1 is called once per dumped camera holding every
# entry --list shows for it, and each frame of the tag monitor's log is a
# request with a result per camera that has results. A malformed dump is
# refused with exit 2 and its line number.
#
#   import-test.sh TOOL DEVICE DUMP
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 dump=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

${EMULATOR:-} "$tool" import "$dump" --list >"$work/list.txt" 2>"$work/warnings.txt"
${EMULATOR:-} "$tool" import "$dump" --out "$work/imported.json" 2>/dev/null
${EMULATOR:-} "$tool" import "$dump" 2>/dev/null | cmp -s - "$work/imported.json" || fail "stdout and --out differ"
grep -q 'cut by the dump' "$work/warnings.txt" || fail "no warning for the cut entry"
for form in entry stream event; do
  grep -q "^$form	" "$work/list.txt" || fail "--list has no $form line"
done

cp -R "$device" "$work/device"
rc=0
${EMULATOR:-} "$tool" --no-timing --no-progress --device "$work/device" "$work/imported.json" >"$work/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/out.txt"; fail "the imported scenario exited with $rc"; }

# Stage 1 per camera, holding what was imported for it.
cameras=$(awk -F'\t' '$1 == "entry" { print $2 }' "$work/list.txt" | sort -un)
for camera in $cameras; do
  want=$(awk -F'\t' -v c="$camera" '$1 == "entry" && $2 == c' "$work/list.txt" | wc -l)
  got=$(grep -A1 "^== init STAGE_INIT_STATIC_METADATA (1) .* logicalId=$camera\$" "$work/out.txt" |
        sed -n 's/^   static metadata: \([0-9]*\) -> .*/\1/p')
  [ "$got" = "$want" ] || fail "camera $camera: stage 1 was handed ${got:-no} entries, the dump gave $want"
done
[ "$(grep -c '^== init STAGE_INIT_STATIC_METADATA' "$work/out.txt")" -eq "$(echo "$cameras" | wc -w)" ] ||
  fail "not one stage-1 call per camera"

# Every frame from the first to the last event, each with its results.
first=$(awk -F'\t' '$1 == "event" { print $2 }' "$work/list.txt" | sort -n | head -1)
last=$(awk -F'\t' '$1 == "event" { print $2 }' "$work/list.txt" | sort -n | tail -1)
resultCameras=$(awk -F'\t' '$1 == "event" && $3 == "RES" { print ($4 == "-" ? -1 : $4) }' "$work/list.txt" | sort -un)
[ -n "$resultCameras" ] || fail "the dump has no results"
frame=$first
while [ "$frame" -le "$last" ]; do
  grep -q "^== request STAGE_REQUEST_META (7) .* frame=$frame " "$work/out.txt" || fail "frame $frame not requested"
  for camera in $resultCameras; do
    grep -q "^== result STAGE_RESULT_ZRC_OVERRIDE (9) .* frame=$frame  camId=$camera " "$work/out.txt" ||
      fail "frame $frame: no result of camera $camera"
  done
  frame=$((frame + 1))
done

printf '== Camera 0 information: ==\n  Dumping camera metadata array: 1 / 1 entries\n  bad line\n' >"$work/bad.txt"
rc=0
${EMULATOR:-} "$tool" import "$work/bad.txt" 2>"$work/err.txt" >/dev/null || rc=$?
[ "$rc" -eq 2 ] || fail "a malformed dump exited with $rc"
grep -q 'bad.txt: line 3: .*"  bad line"' "$work/err.txt" || fail "no line-numbered error: $(cat "$work/err.txt")"
grep '^summary:' "$work/out.txt"
