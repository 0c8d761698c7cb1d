#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Rewrites the replay golden files (examples/sessions/golden/*.txt) from the
# current plug-in's output. Run it after a change whose new output is
# intended, then review the difference with `git diff examples/sessions/golden`.
#
#   tools/tolp-host/update-goldens.sh [BUILD_DIR]    (default: build/release)
#
# A new golden test: create an empty examples/sessions/golden/<name>.txt for
# examples/sessions/<name>.json (options in <name>.args), re-run cmake, then
# this script.
set -eu
build=${1:-build/release}
cmake --build "$build" --target tolp-host tolp_platform
TOLP_UPDATE_GOLDENS=1 ctest --test-dir "$build" -R '^tolp_host_golden_' --output-on-failure
