// The review page of quarrix: one shot of the line at a time as -plot draws it, its picks as
// marks, the line's traveltime curves beside it; picks set, snapped, removed, undone and saved
// as -pick_first_breaks writes them. Everything the page needs is in the page itself.
"use strict";

(function () {
  const lineElement = document.getElementById("line");
  const line = JSON.parse(lineElement.textContent);
  const storageKey = "quarrix-review-" + lineElement.dataset.page;
  const shots = line.shots;

  // ---- Numbers as text, as the tool writes them (ops/number_text.h) ----

  // The shortest digits that read back to v (v finite, above 0) and the exponent of the first.
  function shortestDigits(v) {
    const text = v.toExponential();
    const e = text.indexOf("e");
    return { digits: text.slice(0, e).replace(".", ""), exponent: Number(text.slice(e + 1)) };
  }

  function fixedText(v) {
    const sign = v < 0 ? "-" : "";
    const { digits, exponent } = shortestDigits(Math.abs(v));
    if (exponent < 0) return sign + "0." + "0".repeat(-exponent - 1) + digits;
    if (digits.length <= exponent + 1) return sign + digits + "0".repeat(exponent + 1 - digits.length);
    return sign + digits.slice(0, exponent + 1) + "." + digits.slice(exponent + 1);
  }

  function scientificText(v) {
    const sign = v < 0 ? "-" : "";
    const { digits, exponent } = shortestDigits(Math.abs(v));
    const mantissa = digits.length > 1 ? digits[0] + "." + digits.slice(1) : digits;
    const power = String(Math.abs(exponent)).padStart(2, "0");
    return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + power;
  }

  function nonFinite(v) {
    return Number.isNaN(v) ? "nan" : v < 0 ? "-inf" : "inf";
  }

  // std::round: halves away from zero.
  function roundHalfAway(x) {
    return x < 0 ? -Math.round(-x) : Math.round(x);
  }

  function numberText(v) {
    if (!Number.isFinite(v)) return nonFinite(v);
    if (v === 0) return "0";
    const magnitude = Math.abs(v);
    return magnitude >= 1e-5 && magnitude < 1e15 ? fixedText(v) : scientificText(v);
  }

  function roundToNanosecond(seconds) {
    if (!Number.isFinite(seconds) || Math.abs(seconds) >= 1e6) return seconds;
    const r = roundHalfAway(seconds * 1e9) / 1e9;
    return r === 0 ? 0 : r;
  }

  function timeText(seconds) {
    if (!Number.isFinite(seconds)) return nonFinite(seconds);
    const r = roundToNanosecond(seconds);
    return r === 0 ? "0" : fixedText(r);
  }

  function qualityText(quality) {
    if (!Number.isFinite(quality)) return nonFinite(quality);
    return numberText(roundHalfAway(quality * 1000) / 1000);
  }

  // ---- The picks: as the page was made, and as they are now ----

  function samePick(a, b) {
    return a.time === b.time && a.quality === b.quality && a.edited === b.edited;
  }

  const original = shots.map((shot) =>
    shot.traces.map((t) => ({ time: t.time, quality: t.quality, edited: false })));
  const current = original.map((picks) => picks.map((p) => Object.assign({}, p)));
  const undoStack = [];
  const redoStack = [];
  let unsaved = false;

  function csvText() {
    let text = line.header;
    shots.forEach((shot, s) => {
      shot.traces.forEach((t, i) => {
        const p = current[s][i];
        text += t.row + (p.time === null ? "," : timeText(p.time) + "," + qualityText(p.quality)) + "\n";
      });
    });
    return text;
  }

  // The .sgt point list and measurements of the current picks (formats/picks_writer.cpp): the
  // positions come placed on the line, which does not depend on the picks.
  function sgtText() {
    const point = (a) => ({ place: a[0], x: a[1], y: a[2], z: a[3] });
    const measures = [];
    shots.forEach((shot, s) => {
      shot.traces.forEach((t, i) => {
        const p = current[s][i];
        if (p.time !== null && t.gs && t.gr) measures.push({ s: point(t.gs), g: point(t.gr), t: p.time });
      });
    });
    const points = [];
    for (const m of measures) points.push(m.s, m.g);
    points.sort((a, b) => (a.place < b.place ? -1 : b.place < a.place ? 1 : 0));
    const close = (a, b) =>
      Math.sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)) <= 0.001;
    const distinct = [];
    for (const p of points) {
      let found = false;
      for (let k = distinct.length - 1; k >= 0; --k) {
        if (p.place - distinct[k].place > 0.001) break;
        if (close(p, distinct[k])) found = true;
      }
      if (!found) distinct.push(p);
    }
    const indexOf = (p) => {
      const v = p.place - 0.001;
      let lo = 0, hi = distinct.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (distinct[mid].place < v) lo = mid + 1;
        else hi = mid;
      }
      for (let k = lo; k < distinct.length && distinct[k].place <= p.place + 0.001; ++k)
        if (close(distinct[k], p)) return k + 1;
      return 0;
    };
    let text = distinct.length + " # shot/geophone points\n#x y\n";
    for (const p of distinct) text += numberText(p.place) + " " + numberText(p.z) + "\n";
    const lines = [];
    for (const m of measures) {
      const s = indexOf(m.s), g = indexOf(m.g);
      if (s === g) continue;
      lines.push(s + " " + g + " " + timeText(m.t));
    }
    text += lines.length + " # measurements\n#s g t\n";
    for (const l of lines) text += l + "\n";
    return text;
  }

  function picksList() {
    const list = [];
    shots.forEach((shot, s) => {
      const file = shot.file;
      shot.traces.forEach((t, i) => {
        const p = current[s][i];
        list.push({
          file: file,
          trace: i + 1,
          time: p.time === null ? null : Number(timeText(p.time)),
          quality: p.time === null ? null : Number(qualityText(p.quality)),
          edited: p.edited,
        });
      });
    });
    return list;
  }

  // ---- Keeping the edits in the browser's storage ----

  // The edits of a session before this one that were never saved, until they are restored: kept
  // in the storage beside this session's own, so that nothing of them is lost meanwhile.
  let pending = null;

  function storedEdits() {
    const edits = [];
    current.forEach((picks, s) =>
      picks.forEach((p, i) => {
        if (!samePick(p, original[s][i])) edits.push([s, i, p.time, p.quality, p.edited]);
      }));
    if (pending)
      for (const e of pending.edits)
        if (current[e[0]] && current[e[0]][e[1]] && samePick(current[e[0]][e[1]], original[e[0]][e[1]])) edits.push(e);
    return edits;
  }

  function keep() {
    try {
      localStorage.setItem(storageKey, JSON.stringify({ unsaved: unsaved || pending !== null, edits: storedEdits() }));
    } catch (e) {
      setStatus("The browser keeps no copy of the edits here (" + e.name + ").");
    }
  }

  function readKept() {
    try {
      const text = localStorage.getItem(storageKey);
      return text ? JSON.parse(text) : null;
    } catch (e) {
      return null;
    }
  }

  // ---- Changes, undo and redo ----

  function change(s, i, after) {
    const before = current[s][i];
    if (samePick(before, after)) return false;
    current[s][i] = after;
    undoStack.push({ s: s, i: i, before: before, after: after });
    redoStack.length = 0;
    unsaved = true;
    keep();
    return true;
  }

  function setPick(s, i, seconds) {
    return change(s, i, { time: roundToNanosecond(seconds), quality: 1, edited: true });
  }

  function removePick(s, i) {
    if (current[s][i].time === null) return false;
    return change(s, i, { time: null, quality: null, edited: true });
  }

  function undo() {
    const c = undoStack.pop();
    if (!c) return setStatus("Nothing to undo.");
    current[c.s][c.i] = c.before;
    redoStack.push(c);
    unsaved = true;
    keep();
    showShot(c.s);
    setStatus("Undone: trace " + (c.i + 1) + ".");
  }

  function redo() {
    const c = redoStack.pop();
    if (!c) return setStatus("Nothing to redo.");
    current[c.s][c.i] = c.after;
    undoStack.push(c);
    unsaved = true;
    keep();
    showShot(c.s);
    setStatus("Redone: trace " + (c.i + 1) + ".");
  }

  // ---- Saving ----

  function baseName() {
    const path = decodeURIComponent(location.pathname || "");
    const name = path.slice(path.lastIndexOf("/") + 1).replace(/\.html$/i, "");
    return name || "picks";
  }

  function download(text, ending, type) {
    const blob = new Blob([text], { type: type });
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = baseName() + ending;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    unsaved = false;
    keep();
    setStatus("Saved " + a.download + ".");
  }

  const saveCsv = () => download(csvText(), ".csv", "text/csv");
  const saveSgt = () => download(sgtText(), ".sgt", "text/plain");

  // ---- Samples, decoded when a shot is first shown ----

  const decoded = [];

  function shotSamples(s) {
    if (decoded[s]) return decoded[s];
    const text = document.getElementById("samples-" + s).textContent.trim();
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let k = 0; k < binary.length; ++k) bytes[k] = binary.charCodeAt(k);
    const view = new DataView(bytes.buffer);
    let at = 0;
    const traces = shots[s].traces.map((t) => {
      const values = new Float32Array(t.n);
      for (let k = 0; k < t.n; ++k, at += 2) values[k] = view.getInt16(at, true) * t.scale;
      return values;
    });
    decoded[s] = { values: traces, agc: null };
    return decoded[s];
  }

  // -plot's automatic gain control: each sample over the mean absolute amplitude around it,
  // leaving a mean of 0.3 trace spacings, raised at most ten times the trace's own mean.
  const agcLevel = 0.3, agcMostGain = 10;
  const agcSeconds = Math.min(0.1, (line.tmax - line.tmin) / 10);

  function agcOf(values, dt) {
    const n = values.length;
    const out = new Float32Array(n);
    if (n === 0) return out;
    const sums = new Float64Array(n + 1);
    for (let k = 0; k < n; ++k) sums[k + 1] = sums[k] + Math.abs(values[k]);
    const wanted = dt > 0 ? Math.round(agcSeconds / dt) : 25;
    const window = wanted >= n ? n : Math.max(1, wanted);
    const half = Math.floor(window / 2);
    const floor = sums[n] / n / agcMostGain;
    for (let k = 0; k < n; ++k) {
      const lo = k > half ? k - half : 0, hi = Math.min(n, k + half + 1);
      const mean = Math.max(floor, (sums[hi] - sums[lo]) / (hi - lo));
      out[k] = mean > 0 ? (agcLevel * values[k]) / mean : 0;
    }
    return out;
  }

  // ---- The view ----

  const gainModes = ["trace", "record", "agc"];
  const view = { shot: 0, gain: 0, factor: 1, t0: line.tmin, t1: line.tmax };
  const shotCanvas = document.getElementById("shot");
  const curvesCanvas = document.getElementById("curves");
  const restoreButton = document.getElementById("restore");
  const margin = { left: 64, top: 46, right: 12, bottom: 14 };
  let plot = { left: 0, top: 0, width: 1, height: 1, spacing: 1 };
  const pickColour = "#00a000", editedColour = "#d0208c";

  function setStatus(text) {
    document.getElementById("status").textContent = text;
  }

  // The shot and the curves fill the window below the heading, the keys' line below them.
  function layout() {
    const top = document.querySelector("main").getBoundingClientRect().top + window.scrollY;
    const footer = document.querySelector("footer").getBoundingClientRect().height;
    const height = Math.max(300, Math.floor(window.innerHeight - top - footer - 2));
    const width = Math.max(500, document.documentElement.clientWidth);
    const curvesWidth = Math.round(Math.min(0.32 * width, 480));
    size(shotCanvas, width - curvesWidth - 1, height);
    size(curvesCanvas, curvesWidth, height);
  }

  function size(canvas, width, height) {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }

  function context(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const c = canvas.getContext("2d");
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    return c;
  }

  function niceStep(span, count) {
    const raw = span / Math.max(1, count);
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 5, 10]) if (m * power >= raw) return m * power;
    return 10 * power;
  }

  function shortNumber(v) {
    return String(Number(v.toPrecision(6)));
  }

  function shotLabel(s) {
    const shot = shots[s];
    return "Shot " + (shot.shot !== "" ? shot.shot : String(s + 1)) + " \u00b7 " + shot.file;
  }

  function drawShot() {
    const s = view.shot;
    const shot = shots[s];
    const c = context(shotCanvas);
    const W = shotCanvas.clientWidth, H = shotCanvas.clientHeight;
    c.clearRect(0, 0, W, H);
    c.fillStyle = "#fff";
    c.fillRect(0, 0, W, H);
    const n = shot.traces.length;
    plot = {
      left: margin.left,
      top: margin.top,
      width: W - margin.left - margin.right,
      height: H - margin.top - margin.bottom,
    };
    plot.spacing = plot.width / Math.max(1, n);
    const perSecond = plot.height / (view.t1 - view.t0);
    const data = shotSamples(s);
    const mode = gainModes[view.gain];
    if (mode === "agc" && !data.agc) data.agc = data.values.map((v, i) => agcOf(v, shot.traces[i].dt));
    const values = mode === "agc" ? data.agc : data.values;
    const largest = values.map((v) => {
      let m = 0;
      for (let k = 0; k < v.length; ++k) m = Math.max(m, Math.abs(v[k]));
      return m;
    });
    const recordLargest = Math.max(0, ...largest);
    const unit = n === 1 ? plot.spacing / 2 : plot.spacing;
    const clip = n === 1 ? plot.spacing / 2 : 1.5 * plot.spacing;

    // The time axis: milliseconds down.
    c.font = "11px DejaVu Sans, sans-serif";
    c.fillStyle = "#222";
    c.strokeStyle = "#222";
    c.lineWidth = 1;
    c.strokeRect(plot.left - 0.5, plot.top - 0.5, plot.width + 1, plot.height + 1);
    const step = niceStep((view.t1 - view.t0) * 1000, plot.height / 50) / 1000;
    c.textAlign = "right";
    c.textBaseline = "middle";
    for (let t = Math.ceil(view.t0 / step - 1e-9) * step; t <= view.t1 + 1e-12; t += step) {
      const y = Math.round(plot.top + (t - view.t0) * perSecond) + 0.5;
      c.beginPath();
      c.moveTo(plot.left - 5, y);
      c.lineTo(plot.left, y);
      c.stroke();
      c.fillText(shortNumber(t * 1000), plot.left - 7, y);
    }
    c.save();
    c.translate(12, plot.top + plot.height / 2);
    c.rotate(-Math.PI / 2);
    c.textAlign = "center";
    c.fillText("time after the shot (ms)", 0, 0);
    c.restore();

    // The trace labels: numbers, and the receivers' x below them.
    c.textAlign = "center";
    c.textBaseline = "alphabetic";
    const every = Math.max(1, Math.ceil(34 / plot.spacing));
    c.textAlign = "right";
    c.fillText("trace", plot.left - 7, plot.top - 26);
    c.fillText("x", plot.left - 7, plot.top - 10);
    c.textAlign = "center";
    for (let i = 0; i < n; i += every) {
      const x = plot.left + (i + 0.5) * plot.spacing;
      c.fillText(String(i + 1), x, plot.top - 26);
      const rx = shot.traces[i].rx;
      if (rx !== null) c.fillText(shortNumber(rx), x, plot.top - 10);
    }

    // The wiggles, positive lobes filled, clipped to the plot.
    c.save();
    c.beginPath();
    c.rect(plot.left, plot.top, plot.width, plot.height);
    c.clip();
    c.lineWidth = 0.8;
    c.strokeStyle = "#000";
    c.fillStyle = "#000";
    for (let i = 0; i < n; ++i) {
      const t = shot.traces[i];
      const v = values[i];
      if (!v.length || !(t.dt > 0)) continue;
      const scale = mode === "trace" ? (largest[i] > 0 ? 1 / largest[i] : 0) : mode === "record" ? (recordLargest > 0 ? 1 / recordLargest : 0) : 1;
      const gain = scale * unit * view.factor;
      const base = plot.left + (i + 0.5) * plot.spacing;
      const k0 = Math.max(0, Math.floor((view.t0 - t.first) / t.dt));
      const k1 = Math.min(v.length - 1, Math.ceil((view.t1 - t.first) / t.dt));
      if (k1 < k0) continue;
      const offset = (k) => Math.max(-clip, Math.min(clip, v[k] * gain));
      const yOf = (k) => plot.top + (t.first + k * t.dt - view.t0) * perSecond;
      // Several samples to a pixel row: each row's smallest and largest.
      const perRow = (k1 - k0) / plot.height;
      const wiggle = new Path2D();
      const lobes = new Path2D();
      if (perRow > 2) {
        let k = k0;
        lobes.moveTo(base, yOf(k0));
        while (k <= k1) {
          const y = yOf(k);
          const end = Math.min(k1 + 1, k + Math.ceil(perRow));
          let lo = Infinity, hi = -Infinity;
          for (let j = k; j < end; ++j) {
            const a = offset(j);
            if (a < lo) lo = a;
            if (a > hi) hi = a;
          }
          if (k === k0) wiggle.moveTo(base + lo, y);
          else wiggle.lineTo(base + lo, y);
          wiggle.lineTo(base + hi, y);
          lobes.lineTo(base + Math.max(0, hi), y);
          k = end;
        }
        lobes.lineTo(base, yOf(k1));
      } else {
        let a0 = offset(k0), y0 = yOf(k0);
        wiggle.moveTo(base + a0, y0);
        lobes.moveTo(base, y0);
        lobes.lineTo(base + Math.max(0, a0), y0);
        for (let k = k0 + 1; k <= k1; ++k) {
          const a = offset(k), y = yOf(k);
          wiggle.lineTo(base + a, y);
          if (a0 > 0 !== a > 0 && a0 !== a) lobes.lineTo(base, y0 + ((y - y0) * a0) / (a0 - a));
          lobes.lineTo(base + Math.max(0, a), y);
          a0 = a;
          y0 = y;
        }
        lobes.lineTo(base, y0);
      }
      lobes.closePath();
      c.fill(lobes);
      c.stroke(wiggle);
    }

    // The picks: a mark across each trace's column, edited ones in their own colour.
    const half = Math.max(0.4 * plot.spacing, 1.5);
    c.lineWidth = 2;
    for (let i = 0; i < n; ++i) {
      const p = current[s][i];
      if (p.time === null || p.time < view.t0 || p.time > view.t1) continue;
      const x = plot.left + (i + 0.5) * plot.spacing;
      // On a whole pixel: two rows in the full colour, none blurred.
      const y = Math.round(plot.top + (p.time - view.t0) * perSecond);
      c.strokeStyle = p.edited ? editedColour : pickColour;
      c.beginPath();
      c.moveTo(x - half, y);
      c.lineTo(x + half, y);
      c.stroke();
    }
    c.restore();
  }

  // Reciprocal pairs: the pick at shot B's source in shot A's record against the pick at A's
  // source in B's; positions within a millimetre are one.
  function reciprocalMisfits() {
    const key = (x) => Math.round(x * 1000);
    const sources = shots.map((shot) => {
      const t = shot.traces.find((u) => u.sx !== null);
      return t ? t.sx : null;
    });
    const at = shots.map((shot, s) => {
      const m = new Map();
      shot.traces.forEach((t, i) => {
        const p = current[s][i];
        if (t.rx !== null && p.time !== null) m.set(key(t.rx), { x: t.rx, time: p.time });
      });
      return m;
    });
    const misfits = [];
    misfits.pairs = 0;
    for (let a = 0; a < shots.length; ++a)
      for (let b = a + 1; b < shots.length; ++b) {
        if (sources[a] === null || sources[b] === null || key(sources[a]) === key(sources[b])) continue;
        const ab = at[a].get(key(sources[b])), ba = at[b].get(key(sources[a]));
        if (!ab || !ba) continue;
        ++misfits.pairs;
        if (Math.abs(ab.time - ba.time) > 0.001) misfits.push({ a: a, b: b, ab: ab, ba: ba });
      }
    return misfits;
  }

  function drawCurves() {
    const c = context(curvesCanvas);
    const W = curvesCanvas.clientWidth, H = curvesCanvas.clientHeight;
    c.fillStyle = "#fff";
    c.fillRect(0, 0, W, H);
    const box = { left: 52, top: 46, width: W - 52 - 14, height: H - 46 - 40 };
    let xmin = Infinity, xmax = -Infinity, tmax = 0;
    const positionOf = (t, i) => (t.rx !== null ? t.rx : i + 1);
    shots.forEach((shot, s) => {
      shot.traces.forEach((t, i) => {
        const x = positionOf(t, i);
        xmin = Math.min(xmin, x);
        xmax = Math.max(xmax, x);
        const p = current[s][i];
        if (p.time !== null) tmax = Math.max(tmax, p.time);
      });
      const t = shot.traces.find((u) => u.sx !== null);
      if (t) {
        xmin = Math.min(xmin, t.sx);
        xmax = Math.max(xmax, t.sx);
      }
    });
    if (!Number.isFinite(xmin)) xmin = 0, xmax = 1;
    if (xmax === xmin) xmax = xmin + 1;
    if (!(tmax > 0)) tmax = line.tmax;
    tmax *= 1.1;
    const X = (x) => box.left + ((x - xmin) / (xmax - xmin)) * box.width;
    const Y = (t) => box.top + (t / tmax) * box.height;
    c.strokeStyle = "#222";
    c.lineWidth = 1;
    c.strokeRect(box.left - 0.5, box.top - 0.5, box.width + 1, box.height + 1);
    c.font = "11px DejaVu Sans, sans-serif";
    c.fillStyle = "#222";
    c.textAlign = "left";
    c.fillText("Traveltimes of the line (ms against receiver x)", 8, 16);
    c.textAlign = "right";
    c.textBaseline = "middle";
    const tstep = niceStep(tmax * 1000, box.height / 50) / 1000;
    for (let t = 0; t <= tmax; t += tstep) {
      c.fillText(shortNumber(t * 1000), box.left - 6, Y(t));
      c.beginPath();
      c.moveTo(box.left - 4, Math.round(Y(t)) + 0.5);
      c.lineTo(box.left, Math.round(Y(t)) + 0.5);
      c.stroke();
    }
    c.textAlign = "center";
    c.textBaseline = "top";
    const xstep = niceStep(xmax - xmin, box.width / 70);
    for (let x = Math.ceil(xmin / xstep) * xstep; x <= xmax + 1e-9; x += xstep) {
      c.fillText(shortNumber(x), X(x), box.top + box.height + 5);
    }
    c.fillText("receiver x", box.left + box.width / 2, box.top + box.height + 20);

    const curve = (s, colour, width, dots) => {
      const shot = shots[s];
      const points = [];
      shot.traces.forEach((t, i) => {
        const p = current[s][i];
        if (p.time !== null) points.push({ x: positionOf(t, i), t: p.time, edited: p.edited });
      });
      points.sort((a, b) => a.x - b.x);
      c.strokeStyle = colour;
      c.lineWidth = width;
      c.beginPath();
      points.forEach((p, k) => (k ? c.lineTo(X(p.x), Y(p.t)) : c.moveTo(X(p.x), Y(p.t))));
      c.stroke();
      if (!dots) return;
      for (const p of points) {
        c.fillStyle = p.edited ? editedColour : colour;
        c.fillRect(X(p.x) - 2, Y(p.t) - 2, 4, 4);
      }
    };
    shots.forEach((_, s) => {
      if (s !== view.shot) curve(s, "#b8b8b8", 1, false);
    });
    curve(view.shot, "#1f5fbf", 2, true);
    const shot = shots[view.shot];
    const source = shot.traces.find((u) => u.sx !== null);
    if (source) {
      c.fillStyle = "#1f5fbf";
      c.beginPath();
      c.moveTo(X(source.sx), box.top - 2);
      c.lineTo(X(source.sx) - 6, box.top - 12);
      c.lineTo(X(source.sx) + 6, box.top - 12);
      c.closePath();
      c.fill();
    }
    const misfits = reciprocalMisfits();
    c.strokeStyle = "#e00000";
    c.lineWidth = 1.5;
    for (const m of misfits) {
      for (const p of [m.ab, m.ba]) {
        c.beginPath();
        c.arc(X(p.x), Y(p.time), 5, 0, 2 * Math.PI);
        c.stroke();
      }
    }
    c.fillStyle = misfits.length ? "#e00000" : "#222";
    c.textAlign = "left";
    c.textBaseline = "alphabetic";
    c.fillText(
      misfits.pairs === 0 ? "No reciprocal pairs (no shot at another shot's receiver)"
        : misfits.pairs + (misfits.pairs === 1 ? " reciprocal pair, " : " reciprocal pairs, ") + misfits.length +
          " differ by more than 1 ms (circled)",
      8, 32);
  }

  function describe() {
    const s = view.shot;
    const label = shotLabel(s);
    document.getElementById("heading").textContent = label + "  (" + (s + 1) + " of " + shots.length + ")";
    document.title = label + " \u2014 quarrix review";
    document.getElementById("title-line").textContent = shots[s].title;
    const mode = gainModes[view.gain];
    const how = ["gain " + mode + (mode === "agc" ? ", window " + shortNumber(agcSeconds * 1000) + " ms" : "") +
      (view.factor !== 1 ? " \u00d7 " + shortNumber(view.factor) : ""), "mean removed"];
    if (shots[s].pretrigger) how.push("DELAY read as pre-trigger");
    const picked = current[s].filter((p) => p.time !== null).length;
    const edited = current[s].filter((p) => p.edited).length;
    how.push((line.picks_from === "auto" ? "first breaks picked: " : "first breaks from " + line.picks_from + ": ") +
      picked + " of " + current[s].length + " traces" + (edited ? ", " + edited + " edited" : ""));
    document.getElementById("how-line").textContent = how.join("  \u00b7  ");
    document.getElementById("gain").textContent = "gain: " + mode;
  }

  function draw() {
    describe();
    drawShot();
    drawCurves();
  }

  function showShot(s) {
    view.shot = Math.max(0, Math.min(shots.length - 1, s));
    draw();
  }

  // ---- Pointer and keys ----

  let pointer = null;  // the last pointer position over the shot, canvas coordinates
  let press = null;

  function canvasPoint(event) {
    const r = shotCanvas.getBoundingClientRect();
    return { x: event.clientX - r.left, y: event.clientY - r.top };
  }

  function traceAt(p) {
    if (p.x < plot.left || p.x > plot.left + plot.width || p.y < plot.top || p.y > plot.top + plot.height) return -1;
    const i = Math.floor((p.x - plot.left) / plot.spacing);
    return i >= 0 && i < shots[view.shot].traces.length ? i : -1;
  }

  function timeAt(y) {
    return view.t0 + ((y - plot.top) / plot.height) * (view.t1 - view.t0);
  }

  function clickAt(p, snap) {
    const i = traceAt(p);
    if (i < 0) return;
    const s = view.shot;
    let t = timeAt(p.y);
    if (snap) {
      let best = null;
      for (const o of shots[s].traces[i].onsets)
        if (Math.abs(o - t) <= 0.005 && (best === null || Math.abs(o - t) < Math.abs(best - t))) best = o;
      if (best === null) return setStatus("No onset candidate on trace " + (i + 1) + " within 5 ms.");
      t = best;
    }
    if (setPick(s, i, t)) {
      draw();
      setStatus("Trace " + (i + 1) + ": pick at " + timeText(current[s][i].time) + " s.");
    }
  }

  function removeAt(p) {
    const i = traceAt(p);
    if (i < 0) return;
    if (removePick(view.shot, i)) {
      draw();
      setStatus("Trace " + (i + 1) + ": pick removed.");
    }
  }

  shotCanvas.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    press = { start: canvasPoint(event), t0: view.t0, t1: view.t1, dragged: false, shift: event.shiftKey };
    event.preventDefault();
  });
  window.addEventListener("mousemove", (event) => {
    const p = canvasPoint(event);
    if (event.target === shotCanvas) pointer = p;
    if (!press) return;
    const dy = p.y - press.start.y, dx = p.x - press.start.x;
    if (!press.dragged && dx * dx + dy * dy < 16) return;
    press.dragged = true;
    const shift = (dy / plot.height) * (press.t1 - press.t0);
    view.t0 = press.t0 - shift;
    view.t1 = press.t1 - shift;
    drawShot();
  });
  window.addEventListener("mouseup", (event) => {
    if (!press || event.button !== 0) return;
    const p = canvasPoint(event);
    const done = press;
    press = null;
    if (!done.dragged) clickAt(p, event.shiftKey || done.shift);
  });
  shotCanvas.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    removeAt(canvasPoint(event));
  });
  shotCanvas.addEventListener("mouseleave", () => (pointer = null));
  shotCanvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    const p = canvasPoint(event);
    if (p.y < plot.top || p.y > plot.top + plot.height) return;
    const t = timeAt(p.y);
    const factor = Math.exp(Math.max(-1, Math.min(1, event.deltaY * 0.002)));
    const span = (view.t1 - view.t0) * factor;
    if (span < 0.002 || span > 100) return;
    view.t0 = t - (t - view.t0) * factor;
    view.t1 = view.t0 + span;
    drawShot();
  }, { passive: false });

  document.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && (event.key === "s" || event.key === "S")) {
      event.preventDefault();
      saveCsv();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    switch (event.key) {
      case "ArrowLeft":
      case "PageUp":
        showShot(view.shot - 1);
        break;
      case "ArrowRight":
      case "PageDown":
        showShot(view.shot + 1);
        break;
      case "ArrowUp":
        view.factor *= 1.5;
        draw();
        break;
      case "ArrowDown":
        view.factor /= 1.5;
        draw();
        break;
      case "g":
      case "G":
        view.gain = (view.gain + 1) % gainModes.length;
        draw();
        break;
      case "u":
        undo();
        break;
      case "U":
        redo();
        break;
      case "Delete":
        if (pointer) removeAt(pointer);
        break;
      default:
        return;
    }
    event.preventDefault();
  });

  document.getElementById("previous").addEventListener("click", () => showShot(view.shot - 1));
  document.getElementById("next").addEventListener("click", () => showShot(view.shot + 1));
  document.getElementById("gain").addEventListener("click", () => {
    view.gain = (view.gain + 1) % gainModes.length;
    draw();
  });
  document.getElementById("save-csv").addEventListener("click", saveCsv);
  document.getElementById("save-sgt").addEventListener("click", saveSgt);
  // The buttons give the keys back to the document once pressed.
  for (const b of document.querySelectorAll("button")) b.addEventListener("mouseup", () => b.blur());

  // The edits kept from before: each trace not changed in this session takes its kept pick.
  restoreButton.addEventListener("click", () => {
    restoreButton.hidden = true;
    if (!pending) return;
    let restored = 0;
    for (const [s, i, time, quality, edited] of pending.edits) {
      if (!current[s] || !current[s][i] || !samePick(current[s][i], original[s][i])) continue;
      current[s][i] = { time: time, quality: quality, edited: edited };
      ++restored;
    }
    pending = null;
    undoStack.length = 0;
    redoStack.length = 0;
    unsaved = true;
    keep();
    draw();
    setStatus("Restored " + restored + (restored === 1 ? " change." : " changes."));
  });

  window.addEventListener("beforeunload", (event) => {
    if (!unsaved) return;
    event.preventDefault();
    event.returnValue = "";
  });
  window.addEventListener("resize", () => {
    layout();
    draw();
  });

  // Edits kept from a session that did not save them wait for "Restore unsaved changes".
  const kept = readKept();
  if (kept && kept.unsaved && Array.isArray(kept.edits) && kept.edits.length) {
    pending = kept;
    restoreButton.hidden = false;
  }

  // ---- For scripts and tests ----

  function documentPoint(x, y) {
    const r = shotCanvas.getBoundingClientRect();
    return { x: r.left + window.scrollX + x, y: r.top + window.scrollY + y };
  }


  describe();  // the heading's lines first: the canvases take the height below them
  layout();
  draw();
  performance.mark("quarrix-first-shot-drawn");

  // Once the first shot is drawn.
  window.quarrix = Object.freeze({
    get shot() {
      return view.shot;
    },
    get shots() {
      return shots.length;
    },
    picks: picksList,
    csv: csvText,
    sgt: sgtText,
    tracePosition: (trace) => documentPoint(plot.left + (trace - 0.5) * plot.spacing, plot.top),
    timePosition: (seconds) =>
      documentPoint(plot.left, plot.top + ((seconds - view.t0) / (view.t1 - view.t0)) * plot.height),
  });
})();
