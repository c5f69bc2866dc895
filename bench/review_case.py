#!/usr/bin/env python3
"""The review case of bench/run: a line of 30 shots of 60 traces (4096 samples of 0.25 ms,
float32, about 30 MB), its review page written by -review and opened in headless Chromium.

    review_case.py --binary QUARRIX --workdir DIR [--repeats N]

Times (medians of N runs): cat of the line's records into one file, -pick_first_breaks -list,
-review -list; then the page's size, and in the browser, by the page's own clock
(performance.now): from the start of navigation to the first shot drawn (the page's mark
"quarrix-first-shot-drawn"), and the drawing of a shot change (a right arrow key, drawn before
the key's handler returns), median and largest of the 29 changes. Prints one line per figure,
with the target and pass or FAIL.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_record import pad4, string_sub_block  # noqa: E402

SHOTS, TRACES, SAMPLES, INTERVAL = 30, 60, 4096, 0.00025
SPACING, VELOCITY = 2.0, 1500.0
PAGE_MB, OPEN_S, CHANGE_S = 8.0, 1.0, 0.050


def write_shot(path, shot, seed):
    """A shot at receiver `shot`: noise, then a decaying 60 Hz arrival at offset / 1500 m/s."""
    rng = np.random.default_rng(seed)
    t = np.arange(SAMPLES) * INTERVAL
    fd = string_sub_block([("ACQUISITION_DATE", "04/JAN/2027"), ("INSTRUMENT", "BENCH 60"), ("UNITS", "METERS")])
    fd_len = 32 + 4 * TRACES + len(fd)
    fd_len += pad4(fd_len)
    traces = []
    source = shot * SPACING
    for i in range(TRACES):
        x = i * SPACING
        onset = 0.01 + abs(x - source) / VELOCITY
        tau = t - onset
        wave = np.where(tau > 0, np.sin(2 * np.pi * 60 * tau) * np.exp(-np.maximum(tau, 0) / 0.05), 0)
        data = (0.02 * rng.standard_normal(SAMPLES) + wave).astype("<f4").tobytes()
        strings = string_sub_block([("CHANNEL_NUMBER", str(i + 1)), ("DELAY", "0"),
                                    ("RECEIVER_LOCATION", "%g 0 0" % x), ("SAMPLE_INTERVAL", str(INTERVAL)),
                                    ("SHOT_SEQUENCE_NUMBER", str(shot + 1)), ("SOURCE_LOCATION", "%g 0 0" % source)])
        size = 32 + len(strings)
        size += pad4(size)
        header = struct.pack("<HHIIB", 0x4422, size, len(data), SAMPLES, 4) + b" " * 19
        block = header + strings
        traces.append(block + b" " * (size - len(block)) + data)
    pointers, at = [], fd_len
    for tr in traces:
        pointers.append(at)
        at += len(tr)
    head = struct.pack("<HhHHbbbbbb", 0x3A55, 1, 4 * TRACES, TRACES, 1, 0, 32, 1, 10, 32) + b" " * 18
    block = head + struct.pack("<%dI" % TRACES, *pointers) + fd
    with open(path, "wb") as f:
        f.write(block + b" " * (fd_len - len(block)) + b"".join(traces))


def median_time(argv, repeats, shell=False):
    times = []
    for _ in range(repeats + 1):
        start = time.perf_counter()
        done = subprocess.run(argv, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise SystemExit("review case: %s failed: %s" % (argv, done.stderr.decode()))
    return statistics.median(times[1:])  # the first run warms the caches


def browser_figures(page):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="quarrix-bench-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--window-size=1400,1000", "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    try:
        opens = []
        for _ in range(3):
            driver.get("about:blank")
            driver.get("file://" + os.path.abspath(page))
            opens.append(driver.execute_script(
                "return performance.getEntriesByName('quarrix-first-shot-drawn')[0].startTime") / 1000)
        changes = driver.execute_script("""
            const times = [];
            for (let k = 1; k < window.quarrix.shots; ++k) {
              const start = performance.now();
              document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', bubbles: true}));
              times.push(performance.now() - start);
            }
            return times;""")
        shown = driver.execute_script("return window.quarrix.shot")
        assert shown == SHOTS - 1, shown
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return statistics.median(opens), [c / 1000 for c in changes], errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--repeats", type=int, default=3)
    a = ap.parse_args()
    d = os.path.join(a.workdir, "review-line")
    os.makedirs(d, exist_ok=True)
    files = []
    for s in range(SHOTS):
        p = os.path.join(d, "shot%02d.seg2" % (s + 1))
        write_shot(p, s * 2, s + 1)  # every other receiver
        files.append(p)
    total = sum(os.path.getsize(f) for f in files)
    lst = os.path.join(d, "line.txt")
    with open(lst, "w") as f:
        f.write("".join(p + "\n" for p in files))
    page = os.path.join(d, "line.html")
    cat = median_time("cat %s > %s" % (" ".join(files), os.path.join(d, "line.cat")), a.repeats, shell=True)
    picks = median_time([a.binary, "-pick_first_breaks", "-list", lst, "-outfile", os.path.join(d, "p.csv")],
                        a.repeats)
    review = median_time([a.binary, "-review", "-list", lst, "-outfile", page], a.repeats)
    size = os.path.getsize(page)
    opened, changes, errors = browser_figures(page)

    def line(what, value, unit, target, ok):
        print("review    %-40s %10.4f %-3s target %-24s %s" % (what, value, unit, target, "pass" if ok else "FAIL"))

    print("# review: %d shots of %d traces x %d samples, format 4 (%.1f MB in all), %d runs" % (
        SHOTS, TRACES, SAMPLES, total / (1 << 20), a.repeats))
    print("review    %-40s %10.4f s" % ("cat of the %d records" % SHOTS, cat))
    print("review    %-40s %10.4f s" % ("-pick_first_breaks -list", picks))
    line("-review -list", review, "s", "<= %.4f (picks + 2 cat)" % (picks + 2 * cat), review <= picks + 2 * cat)
    line("the page", size / (1 << 20), "MB", "<= %g MB" % PAGE_MB, size <= PAGE_MB * (1 << 20))
    line("open and draw the first shot", opened, "s", "< %g s" % OPEN_S, opened < OPEN_S)
    line("shot change, median of %d" % len(changes), statistics.median(changes), "s", "< %g s" % CHANGE_S,
         statistics.median(changes) < CHANGE_S)
    line("shot change, largest", max(changes), "s", "< %g s" % CHANGE_S, max(changes) < CHANGE_S)
    if errors:
        print("          ! console errors: %s" % errors)
    shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
