#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Renders tolp-host's HTML report of a scenario in headless Chromium and
# checks what the page drew against the numbers tolp-host printed for the
# same run: the page's script finished without an error, its status line out
# of sight; the summary table (durations as printed) and the per-stage call
# totals of the grid and of the latency plot match the printed table; the log
# holds every log line; the plots have the expected series, ranges and value
# ticks, and frame ticks where the grid numbers its columns; a cell opened
# through the page's click handler shows the expected change; the level and
# text filters of the log select the lines they should.
#
#   html-report-test.sh TOOL DEVICE SCENARIO [CHECK...]
#     frame=N                   the grid has a column for frame N
#     series=NAME:MIN:MAX       the plot shows NAME by default, from MIN to MAX,
#                               in a panel with value ticks
#     panel=NAME:TEXT           the plot's panel NAME says TEXT
#     tag=NAME                  the tag list shows a tag (a vendor tag) by NAME
#     cell=FRAME,STAGE:TEXT     clicking that cell shows TEXT
#     log=LEVEL:TEXT            the log filtered to LEVEL and TEXT shows as many
#                               lines as the printed log has at LEVEL or above
#                               containing TEXT (only one cell and one log check)
#     short=SCENARIO            the page of that (short) scenario numbers every
#                               frame of its grid
#     repeat=N:BYTES            the page of SCENARIO played N times, with the
#                               debug log, is under BYTES and says what it left out
#     timeline=TEXT             the grid's columns in order: frame runs "A-B",
#                               steps "op(where#iteration)", the fold "|"
#                               (after repeat=: of that page)
#     unit=PANEL:TEXT           the plot panel's value axis is in TEXT
#     ticks=PANEL:V,V           the plot panel ticks exactly these values
#     click=FRAME,STAGE:TEXT    clicking that cell shows TEXT (any number of them)
#     layout=W[,W]              at these window widths (px), no two labels of the
#                               grid and the plots overlap; a screenshot of each
#                               is kept as html-report-W.png (in TOLP_HTML_SHOTS,
#                               default the current folder)
#   Every page checked this way also gets the checks of html-page-check.js:
#   header, step labels, numbered rows in stage order, plot units, ticks and
#   colours, frame numbers under each panel, histogram axes and marks.
#
# Exits 77 (skipped) when no Chromium is installed (CHROMIUM names another).
# EMULATOR, when set, is put in front of TOOL (a cross build's emulator).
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
fail() { echo "FAIL: $*"; exit 1; }

