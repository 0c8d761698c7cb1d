// SPDX-License-Identifier: Apache-2.0
// Checks of the rendered report page, run by html-report-test.sh in a page
// that holds the report in frames of the widths under test. checkPage(doc,
// want) returns what is wrong, one text a fault; pageTimeline(doc) the
// grid's columns in order, for the script to compare.
"use strict";

// The grid's columns as text: a run of frame columns "A-B", a step column
// "op(where#iteration)", the fold of left-out iterations "|".
function pageTimeline(doc) {
  const steps = [...doc.querySelectorAll("#grid tr.steps > th")].slice(1);
  const heads = [...doc.querySelectorAll("#grid tr.frames > th")].slice(1);
  const out = [];
  let run = null;
  heads.forEach((th, k) => {
    if (th.classList.contains("col")) {
      const f = Number(th.dataset.row.slice(6));
      if (run && f === run[1] + 1) run[1] = f;
      else out.push(run = [f, f]);
      return;
    }
    run = null;
    if (th.classList.contains("gap")) out.push("|");
    else {
      const s = steps[k].dataset;
      out.push(s.op + "(" + s.where + (s.iteration ? "#" + s.iteration : "") + ")");
    }
  });
  return out.map(x => Array.isArray(x) ? x[0] + "-" + x[1] : x).join(" ");
}

// The boxes of the labels a person reads: the grid's headers and every text
// of the plots; each pair that overlaps is a fault.
function overlaps(doc) {
  const boxes = [];
  doc.querySelectorAll("#grid th").forEach(th => {
    if (!th.textContent.trim()) return;
    const range = doc.createRange();
    range.selectNodeContents(th);
    boxes.push([range.getBoundingClientRect(), th.textContent.trim()]);
  });
  doc.querySelectorAll("svg text").forEach(t => boxes.push([t.getBoundingClientRect(), t.textContent.trim()]));
  const out = [];
  const live = boxes.filter(([r]) => r.width > 0 && r.height > 0);
  for (let i = 0; i < live.length; ++i)
    for (let j = i + 1; j < live.length; ++j) {
      const a = live[i][0], b = live[j][0];
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
        out.push("labels overlap: \"" + live[i][1] + "\" and \"" + live[j][1] + "\"");
    }
  return out;
}

