#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The command line as a GNU tool takes it: --x=v and --x v, unambiguous
# prefixes, "--" ending the options, the two-line usage errors (exit 2), the
# help; a plug-in that is missing or cannot be loaded here refused before
# the report begins (exit 1); "import" a subcommand only as the first
# argument.
#
#   options-test.sh TOOL DEVICE SESSIONS PLUGIN STAND_INS (a library without the factories)
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 sessions=$3 plugin=$4 standins=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() { ${EMULATOR:-} "$tool" "$@"; }
basic=$sessions/basic.json

# Each refusal: exit 2, nothing on stdout, exactly these two lines on stderr.
usage() {
  first=$1
  shift
  rc=0
  run --no-progress --device "$device" "$@" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "$*: exit $rc, expected 2"
  [ ! -s "$work/out" ] || fail "$*: something ran"
  printf 'tolp-host: %s\nTry '"'"'tolp-host --help'"'"'.\n' "$first" >"$work/want"
  diff -u "$work/want" "$work/err" || fail "$*: not the two-line usage error"
}
usage "unknown option '--bogus'" --bogus "$basic"
usage "unknown option '--bogus'" --bogus=1 "$basic"
usage "unknown option '-x'" -x "$basic"
usage "ambiguous option '--re': could be --result-threads, --repeat" --re 3 "$basic"
usage "ambiguous option '--dev': could be --device, --device-write" "$basic" --dev=x
usage "option '--repeat' needs a value" "$basic" --repeat
usage "option '--quiet' takes no value, got '--quiet=yes'" --quiet=yes "$basic"
usage "option '--help' takes no value, got '--help=1'" --help=1
usage "--repeat: expects a number from 1 to 10000000, got \"0\"" --rep=0 "$basic"
usage "--log-level: expects verbose, debug, info, warn or error, got \"loud\"" --log-level loud "$basic"
usage "one scenario only: got \"a.json\" and \"--b.json\"" a.json -- --b.json
usage "--baseline: not with --html (the comparison has no page)" --baseline "$plugin" --html x.html "$basic"

# --x=v, --x v and prefixes are the same options; after "--" an argument is a
# scenario, whatever it looks like.
run --no-timing --no-progress --device "$device" --repeat 2 --quiet "$basic" >"$work/long.txt"
run --no-tim --no-prog --device="$device" --rep=2 --qu -- "$basic" >"$work/short.txt"
grep -q ', 2 iterations$' "$work/long.txt" || fail "--repeat 2 did not play twice: $(cat "$work/long.txt")"
diff -u "$work/long.txt" "$work/short.txt" || fail "prefixes and --x=v play otherwise than the whole options"
cp "$basic" "$work/--quiet.json"
(cd "$work" && run --no-timing --no-progress --device "$device" -- --quiet.json) >"$work/dash.txt" ||
  fail "a scenario after -- was not played"
head -1 "$work/dash.txt" | grep -q '^tolp-host: scenario --quiet.json' || fail "the scenario after -- is not the one played"

# -h and --help: one text, a usage line and the options with -h and -V.
run -h >"$work/h.txt" || fail "-h failed"
run --help >"$work/help.txt" || fail "--help failed"
cmp -s "$work/h.txt" "$work/help.txt" || fail "-h and --help differ"
head -1 "$work/help.txt" | grep -q '^Usage: tolp-host \[OPTION\]\.\.\. \[SCENARIO\.json\]$' || fail "no usage line"
for line in '^  -h, --help ' '^  -V, --version ' '^      --baseline=OTHER.so ' ' 5 --baseline: '; do
  grep -q -- "$line" "$work/help.txt" || fail "the help lacks /$line/"
done
run -V | head -1 | grep -q '^tolp-host [0-9]' || fail "-V does not print the version"

# The plug-in: checked before anything is printed (exit 1, stdout empty).
refused() {
  why=$1
  shift
  rc=0
  run --no-progress --device "$device" --plugin "$@" "$basic" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] || fail "--plugin $1: exit $rc, expected 1"
  [ ! -s "$work/out" ] || fail "--plugin $1: the report began: $(head -1 "$work/out")"
  grep -qF "tolp-host: $1: $why" "$work/err" || fail "--plugin $1: expected \"$why\", got: $(cat "$work/err")"
}
refused "No such file or directory" "$work/missing.so"
echo 'not a library' >"$work/text.so"
refused "not an ELF file" "$work/text.so"
head -c 8192 "$plugin" >"$work/cut.so"
refused "truncated (a loadable segment runs past the end of the file)" "$work/cut.so"
# The same library marked for another machine (e_machine, bytes 18-19):
# 0xbeef is none of the machines the tool is built for.
cp "$plugin" "$work/other.so"
printf '\357\276' | dd of="$work/other.so" bs=1 seek=18 conv=notrunc 2>/dev/null
refused "built for ELF machine 48879, this machine is" "$work/other.so"
refused "a folder, not a shared object" "$work"
refused "an executable, not a shared object" "$tool"
refused "cannot resolve createTolpPlatformObj" "$standins" --quiet

# "import" is a subcommand as the first argument only; elsewhere it is a
# scenario's name.
run import >"$work/out" 2>"$work/err" || true
grep -q "import: cannot read the scenario file" "$work/err" && fail "import as the first argument was taken for a scenario"
rc=0
run --no-progress --device "$device" --quiet import >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" -eq 2 ] && grep -q "tolp-host: import: cannot read the scenario file" "$work/err" ||
  fail "import after an option was not taken for a scenario: $(cat "$work/err")"
echo "options: ok"