# The page's own checks come in through the URL: the cell to open, the log
# filters; those of html-page-check.js as one object.
hash="" cellText="" logLevel="" logText="" units="" ticks="" clicks="" widths=1600
quoted() { printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"]/\\&/g')"; }
for check in "$@"; do
  case $check in
    cell=*) spec=${check#cell=}; cellText=${spec#*:}; hash="${hash}&cell=${spec%%:*}" ;;
    log=*) spec=${check#log=}; logLevel=${spec%%:*}; logText=${spec#*:}; hash="${hash}&level=$logLevel&filter=$logText" ;;
    unit=*) spec=${check#unit=}; units="$units$(quoted "${spec%%:*}"): $(quoted "${spec#*:}")," ;;
    ticks=*) spec=${check#ticks=}; ticks="$ticks$(quoted "${spec%%:*}"): $(quoted "${spec#*:}")," ;;
    click=*) spec=${check#click=} at=${spec%%:*}
      clicks="$clicks[$(quoted "${at%%,*}"), $(quoted "${at#*,}"), $(quoted "${spec#*:}")]," ;;
    layout=*) widths=${check#layout=} ;;
  esac
done
want="{units: {$units}, ticks: {$ticks}, clicks: [$clicks]}"
checks=$(dirname "$0")/html-page-check.js

cp -R "$device" "$work/device"
# Timed, so the latency plot is drawn; the printed text is what the page must agree with.
${EMULATOR:-} "$tool" --no-progress --log-level debug --device "$work/device" --json "$work/report.json" \
  --html "$work/report.html" "$scenario" >"$work/text.txt"

# Chromium refuses to start as root without --no-sandbox; users are not root.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
# render PAGE URL-FRAGMENT: the page's DOM once its script ran, in PAGE.dom.
render() {
  grep -q 'src=\|href=\|url(\|@import' "$1" && fail "the page $(basename "$1") loads something from outside"
  timeout 120 "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --disable-dev-shm-usage --user-data-dir="$work/profile" $sandbox \
    --dump-dom "file://$1#$2" >"$1.dom" 2>"$work/chromium.log" || { cat "$work/chromium.log"; fail "chromium failed"; }
  # Finished without an error, the status line kept for this test but hidden.
  grep -q 'id="script-status"[^>]* hidden=""[^>]*>ok: ' "$1.dom" ||
    fail "the script of $(basename "$1") did not finish cleanly, or its status shows ($(grep -o 'id="script-status"[^<]*' "$1.dom"))"
}
# inspect PAGE [WANT]: the page laid out in frames of the widths under test,
# checked by html-page-check.js (WANT: the checks of the page's own panels
# and cells); its columns in PAGE.timeline, its height at each width in
# PAGE.heights.
inspect() {
  {
    echo '<!DOCTYPE html><html><body><pre id="result"></pre>'
    for w in $(echo "$widths" | tr ',' ' '); do
      echo "<iframe data-width=\"$w\" src=\"file://$1\" style=\"width:${w}px;height:12000px;border:0\"></iframe>"
    done
    echo '<script>'
    cat "$checks"
    echo "const want = ${2:-"{units: {}, ticks: {}, clicks: []}"};"
    cat <<'SCRIPT'
window.addEventListener("load", () => {
  const out = [];
  document.querySelectorAll("iframe").forEach(f => {
    const doc = f.contentDocument, w = f.dataset.width;
    checkPage(doc, want).forEach(x => out.push("FAIL at " + w + " px: " + x));
    out.push("timeline " + w + " " + pageTimeline(doc));
    out.push("height " + w + " " + doc.documentElement.scrollHeight);
  });
  document.getElementById("result").textContent = out.join("\n");
});
</script></body></html>
SCRIPT
  } >"$1.check.html"
  timeout 120 "$browser" --headless --disable-gpu --no-first-run --allow-file-access-from-files --user-data-dir="$work/profile" $sandbox \
    --dump-dom "file://$1.check.html" >"$1.check.dom" 2>"$work/chromium.log" || { cat "$work/chromium.log"; fail "chromium failed"; }
  sed -n '/<pre id="result">/,/<\/pre>/p' "$1.check.dom" | sed 's/<[^>]*>//g; s/&gt;/>/g; s/&lt;/</g; s/&quot;/"/g; s/&amp;/\&/g' >"$1.check.txt"
  grep -q "^timeline " "$1.check.txt" || fail "the checks of $(basename "$1") did not run: $(grep -o "<pre id=.result.>[^<]*" "$1.check.dom")"
  if grep -q '^FAIL' "$1.check.txt"; then grep '^FAIL' "$1.check.txt" | head -20; exit 1; fi
  sed -n "s/^timeline ${widths%%,*} //p" "$1.check.txt" >"$1.timeline"
  sed -n 's/^height //p' "$1.check.txt" >"$1.heights"
}
render "$work/report.html" "${hash#&}"
dom=$work/report.html.dom
inspect "$work/report.html" "$want"
# Screenshots of the whole page at each width, for a person to look at.
shots=${TOLP_HTML_SHOTS:-.}
while read -r w h; do
  timeout 120 "$browser" --headless --disable-gpu --hide-scrollbars --no-first-run --user-data-dir="$work/profile" $sandbox \
    --window-size="$w,$h" --screenshot="$shots/html-report-$w.png" "file://$work/report.html" >/dev/null 2>"$work/chromium.log" ||
    { cat "$work/chromium.log"; fail "chromium took no screenshot"; }
done <"$work/report.html.heights"
page=$work/report.html

# Every record printed (stage calls and session steps) is one call of the page.
calls=$(grep -c '^== ' "$work/text.txt" || true)
grep -q "id=\"script-status\"[^>]*>ok: $calls calls" "$dom" ||
  fail "the page does not hold the $calls calls printed ($(grep -o 'id="script-status"[^<]*' "$dom"))"

# Per stage: the summary table as printed (durations too), and the calls the
# grid and the latency plot hold.
stages=0
while read -r name n changed answers effects warn err median medianUnit p99 p99Unit max maxUnit; do
  stages=$((stages + 1))
  grep -qF "<tr><td>$name</td><td>$n</td><td>$changed</td><td>$answers</td><td>$effects</td><td>$warn</td><td>$err</td><td>$median $medianUnit</td><td>$p99 $p99Unit</td><td>$max $maxUnit</td></tr>" "$dom" ||
    fail "summary row of $name differs from the printed one ($n $changed $answers $effects $warn $err $median $medianUnit $p99 $p99Unit $max $maxUnit)"
  grep -qF "<th class=\"row\" data-stage=\"$name\" data-calls=\"$n\">" "$dom" || fail "the grid does not hold the $n calls of $name"
  grep -qF "<g class=\"stage-latency\" data-stage=\"$name\" data-calls=\"$n\">" "$dom" ||
    fail "the latency plot does not hold the $n calls of $name"
done <<TABLE
$(grep '^STAGE_' "$work/text.txt")
TABLE
[ "$stages" -gt 0 ] || fail "no stage in the printed table"

# A run's timings seldom fall on a rounding tie: the page's own duration code,
# taken out of the page, prints ties as the text report does.
{
  echo '<!DOCTYPE html><html><body><pre id="out"></pre><script>'
  sed -n '/^  const fixed = /,/^  };/p' "$work/report.html"
  echo 'document.getElementById("out").textContent = [0, 1150, 561049, 561050, 561250, 9999950, 12345000].map(duration).join("|");'
  echo '</script></body></html>'
} >"$work/durations.html"
grep -q 'const duration' "$work/durations.html" || fail "the page has no duration code to check"
timeout 120 "$browser" --headless --disable-gpu --no-first-run --user-data-dir="$work/profile" $sandbox \
  --dump-dom "file://$work/durations.html" >"$work/durations.dom" 2>"$work/chromium.log" || fail "chromium failed"
grep -qF '>0.0 us|1.2 us|561.0 us|561.1 us|561.3 us|10000.0 us|12.35 ms<' "$work/durations.dom" ||
  fail "the page prints durations unlike the text report: $(grep -o '<pre id="out">[^<]*' "$work/durations.dom")"

# The plots' frame ticks are the frames the grid numbers.
grep -o '<th class="col" data-row="frame [0-9]*" title="[^"]*">[0-9][0-9]*</th>' "$dom" | sed 's/.*>\([0-9]*\)<.*/\1/' \
  >"$work/grid-labels.txt"
# (Each panel numbers them; html-page-check.js compares every panel, here the first.)
grep -o '<text class="frame-tick" data-frame="[0-9]*"' "$dom" | sed 's/.*data-frame="\([0-9]*\)"/\1/' |
  head -n "$(wc -l <"$work/grid-labels.txt")" >"$work/frame-ticks.txt"
[ -s "$work/grid-labels.txt" ] || fail "the grid numbers no frame"
cmp -s "$work/grid-labels.txt" "$work/frame-ticks.txt" ||
  fail "the plots' frame ticks ($(tr '\n' ' ' <"$work/frame-ticks.txt")) are not the grid's ($(tr '\n' ' ' <"$work/grid-labels.txt"))"
# One plot panel a line, to look into a panel.
sed 's/<g class="panel"/\n&/g' "$dom" | sed 's/&gt;/>/g; s/&lt;/</g; s/&quot;/"/g; s/&amp;/\&/g' | grep '^<g class="panel"' \
  >"$work/panels.txt" || true

lines=$(grep -c '^   \(log\|ulog\) ' "$work/text.txt" || true)
for check in "$@"; do
  case $check in
    frame=*)
      grep -q "data-frame=\"frame ${check#frame=}\"" "$dom" || fail "no grid column for frame ${check#frame=}" ;;
    series=*)
      spec=${check#series=} name=${spec%%:*} range=${spec#*:}
      grep -qF "<path class=\"series\" data-tag=\"$name\" data-points=" "$dom" || fail "the plot does not show $name"
      grep -F "<path class=\"series\" data-tag=\"$name\" data-points=" "$dom" |
        grep -qF "data-min=\"${range%%:*}\" data-max=\"${range#*:}\"" || fail "$name is not plotted from ${range%%:*} to ${range#*:}"
      ticks=$(grep -F "<path class=\"series\" data-tag=\"$name\" data-points=" "$work/panels.txt" | grep -o 'class="y-tick"' | wc -l)
      [ "$ticks" -ge 2 ] || fail "the panel of $name has $ticks value ticks" ;;
    panel=*)
      spec=${check#panel=} name=${spec%%:*} text=${spec#*:}
      grep -F "<g class=\"panel\" data-tag=\"$name\">" "$work/panels.txt" | grep -qF -- "$text" ||
        fail "the panel $name does not say \"$text\"" ;;
    tag=*)
      grep -qF ">${check#tag=}</option>" "$dom" || fail "the tag list does not name ${check#tag=}" ;;
    short=*)
      ${EMULATOR:-} "$tool" --no-progress --quiet --device "$work/device" --html "$work/short.html" "${check#short=}" >/dev/null
      render "$work/short.html" ""
      unlabelled=$(grep -o '<th class="col" data-row="frame [0-9]*" title="[^"]*">[0-9]*</th>' "$work/short.html.dom" |
        grep -cv '"frame \([0-9]*\)" title="[^"]*">\1<' || true)
      grep -q '<th class="col" data-row="frame ' "$work/short.html.dom" || fail "no frame in the grid of ${check#short=}"
      [ "$unlabelled" -eq 0 ] || fail "$unlabelled frames of the grid of ${check#short=} are not numbered"
      inspect "$work/short.html" ;;
    repeat=*)
      spec=${check#repeat=} n=${spec%%:*} bytes=${spec#*:}
      ${EMULATOR:-} "$tool" --no-progress --quiet --log-level debug --device "$work/device" --repeat "$n" \
        --html "$work/long.html" "$scenario" >/dev/null
      size=$(wc -c <"$work/long.html")
      [ "$size" -lt "$bytes" ] || fail "the page of $n iterations takes $size bytes, not under $bytes"
      render "$work/long.html" ""
      grep -q 'id="page-notice"[^>]*>Iterations 2 to '"$((n - 1))"' of '"$n"' are counted' "$work/long.html.dom" ||
        fail "the page of $n iterations does not say what it leaves out ($(grep -o 'id="page-notice"[^<]*' "$work/long.html.dom"))"
      inspect "$work/long.html"
      page=$work/long.html ;;
    timeline=*)
      [ "$(cat "$page.timeline")" = "${check#timeline=}" ] ||
        fail "the grid of $(basename "$page") has the columns \"$(cat "$page.timeline")\", not \"${check#timeline=}\"" ;;
    unit=* | ticks=* | click=* | layout=*) ;;
    cell=*)
      sed -n '/<div id="details"/,/<\/div>/p' "$dom" | sed 's/&gt;/>/g; s/&lt;/</g; s/&quot;/"/g; s/&amp;/\&/g' \
        >"$work/details.txt"
      grep -qF -- "$cellText" "$work/details.txt" ||
        fail "the cell ${check%%:*} shows no \"$cellText\": $(head -c 600 "$work/details.txt")" ;;
    log=*)
      # The priority is the first one-letter field of a printed log line.
      want=$(awk -v min="$logLevel" -v text="$logText" '
        BEGIN { order = "VDIWEF" }
        $1 == "log" || $1 == "ulog" {
          for (i = 2; i <= NF; ++i) if ($i ~ /^[VDIWEF]$/) break
          if (index(order, $i) >= index(order, min) && index(tolower($0), tolower(text))) ++n
        }
        END { print n + 0 }' "$work/text.txt")
      grep -q "id=\"log-count\"[^>]*>$want of $lines lines" "$dom" ||
        fail "the log filtered to $logLevel and \"$logText\" shows $(grep -o 'id="log-count"[^<]*' "$dom"), not $want of $lines" ;;
    *) fail "unknown check $check" ;;
  esac
done
echo "html report of $(basename "$scenario"): $calls calls, $stages stages, $lines log lines checked;" \
  "screenshots $(sed "s|^\([0-9]*\) .*|$shots/html-report-\1.png|" "$work/report.html.heights" | tr '\n' ' ')"