function checkPage(doc, want) {
  const faults = overlaps(doc);
  const fault = text => faults.push(text);
  const data = JSON.parse(doc.getElementById("report-data").textContent);

  // The header: the scenario's own description apart from what the run did.
  const description = doc.getElementById("description").textContent, summary = doc.getElementById("run-summary").textContent;
  if (data.description && description !== data.description) fault("the header's description is \"" + description + "\"");
  if (!summary || !String(data.summary).endsWith(summary) || (data.description && summary.includes(data.description)))
    fault("the header's summary is \"" + summary + "\"");

  // Step columns name their operation and origin in what they show.
  doc.querySelectorAll("#grid th.step").forEach(th => {
    const label = th.textContent;
    if (!label.startsWith(th.dataset.op) || !label.includes(th.dataset.where))
      fault("the step column " + th.dataset.op + " " + th.dataset.where + " is labelled \"" + label + "\"");
  });
  // Rows in stage order, each numbered.
  let previous = 0;
  doc.querySelectorAll("#grid th.row").forEach(th => {
    const m = /^(\d+) (\S+)$/.exec(th.textContent.trim());
    if (!m || th.dataset.stage.replace(/^STAGE_/, "") !== m[2]) fault("the row of " + th.dataset.stage + " reads \"" + th.textContent + "\"");
    else if (Number(m[1]) < previous) fault("the row of " + th.dataset.stage + " comes after stage " + previous);
    else previous = Number(m[1]);
  });

  // Plots: a unit on both axes, ticks at the lowest and the highest value,
  // 0 and 1 only for on/off tags, frame numbers under each panel, one colour a field.
  const gridFrames = [...doc.querySelectorAll("#grid th.col")].filter(th => th.textContent).map(th => th.textContent).join(" ");
  const fieldColour = new Map();
  doc.querySelectorAll("#plot g.panel").forEach(g => {
    const name = g.dataset.tag, unit = g.querySelector("text.unit");
    const ticks = [...g.querySelectorAll("text.y-tick")].map(t => Number(t.dataset.value));
    const series = [...g.querySelectorAll("path.series")];
    const lo = Math.min(...series.map(p => Number(p.dataset.min))), hi = Math.max(...series.map(p => Number(p.dataset.max)));
    if (!unit || !unit.textContent) fault("the panel " + name + " has no unit");
    if (want.units[name] !== undefined && (!unit || unit.textContent !== want.units[name]))
      fault("the panel " + name + "'s unit is \"" + (unit ? unit.textContent : "") + "\", not \"" + want.units[name] + "\"");
    if (!ticks.includes(lo) || !ticks.includes(hi)) fault("the panel " + name + " ticks " + ticks.join(", ") + ", not its values " + lo + " and " + hi);
    if (want.ticks[name] !== undefined && ticks.join(",") !== want.ticks[name]) fault("the panel " + name + " ticks " + ticks.join(","));
    const frames = [...g.querySelectorAll("text.frame-tick")].map(t => t.textContent).join(" ");
    if (frames !== gridFrames || !g.querySelector("text.frame-unit")) fault("the panel " + name + " numbers frames " + frames + ", not " + gridFrames);
    const colours = series.map(p => p.getAttribute("stroke"));
    if (new Set(colours).size !== colours.length) fault("the panel " + name + " draws two series in one colour");
    series.forEach(p => {
      const field = /\.[xywh]$/.test(p.dataset.tag) ? p.dataset.tag.slice(-1) : p.dataset.tag;
      if (fieldColour.has(field) && fieldColour.get(field) !== p.getAttribute("stroke")) fault("the field " + field + " changes colour between panels");
      fieldColour.set(field, p.getAttribute("stroke"));
    });
  });

  // Histograms: a count axis, a readable height, the marks with the stage's
  // values to three digits, tooltips in words.
  const stages = new Map((data.stages || []).map(s => [s.name, {median: s.medianNs, p99: s.p99Ns, max: s.maxNs}]));
  const scale = {ns: 1, "\u00b5s": 1e3, ms: 1e6};
  doc.querySelectorAll("#latency g.stage-latency").forEach(g => {
    const name = g.dataset.stage, frame = g.querySelector("rect:not(.bin)");
    const counts = [...g.querySelectorAll("text.count-tick")].map(t => Number(t.dataset.value));
    if (!counts.includes(0) || counts.length < 2) fault("the histogram of " + name + " has counts " + counts.join(", "));
    if (!frame || frame.getBoundingClientRect().height < 40) fault("the histogram of " + name + " is too low to read");
    ["median", "p99", "max"].forEach((mark, k) => {
      const label = g.querySelector("text.mark-label[data-mark=\"" + mark + "\"]");
      const ns = (stages.get(name) || {})[mark], m = label && /^(\S+) ([\d.]+) (ns|\u00b5s|ms)$/.exec(label.textContent);
      if (!m || m[1] !== mark || !(Math.abs(m[2] * scale[m[3]] - ns) <= Math.max(0.5, ns * 0.005)))
        fault("the histogram of " + name + " marks " + mark + " as \"" + (label ? label.textContent : "") + "\", not " + ns + " ns");
    });
    g.querySelectorAll("rect.bin title").forEach(t => {
      const m = /^(\d+) (calls?), (.+) to (.+)$/.exec(t.textContent);
      if (!m || (m[1] === "1") !== (m[2] === "call") || /^0(\.0)? /.test(m[3]))
        fault("a bin of " + name + " says \"" + t.textContent + "\"");
    });
  });

  // Cells opened by a click show what they should.
  want.clicks.forEach(([frame, stage, text]) => {
    const td = [...doc.querySelectorAll("#grid td.cell")].find(x => x.dataset.frame === "frame " + frame && x.dataset.stage === stage);
    if (!td) return fault("no cell " + frame + "," + stage);
    td.click();
    const shown = doc.getElementById("details").textContent;
    if (!shown.includes(text)) fault("the cell " + frame + "," + stage + " shows no \"" + text + "\": " + shown.slice(0, 400));
  });
  return faults;
}
