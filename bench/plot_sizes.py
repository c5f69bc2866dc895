#!/usr/bin/env python3
"""-plot at the largest picture it draws and with the longest titles: time and peak memory.

    bench/plot_sizes.py --binary PATH [--workdir DIR] [--repeats N]

Generates (with make_record.py) a record of 1600 traces x 4096 samples, format 4 (26.6 MB),
and draws it at the largest sizes allowed (10000 x 10000 and 20000 x 5000 pixels, 100 million
each) as PNG, SVG and PDF, each under /usr/bin/time -v for its peak resident memory. Then a
record of 24 traces x 2000 samples is drawn as it is and with INSTRUMENT, ACQUISITION_DATE,
ACQUISITION_TIME and UNITS of 60 000 characters each (set with -set_keywords): the difference of
the medians is what the titles cost. Prints one line per measurement (median seconds, largest
peak MB).
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
GNU_TIME = "/usr/bin/time"
LIMIT_MB = 1024


def run_timed(args):
    start = time.perf_counter()
    p = subprocess.run([GNU_TIME, "-v"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("bench/plot_sizes.py: failed: " + " ".join(args) + "\n" + p.stderr)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr).group(1)) / 1024
    return seconds, peak


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--workdir")
    ap.add_argument("--repeats", type=int, default=3)
    a = ap.parse_args()
    work = a.workdir or tempfile.mkdtemp(prefix="quarrix-plot-bench-")
    os.makedirs(work, exist_ok=True)
    make = [sys.executable, os.path.join(BENCH, "make_record.py")]
    big = os.path.join(work, "big.sg2")
    small = os.path.join(work, "small.sg2")
    long_title = os.path.join(work, "long.sg2")
    subprocess.run(make + [big, "--traces", "1600", "--samples", "4096", "--format", "4"], check=True)
    subprocess.run(make + [small, "--traces", "24", "--samples", "2000", "--format", "4"], check=True)
    words = "W" * 60000
    script = "".join("f %s %s\n" % (k, words) for k in ("INSTRUMENT", "ACQUISITION_DATE", "ACQUISITION_TIME", "UNITS"))
    subprocess.run([a.binary, "-set_keywords", "-infile", small, "-outfile", long_title], input=script.encode(),
                   check=True)

    print("%-44s %9s %9s %6s" % ("-plot", "median s", "peak MB", "result"))
    failures = 0
    for width, height in ((10000, 10000), (20000, 5000)):
        for ending in ("png", "svg", "pdf"):
            out = os.path.join(work, "big." + ending)
            runs = [run_timed([a.binary, "-plot", "-infile", big, "-outfile", out, "-width", str(width),
                               "-height", str(height)]) for _ in range(a.repeats)]
            seconds = statistics.median(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            ok = peak < LIMIT_MB
            failures += not ok
            print("%-44s %9.3f %9.1f %6s" % ("26.6 MB record, %d x %d, %s" % (width, height, ending.upper()), seconds,
                                            peak, "pass" if ok else "FAIL"))
    medians = {}
    for name, record in (("short", small), ("long", long_title)):
        out = os.path.join(work, name + ".png")
        runs = [run_timed([a.binary, "-plot", "-infile", record, "-outfile", out]) for _ in range(5 * a.repeats)]
        medians[name] = statistics.median(r[0] for r in runs)
        print("%-44s %9.3f %9.1f" % ("24 traces, %s titles, 1200 x 800 PNG" % name, medians[name],
                                     max(r[1] for r in runs)))
    cost = (medians["long"] - medians["short"]) * 1000
    ok = cost < 10
    failures += not ok
    print("%-44s %9.1f ms %14s" % ("the four 60 000-character keywords' cost", cost, "pass" if ok else "FAIL"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
