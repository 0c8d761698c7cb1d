#!/usr/bin/env bash
# Builds the plug-in and the replay tool, then plays a camera session on the
# sample device. Extra arguments go to tolp-host (e.g. --log-level debug).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tolp-host tolp_platform
exec build/release/tools/tolp-host/tolp-host --device examples/device "$@"
