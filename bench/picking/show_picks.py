#!/usr/bin/python3
"""A picture of a record's traces with the picks over them, for a look at the picker's work.

    show_picks.py RECORD OUT.png [--tmax SECONDS] [--picks CSV]

Needs the quarrix module (build/python on PYTHONPATH) and NumPy; writes the PNG itself with
zlib, so that no imaging library is needed. Each trace is drawn as a normalised wiggle (black),
time down; the picks of quarrix (or of a CSV) are red marks across the traces.
"""
import argparse
import csv
import struct
import zlib

import numpy as np
import quarrix


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("record")
    ap.add_argument("out")
    ap.add_argument("--tmax", type=float, default=None)
    ap.add_argument("--tmin", type=float, default=None)
    ap.add_argument("--picks", default=None)
    ap.add_argument("--truth", default=None, help="a CSV of trace,time drawn in blue")
    ap.add_argument("--height", type=int, default=900)
    ap.add_argument("--gain", type=float, default=1.0, help="amplify (clipped to the trace's column)")
    ap.add_argument("--traces", default=None, help="FIRST-LAST, from 1")
    a = ap.parse_args()
    full = quarrix.read(a.record)
    first, last = 1, len(full)
    if a.traces:
        first, last = map(int, a.traces.split("-"))
    rec = [full[i] for i in range(first - 1, last)]
    n = len(rec)
    if a.picks:
        times = [float("nan")] * n
        for row in csv.DictReader(open(a.picks)):
            if row["time"]:
                if first <= int(row["trace"]) <= last:
                    times[int(row["trace"]) - first] = float(row["time"])
    else:
        times = list(full.pick_first_breaks()["time"])[first - 1:last]
    truth = [float("nan")] * n
    if a.truth:
        for row in csv.DictReader(open(a.truth)):
            if row["time"]:
                if first <= int(row["trace"]) <= last:
                    truth[int(row["trace"]) - first] = float(row["time"])
    t_all = [rec[i].times() for i in range(n)]
    tmin = a.tmin if a.tmin is not None else min(t[0] for t in t_all)
    tmax = a.tmax if a.tmax is not None else max(t[-1] for t in t_all)
    col = max(12, min(40, 1600 // max(n, 1)))
    W, H = col * n + 60, a.height
    img = np.full((H, W, 3), 255, np.uint8)
    # A time line every 10 ms (grey), time 0 blue.
    step = 0.01 if tmax - tmin < 0.6 else 0.05
    k0 = int(np.ceil(tmin / step))
    for k in range(k0, int(tmax / step) + 1):
        y = int((k * step - tmin) / (tmax - tmin) * (H - 1))
        img[y, :, :] = (0, 0, 255) if k == 0 else (220, 220, 220)
    for i in range(n):
        x = np.asarray(rec[i].data, dtype=float)
        t = t_all[i]
        m = (t >= tmin) & (t <= tmax)
        if not m.any():
            continue
        xs, ts = x[m], t[m]
        xs = xs - np.median(xs)
        s = (np.percentile(np.abs(xs), 98) or 1.0) / a.gain
        xc = 30 + i * col + col // 2
        ys = ((ts - tmin) / (tmax - tmin) * (H - 1)).astype(int)
        px = np.clip(xc + xs / s * col * 0.45, 30 + i * col, 30 + (i + 1) * col - 1).astype(int)
        for j in range(len(ys) - 1):
            y0, y1 = sorted((ys[j], ys[j + 1]))
            x0, x1 = sorted((px[j], px[j + 1]))
            img[y0:y1 + 1, x0:x1 + 1] = 0
        if np.isfinite(times[i]) and tmin <= times[i] <= tmax:
            y = int((times[i] - tmin) / (tmax - tmin) * (H - 1))
            img[max(0, y - 1):y + 2, 30 + i * col:30 + (i + 1) * col] = (230, 0, 0)
        if np.isfinite(truth[i]) and tmin <= truth[i] <= tmax:
            y = int((truth[i] - tmin) / (tmax - tmin) * (H - 1))
            img[y:y + 1, 30 + i * col:30 + i * col + col // 2] = (0, 160, 255)
    write_png(a.out, img)


if __name__ == "__main__":
    main()
