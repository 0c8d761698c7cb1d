#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The options for long runs and log viewers, directly and through
# scripts/replay.sh run from another folder:
# --frames / --stage print only those calls while the table and the summary
# count every call; --logcat writes the log lines of the calls printed (every
# line with --quiet) and TOLP_LOGCAT every line, as logcat threadtime lines,
# one per message; replay.sh takes paths from the caller's folder, keeps
# stdout for the report and plays the full session only when given no
# scenario.
#
#   output-options-test.sh TOOL DEVICE SCENARIO REPLAY_SH
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator),
# also where replay.sh starts it.
set -eu
tool=$1 device=$2 scenario=$3 replay=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${EMULATOR:-}" ]; then
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$EMULATOR" "$tool" >"$work/tolp-host"
  chmod +x "$work/tolp-host"
  tool=$work/tolp-host
fi
fail() { echo "FAIL: $*"; exit 1; }
play() { "$tool" --no-timing --no-progress --device "$device" "$@"; }

play "$scenario" >"$work/all.txt"
play --frames 1060-1061 --stage 11,request_meta,STAGE_RESULT_ZRC_OVERRIDE "$scenario" --logcat "$work/log.txt" \
  >"$work/some.txt"

# Only stages 7, 9 and 11 of frames 1060 and 1061: two requests, three partials each.
calls=$(grep '^== ' "$work/some.txt") || fail "no call printed"
[ "$(echo "$calls" | wc -l)" -eq 10 ] || fail "expected 10 calls, got: $calls"
echo "$calls" | grep -vE '^== (request|result) STAGE_(REQUEST_META \(7\)|REQUEST_CAPTURE_META \(11\)|RESULT_ZRC_OVERRIDE \(9\)) .* frame=106[01] ' &&
  fail "a call outside the filters was printed"
# The table and the summary are those of the whole run.
sed -n '/^stage  /,$p' "$work/all.txt" >"$work/all-tail.txt"
sed -n '/^stage  /,$p' "$work/some.txt" >"$work/some-tail.txt"
diff -u "$work/all-tail.txt" "$work/some-tail.txt" || fail "the table or the summary changed with the filters"

# --logcat follows the filters: the log lines of the calls printed, each a
# logcat threadtime line.
printed=$(grep -cE '^   u?log ' "$work/some.txt")
[ "$printed" -gt 0 ] || fail "the filtered calls printed no log line"
[ "$(wc -l <"$work/log.txt")" -eq "$printed" ] ||
  fail "--logcat wrote $(wc -l <"$work/log.txt") lines, the calls printed show $printed"
grep -vE '^[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} +[0-9]+ +[0-9]+ [VDIWEF] .{8}: ' "$work/log.txt" &&
  fail "lines above are not in logcat threadtime form"
# With --quiet nothing is printed and --logcat writes every line of the run;
# TOLP_LOGCAT=FILE writes every line whatever the filters (the same lines
# but for the heads' times and PIDs).
lines=$(sed -n 's/^summary: .* \([0-9]*\) log lines .*/\1/p' "$work/all.txt")
play --quiet --frames 1060 --stage 11 "$scenario" --logcat "$work/quiet.txt" >/dev/null
[ "$(wc -l <"$work/quiet.txt")" -eq "$lines" ] ||
  fail "--quiet --logcat wrote $(wc -l <"$work/quiet.txt") lines, the run logged $lines"
TOLP_LOGCAT="$work/env.txt" play --frames 1060 --stage 11 "$scenario" --logcat "$work/log2.txt" >/dev/null
sed -E 's/^[^ ]+ [^ ]+ +[0-9]+ +[0-9]+ //' "$work/quiet.txt" >"$work/quiet-text.txt"
sed -E 's/^[^ ]+ [^ ]+ +[0-9]+ +[0-9]+ //' "$work/env.txt" >"$work/env-text.txt"
diff -q "$work/quiet-text.txt" "$work/env-text.txt" >/dev/null || fail "TOLP_LOGCAT did not write every line of the run"
[ "$(wc -l <"$work/log2.txt")" -lt "$lines" ] || fail "--logcat beside TOLP_LOGCAT did not follow the filters"

# replay.sh from another folder: relative paths are the caller's, and stdout
# holds only the report.
mkdir "$work/elsewhere"
cp "$scenario" "$work/elsewhere/my.json"
(cd "$work/elsewhere" &&
  TOLP_HOST=$tool bash "$replay" ./my.json --no-timing --no-progress --device "$device" --html ./r.html --frames 1060 \
    --stage 11 --logcat ./l.txt >out.txt 2>err.txt) || fail "replay.sh failed: $(cat "$work/elsewhere/err.txt")"
[ -s "$work/elsewhere/r.html" ] || fail "replay.sh did not write the page where it was run"
[ -s "$work/elsewhere/l.txt" ] || fail "replay.sh did not write the logcat file where it was run"
head -1 "$work/elsewhere/out.txt" | grep -q '^tolp-host: scenario my.json' || fail "stdout does not start with the report"
[ "$(grep -c '^== ' "$work/elsewhere/out.txt")" -eq 1 ] || fail "replay.sh: --frames 1060 --stage 11 printed other calls"
# Without a scenario it plays the full session: the values of the options
# above are not taken for one.
(cd "$work/elsewhere" &&
  TOLP_HOST=$tool bash "$replay" --no-timing --no-progress --device "$device" --frames 1060 --stage 11 --logcat ./l2.txt \
    >out2.txt 2>err2.txt) || fail "replay.sh failed: $(cat "$work/elsewhere/err2.txt")"
head -1 "$work/elsewhere/out2.txt" | grep -q '^tolp-host: scenario full-session.json' ||
  fail "replay.sh took an option's value for the scenario: $(head -1 "$work/elsewhere/out2.txt")"
# The scenario given in the --scenario=FILE form is the one played.
(cd "$work/elsewhere" &&
  TOLP_HOST=$tool bash "$replay" --no-timing --no-progress --device "$device" --quiet --scenario=./my.json \
    >out3.txt 2>err3.txt) || fail "replay.sh failed: $(cat "$work/elsewhere/err3.txt")"
grep -q '^summary: my.json: ' "$work/elsewhere/out3.txt" ||
  fail "replay.sh did not play --scenario=FILE: $(cat "$work/elsewhere/out3.txt" "$work/elsewhere/err3.txt")"
echo "output options: ok"
