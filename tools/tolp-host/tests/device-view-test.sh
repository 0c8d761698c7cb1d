#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The views a session plays the device through print the same report and
# leave the device folder as it was: the merged view as root, the merged
# view in a user namespace for a user who owns the folder, and the whole
# copy, with a notice saying why, for a user who does not. The other users
# are played with setpriv, so the test needs root (else it is skipped).
#
#   device-view-test.sh TOOL DEVICE SCENARIO
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
set -eu
tool=$1 device=$2 scenario=$3
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root and setpriv to play as another user"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp -a "$device" "$work/device"
cp "$scenario" "$work/scenario.json"
chmod -R a+rX "$work"

# Every entry's kind, mode, owner, times and bytes.
state() {
  (cd "$work/device" && find . -printf '%p %y %m %U:%G %T@ %C@ %l\n' | sort &&
    find . -type f -exec md5sum {} + | sort) >"$1"
}

play() {  # NAME [setpriv options]
  name=$1
  shift
  state "$work/before-$name.txt"
  ${1:+setpriv "$@"} ${EMULATOR:-} "$tool" --no-timing --no-progress --device "$work/device" "$work/scenario.json" \
    >"$work/out-$name.txt" 2>"$work/err-$name.txt" || { cat "$work/err-$name.txt"; echo "FAIL: $name exited $?"; exit 1; }
  state "$work/after-$name.txt"
  if ! diff -u "$work/before-$name.txt" "$work/after-$name.txt"; then
    echo "FAIL: $name changed the device folder (diff above)"
    exit 1
  fi
}

play root
if grep -q 'whole copy' "$work/err-root.txt"; then
  echo "note: root could not make a merged view here: $(cat "$work/err-root.txt")"
fi
grep -q '== device files written' "$work/out-root.txt" || { echo "FAIL: no files written were reported"; exit 1; }

chown -R nobody "$work/device"
chgrp -R "$(id -gn nobody)" "$work/device"
play owner --reuid=nobody --regid="$(id -g nobody)" --clear-groups
if grep -q 'whole copy' "$work/err-owner.txt"; then
  echo "note: no user namespace here: $(cat "$work/err-owner.txt")"
fi

chown -R root:root "$work/device"
play other --reuid=nobody --regid="$(id -g nobody)" --clear-groups
grep -q '^tolp-host: playing on a whole copy of the device folder: .' "$work/err-other.txt" ||
  { cat "$work/err-other.txt"; echo "FAIL: the fallback to a copy does not say why"; exit 1; }

for name in owner other; do
  if ! diff -u "$work/out-root.txt" "$work/out-$name.txt"; then
    echo "FAIL: the report played as $name differs (diff above)"
    exit 1
  fi
done
cat "$work/err-other.txt"
