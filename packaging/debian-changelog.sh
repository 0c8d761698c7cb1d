#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the released versions of CHANGELOG.md ("Keep a Changelog" form) as a
# Debian changelog, the form dpkg and lintian read: one entry per version,
# newest first, each change a wrapped "  * Group: text" item, signed by the
# maintainer on the version's date. The Unreleased section is left out; the
# newest version must be the package's.
#
#   debian-changelog.sh CHANGELOG.md PACKAGE VERSION "NAME <ADDRESS>" OUT
set -eu
[ $# -eq 5 ] || { echo "usage: $0 CHANGELOG.md PACKAGE VERSION 'NAME <ADDRESS>' OUT" >&2; exit 2; }
in=$1 package=$2 version=$3 maintainer=$4 out=$5

awk -v package="$package" -v version="$version" -v maintainer="$maintainer" '
function fail(why) { printf "%s:%d: %s\n", FILENAME, FNR, why > "/dev/stderr"; failed = 1; exit 1 }
# One change as an item of lines of at most 79 columns.
function emit(text,   words, n, i, line) {
  gsub(/`/, "", text)
  gsub(/\*\*/, "", text)
  n = split(text, words, / +/)
  line = "  *"
  for (i = 1; i <= n; i++) {
    if (words[i] == "") continue
    if (length(line) + 1 + length(words[i]) > 79 && line != "   ") {
      body = body line "\n"
      line = "   "
    }
    line = line " " words[i]
  }
  body = body line "\n"
}
function flush() {
  if (item != "") emit(item)
  item = ""
}
# 0 for Sunday (Sakamoto'"'"'s method).
function weekday(y, m, d,   t) {
  split("0 3 2 5 0 3 5 1 4 6 2 4", t, " ")
  if (m < 3) y--
  return (y + int(y / 4) - int(y / 100) + int(y / 400) + t[m] + d) % 7
}
function close_version() {
  flush()
  if (current == "") return
  if (body == "") fail("version " current " lists no change")
  printf "%s (%s) unstable; urgency=medium\n\n%s\n -- %s  %s\n\n", package, current, body, maintainer, stamp
  current = ""
  body = ""
}
BEGIN {
  split("Sun Mon Tue Wed Thu Fri Sat", dayName, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", monthName, " ")
}
/^## \[/ {
  close_version()
  skip = ($0 ~ /^## \[Unreleased\]/)
  if (skip) next
  if ($0 !~ /^## \[[0-9][^]]*\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)
    fail("a version heading is \"## [X.Y.Z] - YYYY-MM-DD\": " $0)
  current = $0
  sub(/^## \[/, "", current)
  sub(/\].*/, "", current)
  if (first == "") first = current
  split($NF, ymd, "-")
  stamp = sprintf("%s, %02d %s %04d 00:00:00 +0000", dayName[weekday(ymd[1] + 0, ymd[2] + 0, ymd[3] + 0) + 1],
                  ymd[3], monthName[ymd[2] + 0], ymd[1])
  group = ""
  next
}
skip || current == "" { next }
/^### / { flush(); group = substr($0, 5); next }
/^- / {
  flush()
  item = substr($0, 3)
  # "Group: text", and "Group (report format): text" for a report-format entry.
  if (sub(/^Report format: /, "", item)) item = group " (report format): " item
  else if (group != "") item = group ": " item
  next
}
/^  +[^ ]/ && item != "" { line = $0; sub(/^ +/, "", line); item = item " " line; next }
{ flush() }
END {
  if (failed) exit 1
  close_version()
  if (first != version) {
    printf "%s: the newest version is %s, not the package'"'"'s %s\n", FILENAME, first == "" ? "none" : first, version > "/dev/stderr"
    exit 1
  }
}
' "$in" >"$out.tmp"
mv "$out.tmp" "$out"
