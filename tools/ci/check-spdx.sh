#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source and build file carries the project's licence identifier on its
# first line (after a shebang): C/C++ and JavaScript sources, Android.bp and the
# linker version script, CMake files, shell and Python scripts (by extension
# or shebang). Lists the files without one and exits non-zero if any.
#
#   tools/ci/check-spdx.sh [ROOT]          check (ROOT: default the checkout)
#   tools/ci/check-spdx.sh --fix [ROOT]    add the line where it is missing
set -euo pipefail

fix=0
if [[ ${1:-} == --fix ]]; then
  fix=1
  shift
fi
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
cd "$root"
id="SPDX-License-Identifier: Apache-2.0"

# The tracked and new files of a checkout; every file but the build folders
# in a source tree without git.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | sort -u)
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||' | sort)
fi

# The comment form of the identifier for FILE, empty for a file that is no source.
spdx_line() {
  case $1 in
    *.h | *.hpp | *.c | *.cc | *.cpp | *.js | Android.bp | */Android.bp) echo "// $id" ;;
    *.map) echo "/* $id */" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py) echo "# $id" ;;
    *) if head -c 2 "$1" 2>/dev/null | grep -q '^#!'; then echo "# $id"; fi ;;
  esac
}

missing=()
checked=0
for f in "${files[@]}"; do
  [[ -f $f && ! -L $f ]] || continue
  line=$(spdx_line "$f")
  [[ -n $line ]] || continue
  checked=$((checked + 1))
  # The identifier goes on the first line, or the second after a shebang.
  at=1
  [[ $(head -c 2 "$f") == '#!' ]] && at=2
  [[ $(sed -n "${at}p" "$f") == "$line" ]] && continue
  if [[ $fix == 1 ]]; then
    if [[ $at == 2 ]]; then
      sed -i "1a\\$line" "$f"
    else
      sed -i "1i\\$line" "$f"
    fi
  fi
  missing+=("$f")
done

if [[ $fix == 1 ]]; then
  echo "added the licence identifier to ${#missing[@]} of $checked files"
  exit 0
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  printf '%s\n' "${missing[@]}"
  echo "${#missing[@]} of $checked source files lack \"$id\" on their first line (tools/ci/check-spdx.sh --fix)" >&2
  exit 1
fi
echo "all $checked source files carry $id"
