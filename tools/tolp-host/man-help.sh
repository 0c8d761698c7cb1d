#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# What help2man reads as `tolp-host --help`: the tool's own text, with the
# usage line and the options' heading in the form help2man looks for
# ("Usage:", "Options:") so that they become the SYNOPSIS and OPTIONS
# sections; text that has them already passes unchanged.
#
#   man-help.sh TOOL ARGS...
set -eu
tool=$1
shift
case " $* " in
  *" --help "*) ;;
  *) exec "$tool" "$@" ;;
esac
"$tool" "$@" >"${TMPDIR:-/tmp}/tolp-host-help.$$" || { rm -f "${TMPDIR:-/tmp}/tolp-host-help.$$"; exit 1; }
awk '
  NR == 1 { sub(/^usage:/, "Usage:") }
  /^[^ \t].*:$/ { heading = 1 }
  !heading && /^[ \t]+-/ { print "Options:"; heading = 1 }
  { print }
' "${TMPDIR:-/tmp}/tolp-host-help.$$"
rm -f "${TMPDIR:-/tmp}/tolp-host-help.$$"
