#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the plug-in and the replay tool (the replay preset, in build/replay:
# no tests or benchmarks, so it needs none of their libraries), then plays a
# camera session on a private copy of the sample device assembled there. Extra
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
    scripts/deps.sh --replay
    cmake --preset replay >/dev/null
    cmake --build --preset replay --target tolp-host tolp_platform tolp_sample_device
  ) >&2
  tool=$repo/build/replay/tools/tolp-host/tolp-host
fi

# The tool plays this scenario when it is given none (it alone knows which
# of the arguments is one).
export TOLP_HOST_SCENARIO=$repo/examples/sessions/full-session.json
exec "$tool" "$@"
