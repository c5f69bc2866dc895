#!/usr/bin/env python3
"""Times quarrix on crafted records whose work once grew with the square of their size.

    bench/crafted_records.py [--binary build/quarrix] [--python-path build/python] [--workdir DIR]

Each record is written byte by byte here (not with quarrix); each command is timed as the best
of three runs (--runs), standard output to /dev/null:

  blanks N MB     a file descriptor block whose string sub-block is followed by N MB of
                  blanks, and one trace at an offset that is not a multiple of 4, read by the
                  lenient reader (-repair) and by a strict command (-print, with its hint)
  keys N          a record of N file descriptor keywords: -print -json, Record.to_json(),
                  -set_keywords with 5000 edits of the block, 2000 keyword sets in Python
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time


def entry(text):
    data = text.encode("latin-1") + b"\0"
    return struct.pack("<H", len(data) + 2) + data


def trace(samples=8):
    strings = entry("SAMPLE_INTERVAL 0.001") + entry("DESCALING_FACTOR 1") + b"\0\0"
    size = 32 + len(strings)
    size += (-size) % 4
    head = struct.pack("<HHIIB", 0x4422, size, 4 * samples, samples, 4) + b" " * 19
    return (head + strings).ljust(size, b" ") + struct.pack("<%df" % samples, *range(samples))


def file_block(strings, traces_at):
    size = 32 + 4 * len(traces_at)
    head = struct.pack("<HHHHbBBbBB", 0x3A55, 1, 4 * len(traces_at), len(traces_at), 1, 0, 0x20, 1, 0x0A, 0x20)
    head = head.ljust(32, b" ")
    return head + b"".join(struct.pack("<I", p) for p in traces_at) + strings, size


def blanks_record(megabytes):
    """A string sub-block without its end field, megabytes of blanks after its entry, then one
    byte that is not a blank and one trace at an odd offset: the lenient reader asks, at each
    pair of blanks, whether only blanks follow up to the trace."""
    strings = entry("COMPANY Quarry")
    fill = b" " * (megabytes << 20) + b"x"
    fixed = 32 + 4
    pointer = fixed + len(strings) + len(fill)
    pointer += 1 if pointer % 2 == 0 else 0  # not a multiple of 4
    block, _ = file_block(strings, [pointer])
    return block + fill.ljust(pointer - fixed - len(strings), b" ") + trace()


def keywords_record(count):
    keys = sorted("KEY%06d" % i for i in range(count))
    strings = b"".join(entry("%s value %d" % (k, i)) for i, k in enumerate(keys)) + b"\0\0"
    fixed = 32 + 4
    pointer = fixed + len(strings)
    pointer += (-pointer) % 4
    block, _ = file_block(strings, [pointer])
    return block.ljust(pointer, b" ") + trace()


RUNS = 3


def best_of(command, stdin=None):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        with open(stdin, "rb") if stdin else open(os.devnull, "rb") as inp:
            subprocess.run(command, stdin=inp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "quarrix"))
    parser.add_argument("--python-path", default=os.path.join(here, "..", "build", "python"))
    parser.add_argument("--workdir")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    global RUNS
    RUNS = args.runs
    q = os.path.abspath(args.binary)
    work = args.workdir or tempfile.mkdtemp(prefix="quarrix-crafted-")
    os.makedirs(work, exist_ok=True)
    rows = []
    for mb in (4, 16, 33):
        path = os.path.join(work, "blanks%d.sg2" % mb)
        with open(path, "wb") as f:
            f.write(blanks_record(mb))
        out = os.path.join(work, "repaired.sg2")
        rows.append(("blanks %d MB: -repair" % mb, best_of([q, "-repair", "-infile", path, "-outfile", out])))
        rows.append(("blanks %d MB: -print (refused)" % mb, best_of([q, "-print", "-infile", path])))
    env_path = os.path.abspath(args.python_path)
    for count in (100000, 200000):
        path = os.path.join(work, "keys%d.sg2" % count)
        with open(path, "wb") as f:
            f.write(keywords_record(count))
        rows.append(("keys %d: -print -json" % count, best_of([q, "-print", "-json", "-infile", path])))
        rows.append(("keys %d: -print" % count, best_of([q, "-print", "-infile", path])))
        script = os.path.join(work, "edits.txt")
        with open(script, "w") as f:
            for i in range(5000):
                f.write("f KEY%06d edited %d\n" % ((i * 37) % count, i))
        out = os.path.join(work, "edited.sg2")
        rows.append(("keys %d: -set_keywords, 5000 edits" % count,
                     best_of([q, "-set_keywords", "-infile", path, "-outfile", out], stdin=script)))
        for what, code in (("Record.to_json()", "r.to_json()"),
                           ("2000 keyword sets", "k = r.keywords\nfor i in range(2000): k['KEY%06d' % (i * 37)] = str(i)")):
            program = ("import sys, time, warnings; sys.path.insert(0, %r); import quarrix\n"
                       "warnings.simplefilter('ignore'); r = quarrix.read(%r); t = time.perf_counter()\n%s\n"
                       "print(time.perf_counter() - t)") % (env_path, path, code)
            done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True)
            took = float(done.stdout.strip()) if done.returncode == 0 else float("nan")
            rows.append(("keys %d: Python %s (after the read)" % (count, what), took))
    width = max(len(r[0]) for r in rows)
    for name, took in rows:
        print("%-*s  %8.3f s" % (width, name, took))


if __name__ == "__main__":
    main()
