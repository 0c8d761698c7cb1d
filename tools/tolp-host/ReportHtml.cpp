#include "ReportHtml.h"

#include <cstdio>

namespace tolphost {
namespace {

// The page: styles, the layout and the script that renders the embedded
// report. Kept in one piece so the page has no outside assets.
constexpr const char* kHead = R"TOLPHTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>tolp-host report</title>
<style>
body { font: 13px/1.4 system-ui, sans-serif; margin: 16px; color: #222; }
h1 { font-size: 18px; margin: 0 0 4px; } h2 { font-size: 15px; margin: 20px 0 6px; }
.muted { color: #777; }
table { border-collapse: collapse; }
#grid td, #grid th { border: 1px solid #fff; padding: 0; text-align: center; }
#grid td { width: 9px; min-width: 9px; height: 16px; }
#grid th { font-weight: normal; font-size: 11px; }
#grid th.row { text-align: right; padding-right: 6px; white-space: nowrap; background: #f4f4f4; }
#grid th.col { font-size: 10px; text-align: left; white-space: nowrap; max-width: 9px; overflow: visible; }
#grid td.cell { cursor: pointer; }
.s-none { background: #cfcfcf; } .s-effect { background: #9a7fd0; } .s-answer { background: #4a7fd4; }
.s-change { background: #2e9d4c; } .s-warn { background: #e39a1c; } .s-error { background: #d23c3c; }
#grid td.l-warn { box-shadow: inset 0 5px 0 0 #e39a1c; } #grid td.l-error { box-shadow: inset 0 5px 0 0 #d23c3c; }
#grid td.picked { outline: 2px solid #000; }
.legend span { display: inline-block; padding: 1px 6px; margin-right: 6px; color: #fff; border-radius: 3px; }
#details { border: 1px solid #ccc; padding: 8px; margin-top: 8px; background: #fafafa; white-space: pre-wrap;
           font: 12px/1.35 ui-monospace, monospace; max-height: 360px; overflow: auto; }
svg text { font: 11px system-ui, sans-serif; }
#log td { padding: 1px 6px; font: 12px ui-monospace, monospace; vertical-align: top; }
#log tr.p-W td { color: #a76500; } #log tr.p-E td, #log tr.p-F td { color: #c00; }
#summary td, #summary th { border: 1px solid #ddd; padding: 2px 8px; text-align: right; }
#summary td:first-child, #summary th:first-child { text-align: left; }
#costs td, #costs th { border: 1px solid #ddd; padding: 2px 8px; text-align: right; }
#costs td:first-child, #costs th:first-child { text-align: left; }
</style>
</head>
<body>
<h1>tolp-host report</h1>
<div id="title" class="muted"></div>
<div id="script-status" class="muted">rendering</div>
<h2>Stages by frame</h2>
<div class="legend"><span class="s-change">changed</span><span class="s-answer">answered</span><span class="s-effect">side effect only</span><span class="s-none">no effect</span><span class="s-warn">top: warning</span><span class="s-error">top: error</span> <span class="muted" style="color:#777">click a cell for its calls</span></div>
<div style="overflow:auto"><table id="grid"></table></div>
<div id="details">Click a cell of the grid.</div>
<h2>Tag values over the frames</h2>
<div><select id="tags" multiple size="8"></select> <span class="muted">the value of each tag at the end of each frame (the zoom ratios, the crops and the frame-rate range as the calls left them; every tag the plug-in wrote), one panel a tag</span></div>
<div id="plot-box"></div>
<h2>Latency per stage</h2>
<div id="latency-box"></div>
<h2>Summary</h2>
<table id="summary"></table>
<h2>Platform calls per stage</h2>
<div class="muted">per call: binder transactions, event-manager stores and reads, package-policy queries, property reads and writes, file opens, reads and writes, sensor-provider and sensor-driver calls, log lines and other platform services; the plug-in's own time and the platform's when the replay timed them (--costs)</div>
<div style="overflow:auto"><table id="costs"></table></div>
<h2>Log</h2>
<div>level <select id="level"><option>V</option><option>D</option><option selected>I</option><option>W</option><option>E</option></select>
 text <input id="filter" size="40"> <span id="log-count" class="muted"></span></div>
<table id="log"></table>
<script type="application/json" id="report-data">)TOLPHTML";

constexpr const char* kTail = R"TOLPHTML(</script>
<script>
"use strict";
(function () {
  const status = document.getElementById("script-status");
  window.addEventListener("error", function (e) { status.textContent = "error: " + e.message; });
  const report = JSON.parse(document.getElementById("report-data").textContent);
  const calls = report.calls || [];
  const esc = s => String(s).replace(/[&<>"]/g, c => ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[c]));
  const rank = {V: 0, D: 1, I: 2, W: 3, E: 4, F: 5};
  // "#cell=FRAME,STAGE&level=W&filter=TEXT" opens a cell and sets the log filters.
  const wanted = new Map(location.hash.replace(/^#/, "").split("&").filter(p => p.includes("="))
      .map(p => [p.slice(0, p.indexOf("=")), p.slice(p.indexOf("=") + 1)].map(decodeURIComponent)));
  document.getElementById("title").textContent =
      (report.scenario || "") + (report.description ? " - " + report.description : "") + "  " + (report.summary || "");
  // Long runs have more values than a call may take arguments: no spreading.
  const least = a => a.reduce((m, v) => v < m ? v : m, Infinity), most = a => a.reduce((m, v) => v > m ? v : m, -Infinity);
  const frameOf = c => c.args && c.args.frame !== undefined ? Number(c.args.frame) : NaN;

  // Cell colour: what the calls changed or answered; the border: what they logged.
  const kinds = ["none", "effect", "answer", "change"];
  function kindOf(c) {
    if ((c.changes || []).some(ch => (ch.deltas || []).length)) return "change";
    if (Object.keys(c.answers || {}).length) return "answer";
    if ((c.effects || []).length) return "effect";
    return "none";
  }
  function logOf(c) {
    const prio = (c.log || []).map(l => l.priority);
    return prio.some(p => p === "E" || p === "F") ? 2 : prio.includes("W") ? 1 : 0;
  }

  // Frame x stage grid.
  const rows = [], rowIndex = new Map(), cols = [], colIndex = new Map(), cells = new Map();
  calls.forEach((c, i) => {
    if (!c.stage) return;
    const row = isNaN(frameOf(c)) ? c.op : "frame " + frameOf(c);
    if (!rowIndex.has(row)) { rowIndex.set(row, rows.length); rows.push(row); }
    if (!colIndex.has(c.name)) { colIndex.set(c.name, cols.length); cols.push(c.name); }
    const key = row + "|" + c.name;
    if (!cells.has(key)) cells.set(key, []);
    cells.get(key).push(i);
  });
  // Stages down, frames (and the session steps before them) across.
  const grid = document.getElementById("grid");
  // Every tenth frame is numbered; the session steps are named in the cells' tooltips.
  const label = row => row.startsWith("frame ") && Number(row.slice(6)) % 10 === 0 ? row.slice(6) : "";
  let html = "<tr><th></th>" + rows.map(row => "<th class=\"col\" title=\"" + esc(row) + "\">" + esc(label(row)) + "</th>").join("") + "</tr>";
  cols.forEach(col => {
    const total = rows.reduce((n, row) => n + (cells.get(row + "|" + col) || []).length, 0);
    html += "<tr><th class=\"row\" data-stage=\"" + esc(col) + "\" data-calls=\"" + total + "\">" + esc(col.replace(/^STAGE_/, "")) + "</th>";
    rows.forEach(row => {
      const list = cells.get(row + "|" + col);
      if (!list) { html += "<td></td>"; return; }
      const kind = kinds[most(list.map(i => kinds.indexOf(kindOf(calls[i]))))];
      const logged = ["", " l-warn", " l-error"][most(list.map(i => logOf(calls[i])))];
      html += "<td class=\"cell s-" + kind + logged + "\" title=\"" + esc(row + " " + col + ": " + list.length + (list.length > 1 ? " calls" : " call")) +
              "\" data-frame=\"" + esc(row) + "\" data-stage=\"" + esc(col) + "\" data-calls=\"" + list.join(",") + "\"></td>";
    });
    html += "</tr>";
  });
  grid.innerHTML = html;
  const details = document.getElementById("details");
  grid.addEventListener("click", e => {
    const td = e.target.closest("td.cell");
    if (!td) return;
    grid.querySelectorAll("td.picked").forEach(x => x.classList.remove("picked"));
    td.classList.add("picked");
    details.dataset.cell = td.dataset.frame + "|" + td.dataset.stage;
    details.textContent = td.dataset.calls.split(",").map(i => describe(calls[+i])).join("\n");
  });
  function describe(c) {
    let out = "== " + c.op + " " + c.name + "  " + c.where + "\n";
    Object.entries(c.args || {}).forEach(([k, v]) => out += "   " + k + " = " + v + "\n");
    (c.changes || []).forEach(ch => (ch.deltas || []).forEach(d => {
      out += "   " + ch.object + ": " + d.what + ": " +
             (d.change === "added" ? "+ " + d.after : d.change === "removed" ? "- " + d.before : d.before + " -> " + d.after) + "\n";
    }));
    Object.entries(c.answers || {}).forEach(([k, v]) => out += "   answer " + k + " = " + v + "\n");
    (c.effects || []).forEach(x => out += "   effect " + x + "\n");
    (c.log || []).forEach(l => out += "   " + l.priority + " " + l.tag + ": " + l.text + "\n");
    return out;
  }

  // Tag values per frame: the plotted tags as each call left them, and every
  // value the plug-in wrote; the last call of a frame gives the frame's value.
  // Numbers only: byte dumps and texts are not plotted.
  function numbers(text) {
    const m = /^(\w+)\[(\d+)\]\s*(.*)$/.exec(String(text));
    const body = m ? m[3] : String(text);
    if (m && (m[1] === "mem" || (m[1] === "u8" && Number(m[2]) > 4))) return null;
    const items = body.trim().split(/\s+/).map(Number);
    return items.length && items.every(v => isFinite(v)) ? items : null;
  }
  function itemNames(tag, items) {
    if (tag === "TAG_STREAM_CROP_REGIONS" && items.length % 5 === 0) {
      const names = [];
      for (let g = 0; g < items.length; g += 5)
        ["x", "y", "w", "h"].forEach((f, k) => names.push([tag + "[stream " + items[g] + "]." + f, items[g + 1 + k]]));
      return names;
    }
    return items.slice(0, 4).map((v, k) => [tag + (items.length > 1 ? "[" + k + "]" : ""), v]);
  }
  const series = new Map();
  function note(frame, tag, text) {
    const items = numbers(text);
    if (!items) return;
    itemNames(tag, items).forEach(([name, v]) => {
      if (!series.has(name)) series.set(name, new Map());
      series.get(name).set(frame, v);
    });
  }
  calls.forEach(c => {
    const frame = frameOf(c);
    if (isNaN(frame)) return;
    (c.changes || []).forEach(ch => (ch.deltas || []).forEach(d => { if (d.after !== undefined) note(frame, d.what, d.after); }));
    Object.entries(c.values || {}).forEach(([tag, text]) => note(frame, tag, text));
  });
  const tagSelect = document.getElementById("tags");
  const defaults = ["ANDROID_CONTROL_ZOOM_RATIO", "MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO", "TAG_ZSAT_ZOOM_RATIO",
                    "TAG_ZOOM_DONE", "MTK_CONTROL_AE_TARGET_FPS_RANGE[0]", "MTK_CONTROL_AE_TARGET_FPS_RANGE[1]"];
  const names = [...series.keys()].sort();
  let chosen = names.filter(n => defaults.includes(n) || /^TAG_STREAM_CROP_REGIONS\[stream \S+\]\.w$/.test(n));
  if (!chosen.length) chosen = names.slice().sort((a, b) => series.get(b).size - series.get(a).size).slice(0, 3);
  tagSelect.innerHTML = names.map(n => "<option" + (chosen.includes(n) ? " selected" : "") + ">" + esc(n) + "</option>").join("");
  tagSelect.addEventListener("change", () => plot([...tagSelect.selectedOptions].map(o => o.value)));
  const palette = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"];
  const fmt = v => String(Number(v.toPrecision(6)));
  // One panel a tag, each with its own value scale, over the same frames.
  function plot(list) {
    const box = document.getElementById("plot-box");
    const frames = list.flatMap(n => [...(series.get(n) || new Map()).keys()]);
    if (!frames.length) { box.innerHTML = "<svg id=\"plot\" width=\"900\" height=\"40\"><text x=\"8\" y=\"24\">no values to plot</text></svg>"; return; }
    const W = 900, L = 300, R = 20, PH = 56, GAP = 14, T = 6, B = 24, H = T + list.length * (PH + GAP) + B;
    let x0 = least(frames), x1 = most(frames);
    if (x0 === x1) { x0 -= 1; x1 += 1; }
    const sx = x => L + (x - x0) / (x1 - x0) * (W - L - R);
    let svg = "<svg id=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H + "\">";
    list.forEach((n, k) => {
      const pts = [...(series.get(n) || new Map()).entries()].sort((a, b) => a[0] - b[0]);
      const vs = pts.map(p => p[1]), lo = least(vs), hi = most(vs);
      const top = T + k * (PH + GAP), span = hi - lo || 1;
      const sy = v => top + PH - (hi === lo ? PH / 2 : (v - lo) / span * PH);
      const color = palette[k % palette.length];
      // Values hold until the next frame that has one: a step line.
      let d = "";
      pts.forEach((p, i) => {
        d += (i ? " H" + sx(p[0]).toFixed(1) + " V" : "M" + sx(p[0]).toFixed(1) + " ") + sy(p[1]).toFixed(1);
      });
      svg += "<g class=\"panel\" data-tag=\"" + esc(n) + "\">";
      svg += "<rect x=\"" + L + "\" y=\"" + top + "\" width=\"" + (W - L - R) + "\" height=\"" + PH + "\" fill=\"#fafafa\" stroke=\"#e4e4e4\"/>";
      svg += "<text x=\"4\" y=\"" + (top + 14) + "\" fill=\"" + color + "\">" + esc(n) + "</text>";
      svg += "<text x=\"4\" y=\"" + (top + 30) + "\" fill=\"#777\">" + fmt(lo) + " .. " + fmt(hi) + " (" + pts.length + " frames)</text>";
      svg += "<path class=\"series\" data-tag=\"" + esc(n) + "\" data-points=\"" + pts.length + "\" data-min=\"" + fmt(lo) +
             "\" data-max=\"" + fmt(hi) + "\" fill=\"none\" stroke=\"" + color + "\" stroke-width=\"1.5\" d=\"" + d + "\"/>";
      pts.forEach(p => svg += "<circle cx=\"" + sx(p[0]).toFixed(1) + "\" cy=\"" + sy(p[1]).toFixed(1) + "\" r=\"1.6\" fill=\"" + color +
                              "\"><title>" + esc(n) + " frame " + p[0] + ": " + fmt(p[1]) + "</title></circle>");
      svg += "</g>";
    });
    const axis = H - B + 4;
    svg += "<text x=\"" + L + "\" y=\"" + (axis + 12) + "\">frame " + x0 + "</text>";
    svg += "<text x=\"" + (W - R) + "\" y=\"" + (axis + 12) + "\" text-anchor=\"end\">frame " + x1 + "</text>";
    box.innerHTML = svg + "</svg>";
  }
  plot(chosen);

  // Latency distribution per stage: a log-scale histogram of the calls, with
  // the median, p99 and maximum marked.
  const lat = new Map();
  calls.forEach(c => { if (c.stage && typeof c.latencyNs === "number") { if (!lat.has(c.name)) lat.set(c.name, []); lat.get(c.name).push(c.latencyNs); } });
  const latBox = document.getElementById("latency-box");
  if (!lat.size) {
    latBox.innerHTML = "<svg id=\"latency\" width=\"900\" height=\"30\"><text x=\"8\" y=\"20\">no latencies in this report (replayed with --no-timing)</text></svg>";
  } else {
    const all = [...lat.values()].flat().map(v => Math.max(v, 1));
    const lo = Math.floor(Math.log10(least(all))), hi = Math.ceil(Math.log10(most(all)) + 1e-9);
    const W = 900, L = 300, R = 20, rowH = 26, bins = 60, H = 34 + rowH * lat.size;
    const span = Math.max(hi - lo, 1), sx = v => L + (Math.log10(Math.max(v, 1)) - lo) / span * (W - L - R);
    const binOf = v => Math.min(bins - 1, Math.floor((Math.log10(Math.max(v, 1)) - lo) / span * bins));
    const ns = v => v >= 1e6 ? fmt(v / 1e6) + " ms" : v >= 1e3 ? fmt(v / 1e3) + " us" : v + " ns";
    let svg = "<svg id=\"latency\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H + "\">";
    [...lat.entries()].forEach(([name, v], k) => {
      v.sort((a, b) => a - b);
      // The marks are the summary's own figures.
      const st = (report.stages || []).find(s => s.name === name) || {};
      const marks = [["median", st.medianNs, "#222"], ["p99", st.p99Ns, "#e39a1c"], ["max", st.maxNs, "#d23c3c"]];
      const counts = new Array(bins).fill(0);
      v.forEach(x => counts[binOf(x)]++);
      const tallest = most(counts), base = 8 + (k + 1) * rowH, bw = (W - L - R) / bins;
      svg += "<g class=\"stage-latency\" data-stage=\"" + esc(name) + "\" data-calls=\"" + v.length + "\">";
      svg += "<text x=\"4\" y=\"" + (base - 6) + "\">" + esc(name.replace(/^STAGE_/, "")) + " (" + v.length + ")</text>";
      counts.forEach((n, b) => {
        if (!n) return;
        const h = Math.max(2, n / tallest * (rowH - 6));
        svg += "<rect x=\"" + (L + b * bw).toFixed(1) + "\" y=\"" + (base - h).toFixed(1) + "\" width=\"" + Math.max(1, bw - 1).toFixed(1) +
               "\" height=\"" + h.toFixed(1) + "\" fill=\"#4a7fd4\"><title>" + n + " calls</title></rect>";
      });
      marks.forEach(([label, x, color]) => {
        if (typeof x !== "number") return;
        svg += "<line x1=\"" + sx(x).toFixed(1) + "\" y1=\"" + (base - rowH + 6) + "\" x2=\"" + sx(x).toFixed(1) + "\" y2=\"" + base +
               "\" stroke=\"" + color + "\"><title>" + label + " " + ns(x) + "</title></line>";
      });
      svg += "</g>";
    });
    for (let e = lo; e <= hi; ++e)
      svg += "<text x=\"" + sx(Math.pow(10, e)).toFixed(1) + "\" y=\"" + (H - 4) + "\" text-anchor=\"middle\">" + ns(Math.pow(10, e)) + "</text>";
    latBox.innerHTML = svg + "</svg>";
  }

  // Per-stage summary, as the tool prints it.
  const stats = report.stages || [];
  const fields = ["calls", "changes", "answers", "effects", "warnings", "errors", "medianNs", "p99Ns", "maxNs"];
  document.getElementById("summary").innerHTML = "<tr><th>stage</th>" + fields.map(f => "<th>" + f + "</th>").join("") + "</tr>" +
      stats.map(s => "<tr><td>" + esc(s.name) + "</td>" + fields.map(f => "<td>" + (s[f] === undefined ? "" : esc(s[f])) + "</td>").join("") + "</tr>").join("");

  // Platform calls per call of each stage (empty cells: none).
  const costKinds = stats.length && stats[0].costs ? Object.keys(stats[0].costs.perCall) : [];
  const timedCosts = stats.some(s => s.costs && typeof s.costs.ownMedianNs === "number");
  const costCell = v => v ? String(Number(v.toFixed(2))) : "";
  document.getElementById("costs").innerHTML = "<tr><th>stage</th>" + costKinds.map(k => "<th>" + esc(k) + "</th>").join("") +
      (timedCosts ? "<th>own median ns</th><th>platform median ns</th>" : "") + "</tr>" +
      stats.filter(s => s.costs).map(s => "<tr data-stage=\"" + esc(s.name) + "\"><td>" + esc(s.name) + "</td>" +
          costKinds.map(k => "<td>" + costCell(s.costs.perCall[k]) + "</td>").join("") +
          (timedCosts ? "<td>" + esc(s.costs.ownMedianNs === undefined ? "" : s.costs.ownMedianNs) + "</td><td>" +
                        esc(s.costs.platformMedianNs === undefined ? "" : s.costs.platformMedianNs) + "</td>" : "") + "</tr>").join("");

  // The log, with level and text filters.
  const lines = [];
  calls.forEach(c => (c.log || []).forEach(l => lines.push({frame: c.args && c.args.frame, stage: c.name, p: l.priority, tag: l.tag, text: l.text})));
  const level = document.getElementById("level"), filter = document.getElementById("filter");
  if (wanted.has("level") && rank[wanted.get("level")] !== undefined) level.value = wanted.get("level");
  if (wanted.has("filter")) filter.value = wanted.get("filter");
  function renderLog() {
    const min = rank[level.value], needle = filter.value.toLowerCase();
    const shown = lines.filter(l => (rank[l.p] === undefined ? 5 : rank[l.p]) >= min && (!needle || l.text.toLowerCase().includes(needle)));
    document.getElementById("log").innerHTML = shown.map(l => "<tr class=\"p-" + esc(l.p) + "\"><td>" + esc(l.frame === undefined ? "" : l.frame) +
        "</td><td>" + esc(l.stage) + "</td><td>" + esc(l.p) + "</td><td>" + esc(l.text) + "</td></tr>").join("");
    document.getElementById("log-count").textContent = shown.length + " of " + lines.length + " lines";
  }
  level.addEventListener("change", renderLog);
  filter.addEventListener("input", renderLog);
  renderLog();

  if (wanted.has("cell")) {
    const [frame, stage] = wanted.get("cell").split(",");
    const td = [...grid.querySelectorAll("td.cell")].find(x => x.dataset.frame === "frame " + frame && x.dataset.stage === stage);
    if (td) td.click(); else details.textContent = "no cell " + wanted.get("cell");
  }
  if (status.textContent === "rendering") status.textContent = "ok: " + calls.length + " calls, " + rows.length + " rows, " + series.size + " series";
})();
</script>
</body>
</html>
)TOLPHTML";

}  // namespace

std::string htmlReport(const std::string& jsonReport) {
  std::string page = kHead;
  page.reserve(page.size() + jsonReport.size() + 16384);
  // '<' only ever appears inside JSON strings, where \u003c means the same;
  // this keeps "</script>" or "<!--" in a log line from ending the data block.
  for (char c : jsonReport) {
    if (c == '<')
      page += "\\u003c";
    else
      page += c;
  }
  page += kTail;
  return page;
}

}  // namespace tolphost
