// SPDX-License-Identifier: Apache-2.0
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
#scenario, #run { display: flex; gap: 8px; margin: 6px 0; max-width: 1100px; }
.head-label { flex: 0 0 70px; color: #777; }
#description { border-left: 3px solid #ccc; padding-left: 8px; margin-top: 2px; }
#run-summary { flex: 1 1 auto; border-left: 3px solid #2e9d4c; padding-left: 8px; font-weight: 600; }
.notice { border: 1px solid #e3c67a; background: #fff8e1; padding: 6px 8px; margin: 8px 0; }
table { border-collapse: collapse; }
#grid td, #grid th { border: 1px solid #fff; padding: 0; text-align: center; }
#grid td { width: var(--cell, 9px); min-width: var(--cell, 9px); max-width: var(--cell, 9px); height: 16px; }
#grid th { font-weight: normal; font-size: 11px; }
#grid th.row { text-align: right; padding-right: 6px; white-space: nowrap; background: #f4f4f4; }
#grid th.col { font-size: 10px; text-align: left; white-space: nowrap; width: var(--cell, 9px); max-width: var(--cell, 9px); overflow: visible; height: 14px; }
#grid td.cell { cursor: pointer; }
#grid .stepcol, #grid th.step { width: 14px; min-width: 14px; max-width: 14px; }
#grid th.step { vertical-align: bottom; padding: 2px 0; background: #f4f4f4; }
#grid .step-label { writing-mode: vertical-rl; transform: rotate(180deg); white-space: nowrap; font-size: 10px; color: #444; }
#grid th.iteration { font-size: 11px; text-align: left; padding: 0 4px; background: #eef2fa; border-left: 2px solid #9ab; white-space: nowrap; }
#grid .stage-number { display: inline-block; min-width: 16px; color: #777; }
#grid .gap { background: repeating-linear-gradient(90deg, #fff 0 2px, #ddd 2px 4px); width: 14px; min-width: 14px; max-width: 14px; }
.s-none { background: #cfcfcf; } .s-effect { background: #9a7fd0; } .s-answer { background: #4a7fd4; }
.s-change { background: #2e9d4c; } .s-warn { background: #e39a1c; } .s-error { background: #d23c3c; }
#grid td.l-warn { box-shadow: inset 0 5px 0 0 #e39a1c; } #grid td.l-error { box-shadow: inset 0 5px 0 0 #d23c3c; }
#grid td.picked { outline: 2px solid #000; }
.legend span { display: inline-block; padding: 1px 6px; margin-right: 6px; color: #fff; border-radius: 3px; }
.legend span.muted { color: #777; padding: 0; }
#details { border: 1px solid #ccc; padding: 8px; margin-top: 8px; background: #fafafa; white-space: pre-wrap;
           font: 12px/1.35 ui-monospace, monospace; max-height: 360px; overflow: auto; }
.tag-pick { display: flex; gap: 12px; align-items: flex-start; flex-wrap: wrap; }
.tag-pick select { flex: 0 0 auto; max-width: 100%; }
.tag-pick p { flex: 1 1 260px; margin: 0; }
.frames-box { overflow-x: auto; }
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
<div id="build" class="muted"></div>
<div id="scenario"><div class="head-label">scenario</div><div><b id="scenario-name"></b><div id="description"></div></div></div>
<div id="run"><div class="head-label">the run</div><div id="run-summary"></div></div>
<div id="script-status" class="notice" hidden>rendering</div>
<div id="page-notice" class="notice" hidden></div>
<h2>Stages over the session</h2>
<div class="legend"><span class="s-change">changed</span><span class="s-answer">answered</span><span class="s-effect">side effect only</span><span class="s-none">no effect</span><span class="s-warn">top: warning</span><span class="s-error">top: error</span> <span class="muted">click a cell for its calls</span></div>
<div id="grid-box" class="frames-box"><table id="grid"></table></div>
<div id="details">Click a cell of the grid.</div>
<h2>Tag values over the frames</h2>
<div class="tag-pick"><select id="tags" multiple size="8"></select>
<p class="muted">The value of each tag at the end of each frame: the zoom ratios, each stream's crop (x, y, width and height) and the frame-rate range as the calls left them, and every tag the plug-in wrote. One panel a tag (a stream's crop in one panel), each with its own value scale; the frames line up with the grid's columns above. Pick tags in the list (Ctrl or Shift for several).</p></div>
<div id="plot-box" class="frames-box"></div>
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

// The first tag closes the JSON block that kHead leaves open, so the two literals work only as a
// pair around the report. The script runs once, top to bottom, and its order matters: calls become
// columns and cells, the grid goes into the page, and only then are its column positions measured
// into frameX, which xOf and plot use to line frames up. Column width drives the numbering: with
// more than 40 frames and a highest frame of 299, a label needs 32 px and a column takes 10, so
// every fifth frame is numbered. The text must not contain the raw string's own terminator.
constexpr const char* kTail = R"TOLPHTML(</script>
<script>
"use strict";
(function () {
  const status = document.getElementById("script-status");
  window.addEventListener("error", function (e) { status.textContent = "error: " + e.message; status.hidden = false; });
  const report = JSON.parse(document.getElementById("report-data").textContent);
  const calls = report.calls || [];
  const page = report.page || {};
  const esc = s => String(s).replace(/[&<>"]/g, c => ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[c]));
  const rank = {V: 0, D: 1, I: 2, W: 3, E: 4, F: 5};
  // "#cell=FRAME,STAGE&level=W&filter=TEXT" opens a cell and sets the log filters.
  const wanted = new Map(location.hash.replace(/^#/, "").split("&").filter(p => p.includes("="))
      .map(p => [p.slice(0, p.indexOf("=")), p.slice(p.indexOf("=") + 1)].map(decodeURIComponent)));
  // The scenario as its author described it, apart from what this run did.
  document.getElementById("scenario-name").textContent = report.scenario || "";
  document.getElementById("description").textContent = report.description || "(no description)";
  // The summary line without its "summary: NAME: " head, which the lines above say.
  document.getElementById("run-summary").textContent = String(report.summary || "").replace(/^summary: [^:]*: /, "");
  if (report.version)
    document.getElementById("build").textContent = "tolp-host " + report.version + ", plug-in " + (report.plugin || "") +
        (report.buildId ? ", build id " + report.buildId : "");
  // Vendor tags outside the tag catalogue are reported by number; the device names them.
  const vendorNames = report.vendorTags || {};
  const named = what => String(what).replace(/0x[0-9A-F]{8}/g, h => vendorNames[h] || h);
  // Long runs have more values than a call may take arguments: no spreading.
  const least = a => a.reduce((m, v) => v < m ? v : m, Infinity), most = a => a.reduce((m, v) => v > m ? v : m, -Infinity);
  const frameOf = c => c.args && c.args.frame !== undefined ? Number(c.args.frame) : NaN;
  const fmt = v => String(Number(v.toPrecision(6)));
  const fmt3 = v => String(Number(v.toPrecision(3)));
  // As the text report prints durations.
  // Whole nanoseconds rounded half up on integers: toFixed and printf break ties differently.
  const fixed = (q, digits) => String(Math.floor(q / 10 ** digits)) + "." + String(q % 10 ** digits).padStart(digits, "0");
  const duration = ns => {
    const n = Math.max(0, Math.round(ns));
    return n < 1e7 ? fixed(Math.floor((n + 50) / 100), 1) + " us" : fixed(Math.floor((n + 5000) / 10000), 2) + " ms";
  };

  // What the page leaves out of a long run, and says so.
  const notes = [];
  const folded = page.folded;
  if (folded)
    notes.push("Iterations " + folded.firstIteration + " to " + folded.lastIteration + " of " + report.iterations +
               " are counted, not shown: " + folded.calls + " calls" +
               (folded.firstFrame !== undefined ? " (frames " + folded.firstFrame + "-" + folded.lastFrame + ")" : "") + ", " +
               folded.changes + " tag changes, " + folded.logLines + " log lines (" + folded.warnings + " warnings, " +
               folded.errors + " errors). The grid, the tag plots and the log show the first and the last iteration; " +
               "the summary and the latency histograms count every call.");
  if (page.droppedLogLines) {
    const words = {V: "verbose", D: "debug", I: "info"};
    notes.push("To keep the page small, the log leaves out " +
               Object.entries(page.droppedLogLines).map(([p, n]) => n + " " + words[p]).join(", ") + " lines of the calls shown.");
  }
  if (page.droppedCalls)
    notes.push("To keep the page small, it shows the first " + calls.length + " calls; the " + page.droppedCalls +
               " after them are counted in the summary and the latency histograms only.");
  if (notes.length) {
    const box = document.getElementById("page-notice");
    box.textContent = notes.join(" ");
    box.hidden = false;
  }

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

  // Stage x time grid. Calls with a frame number share their frame's column;
  // each run of calls without one (stage 1, open, a configuration, flush,
  // close) gets a column of its own where it happened, so a configuration in
  // the middle of the session, and each shown iteration's, sit in time.
  const columns = [], frameColumn = new Map(), cells = new Map(), stageNumber = new Map();
  let lastColumn = null;
  calls.forEach((c, i) => {
    if (!c.stage) return;
    const f = frameOf(c);
    let col;
    if (!isNaN(f)) {
      col = frameColumn.get(f);
      if (!col) {
        col = {key: "frame " + f, frame: f, iteration: c.iteration};
        frameColumn.set(f, col);
        columns.push(col);
      }
    } else if (lastColumn && lastColumn.op === c.op && lastColumn.iteration === c.iteration) {
      col = lastColumn;
      col.lastWhere = c.where;
    } else {
      col = {key: c.op + " " + columns.length, frame: NaN, op: c.op, where: c.where, lastWhere: c.where, iteration: c.iteration};
      columns.push(col);
    }
    lastColumn = col;
    stageNumber.set(c.name, c.stage);
    const key = col.key + "|" + c.name;
    if (!cells.has(key)) cells.set(key, []);
    cells.get(key).push(i);
  });
  // Rows in stage order, each with its number.
  const stageRows = [...stageNumber.keys()].sort((a, b) => stageNumber.get(a) - stageNumber.get(b) || (a < b ? -1 : a > b ? 1 : 0));
  // Where a step column came from in the scenario ("open" and the others
  // without a path are top-level members of that name).
  const origin = col => {
    const where = col.where || col.op;
    return where === (col.lastWhere || col.op) ? where : where + " to " + col.lastWhere;
  };
  // The iteration band above says which iteration; the tooltip says it too.
  const stepLabel = col => col.where && col.where !== col.op ? col.op + " " + origin(col) : col.op;
  const stepText = col => stepLabel(col) + (col.iteration ? ", iteration " + col.iteration : "");
  const frameCols = columns.filter(col => !isNaN(col.frame));
  // The iterations the page counts instead of showing sit between two columns.
  const gapAt = folded ? columns.findIndex(col => col.iteration > folded.lastIteration) : -1;
  // A short grid gets columns wide enough to number every frame; a long one
  // numbers frames at a round step, as far apart as a number is wide.
  const digits = String(most(frameCols.map(col => col.frame).concat([0]))).length;
  const labelWidth = digits * 6 + 8;
  const cellWidth = frameCols.length <= 40 ? labelWidth + 6 : 9;
  let step = 1;
  for (const s of [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000]) { step = s; if (s * (cellWidth + 1) >= labelWidth + 6) break; }
  const labelled = new Set(frameCols.filter(col => col.frame % step === 0));
  // The first frame is numbered too when the next number is far enough.
  if (frameCols.length) {
    const next = frameCols.findIndex(col => labelled.has(col));
    if (next < 0 || next * (cellWidth + 1) >= labelWidth + 6) labelled.add(frameCols[0]);
  }
  // Stages down; frames and the session steps between them across, in time.
  const grid = document.getElementById("grid");
  grid.style.setProperty("--cell", cellWidth + "px");
  const gapTitle = folded ? "iterations " + folded.firstIteration + " to " + folded.lastIteration + " counted, not shown" : "";
  const gapHead = "<th class=\"gap\" title=\"" + esc(gapTitle) + "\"></th>", gapCell = "<td class=\"gap\"></td>";
  const across = each => columns.map((col, k) => (k === gapAt ? each(null) : "") + each(col)).join("");
  let html = "";
  // With --repeat, a band names the iteration of each stretch of columns.
  if (report.iterations > 1) {
    html += "<tr class=\"iterations\"><th></th>";
    for (let k = 0; k < columns.length;) {
      let end = k + 1;
      while (end < columns.length && columns[end].iteration === columns[k].iteration) ++end;
      html += (k === gapAt ? gapHead : "") + "<th class=\"iteration\" colspan=\"" + (end - k) + "\">" +
              (columns[k].iteration ? "iteration " + columns[k].iteration : "") + "</th>";
      k = end;
    }
    html += "</tr>";
  }
  html += "<tr class=\"steps\"><th></th>" + across(col => !col ? gapHead : !isNaN(col.frame) ? "<th></th>" :
      "<th class=\"step\" data-op=\"" + esc(col.op) + "\" data-where=\"" + esc(origin(col)) + "\"" +
      (col.iteration ? " data-iteration=\"" + col.iteration + "\"" : "") + " title=\"" + esc(stepText(col)) + "\"><span class=\"step-label\">" +
      esc(stepLabel(col)) + "</span></th>") + "</tr>";
  html += "<tr class=\"frames\"><th></th>" + across(col => !col ? gapHead : isNaN(col.frame) ? "<th class=\"stepcol\"></th>" :
      "<th class=\"col\" data-row=\"" + esc(col.key) + "\" title=\"" + esc(col.key) + "\">" + (labelled.has(col) ? col.frame : "") + "</th>") + "</tr>";
  stageRows.forEach(name => {
    const total = columns.reduce((n, col) => n + (cells.get(col.key + "|" + name) || []).length, 0);
    html += "<tr><th class=\"row\" data-stage=\"" + esc(name) + "\" data-calls=\"" + total + "\"><span class=\"stage-number\">" +
            stageNumber.get(name) + "</span> " + esc(name.replace(/^STAGE_/, "")) + "</th>";
    html += across(col => {
      if (!col) return gapCell;
      const step = isNaN(col.frame) ? " stepcol" : "";
      const list = cells.get(col.key + "|" + name);
      if (!list) return step ? "<td class=\"stepcol\"></td>" : "<td></td>";
      const kind = kinds[most(list.map(i => kinds.indexOf(kindOf(calls[i]))))];
      const logged = ["", " l-warn", " l-error"][most(list.map(i => logOf(calls[i])))];
      const at = step ? stepText(col) : col.key;
      return "<td class=\"cell s-" + kind + logged + step + "\" title=\"" + esc(at + " " + name + ": " + list.length + (list.length > 1 ? " calls" : " call")) +
             "\" data-frame=\"" + esc(step ? col.op : col.key) + "\" data-stage=\"" + esc(name) + "\" data-calls=\"" + list.join(",") + "\"></td>";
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
  // The EXIF record's fields in their units (the F-number field holds ten times the F-number).
  const exifUnits = {u4ExposureTime: " ns", u2FocalLength35mm: " mm", u4FNumber: " (F-number \u00d7 10)"};
  // A change as a person reads it: a crop list by stream and field, in
  // pixels; an EXIF field with its unit; anything else as printed.
  function deltaText(object, d) {
    const what = named(d.what);
    const b = d.before === undefined ? new Map() : cropGroups(d.before), a = d.after === undefined ? new Map() : cropGroups(d.after);
    if (d.what === "TAG_STREAM_CROP_REGIONS" && (a.size || b.size)) {
      const side = (m, id, k) => m.has(id) ? fmt(m.get(id)[k]) : "none";
      const streams = [...new Set([...b.keys(), ...a.keys()])].map(id => "stream " + id + " " + ["x", "y", "w", "h"].map((f, k) => {
        const was = side(b, id, k), now = side(a, id, k);
        return f + " " + (d.change === "added" ? now : d.change === "removed" || was === now ? was : was + " -> " + now);
      }).join(", "));
      return what + (d.change === "added" ? " +" : d.change === "removed" ? " -" : "") + " (pixels): " + streams.join("; ");
    }
    const unit = object === "exif record" ? exifUnits[d.what] || "" : "";
    return what + ": " + (d.change === "added" ? "+ " + d.after + unit : d.change === "removed" ? "- " + d.before + unit :
                                                 d.before + " -> " + d.after + unit);
  }
  function describe(c) {
    let out = "== " + c.op + " " + c.name + "  " + c.where + (typeof c.latencyNs === "number" ? "  [" + duration(c.latencyNs) + "]" : "") + "\n";
    Object.entries(c.args || {}).forEach(([k, v]) => out += "   " + k + " = " + v + "\n");
    (c.changes || []).forEach(ch => (ch.deltas || []).forEach(d => out += "   " + ch.object + ": " + deltaText(ch.object, d) + "\n"));
    Object.entries(c.answers || {}).forEach(([k, v]) => out += "   answer " + k + " = " + v + (exifUnits[k.replace(/^exif /, "")] || "") + "\n");
    (c.effects || []).forEach(x => out += "   effect " + x + "\n");
    (c.log || []).forEach(l => out += "   " + l.priority + " " + l.tag + ": " + l.text + "\n");
    return out;
  }

  // Where each frame sits on the grid: the centre of its column, so that the
  // plots below share the grid's frame scale.
  const gridLeft = grid.getBoundingClientRect().left;
  const frameX = new Map();
  let plotLeft = 0, plotRight = 0;
  grid.querySelectorAll("th.col").forEach(th => {
    const f = Number(th.dataset.row.slice(6)), r = th.getBoundingClientRect();
    if (isNaN(f)) return;
    if (!frameX.size) plotLeft = r.left - gridLeft;
    frameX.set(f, r.left - gridLeft + r.width / 2);
    plotRight = r.right - gridLeft;
  });
  const knownFrames = [...frameX.keys()].sort((a, b) => a - b);
  // Frames without a column of their own fall between their neighbours.
  function xOf(f) {
    if (frameX.has(f)) return frameX.get(f);
    let k = knownFrames.findIndex(x => x > f);
    if (k <= 0) return frameX.get(knownFrames[k < 0 ? knownFrames.length - 1 : 0]);
    const a = knownFrames[k - 1], b = knownFrames[k];
    return frameX.get(a) + (f - a) / (b - a) * (frameX.get(b) - frameX.get(a));
  }
  const gapFrame = gapAt >= 0 ? (columns.slice(gapAt).find(col => !isNaN(col.frame)) || {frame: NaN}).frame : NaN;

  // Tag values per frame: the plotted tags as each call left them, and every
  // value the plug-in wrote; the last call of a frame gives the frame's value.
  // Numbers only: byte dumps and texts are not plotted.
  function numbers(text) {
    const m = /^(\w+)\[(\d+)\]\s*(.*)$/.exec(String(text));
    // Named enum values ("ON (1)") plot as their number.
    const body = (m ? m[3] : String(text)).replace(/[A-Za-z_][\w.]* \((-?\d+)\)/g, "$1");
    if (m && (m[1] === "mem" || (m[1] === "u8" && Number(m[2]) > 4))) return null;
    const items = body.trim().split(/\s+/).map(Number);
    return items.length && items.every(v => isFinite(v)) ? items : null;
  }
  const crop = /^TAG_STREAM_CROP_REGIONS\[stream (\S+)\]\.[xywh]$/;
  // The crop list's groups of five: stream id, x, y, width, height.
  function cropGroups(text) {
    const items = numbers(text), out = new Map();
    if (items && items.length % 5 === 0) for (let g = 0; g < items.length; g += 5) out.set(String(items[g]), items.slice(g + 1, g + 5));
    return out;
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
  // In which coordinates a stream's crop is: the plug-in rewrites the list at
  // STAGE_REQUEST_CAPTURE_META either into the LOG warp crop (centred, so
  // 2x + w and 2y + h give that crop's size) or, for the front multi-camera,
  // into the sensor's; the app's own list is in its coordinates.
  function cropSpace(stream) {
    const warp = new Set(), app = new Set();
    let front = false, first = Infinity, last = -Infinity;
    calls.forEach(c => (c.changes || []).forEach(ch => (ch.deltas || []).forEach(d => {
      if (d.what !== "TAG_STREAM_CROP_REGIONS" || d.after === undefined) return;
      const after = cropGroups(d.after).get(stream), before = d.before === undefined ? undefined : cropGroups(d.before).get(stream);
      if (!after) return;
      if ((c.log || []).some(l => l.text.includes("[FrontMC]") && l.text.includes("streamID:0x" + Number(stream).toString(16)))) front = true;
      warp.add(fmt(2 * after[0] + after[2]) + " \u00d7 " + fmt(2 * after[1] + after[3]));
      if (before) app.add(before.slice(0, 2).map(fmt).join(", ") + ", " + fmt(before[2]) + " \u00d7 " + fmt(before[3]));
      first = Math.min(first, frameOf(c));
      last = Math.max(last, frameOf(c));
    })));
    if (!warp.size) return ["x, y, w, h as the app wrote them, in its own coordinates (the plug-in did not rewrite them)"];
    const frames = first === last ? "frame " + first : "frames " + first + "-" + last;
    const where = front ? "in the sensor's coordinates (the front multi-camera's zoom crop)"
                        : "in the LOG warp crop's coordinates, " + [...warp].join(" or ") + " (x, y from its top-left corner)";
    // Two lines, to fit a narrow window.
    return ["x, y, w, h " + where + ", as the plug-in wrote them at " + frames,
            app.size ? "the app wrote " + [...app].join(" or ") + ", in its own coordinates" : ""].filter(Boolean);
  }

  const tagSelect = document.getElementById("tags");
  // By default the zoom ratios, the zoom-done flag and the frame-rate range,
  // whether standard tags go by their catalogue or their dotted names.
  const defaults = [/ZOOM_RATIO$|zoomRatio$/, /^TAG_ZOOM_DONE$/, /(FPS_RANGE|FpsRange)\[[01]\]$/];
  const names = [...series.keys()].sort((a, b) => named(a) < named(b) ? -1 : named(a) > named(b) ? 1 : 0);
  let chosen = names.filter(n => defaults.some(d => d.test(n)) || crop.test(n));
  if (!chosen.length) chosen = names.slice().sort((a, b) => series.get(b).size - series.get(a).size).slice(0, 3);
  tagSelect.innerHTML = names.map(n => "<option value=\"" + esc(n) + "\"" + (chosen.includes(n) ? " selected" : "") + ">" +
                                       esc(named(n)) + "</option>").join("");
  tagSelect.addEventListener("change", () => plot([...tagSelect.selectedOptions].map(o => o.value)));
  // One colour a field, whatever panels are shown: a crop's x, y, w and h
  // alike in every stream's panel, any other series by its place in the tag list.
  const palette = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"];
  const plainNames = names.filter(n => !crop.test(n));
  const colourOf = n => crop.test(n) ? palette["xywh".indexOf(n.slice(-1))] : palette[4 + plainNames.indexOf(n) % (palette.length - 4)];
  // The unit of a value axis, by what the tag holds.
  function unitOf(key, onOff) {
    if (key.startsWith("TAG_STREAM_CROP_REGIONS")) return "pixels";
    if (/ZOOM_RATIO|zoomRatio/.test(key)) return "zoom \u00d7";
    if (/FPS_RANGE|FpsRange/.test(key)) return "fps";
    return onOff ? "off / on" : "value";
  }
  // Round values between lo and hi, about n of them.
  function roundTicks(lo, hi, n) {
    const raw = (hi - lo) / n, mag = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 2.5, 5, 10].map(m => m * mag).find(s => s >= raw);
    const out = [];
    for (let v = Math.ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) out.push(Number(v.toPrecision(12)));
    return out;
  }
  // Value ticks where the data can be read: an on/off tag gets 0 and 1; any
  // other the lowest and highest value, the values it holds when they are
  // few, and round values between them as far apart as a label is tall.
  function valueTicks(values, lo, hi, onOff, px) {
    if (onOff) return [0, 1];
    if (hi === lo) return [lo];
    const distinct = [...new Set(values)];
    const data = distinct.length <= 4 ? distinct : [lo, hi];
    const apart = (v, list) => list.every(w => Math.abs(v - w) / (hi - lo) * px >= 14);
    const out = [];
    data.concat(roundTicks(lo, hi, 4)).forEach(v => { if (apart(v, out)) out.push(v); });
    return out.sort((a, b) => a - b);
  }
  // An on/off tag: its items together take 0 and 1 and nothing else.
  function onOffTag(name) {
    const tag = name.replace(/\[\d+\]$/, ""), seen = new Set();
    series.forEach((values, n) => { if (n.replace(/\[\d+\]$/, "") === tag) values.forEach(v => seen.add(v)); });
    return seen.size === 2 && seen.has(0) && seen.has(1);
  }
  // One panel a tag, or a stream's crop, each with its own value scale and
  // unit, over the grid's frame scale and numbered as the grid's frames.
  function plot(list) {
    const box = document.getElementById("plot-box");
    const panels = new Map();
    list.forEach(n => {
      const m = crop.exec(n), key = m ? "TAG_STREAM_CROP_REGIONS[stream " + m[1] + "]" : n;
      if (!panels.has(key)) panels.set(key, {key: key, stream: m ? m[1] : null, names: []});
      panels.get(key).names.push(n);
    });
    // A crop's fields in their own order.
    const field = n => "xywh".indexOf(n.slice(-1));
    panels.forEach(p => { if (p.stream !== null) p.names.sort((a, b) => field(a) - field(b)); });
    if (!list.some(n => (series.get(n) || new Map()).size) || !frameX.size) {
      box.innerHTML = "<svg id=\"plot\" width=\"900\" height=\"40\"><text x=\"8\" y=\"24\">no values to plot</text></svg>";
      return;
    }
    // At least as wide as the titles need, however short the grid.
    const L = plotLeft, R = plotRight, W = Math.max(grid.offsetWidth, R + 4, 900), PH = 96, FRAMES = 28, GAP = 14;
    const captions = [...panels.values()].map(p => p.stream !== null ? cropSpace(p.stream) : []);
    const heads = captions.map(lines => 20 + 14 * lines.length);
    const H = heads.reduce((n, h) => n + h + PH + FRAMES + GAP, 0);
    let svg = "<svg id=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H + "\">";
    // Frame ticks where the grid numbers its columns, under every panel.
    const tickFrames = [...labelled].map(col => col.frame);
    // The session steps that happened between frames (a reconfiguration) as a band.
    const steps = [];
    grid.querySelectorAll("tr.frames th.stepcol").forEach(th => {
      const r = th.getBoundingClientRect(), x = r.left - gridLeft;
      if (x > L && x < R) steps.push([x, r.width]);
    });
    let top = 0;
    [...panels.values()].forEach((p, k) => {
      const head = heads[k];
      const all = p.names.flatMap(n => [...(series.get(n) || new Map()).values()]);
      if (!all.length) all.push(0);
      const onOff = p.stream === null && onOffTag(p.key);
      const lo = onOff ? 0 : least(all), hi = onOff ? 1 : most(all), span = hi - lo || 1, y0 = top + head;
      const sy = v => y0 + PH - (hi === lo ? PH / 2 : (v - lo) / span * PH);
      const yTicks = valueTicks(all, lo, hi, onOff, PH);
      svg += "<g class=\"panel\" data-tag=\"" + esc(p.key) + "\">";
      svg += "<rect x=\"" + L.toFixed(1) + "\" y=\"" + y0 + "\" width=\"" + (R - L).toFixed(1) + "\" height=\"" + PH + "\" fill=\"#fafafa\" stroke=\"#e4e4e4\"/>";
      steps.forEach(([x, w]) => svg += "<rect class=\"step-band\" x=\"" + x.toFixed(1) + "\" y=\"" + y0 + "\" width=\"" + w.toFixed(1) + "\" height=\"" + PH +
                                      "\" fill=\"#eef2fa\"/>");
      tickFrames.forEach(f => svg += "<line x1=\"" + xOf(f).toFixed(1) + "\" y1=\"" + y0 + "\" x2=\"" + xOf(f).toFixed(1) + "\" y2=\"" + (y0 + PH + 3) +
                                      "\" stroke=\"#e4e4e4\"/>");
      let widest = 0;
      yTicks.forEach(v => {
        const y = sy(v).toFixed(1);
        widest = Math.max(widest, fmt(v).length);
        svg += "<line x1=\"" + (L - 4).toFixed(1) + "\" y1=\"" + y + "\" x2=\"" + R.toFixed(1) + "\" y2=\"" + y + "\" stroke=\"#e4e4e4\"/>";
        svg += "<text class=\"y-tick\" data-value=\"" + fmt(v) + "\" x=\"" + (L - 6).toFixed(1) + "\" y=\"" + (Number(y) + 4) +
               "\" text-anchor=\"end\">" + fmt(v) + "</text>";
      });
      // The axis' unit, upright beside its ticks.
      const ux = L - 14 - widest * 6.5, uy = y0 + PH / 2;
      svg += "<text class=\"unit\" x=\"" + ux.toFixed(1) + "\" y=\"" + uy + "\" text-anchor=\"middle\" fill=\"#555\" transform=\"rotate(-90 " +
             ux.toFixed(1) + " " + uy + ")\">" + esc(unitOf(p.key, onOff)) + "</text>";
      // The title: the tag, or the stream's crop with a colour per field.
      let title = "<text class=\"title\" x=\"" + L.toFixed(1) + "\" y=\"" + (top + 13) + "\">";
      if (p.stream !== null) {
        title += "<tspan font-weight=\"bold\">" + esc(p.key) + "</tspan>";
        p.names.forEach(n => title += "  <tspan fill=\"" + colourOf(n) + "\">" + esc(n.slice(-1)) + "</tspan>");
        title += "<tspan fill=\"#777\">  " + fmt(lo) + " .. " + fmt(hi) + "</tspan></text>";
        captions[k].forEach((text, i) => title += "<text class=\"space\" x=\"" + L.toFixed(1) + "\" y=\"" + (top + 27 + 14 * i) +
                                                  "\" fill=\"#555\">" + esc(text) + "</text>");
      } else {
        const n = (series.get(p.names[0]) || new Map()).size;
        title += "<tspan fill=\"" + colourOf(p.names[0]) + "\">" + esc(named(p.key)) + "</tspan><tspan fill=\"#777\">  " + fmt(lo) + " .. " + fmt(hi) +
                 " (" + n + " frames)</tspan></text>";
      }
      svg += title;
      p.names.forEach(n => {
        const pts = [...(series.get(n) || new Map()).entries()].sort((a, b) => a[0] - b[0]);
        if (!pts.length) return;
        const vs = pts.map(q => q[1]), colour = colourOf(n);
        // Values hold until the next frame that has one: a step line, broken
        // where iterations are left out.
        let d = "";
        pts.forEach((q, j) => {
          const broken = j && pts[j - 1][0] < gapFrame && q[0] >= gapFrame;
          d += (j && !broken ? " H" + xOf(q[0]).toFixed(1) + " V" : (j ? " M" : "M") + xOf(q[0]).toFixed(1) + " ") + sy(q[1]).toFixed(1);
        });
        svg += "<path class=\"series\" data-tag=\"" + esc(n) + "\" data-points=\"" + pts.length + "\" data-min=\"" + fmt(least(vs)) +
               "\" data-max=\"" + fmt(most(vs)) + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" d=\"" + d + "\"/>";
        pts.forEach(q => svg += "<circle cx=\"" + xOf(q[0]).toFixed(1) + "\" cy=\"" + sy(q[1]).toFixed(1) + "\" r=\"1.6\" fill=\"" + colour +
                                "\"><title>" + esc(named(n)) + " frame " + q[0] + ": " + fmt(q[1]) + "</title></circle>");
      });
      // The frame numbers under the panel, on the grid's columns.
      const fy = y0 + PH + 21;
      svg += "<text class=\"frame-unit\" x=\"" + (L - 24).toFixed(1) + "\" y=\"" + fy + "\" text-anchor=\"end\" fill=\"#555\">frame</text>";
      tickFrames.forEach(f => svg += "<text class=\"frame-tick\" data-frame=\"" + f + "\" x=\"" + xOf(f).toFixed(1) + "\" y=\"" + fy +
                                     "\" text-anchor=\"middle\" fill=\"#555\">" + f + "</text>");
      svg += "</g>";
      top += head + PH + FRAMES + GAP;
    });
    box.innerHTML = svg + "</svg>";
  }
  plot(chosen);
  // The grid and the plots scroll sideways together.
  const boxes = [document.getElementById("grid-box"), document.getElementById("plot-box")];
  boxes.forEach(b => b.addEventListener("scroll", () => boxes.forEach(o => { if (o !== b && o.scrollLeft !== b.scrollLeft) o.scrollLeft = b.scrollLeft; })));

  // Latency distribution per stage: a log-scale histogram of every call (the
  // report's own bins, so it covers iterations the page does not show) over a
  // count axis, with the median, p99 and maximum marked with their values.
  const stats = report.stages || [];
  const timed = stats.filter(s => /^STAGE_/.test(s.name) && Array.isArray(s.latencyHistogram) && s.latencyHistogram.length)
                     .sort((a, b) => (stageNumber.get(a.name) || 0) - (stageNumber.get(b.name) || 0));
  const latBox = document.getElementById("latency-box");
  // Three significant digits: the bins' edges, the marks and the axis.
  const briefly = ns => ns < 1e3 ? Math.round(ns) + " ns" : ns < 1e6 ? fmt3(ns / 1e3) + " \u00b5s" : fmt3(ns / 1e6) + " ms";
  if (!timed.length) {
    latBox.innerHTML = "<svg id=\"latency\" width=\"900\" height=\"30\"><text x=\"8\" y=\"20\">no latencies in this report (replayed with --no-timing)</text></svg>";
  } else {
    const perDecade = timed[0].latencyBinsPerDecade || 20;
    const bins = timed.flatMap(s => s.latencyHistogram.map(b => b[0]));
    const lo = Math.floor(least(bins) / perDecade), hi = Math.ceil((most(bins) + 1) / perDecade);
    // As many panels a row as the window holds (at least one), each: title,
    // three rows of marks, the bars, the time axis.
    const PW = 440, perRow = Math.max(1, Math.floor((latBox.clientWidth + 20) / (PW + 20))), W = perRow * (PW + 20) + 24, AXIS = 46, MARKS = 3, ROW = 15, HH = 54, PANEL = 18 + ROW * MARKS + HH + 40;
    const span = Math.max(hi - lo, 1), plotW = PW - AXIS - 14;
    const sx = v => AXIS + (Math.log10(Math.max(v, 1)) - lo) / span * plotW;
    const bw = plotW / (span * perDecade);
    const H = Math.ceil(timed.length / perRow) * PANEL;
    let svg = "<svg id=\"latency\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H + "\">";
    timed.forEach((st, k) => {
      const n = st.latencyHistogram.reduce((t, b) => t + b[1], 0);
      const marks = [["median", st.medianNs, "#222"], ["p99", st.p99Ns, "#c77800"], ["max", st.maxNs, "#d23c3c"]];
      const tallest = most(st.latencyHistogram.map(b => b[1]));
      const x0 = (k % perRow) * (PW + 20), top = Math.floor(k / perRow) * PANEL, base = top + 18 + ROW * MARKS + HH;
      const number = stageNumber.has(st.name) ? stageNumber.get(st.name) + " " : "";
      svg += "<g class=\"stage-latency\" data-stage=\"" + esc(st.name) + "\" data-calls=\"" + n + "\"><g transform=\"translate(" + x0 + " 0)\">";
      svg += "<text class=\"title\" x=\"0\" y=\"" + (top + 12) + "\"><tspan font-weight=\"bold\">" + esc(number + st.name.replace(/^STAGE_/, "")) +
             "</tspan><tspan fill=\"#777\">  " + n + (n === 1 ? " call" : " calls") + "</tspan></text>";
      svg += "<rect x=\"" + AXIS + "\" y=\"" + (base - HH) + "\" width=\"" + plotW + "\" height=\"" + HH + "\" fill=\"#fafafa\" stroke=\"#e4e4e4\"/>";
      // The count axis: whole numbers of calls.
      valueTicks([0, tallest], 0, tallest, false, HH).filter(Number.isInteger).forEach(v => {
        const y = (base - v / tallest * HH).toFixed(1);
        svg += "<line x1=\"" + (AXIS - 3) + "\" y1=\"" + y + "\" x2=\"" + AXIS + "\" y2=\"" + y + "\" stroke=\"#999\"/>";
        svg += "<text class=\"count-tick\" data-value=\"" + v + "\" x=\"" + (AXIS - 5) + "\" y=\"" + (Number(y) + 4) + "\" text-anchor=\"end\">" + v + "</text>";
      });
      const uy = base - HH / 2;
      svg += "<text class=\"unit\" x=\"10\" y=\"" + uy + "\" text-anchor=\"middle\" fill=\"#555\" transform=\"rotate(-90 10 " + uy + ")\">calls</text>";
      st.latencyHistogram.forEach(([b, count]) => {
        const h = Math.max(1, count / tallest * HH), from = Math.pow(10, b / perDecade), to = Math.pow(10, (b + 1) / perDecade);
        svg += "<rect class=\"bin\" x=\"" + sx(from).toFixed(1) + "\" y=\"" + (base - h).toFixed(1) + "\" width=\"" + Math.max(1, bw - 1).toFixed(1) +
               "\" height=\"" + h.toFixed(1) + "\" fill=\"#4a7fd4\"><title>" + count + (count === 1 ? " call" : " calls") + ", " + briefly(from) +
               " to " + briefly(to) + "</title></rect>";
      });
      // Each mark on a row of its own, so that close values keep their labels apart.
      marks.forEach(([name, x, color], row) => {
        if (typeof x !== "number") return;
        const at = sx(x), y = top + 18 + ROW * row + 11, text = name + " " + briefly(x);
        const right = at + 3 + text.length * 6.3 <= AXIS + plotW;
        svg += "<line class=\"mark\" x1=\"" + at.toFixed(1) + "\" y1=\"" + (y - 9) + "\" x2=\"" + at.toFixed(1) + "\" y2=\"" + base + "\" stroke=\"" + color + "\"/>";
        svg += "<text class=\"mark-label\" data-mark=\"" + name + "\" x=\"" + (right ? at + 3 : at - 3).toFixed(1) + "\" y=\"" + y + "\" fill=\"" + color +
               "\" text-anchor=\"" + (right ? "start" : "end") + "\">" + esc(text) + "</text>";
      });
      for (let e = lo; e <= hi; ++e)
        svg += "<text class=\"time-tick\" x=\"" + sx(Math.pow(10, e)).toFixed(1) + "\" y=\"" + (base + 19) + "\" text-anchor=\"middle\" fill=\"#555\">" +
               briefly(Math.pow(10, e)) + "</text>";
      svg += "<text class=\"unit\" x=\"" + (AXIS + plotW) + "\" y=\"" + (base + 34) + "\" text-anchor=\"end\" fill=\"#555\">latency (log scale)</text>";
      svg += "</g></g>";
    });
    latBox.innerHTML = svg + "</svg>";
  }

  // Per-stage summary, as the tool prints it.
  const fields = [["calls", "calls"], ["changes", "changed"], ["answers", "answers"], ["effects", "effects"], ["warnings", "warn"],
                  ["errors", "error"], ["medianNs", "median"], ["p99Ns", "p99"], ["maxNs", "max"]];
  const cell = (s, f) => s[f] === undefined ? "" : /Ns$/.test(f) ? duration(s[f]) : esc(s[f]);
  document.getElementById("summary").innerHTML = "<tr><th>stage</th>" + fields.map(f => "<th>" + f[1] + "</th>").join("") + "</tr>" +
      stats.map(s => "<tr><td>" + esc(s.name) + "</td>" + fields.map(f => "<td>" + cell(s, f[0]) + "</td>").join("") + "</tr>").join("");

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
  // Kept out of sight for people; the test reads it.
  if (status.textContent === "rendering") status.textContent = "ok: " + calls.length + " calls, " + columns.length + " columns, " + series.size + " series";
})();
</script>
</body>
</html>
)TOLPHTML";

}  // namespace

// Builds the page by joining kHead, the escaped report and kTail, in that order. The report is not
// parsed or checked here: it has to be one complete JSON value, because the page's script hands
// the whole block to JSON.parse. With an empty or malformed string this function still returns a
// page, but the parse throws in the browser. The script registers its error listener before
// parsing, so the reader then sees "error: " and the message in the status box, with the grid,
// plots and tables left empty. Fields the script reads by name, such as calls, stages and page,
// must keep their names in the JSON.
std::string htmlReport(const std::string& jsonReport) {
  // Copies the constant into a string that can grow. kHead ends right after the opening tag of the
  // report-data element, so the next character appended is already part of the data the script
  // will parse. Anything other than JSON or white space added between here and the tail would make
  // JSON.parse fail.
  std::string page = kHead;
  // Must come after the head is copied, since page.size() stands for the head's length here. This
  // only sets capacity and is no limit on the page: the string grows by itself if the text needs
  // more. The estimate counts the report at its original length, while each escaped '<' takes six
  // characters instead of one. A report of 1,000,000 bytes with 200 of them therefore adds
  // 1,001,000 bytes, and the extra 1,000 come out of the fixed allowance.
  page.reserve(page.size() + jsonReport.size() + 16384);
  // '<' only ever appears inside JSON strings, where \u003c means the same;
  // this keeps "</script>" or "<!--" in a log line from ending the data block.
  for (char c : jsonReport) {
    if (c == '<')
      page += "\\u003c";
    else
      page += c;
  }
  // Appended as it stands, outside the escaping loop, because its '<' characters are real markup,
  // starting with the tag that ends the data block. It has to come last: its script runs as soon
  // as the browser reaches it and looks up report-data, grid, tags and the other elements by id,
  // so all of them must already have been read. Placed before the data, the first lookup of
  // report-data would give null and nothing would be drawn.
  page += kTail;
  // The result depends only on jsonReport and the two constants, with no time, path or counter
  // mixed in, so the same report gives the same page byte for byte. The caller owns the returned
  // string, which keeps no reference to jsonReport.
  return page;
}

}  // namespace tolphost
