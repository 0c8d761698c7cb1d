#!/bin/sh
# Renders tolp-host's HTML report of a scenario in headless Chromium and
# checks what the page drew: the page's script finished without an error,
# the grid has a cell for each expected frame, the plot drew its series, and
# the log and summary tables are filled with the report's numbers.
#
#   html-report-test.sh TOOL DEVICE SCENARIO FRAME...
#
# Exits 77 (skipped) when no Chromium is installed (CHROMIUM names another).
set -eu
tool=$1 device=$2 scenario=$3
shift 3

browser=${CHROMIUM:-}
if [ -z "$browser" ]; then
  for b in chromium chromium-browser google-chrome; do
    if command -v "$b" >/dev/null 2>&1; then browser=$(command -v "$b"); break; fi
  done
fi
[ -n "$browser" ] || { echo "no Chromium installed: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$device" "$work/device"
"$tool" --no-timing --quiet --device "$work/device" --json "$work/report.json" --html "$work/report.html" "$scenario"

# Chromium refuses to start as root without --no-sandbox; users are not root.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
timeout 120 "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" $sandbox \
  --dump-dom "file://$work/report.html" >"$work/dom.html" 2>"$work/chromium.log" || {
  cat "$work/chromium.log"; echo "chromium failed"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }
calls=$(grep -c '"op":' "$work/report.json")
grep -q "id=\"script-status\"[^>]*>ok: $calls calls" "$work/dom.html" ||
  fail "the page's script did not finish cleanly ($(grep -o 'id="script-status"[^<]*' "$work/dom.html"))"
for frame in "$@"; do
  grep -q "data-frame=\"frame $frame\"" "$work/dom.html" || fail "no grid row for frame $frame"
done
grep -q 'id="plot"' "$work/dom.html" || fail "no tag plot"
grep -q 'class="series"' "$work/dom.html" || fail "the plot drew no series"
grep -q 'id="latency"' "$work/dom.html" || fail "no latency plot"
rows=$(grep -o '<tr class="p-' "$work/dom.html" | wc -l)
[ "$rows" -gt 0 ] || fail "the log table is empty"
grep -q '<td>STAGE_REQUEST_META</td>' "$work/dom.html" || fail "the summary table lists no request stage"
echo "html report of $(basename "$scenario"): $calls calls, $rows log lines rendered"
