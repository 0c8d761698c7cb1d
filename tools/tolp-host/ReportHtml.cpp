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
#grid td, #grid th { border: 1px solid #ddd; padding: 2px 4px; text-align: center; min-width: 18px; }
#grid th { background: #f4f4f4; font-weight: normal; font-size: 11px; }
#grid th.row { text-align: right; }
#grid td.cell { cursor: pointer; font-size: 10px; color: #fff; }
.s-none { background: #cfcfcf; } .s-answer { background: #4a7fd4; } .s-change { background: #2e9d4c; }
.s-warn { background: #e39a1c; } .s-error { background: #d23c3c; }
.legend span { display: inline-block; padding: 1px 6px; margin-right: 6px; color: #fff; border-radius: 3px; }
#details { border: 1px solid #ccc; padding: 8px; margin-top: 8px; background: #fafafa; white-space: pre-wrap;
           font: 12px/1.35 ui-monospace, monospace; max-height: 360px; overflow: auto; }
svg text { font: 11px system-ui, sans-serif; }
#log td { padding: 1px 6px; font: 12px ui-monospace, monospace; vertical-align: top; }
#log tr.p-W td { color: #a76500; } #log tr.p-E td, #log tr.p-F td { color: #c00; }
#summary td, #summary th { border: 1px solid #ddd; padding: 2px 8px; text-align: right; }
#summary td:first-child, #summary th:first-child { text-align: left; }
</style>
</head>
<body>
<h1>tolp-host report</h1>
<div id="title" class="muted"></div>
<div id="script-status" class="muted">rendering</div>
<h2>Stages by frame</h2>
<div class="legend"><span class="s-change">changed</span><span class="s-answer">answered</span><span class="s-warn">warning</span><span class="s-error">error</span><span class="s-none">no effect</span> <span class="muted" style="color:#777">click a cell for its calls</span></div>
<div style="overflow:auto"><table id="grid"></table></div>
<div id="details">Click a cell of the grid.</div>
<h2>Tag values over the frames</h2>
<div><select id="tags" multiple size="6"></select> <span class="muted">values the plug-in wrote, item by item</span></div>
<div id="plot-box"></div>
<h2>Latency per stage</h2>
<div id="latency-box"></div>
<h2>Summary</h2>
<table id="summary"></table>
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
  document.getElementById("title").textContent =
      (report.scenario || "") + (report.description ? " - " + report.description : "") + "  " + (report.summary || "");

  function statusOf(c) {
    const prio = (c.log || []).map(l => l.priority);
    if (prio.some(p => p === "E" || p === "F")) return "error";
    if (prio.includes("W")) return "warn";
    if ((c.changes || []).some(ch => (ch.deltas || []).length)) return "change";
    if (Object.keys(c.answers || {}).length) return "answer";
    return "none";
  }
  const order = ["none", "answer", "change", "warn", "error"];

  // Frame x stage grid.
  const rows = [], rowIndex = new Map(), cols = [], colIndex = new Map(), cells = new Map();
  calls.forEach((c, i) => {
    if (!c.stage) return;
    const frame = c.args && c.args.frame !== undefined ? c.args.frame : null;
    const row = frame !== null ? "frame " + frame : c.op;
    if (!rowIndex.has(row)) { rowIndex.set(row, rows.length); rows.push(row); }
    if (!colIndex.has(c.name)) { colIndex.set(c.name, cols.length); cols.push(c.name); }
    const key = row + "|" + c.name;
    if (!cells.has(key)) cells.set(key, []);
    cells.get(key).push(i);
  });
  const grid = document.getElementById("grid");
  let html = "<tr><th></th>" + cols.map(n => "<th>" + esc(n.replace(/^STAGE_/, "")) + "</th>").join("") + "</tr>";
  rows.forEach(row => {
    html += "<tr><th class=\"row\">" + esc(row) + "</th>";
    cols.forEach(col => {
      const list = cells.get(row + "|" + col);
      if (!list) { html += "<td></td>"; return; }
      const s = list.map(i => statusOf(calls[i])).reduce((a, b) => order.indexOf(b) > order.indexOf(a) ? b : a, "none");
      html += "<td class=\"cell s-" + s + "\" data-frame=\"" + esc(row) + "\" data-stage=\"" + esc(col) +
              "\" data-calls=\"" + list.join(",") + "\">" + (list.length > 1 ? list.length : "") + "</td>";
    });
    html += "</tr>";
  });
  grid.innerHTML = html;
  const details = document.getElementById("details");
  grid.addEventListener("click", e => {
    const td = e.target.closest("td.cell");
    if (!td) return;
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

  // Tag values written by the plug-in, per frame.
  const numberRe = /-?\d+(?:\.\d+)?(?:e[-+]?\d+)?/gi;
  const series = new Map();
  calls.forEach(c => {
    const frame = c.args && c.args.frame !== undefined ? Number(c.args.frame) : NaN;
    if (isNaN(frame)) return;
    (c.changes || []).forEach(ch => (ch.deltas || []).forEach(d => {
      if (d.after === undefined) return;
      const text = String(d.after).replace(/^\w+\[\d+\]\s*/, "");
      (text.match(numberRe) || []).slice(0, 4).forEach((v, item) => {
        const name = d.what + (item ? "[" + item + "]" : "");
        if (!series.has(name)) series.set(name, []);
        series.get(name).push([frame, Number(v)]);
      });
    }));
  });
  const tagSelect = document.getElementById("tags");
  const defaults = ["ANDROID_CONTROL_ZOOM_RATIO", "TAG_ZOOM_DONE", "TAG_STREAM_CROP_REGIONS", "MTK_CONTROL_AE_TARGET_FPS_RANGE"];
  const names = [...series.keys()].sort();
  let chosen = names.filter(n => defaults.includes(n.replace(/\[\d+\]$/, "")));
  if (!chosen.length) chosen = names.slice().sort((a, b) => series.get(b).length - series.get(a).length).slice(0, 3);
  tagSelect.innerHTML = names.map(n => "<option" + (chosen.includes(n) ? " selected" : "") + ">" + esc(n) + "</option>").join("");
  tagSelect.addEventListener("change", () => plot([...tagSelect.selectedOptions].map(o => o.value)));
  const palette = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"];
  function plot(list) {
    const box = document.getElementById("plot-box");
    const pts = list.flatMap(n => series.get(n) || []);
    if (!pts.length) { box.innerHTML = "<svg id=\"plot\" width=\"760\" height=\"40\"><text x=\"8\" y=\"24\">no values to plot</text></svg>"; return; }
    const W = 760, H = 260, L = 60, R = 170, T = 10, B = 30;
    let x0 = Math.min(...pts.map(p => p[0])), x1 = Math.max(...pts.map(p => p[0]));
    let y0 = Math.min(...pts.map(p => p[1])), y1 = Math.max(...pts.map(p => p[1]));
    if (x0 === x1) { x0 -= 1; x1 += 1; } if (y0 === y1) { y0 -= 1; y1 += 1; }
    const sx = x => L + (x - x0) / (x1 - x0) * (W - L - R), sy = y => H - B - (y - y0) / (y1 - y0) * (H - T - B);
    let svg = "<svg id=\"plot\" width=\"" + W + "\" height=\"" + H + "\">";
    svg += "<line x1=\"" + L + "\" y1=\"" + (H - B) + "\" x2=\"" + (W - R) + "\" y2=\"" + (H - B) + "\" stroke=\"#999\"/>";
    svg += "<line x1=\"" + L + "\" y1=\"" + T + "\" x2=\"" + L + "\" y2=\"" + (H - B) + "\" stroke=\"#999\"/>";
    svg += "<text x=\"" + L + "\" y=\"" + (H - 8) + "\">frame " + x0 + "</text><text x=\"" + (W - R - 70) + "\" y=\"" + (H - 8) + "\">frame " + x1 + "</text>";
    svg += "<text x=\"4\" y=\"" + (T + 10) + "\">" + y1.toPrecision(4) + "</text><text x=\"4\" y=\"" + (H - B) + "\">" + y0.toPrecision(4) + "</text>";
    list.forEach((n, k) => {
      const s = (series.get(n) || []).slice().sort((a, b) => a[0] - b[0]);
      const color = palette[k % palette.length];
      svg += "<path class=\"series\" data-tag=\"" + esc(n) + "\" fill=\"none\" stroke=\"" + color + "\" d=\"" +
             s.map((p, i) => (i ? "L" : "M") + sx(p[0]).toFixed(1) + " " + sy(p[1]).toFixed(1)).join(" ") + "\"/>";
      s.forEach(p => svg += "<circle cx=\"" + sx(p[0]).toFixed(1) + "\" cy=\"" + sy(p[1]).toFixed(1) + "\" r=\"2.5\" fill=\"" + color + "\"><title>" + esc(n) + " frame " + p[0] + ": " + p[1] + "</title></circle>");
      svg += "<text x=\"" + (W - R + 8) + "\" y=\"" + (T + 14 + 14 * k) + "\" fill=\"" + color + "\">" + esc(n) + "</text>";
    });
    box.innerHTML = svg + "</svg>";
  }
  plot(chosen);

  // Latency distribution per stage (log scale).
  const lat = new Map();
  calls.forEach(c => { if (c.stage && typeof c.latencyNs === "number") { if (!lat.has(c.name)) lat.set(c.name, []); lat.get(c.name).push(c.latencyNs); } });
  const latBox = document.getElementById("latency-box");
  if (!lat.size) {
    latBox.innerHTML = "<svg id=\"latency\" width=\"760\" height=\"30\"><text x=\"8\" y=\"20\">no latencies in this report (replayed with --no-timing)</text></svg>";
  } else {
    const all = [...lat.values()].flat().filter(v => v > 0);
    const lo = Math.log10(Math.max(1, Math.min(...all))), hi = Math.log10(Math.max(...all)) + 0.01;
    const W = 760, L = 230, R = 20, rowH = 18, H = 30 + rowH * lat.size;
    const sx = v => L + (Math.log10(Math.max(v, 1)) - lo) / Math.max(hi - lo, 0.01) * (W - L - R);
    let svg = "<svg id=\"latency\" width=\"" + W + "\" height=\"" + H + "\">";
    [...lat.entries()].forEach(([name, v], k) => {
      v.sort((a, b) => a - b);
      const y = 12 + k * rowH, q = p => v[Math.min(v.length - 1, Math.floor(p * (v.length - 1)))];
      svg += "<text x=\"4\" y=\"" + (y + 4) + "\">" + esc(name.replace(/^STAGE_/, "")) + " (" + v.length + ")</text>";
      svg += "<line x1=\"" + sx(v[0]) + "\" y1=\"" + y + "\" x2=\"" + sx(v[v.length - 1]) + "\" y2=\"" + y + "\" stroke=\"#aaa\"/>";
      svg += "<rect class=\"box\" x=\"" + sx(q(0.5)) + "\" y=\"" + (y - 5) + "\" width=\"" + Math.max(2, sx(q(0.99)) - sx(q(0.5))) + "\" height=\"10\" fill=\"#4a7fd4\"><title>median " + q(0.5) + " ns, p99 " + q(0.99) + " ns, max " + v[v.length - 1] + " ns</title></rect>";
    });
    svg += "<text x=\"" + L + "\" y=\"" + (H - 4) + "\">" + Math.round(Math.pow(10, lo)) + " ns</text><text x=\"" + (W - R - 90) + "\" y=\"" + (H - 4) + "\">" + Math.round(Math.pow(10, hi)) + " ns (log)</text>";
    latBox.innerHTML = svg + "</svg>";
  }

  // Per-stage summary, as the tool prints it.
  const stats = report.stages || [];
  const fields = ["calls", "changes", "answers", "effects", "warnings", "errors", "medianNs", "p99Ns", "maxNs"];
  document.getElementById("summary").innerHTML = "<tr><th>stage</th>" + fields.map(f => "<th>" + f + "</th>").join("") + "</tr>" +
      stats.map(s => "<tr><td>" + esc(s.name) + "</td>" + fields.map(f => "<td>" + (s[f] === undefined ? "" : esc(s[f])) + "</td>").join("") + "</tr>").join("");

  // The log, with level and text filters.
  const lines = [];
  calls.forEach(c => (c.log || []).forEach(l => lines.push({frame: c.args && c.args.frame, stage: c.name, p: l.priority, tag: l.tag, text: l.text})));
  const level = document.getElementById("level"), filter = document.getElementById("filter");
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

bool writeHtmlReport(const std::string& path, const std::string& jsonReport) {
  const std::string page = htmlReport(jsonReport);
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool written = std::fwrite(page.data(), 1, page.size(), f) == page.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace tolphost
