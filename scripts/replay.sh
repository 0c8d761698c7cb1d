#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the plug-in and the replay tool, then plays a camera session on a
# private copy of the sample device assembled in the build folder. Extra
# arguments go to tolp-host (e.g. --log-level debug, --html report.html,
# another scenario). Without a scenario it plays the whole session of the
# sample device, examples/sessions/full-session.json.
#
# Paths (the scenario, --json, --html, --device, --plugin, --logcat) are taken
# from the folder it is run in; the build's progress goes to stderr, so
# stdout holds only the report. TOLP_HOST=PATH plays with that tolp-host
# instead, without building.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${TOLP_HOST:-}
if [[ -z $tool ]]; then
  (
    cd "$repo"
    scripts/deps.sh
    cmake --preset release >/dev/null
    cmake --build --preset release --target tolp-host tolp_platform tolp_sample_device
  ) >&2
  tool=$repo/build/release/tools/tolp-host/tolp-host
fi

# A scenario is a --scenario value or an argument that is no option and no
# option's value.
scenario=("$repo/examples/sessions/full-session.json")
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  case ${args[i]} in
    --scenario) scenario=(); break ;;
    --plugin | --factory | --device | --log-level | --log-to | --result-threads | --repeat | --json | --html | \
      --logcat | --frames | --stage) ((++i)) ;;
    -*) ;;
    *) scenario=(); break ;;
  esac
done
exec "$tool" "${scenario[@]}" "$@"
