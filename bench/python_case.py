#!/usr/bin/env python3
"""The Python case of bench/run: quarrix.read and Record.write against numpy.fromfile and
ndarray.tofile of the same files, in one interpreter, page cache warm; and quarrix.read followed
by the NumPy array of every trace (trace.data), what a script reads a record for.

    python_case.py --module-dir DIR --large RECORD --wide RECORD --workdir DIR --repeats N

Prints one JSON object: the times of every run of each measurement, in seconds.
"""

import argparse
import gc
import json
import os
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--module-dir", required=True)
    ap.add_argument("--large", required=True)
    ap.add_argument("--wide", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--repeats", type=int, default=3)
    a = ap.parse_args()
    sys.path.insert(0, a.module_dir)
    import numpy
    import quarrix

    out = os.path.join(a.workdir, "python-out.sg2")

    def timed(work):
        if os.path.exists(out):
            os.unlink(out)
        gc.collect()
        os.sync()
        t0 = time.perf_counter()
        result = work()
        return time.perf_counter() - t0, result

    def read_with_views():
        record = quarrix.read(a.large)
        return record, [trace.data for trace in record]

    times = {k: [] for k in ("fromfile", "read", "read_views", "tofile", "write", "fromfile_wide",
                             "read_wide")}
    for round_ in range(a.repeats + 1):  # the first round is not counted
        t_from, array = timed(lambda: numpy.fromfile(a.large, dtype=numpy.uint8))
        t_read, record = timed(lambda: quarrix.read(a.large))
        del record
        t_views, (record, views) = timed(read_with_views)
        del views
        t_tofile, _ = timed(lambda: array.tofile(out))
        t_write, _ = timed(lambda: record.write(out))
        del array, record
        t_from_wide, _ = timed(lambda: numpy.fromfile(a.wide, dtype=numpy.uint8))
        t_read_wide, _ = timed(lambda: quarrix.read(a.wide))
        if round_ == 0:
            continue
        for k, t in zip(times, (t_from, t_read, t_views, t_tofile, t_write, t_from_wide, t_read_wide)):
            times[k].append(t)
    if os.path.exists(out):
        os.unlink(out)
    json.dump(times, sys.stdout)


if __name__ == "__main__":
    main()
