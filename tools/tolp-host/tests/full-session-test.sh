#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The full session exercises the whole plug-in: every stage 1 to 19 is called
# and every called stage changed, answered or caused something.
#
#   full-session-test.sh TOOL DEVICE SCENARIO
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 scenario=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$device" "$work/device"
${EMULATOR:-} "$tool" --no-timing --no-progress --device "$work/device" "$scenario" >"$work/out.txt"

missing=""
for stage in INIT_STATIC_METADATA OPEN CONFIG_SESSION_PARAMS CONFIG_FAST_AEC CONFIG_P1_SIZE CONFIG_LOG_STREAM \
             REQUEST_META REQUEST_SFR_DATA RESULT_ZRC_OVERRIDE REQUEST_STD_EXIF REQUEST_CAPTURE_META RESULT_HAL_META \
             REQUEST_SENSOR_RESULT REQUEST_3A_DEBUG_INFO QUERY_3A_DEBUG_SIZE REQUEST_TUNING_DATA \
             QUERY_TUNING_DATA_SIZE FLUSH CLOSE; do
  grep -q "^STAGE_$stage  *[1-9]" "$work/out.txt" || missing="$missing STAGE_$stage"
done
[ -z "$missing" ] || { echo "FAIL: not called:$missing"; exit 1; }
idle=$(grep '^stages without effect:' "$work/out.txt")
[ "$idle" = "stages without effect: none" ] || { echo "FAIL: $idle"; exit 1; }
grep '^summary:' "$work/out.txt"
