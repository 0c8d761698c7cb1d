#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the build needs from Debian's packages, when it is missing:
# the host build, and with --cross also the aarch64 cross build that runs
# its tests under qemu-user (arm64 multiarch libraries, Debian's cross
# compilers) and the clang + libc++ build.
# Usage: scripts/deps.sh [--replay | --cross] [extra packages...]
# --replay: only what building the replay tool and the plug-in needs (no
# test or benchmark libraries), for scripts/replay.sh.
#
# Installing libc6:arm64 (pulled in by the arm64 libraries) may upgrade the
# host's libc6 to the same Debian version: multiarch needs both at one
# version. The replay alone never asks for it.
set -euo pipefail

replay_packages=(cmake ninja-build g++ pkg-config libtinyxml2-dev libcjson-dev)
packages=("${replay_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev binutils help2man)
if [ "${1:-}" = "--replay" ]; then
  shift
  packages=("${replay_packages[@]}")
elif [ "${1:-}" = "--cross" ]; then
  shift
  packages+=(# aarch64: cross compilers (the vendor leg's clang takes their start
             # files, libgcc and glibc), emulator, the target's libraries
             g++-aarch64-linux-gnu qemu-user-static
             libtinyxml2-dev:arm64 libcjson-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
             # clang + libc++ and lld, with GoogleTest's sources to build it for
             # libc++ (the vendor preset fetches the arm64 libc++ itself)
             clang-14 libc++-14-dev libc++abi-14-dev lld-14 googletest)
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
# The arm64 packages come from the same archive once dpkg knows the architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=900)
$sudo "${apt[@]}" update -qq
$sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
