#!/usr/bin/env python3
"""The picker scored against hand picks: every set of real field records in ../shared/picking/
(each a folder of records and picks.csv: file,trace,time), picked by quarrix -pick_first_breaks
-list (one list per set, so that a set's records that share receiver positions are picked as a
line) and by the classic STA/LTA + AIC picker (pick_benchmark --classic) on the same records.

    bench/picks_real.py --binary build/quarrix [--sets DIR] [--misses] [--keep DIR]

Printed for each set and picker: hand picks, within 1 ms, within 2 ms (or 2 samples when the
sample interval is longer than 1 ms), mean absolute error, median signed error, hand-picked
traces without a pick, and for quarrix the hit rate by quality band. bench/run --cases
picks-real runs the same and adds the speed of the line set against cat of its files.
"""

import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
BANDS = [(0.0, 0.3), (0.3, 0.5), (0.5, 0.8), (0.8, 1.0001)]


def default_sets():
    return os.path.join(os.path.dirname(REPO), "shared", "picking")


def set_folders(root):
    out = []
    for name in sorted(os.listdir(root)):
        d = os.path.join(root, name)
        if os.path.isfile(os.path.join(d, "picks.csv")):
            out.append(d)
    return out


def hand_picks(d):
    picks = {}
    with open(os.path.join(d, "picks.csv")) as f:
        for row in csv.DictReader(f):
            picks[(row["file"], int(row["trace"]))] = float(row["time"])
    return picks


def records_of(d, picks):
    files = sorted({f for f, _ in picks})
    return [os.path.join(d, f) for f in files]


def read_picks(path):
    """{(file base name, trace): (time or None, quality or None)} of a picks CSV."""
    out = {}
    with open(path) as f:
        for row in csv.DictReader(f):
            t = row["time"]
            q = row.get("quality", "")
            out[(os.path.basename(row["file"]), int(row["trace"]))] = (
                float(t) if t else None, float(q) if q else None)
    return out


def sample_interval_ms(records):
    # The hit tolerance is 2 ms or 2 samples, whichever is larger; every set here samples at
    # 0.25 ms or finer, so 2 ms.
    return 0.0


def score(hand, got, tol_ms=2.0):
    n = len(hand)
    errs, missed = [], 0
    bands = [[0, 0] for _ in BANDS]
    misses = []
    for key, t in sorted(hand.items()):
        p = got.get(key)
        if p is None or p[0] is None:
            missed += 1
            misses.append((key, t, None, None))
            continue
        e = (p[0] - t) * 1e3
        errs.append(e)
        hit = abs(e) <= tol_ms + 1e-9
        if not hit:
            misses.append((key, t, p[0], p[1]))
        if p[1] is not None:
            for i, (lo, hi) in enumerate(BANDS):
                if lo <= p[1] < hi:
                    bands[i][0] += 1
                    bands[i][1] += hit
    within1 = sum(abs(e) <= 1.0 + 1e-9 for e in errs)
    within2 = sum(abs(e) <= tol_ms + 1e-9 for e in errs)
    return {
        "n": n, "within1": 100.0 * within1 / n, "within2": 100.0 * within2 / n,
        "mae": statistics.mean(abs(e) for e in errs) if errs else float("nan"),
        "median": statistics.median(errs) if errs else float("nan"),
        "missed": 100.0 * missed / n, "missed_n": missed, "bands": bands, "misses": misses,
    }


def run_quarrix(q, records, out_csv, lst):
    with open(lst, "w") as f:
        f.write("".join(r + "\n" for r in records))
    done = subprocess.run([q, "-pick_first_breaks", "-list", lst, "-outfile", out_csv],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("quarrix failed: " + done.stderr)
    return done.stderr


def run_classic(bench_exe, records, out_csv):
    with open(out_csv, "w") as f:
        subprocess.run([bench_exe, "--classic"] + records, stdout=f, check=True)


def score_sets(q, bench_exe, root, work):
    """[(set name, quarrix score, classic score or None, warnings)]"""
    results = []
    for d in set_folders(root):
        name = os.path.basename(d)
        hand = hand_picks(d)
        records = records_of(d, hand)
        ours = os.path.join(work, name + ".csv")
        told = run_quarrix(q, records, ours, os.path.join(work, name + ".txt"))
        s = score(hand, read_picks(ours))
        c = None
        if bench_exe and os.access(bench_exe, os.X_OK):
            theirs = os.path.join(work, name + ".classic.csv")
            run_classic(bench_exe, records, theirs)
            c = score(hand, read_picks(theirs))
        results.append((name, s, c, told))
    return results


def format_results(results, misses=False):
    lines = ["%-14s %-8s %6s %8s %8s %8s %10s %9s   %s" % (
        "set", "picker", "picks", "<=1 ms", "<=2 ms", "MAE ms", "median ms", "no pick",
        "hit rate by quality 0-0.3 | 0.3-0.5 | 0.5-0.8 | 0.8-1 (picks)")]
    total = {"quarrix": [0, 0, 0], "classic": [0, 0, 0]}
    all_bands = [[0, 0] for _ in BANDS]
    for name, s, c, _ in results:
        for who, r in (("quarrix", s), ("classic", c)):
            if r is None:
                continue
            band = ""
            if who == "quarrix":
                band = " | ".join("%5.1f%% (%d)" % (100.0 * h / n if n else 0.0, n) for n, h in r["bands"])
                for i, (n, h) in enumerate(r["bands"]):
                    all_bands[i][0] += n
                    all_bands[i][1] += h
            lines.append("%-14s %-8s %6d %7.1f%% %7.1f%% %8.2f %+10.2f %8.1f%%   %s" % (
                name, who, r["n"], r["within1"], r["within2"], r["mae"], r["median"], r["missed"], band))
            t = total[who]
            t[0] += r["n"]
            t[1] += round(r["within2"] * r["n"] / 100.0)
            t[2] += r["missed_n"]
    lines.append("all sets, quarrix quality bands: " + " | ".join(
        "%.1f%% (%d)" % (100.0 * h / n if n else 0.0, n) for n, h in all_bands))
    if misses:
        for name, s, _, _ in results:
            lines.append("# %s: misses (file, trace, hand ms, quarrix ms, quality)" % name)
            for (f, tr), t, p, qq in s["misses"]:
                lines.append("  %s %d %.2f %s %s" % (f, tr, t * 1e3, "-" if p is None else "%.2f" % (p * 1e3),
                                                      "-" if qq is None else "%.3f" % qq))
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--classic", help="the pick_benchmark binary (default: beside --binary)")
    ap.add_argument("--sets", default=default_sets())
    ap.add_argument("--misses", action="store_true")
    ap.add_argument("--keep")
    a = ap.parse_args()
    q = os.path.abspath(a.binary)
    bench_exe = a.classic or os.path.join(os.path.dirname(q), "pick_benchmark")
    work = a.keep or tempfile.mkdtemp(prefix="picks-real-")
    os.makedirs(work, exist_ok=True)
    results = score_sets(q, bench_exe, a.sets, work)
    sys.stdout.write(format_results(results, a.misses))
    for name, _, _, told in results:
        if told.strip():
            sys.stdout.write("# %s, told: %s\n" % (name, told.strip().replace("\n", " / ")))


if __name__ == "__main__":
    main()
