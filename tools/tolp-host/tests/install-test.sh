#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a temporary prefix and plays from the installed copy,
# started from another working directory: it must find its own plug-in, its
# stand-ins, its sample device (with the tuning-policy library) and its
# example scenarios beside it, not in the build or source folders, and play
# the default scenario as the golden file says. Then the same for the Debian
# package's files, unpacked into another folder (where dpkg-deb is installed,
# and not in a cross build, whose package tools are the host's), which must
# have no maintainer script and pass lintian (where it is installed).
#
#   install-test.sh CMAKE CPACK BUILD_DIR GOLDEN_DIR VERSION
# EMULATOR, when set, is put in front of the installed tool (a cross build's
# emulator).
set -eu
cmake=$1 cpack=$2 build=$3 goldens=$4 version=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# check PREFIX: the tree under PREFIX plays from another folder.
check() {
  prefix=$1
  tool=$prefix/bin/tolp-host
  [ -x "$tool" ] || fail "no bin/tolp-host in $prefix"
  rm -rf "$work/elsewhere"
  mkdir "$work/elsewhere"
  cd "$work/elsewhere"

  # The installed tool loads the installed plug-in, the one this build made.
  ${EMULATOR:-} "$tool" --version >"$work/version.txt" || { cat "$work/version.txt"; fail "--version of $tool"; }
  [ "$(sed -n 1p "$work/version.txt")" = "tolp-host $version" ] || fail "--version says $(sed -n 1p "$work/version.txt")"
  case $(sed -n 2p "$work/version.txt") in
    "plug-in $prefix/"*) ;;
    *) fail "$tool loads $(sed -n 2p "$work/version.txt"), not the plug-in beside it" ;;
  esac
  [ "$(sed -n 3p "$work/version.txt")" = "$built" ] ||
    fail "installed plug-in: $(sed -n 3p "$work/version.txt"), built one: $built"

  # The default scenario and device are the installed ones...
  ${EMULATOR:-} "$tool" --quiet --no-progress --json "$work/report.json" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt"; fail "$tool did not play its default scenario"; }
  for key in scenario device plugin; do
    grep -q "^	\"$key\":	\"$prefix/" "$work/report.json" ||
      fail "the default $key is not the installed one: $(grep "^	\"$key\":" "$work/report.json")"
  done
  grep -q "^	\"buildId\":	\"${built#build id }\"" "$work/report.json" || fail "the JSON report does not carry the build id"

  # ... and play as the golden file of that scenario says.
  TZ=UTC ${EMULATOR:-} "$tool" --no-timing --no-progress --log-level debug >"$work/basic.txt" 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt"; fail "$tool failed in the deterministic form"; }
  diff -u "$goldens/basic.txt" "$work/basic.txt" >"$work/diff.txt" || { head -60 "$work/diff.txt"; fail "output differs from basic.txt"; }
  echo "$prefix played basic.json from another folder"
}

built=$(${EMULATOR:-} "$build/tools/tolp-host/tolp-host" --version | sed -n 3p)
case $built in "build id "[0-9a-f]*) ;; *) fail "the plug-in has no build id ($built)" ;; esac

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
check "$work/prefix"

if [ -n "${EMULATOR:-}" ] || ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "Debian package not checked (a cross build, or no dpkg-deb)"
  exit 0
fi
(cd "$build" && "$cpack" -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work/package"/*.deb)
dpkg-deb -f "$deb" Version | grep -qx "$version" || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
dpkg-deb -x "$deb" "$work/unpacked"
check "$work/unpacked/usr"

# No maintainer scripts: every library is private, found through the run
# path, so there is nothing for ldconfig to do.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
  [ ! -e "$work/control/$script" ] || fail "the package has a $script script"
done
# Debian's own checks of the package (stripped binaries, copyright, changelog,
# man page, nothing architecture-dependent under /usr/share, the
# description): every error and warning fails, save the overridden ones.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian"; }
  echo "lintian: no error or warning"
else
  echo "lintian is not installed: the package was not linted"
fi
