#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the formatting of the plug-in, the stand-ins, the tools, the tests,
# the fuzzers and the benchmarks against .clang-format; lists the files that
# differ and exits non-zero if any do.
#
#   tools/ci/check-format.sh          check
#   tools/ci/check-format.sh --fix    rewrite the files in place
#
# CLANG_FORMAT selects the binary (default: clang-format-14, else clang-format).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

fmt=${CLANG_FORMAT:-}
if [[ -z $fmt ]]; then
  fmt=$(command -v clang-format-14 || command -v clang-format || true)
fi
[[ -n $fmt ]] || { echo "clang-format not found" >&2; exit 2; }

mapfile -d '' files < <(find tolpintf platform tools tests fuzz bench -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [[ ${1:-} == --fix ]]; then
  "$fmt" -i --style=file "${files[@]}"
  echo "formatted ${#files[@]} files"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  "$fmt" --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [[ ${#bad[@]} -gt 0 ]]; then
  printf '%s\n' "${bad[@]}"
  echo "${#bad[@]} of ${#files[@]} files need formatting (tools/ci/check-format.sh --fix)" >&2
  exit 1
fi
echo "all ${#files[@]} files formatted"
