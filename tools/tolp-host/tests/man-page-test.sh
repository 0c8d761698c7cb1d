#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The generated man page lists every option that `tolp-host --help` prints
# (whatever the options are today), holds the hand-written sections, and man
# renders it without a warning. Skipped (77) where man is not installed.
#
#   man-page-test.sh TOOL PAGE
set -eu
tool=$1 page=$2
fail() { echo "FAIL: $*"; exit 1; }
command -v man >/dev/null 2>&1 || { echo "man is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" --help >"$work/help.txt" || fail "tolp-host --help failed"
# The option column of the help: each line that starts with an option, up to
# the two spaces before its text; every -x and --name in it.
sed -n 's/^[[:space:]]\{1,\}\(-.*\)$/\1/p' "$work/help.txt" | sed 's/  .*//' |
  grep -oE -- '(^|[ ,])--?[A-Za-z0-9][-A-Za-z0-9]*' | sed 's/^[ ,]*//' | sort -u >"$work/options.txt"
[ "$(wc -l <"$work/options.txt")" -ge 5 ] || fail "found only $(wc -l <"$work/options.txt") options in --help"

LC_ALL=C MANWIDTH=120 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" || fail "man -l $page failed"
[ ! -s "$work/warnings.txt" ] || { cat "$work/warnings.txt"; fail "man warns about $page"; }
col -b <"$work/page.txt" >"$work/text.txt"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SCENARIO FORMAT" "EXIT STATUS" ENVIRONMENT FILES; do
  grep -q "^$section\$" "$work/text.txt" || fail "the page has no $section section"
done
missing=
while read -r opt; do
  grep -qE -- "(^|[^-A-Za-z0-9])$opt([^-A-Za-z0-9]|\$)" "$work/text.txt" || missing="$missing $opt"
done <"$work/options.txt"
[ -z "$missing" ] || fail "options of --help missing from the page:$missing"
echo "the page renders and lists all $(wc -l <"$work/options.txt") options of --help"
