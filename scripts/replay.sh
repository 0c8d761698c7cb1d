#!/usr/bin/env bash
# Builds the plug-in and the replay tool, then plays a camera session on a
# private copy of the sample device assembled in the build folder. Extra
# arguments go to tolp-host (e.g. --log-level debug, --device DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tolp-host tolp_platform tolp_sample_device
exec build/release/tools/tolp-host/tolp-host "$@"
