#!/usr/bin/env python3
"""Writes a SEG-2 record for the benchmark, byte by byte, without using quarrix.

    make_record.py OUT --traces N --samples S --format F [--raw RAW] [--table TABLE]

Every trace has the same number of samples, sample interval and delay (so that the record
can be extracted), realistic trace keywords (SAMPLE_INTERVAL, DELAY, DESCALING_FACTOR,
STACK, RECEIVER_LOCATION, SOURCE_LOCATION, CHANNEL_NUMBER) and the file descriptor block a
few keywords (UNITS, COMPANY, ACQUISITION_DATE, ...). Samples are a handful of damped
sine waves of different amplitude, cycled over the traces.

--raw also writes the samples as a raw trace file (32-bit floats, trace after trace) and
--table a trace table for -create_seg2 that reads that raw file back.

Layout written (all fields little-endian):
  file descriptor block: 55 3A, revision, M = 4N, N, string terminator size 1, NUL, blank,
  line terminator size 1, LF, blank, 18 blanks; N trace pointers; string sub-block (entries:
  uint16 length including itself, "KEY value\\0"; end field 00 00); blanks to a multiple of 4.
  each trace: 22 44, uint16 descriptor block size, uint32 data block size, uint32 number of
  samples, format byte, 19 blanks, string sub-block, blanks to 4, samples, blanks to 4.
"""

import argparse
import array
import math
import struct
import sys

SAMPLE_INTERVAL = "0.00025"
DELAY = "0"
WAVEFORMS = 16

FORMATS = {1: ("h", 2), 2: ("i", 4), 4: ("f", 4), 5: ("d", 8)}


def string_sub_block(entries):
    out = bytearray()
    for key, value in entries:
        text = (key + " " + value).encode("ascii") + b"\0"
        out += struct.pack("<H", len(text) + 2) + text
    out += b"\0\0"
    return bytes(out)


def pad4(n):
    return (-n) % 4


def waveforms(samples, fmt):
    """WAVEFORMS sample blocks as bytes, plus the same as 32-bit floats for the raw file."""
    typecode, _ = FORMATS[fmt]
    blocks, floats = [], []
    for w in range(WAVEFORMS):
        freq = 2 * math.pi * (5.0 + 3.0 * w) / 4000.0
        amp = 1000.0 * (1 + w)
        decay = 1.0 / (0.4 * samples + 1)
        values = [amp * math.exp(-j * decay) * math.sin(freq * j) for j in range(samples)]
        if typecode in "hi":
            values = [int(round(v)) for v in values]
        block = array.array(typecode, values)
        if sys.byteorder != "little":
            block.byteswap()
        blocks.append(block.tobytes())
        raw = array.array("f", [float(v) for v in values])
        if sys.byteorder != "little":
            raw.byteswap()
        floats.append(raw.tobytes())
    return blocks, floats


def trace_keywords(i):
    # In the order quarrix writes them (sorted by keyword), so that reading and writing a
    # record again gives a file of the same size.
    x = 10.0 * i
    return [
        ("CHANNEL_NUMBER", str(i + 1)),
        ("DELAY", DELAY),
        ("DESCALING_FACTOR", "0.000152587890625"),
        ("HIGH_CUT_FILTER", "250 24"),
        ("LOW_CUT_FILTER", "10 24"),
        ("RECEIVER_LOCATION", "%.1f 0.0 0.0" % x),
        ("SAMPLE_INTERVAL", SAMPLE_INTERVAL),
        ("SOURCE_LOCATION", "-5.0 0.0 0.0"),
        ("STACK", "1"),
    ]


def write_record(path, traces, samples, fmt, raw_path=None, table_path=None):
    if traces < 1 or traces > 16383:
        raise SystemExit("number of traces must be 1 to 16383")
    _, width = FORMATS[fmt]
    blocks, floats = waveforms(samples, fmt)

    fd_strings = string_sub_block([
        ("ACQUISITION_DATE", "21/DEC/2024"),
        ("ACQUISITION_TIME", "09:04:00"),
        ("CLIENT", "Benchmark"),
        ("COMPANY", "Quarrix Survey"),
        ("INSTRUMENT", "BENCH 24 SN 0001"),
        ("JOB_ID", "B-%d-%d-%d" % (traces, samples, fmt)),
        ("TRACE_SORT", "AS_ACQUIRED"),
        ("UNITS", "METERS"),
        ("NOTE", "Generated for the quarrix benchmark."),
    ])
    fd_len = 32 + 4 * traces + len(fd_strings)
    fd_len += pad4(fd_len)

    data_bytes = samples * width
    data_block = data_bytes + pad4(data_bytes)

    # First pass: offsets of every trace.
    descriptors = []
    pointers = []
    pos = fd_len
    for i in range(traces):
        strings = string_sub_block(trace_keywords(i))
        block_size = 32 + len(strings)
        block_size += pad4(block_size)
        header = struct.pack("<HHIIB", 0x4422, block_size, data_block, samples, fmt) + b" " * 19
        desc = header + strings
        desc += b" " * (block_size - len(desc))
        descriptors.append(desc)
        pointers.append(pos)
        pos += block_size + data_block
    if pos > 0xFFFFFFFF:
        raise SystemExit("record too large for 32-bit trace pointers")

    with open(path, "wb", buffering=1 << 20) as f:
        fixed = struct.pack("<HhHHbbbbbb", 0x3A55, 1, 4 * traces, traces, 1, 0, 32, 1, 10, 32)
        fixed += b" " * 18
        f.write(fixed)
        f.write(struct.pack("<%dI" % traces, *pointers))
        f.write(fd_strings)
        f.write(b" " * pad4(32 + 4 * traces + len(fd_strings)))
        fill = b" " * (data_block - data_bytes)
        for i in range(traces):
            f.write(descriptors[i])
            f.write(blocks[i % WAVEFORMS])
            f.write(fill)

    if raw_path:
        with open(raw_path, "wb", buffering=1 << 20) as f:
            for i in range(traces):
                f.write(floats[i % WAVEFORMS])
    if table_path:
        with open(table_path, "w") as f:
            f.write("UNITS METERS\nCOMPANY Quarrix_Survey\n")
            f.write("Trace Samples Delay Interval Receiver_x Receiver_y Receiver_z\n")
            f.write("Z\n")
            for i in range(traces):
                f.write("%d %d %s %s %.1f 0.0 0.0\n" % (i + 1, samples, DELAY, SAMPLE_INTERVAL, 10.0 * i))
    return pos


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--traces", type=int, required=True)
    ap.add_argument("--samples", type=int, required=True)
    ap.add_argument("--format", type=int, default=4, choices=sorted(FORMATS))
    ap.add_argument("--raw")
    ap.add_argument("--table")
    a = ap.parse_args()
    size = write_record(a.out, a.traces, a.samples, a.format, a.raw, a.table)
    print(size)


if __name__ == "__main__":
    main()
