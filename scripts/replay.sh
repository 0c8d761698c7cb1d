#!/usr/bin/env bash
# Builds the plug-in and the replay tool, then plays a camera session on a
# private copy of the sample device assembled in the build folder. Extra
# arguments go to tolp-host (e.g. --log-level debug, --html report.html,
# another scenario). Without a scenario it plays the whole session of the
# sample device, examples/sessions/full-session.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tolp-host tolp_platform tolp_sample_device

# A scenario is a --scenario value or an argument that is no option and no
# option's value.
scenario=(examples/sessions/full-session.json)
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  case ${args[i]} in
    --scenario) scenario=(); break ;;
    --plugin | --factory | --device | --log-level | --log-to | --result-threads | --repeat | --json | --html) ((++i)) ;;
    -*) ;;
    *) scenario=(); break ;;
  esac
done
exec build/release/tools/tolp-host/tolp-host "${scenario[@]}" "$@"
