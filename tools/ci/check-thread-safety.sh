#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Clang's thread-safety analysis over the plug-in's sources: every member
# declared GUARDED_BY a lock is touched only with that lock held, and every
# function declared REQUIRES a lock is called with it; with it, clang's
# -Wsign-conversion, which GCC's -Wconversion leaves out. Compiles only
# (-fsyntax-only); any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=${CLANGXX:-clang++-14}
feature=tolpintf/platform/MTK/MTK6993/feature
flags=(-std=c++17 -fsyntax-only -Wthread-safety -Wthread-safety-beta -Wsign-conversion -Werror -DTOLP_HOST_BUILD=1
       -I"$feature" -Itolpintf -isystem platform/include)
status=0
for src in "$feature"/*.cpp; do
  "$cxx" "${flags[@]}" "$src" || status=1
done
[ "$status" -eq 0 ] && echo "thread-safety analysis: no findings in $(ls "$feature"/*.cpp | wc -l) sources"
exit "$status"
