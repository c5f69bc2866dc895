#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Run it again after changing it: it rewrites its own files and leaves every other file of the
corpus folders (the regression inputs kept from fuzzing, named regression-*) alone.

    python3 tests/fuzz/make_corpus.py
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


# ---- SEG-2 images ----------------------------------------------------------------------------

def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def pad4(at):
    """Blanks that take a block ending at absolute offset `at` to a multiple of 4."""
    return b" " * ((4 - at % 4) % 4)


def entry(text, length=None):
    """One string entry: the length field (text + 2 unless given) and the text."""
    return le16(len(text) + 2 if length is None else length) + text


def strings(items, terminator=b"\0", end_field=True):
    """A string sub-block from (keyword, value) pairs or raw entry bytes (already encoded)."""
    out = b""
    for it in items:
        if isinstance(it, tuple):
            out += entry(it[0].encode("latin-1") + b" " + it[1].encode("latin-1") + terminator)
        else:
            out += it
    return out + (le16(0) if end_field else b"")


SAMPLE_WIDTH = {1: 2, 2: 4, 4: 4, 5: 8}


def samples(fmt, values):
    if fmt == 1:
        return b"".join(struct.pack("<h", v) for v in values)
    if fmt == 2:
        return b"".join(struct.pack("<i", v) for v in values)
    if fmt == 4:
        return b"".join(struct.pack("<f", v) for v in values)
    if fmt == 5:
        return b"".join(struct.pack("<d", v) for v in values)
    raise ValueError(fmt)


class Trace:
    def __init__(self, fmt, data, count, keywords=(), block_id=0x4422, block_size=None,
                 data_block_size=None, reserved=b" " * 19, gap_before=0, raw_strings=None):
        self.fmt, self.data, self.count = fmt, data, count
        self.keywords = list(keywords)
        self.block_id, self.block_size, self.data_block_size = block_id, block_size, data_block_size
        self.reserved, self.gap_before, self.raw_strings = reserved, gap_before, raw_strings


def trace(fmt, values, keywords=(), **kw):
    if fmt == 3:
        # values: raw bytes of packed 20-bit samples, 10 bytes per 4 samples
        return Trace(3, bytes(values), len(values) * 8 // 20, keywords, **kw)
    return Trace(fmt, samples(fmt, values), len(values), keywords, **kw)


DEFAULT_KEYWORDS = [("ACQUISITION_DATE", "07/MAR/2018"), ("UNITS", "METERS")]


def record(traces, keywords=DEFAULT_KEYWORDS, terminator_size=1, t1=0, t2=32, spare=0,
           revision=1, reserved=b" " * 18, line_terminator=(1, 10, 32), raw_fd_strings=None, order=None):
    """A whole SEG-2 file laid out as the tool writes one. `order` lists the trace index behind
    each trace pointer (default: one pointer per trace, in order); `spare` adds unused pointer room."""
    term = bytes([t1 & 0xFF]) if terminator_size == 1 else bytes([t1 & 0xFF, t2 & 0xFF])
    order = list(range(len(traces))) if order is None else order
    m = 4 * len(order) + spare
    signed = [x if x < 128 else x - 256 for x in (terminator_size & 0xFF, t1, t2) + tuple(line_terminator)]
    fixed = le16(0x3A55) + le16(revision) + le16(m) + le16(len(order)) + struct.pack("<6b", *signed) + reserved
    assert len(fixed) == 32
    fd_strings = raw_fd_strings if raw_fd_strings is not None else strings(keywords, term)
    start = 32 + m + len(fd_strings)
    start += len(pad4(start))
    body = b""
    offsets = []
    pos = start
    for t in traces:
        body += b"\0" * t.gap_before
        pos += t.gap_before
        offsets.append(pos)
        s = t.raw_strings if t.raw_strings is not None else strings(t.keywords, term)
        header_len = 32 + len(s)
        header_len += len(pad4(pos + header_len))
        data_len = len(t.data) + len(pad4(pos + header_len + len(t.data)))
        header = (le16(t.block_id) + le16(header_len if t.block_size is None else t.block_size) +
                  le32(data_len if t.data_block_size is None else t.data_block_size) + le32(t.count) +
                  bytes([t.fmt]) + t.reserved)
        block = header + s
        block += pad4(pos + len(block))
        block += t.data
        block += pad4(pos + len(block))
        body += block
        pos += len(block)
    head = fixed + b"".join(le32(offsets[i]) for i in order) + b"\0" * spare + fd_strings
    head += pad4(len(head))
    assert len(head) == start
    return head + body


def trace_keywords(channel, interval="0.001", extra=()):
    return [("CHANNEL_NUMBER", str(channel)), ("DELAY", "0.000"), ("DESCALING_FACTOR", "1.0"),
            ("RECEIVER_LOCATION", "%d.0 0.0 0.0" % channel), ("SAMPLE_INTERVAL", interval),
            ("SOURCE_LOCATION", "0.0 0.0 0.0"), ("STACK", "1")] + list(extra)


def loose_record(traces, big=False, align=True, fd_end_field=True):
    """A record as some instruments and programs write one, which -repair mends: fields, entry
    lengths and samples big-endian (format 3 as 16-bit words), and/or (align=False) blocks just as
    long as their contents at odd offsets. traces: (format, values or packed bytes, keywords,
    end field)."""
    o = ">" if big else "<"

    def u16(v):
        return struct.pack(o + "H", v)

    def u32(v):
        return struct.pack(o + "I", v)

    def subblock(texts, end):
        return b"".join(u16(len(t) + 2) + t for t in texts) + (u16(0) if end else b"")

    def fill(at):
        return pad4(at) if align else b""

    fd = subblock([b"UNITS m\0", b"NOTE loose\0"], fd_end_field)
    start = 32 + 4 * len(traces) + len(fd)
    start += len(fill(start))
    body, offsets, pos = b"", [], start
    for i, (fmt, values, texts, end) in enumerate(traces):
        if i > 0 and not align:
            body += b"\0"
            pos += 1
        if fmt == 3:
            data = bytes(values)
            if big:
                data = b"".join(data[k + 1:k + 2] + data[k:k + 1] for k in range(0, len(data), 2))
            count = len(data) * 8 // 20
        else:
            data = b"".join(struct.pack(o + {1: "h", 2: "i", 4: "f", 5: "d"}[fmt], v) for v in values)
            count = len(values)
        s = subblock(texts, end)
        block = 32 + len(s)
        block += len(fill(pos + block))
        data_len = len(data) + len(fill(pos + block + len(data)))
        offsets.append(pos)
        t = u16(0x4422) + u16(block) + u32(data_len) + u32(count) + bytes([fmt]) + b" " * 19 + s
        t += b" " * (block - len(t)) + data
        t += b" " * (block + data_len - len(t))
        body += t
        pos += len(t)
    fixed = (u16(0x3A55) + u16(1) + u16(4 * len(traces)) + u16(len(traces)) + bytes([1, 0, 32, 1, 10, 32]) +
             b" " * 18)
    head = fixed + b"".join(u32(p) for p in offsets) + fd
    head += fill(len(head))
    return head + body


def read_record_corpus():
    c = {}
    # Sound files, one per sample format, and mixed records.
    c["sound-format1-int16"] = record([trace(1, [3, -4, 117, -32768, 32767], trace_keywords(1))])
    c["sound-format2-int32"] = record([trace(2, [-11, -13, -2147483648, 2147483647], trace_keywords(1)),
                                       trace(2, [5, 6, 7], trace_keywords(2))])
    c["sound-format3-segd"] = record([trace(3, bytes(range(1, 21)), trace_keywords(1))])
    c["sound-format4-float32"] = record([trace(4, [1.0, -1.0, 0.5, float("nan"), float("inf")],
                                               trace_keywords(i)) for i in (1, 2, 3)])
    c["sound-format5-float64"] = record([trace(5, [1e-300, -2.5, 0.0], trace_keywords(1))])
    c["sound-mixed-formats"] = record([trace(1, [1, 2, 3]), trace(2, [4]), trace(3, bytes(10)),
                                       trace(4, [0.25]), trace(5, [7.0])],
                                      keywords=[("NOTE", "two\nlines"), ("UNITS", "FEET"),
                                                ("CLIENT", "")])
    c["sound-no-samples"] = record([trace(4, [], [("NOTE", "empty")])])
    c["sound-terminator-crlf"] = record([trace(1, [1, -1], trace_keywords(1))], terminator_size=2, t1=13, t2=10)
    c["sound-spare-pointer-room"] = record([trace(4, [2.0, 3.0], trace_keywords(1))] * 2, spare=16)
    c["sound-gaps-between-blocks"] = record([trace(1, [9, 8], gap_before=8), trace(2, [7], gap_before=4)])
    c["sound-duplicate-pointer"] = record([trace(1, [5, 6])], order=[0, 0])
    c["sound-reordered-pointers"] = record([trace(1, [1]), trace(2, [2]), trace(5, [3.0])], order=[2, 0, 1])
    c["sound-tab-and-odd-entries"] = record(
        [trace(2, [1, 2])],
        raw_fd_strings=strings([entry(b"UNITS\tm\0"), entry(b"DELAY   -0.010\0\0"), entry(b"NOTE no terminator"),
                                entry(b"NOBLANK\0"), entry(b" EMPTYKEY\0"), entry(b"UNITS FEET\0"),
                                entry(b"ACQUISITION_TIME \xc3\xa9t\xc3\xa9 \x80\0"), entry(b"")]))
    c["sound-reserved-not-blank"] = record([trace(1, [1], reserved=bytes(range(19)))], reserved=bytes(range(18)),
                                           line_terminator=(2, 13, 10), revision=0xFFFF)
    for size in (0, 3, -1, 100):
        c["sound-terminator-size-%d" % size] = record([trace(1, [1, 2], [("UNITS", "m")])],
                                                      terminator_size=size, t1=ord("A"), t2=ord("B"))

    # Damaged files.
    c["damaged-block-size-below-32"] = record([trace(1, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16],
                                                     block_size=0)])
    c["damaged-data-block-size-zero"] = record([trace(4, [1.0, 2.0], data_block_size=0)])
    base = record([trace(1, [3, -4, 5, 6], trace_keywords(1)), trace(4, [1.0, 2.0], trace_keywords(2))])
    t1 = 32 + 8 + len(strings(DEFAULT_KEYWORDS))
    t1 += (4 - t1 % 4) % 4
    for name, cut in (("empty", 0), ("fixed-part", 20), ("pointers", 36), ("fd-strings", t1 - 10),
                      ("trace-header", t1 + 12), ("trace-strings", t1 + 40), ("trace-data", len(base) - 5),
                      ("last-byte", len(base) - 1)):
        c["damaged-truncated-" + name] = base[:cut]
    c["damaged-pointer-beyond-end"] = base[:32] + le32(0xFFFFFFF0) + base[36:]
    c["damaged-pointer-into-fd"] = base[:32] + le32(2) + base[36:]
    bad = bytearray(base)
    bad[t1 + 32: t1 + 34] = le16(1)
    c["damaged-entry-length-1"] = bytes(bad)
    bad = bytearray(base)
    bad[t1 + 32: t1 + 34] = le16(0xFFFF)
    c["damaged-entry-length-past-end"] = bytes(bad)
    bad = bytearray(base)
    bad[40:42] = le16(1)
    c["damaged-fd-entry-length-1"] = bytes(bad)
    for fmt in (1, 2, 3, 4, 5):
        bad = bytearray(base)
        bad[t1 + 8: t1 + 12] = le32(0xFFFFFFFC)
        bad[t1 + 12] = fmt
        c["damaged-huge-sample-count-format%d" % fmt] = bytes(bad)
    bad = bytearray(base)
    bad[t1 + 8: t1 + 12] = le32(0x40000001)
    c["damaged-sample-bytes-overflow-32bit"] = bytes(bad)
    c["damaged-many-traces"] = base[:4] + le16(65532) + le16(16383) + base[8:]
    c["damaged-max-traces-few-bytes"] = base[:4] + le16(65535 & ~3) + le16(65535) + base[8:]
    c["damaged-byte-order"] = b"\x3a\x55" + base[2:]
    c["damaged-pointer-block-size-6"] = base[:4] + le16(6) + le16(1) + base[8:]
    c["damaged-too-many-traces"] = base[:4] + le16(8) + le16(3) + base[8:]
    c["damaged-zero-traces"] = base[:4] + le16(0) + le16(0) + base[8:]
    for name, at, value in (("trace-id", t1, b"\x44\x22"), ("block-size-34", t1 + 2, le16(34)),
                            ("data-size-6", t1 + 4, le32(6)), ("format-0", t1 + 12, b"\0"),
                            ("format-6", t1 + 12, b"\x06"), ("segd-count-6", t1 + 8, le32(6) + b"\x03")):
        bad = bytearray(base)
        bad[at: at + len(value)] = value
        c["damaged-" + name] = bytes(bad)
    bad = bytearray(base)
    bad[t1 + 2: t1 + 4] = le16(65532)
    c["damaged-block-size-past-end"] = bytes(bad)
    loose = [(1, [3, -4, 5], [b"CHANNEL_NUMBER 1\0", b"DELAY 0.5\0"], True),
             (2, [-70000, 1], [b"CHANNEL_NUMBER 2\0"], False),
             (3, range(1, 11), [b"CHANNEL_NUMBER 3\0"], True),
             (4, [1.5, -2.25], [b"CHANNEL_NUMBER 4\0"], True),
             (5, [3.125], [b"CHANNEL_NUMBER 5\0"], False)]
    c["repairable-big-endian"] = loose_record([t[:3] + (True,) for t in loose], big=True)
    c["repairable-unaligned"] = loose_record(loose, align=False, fd_end_field=False)
    c["repairable-big-endian-unaligned"] = loose_record(loose, big=True, align=False)
    c["damaged-no-end-field"] = record([trace(1, [1], raw_strings=entry(b"UNITS m\0"))])[:-4]
    return c


# ---- standard-input grammars -----------------------------------------------------------------

def keyword_script_corpus():
    s = {}
    s["set-file-keywords"] = b"s" + b"f UNITS FEET\nf NOTE   several   blanks  inside   \nf CLIENT\n"
    s["set-trace-range"] = b"s" + b"t 2 3 SAMPLE_INTERVAL 0.002\nt 1 1 CHANNEL_NUMBER 9\n"
    s["set-heading-and-crlf"] = b"s" + b"Keyword edits for line 4\r\nf UNITS m\r\nt 1 3 DELAY 0.5\r\n"
    s["set-stray-t-in-heading"] = b"s" + b"edits to the traces\nf UNITS m\n"
    s["set-non-ascii-value"] = b"s" + "f COMPANY \u00e9t\u00e9 \u00fc\nf OBSERVER \x80\xff\n".encode("utf-8")
    s["set-first-greater-than-last"] = b"s" + b"t 3 2 DELAY 1\n"
    s["set-trace-zero"] = b"s" + b"t 0 2 DELAY 1\n"
    s["set-past-last-trace"] = b"s" + b"t 2 4 DELAY 1\n"
    s["set-trace-number-not-number"] = b"s" + b"t x 2 DELAY 1\n"
    s["set-cut-short-t"] = b"s" + b"t 1"
    s["set-cut-short-f"] = b"s" + b"f"
    s["set-value-at-end-without-newline"] = b"s" + b"f UNITS METERS"
    s["set-huge-trace-number"] = b"s" + b"t 4294967295 4294967295 DELAY 1\nt 1 99999999999 DELAY 2\n"
    s["set-negative-trace-number"] = b"s" + b"t -1 2 DELAY 1\n"
    s["set-nonstandard-keyword"] = b"s" + b"f MY_KEYWORD some value\nt 1 3 OTHER x\n"
    s["set-tabs-and-nul"] = b"s" + b"f\tUNITS\t\tm\t\0\nt\t1\t2\tK\x01\x7f v\x00w\n"
    s["delete-file-and-traces"] = b"d" + b"f UNITS t 1 3 CHANNEL_NUMBER\n"
    s["delete-missing-keyword"] = b"d" + b"f NOPE\nt 2 2 ALSO_NOT_THERE\n"
    s["delete-cut-short"] = b"d" + b"t 1 2"
    s["delete-range-error"] = b"d" + b"t 2 4 CHANNEL_NUMBER\n"
    s["delete-heading"] = b"d" + b"delete these: f NOTE\n"
    s["empty-set"] = b"s"
    s["empty-delete"] = b"d"
    return s


def raw_floats(values):
    return b"".join(struct.pack("<f", v) for v in values)


def trace_table_corpus():
    head = b"UNITS METERS\nACQUISITION_DATE 07/MAR/2018\nTrace Samples Delay Interval X Y Z\n"
    t = {}
    t["two-traces"] = (head + b"1 4 0.0 0.001 0 0 0\n2 4 -0.01 0.001 2.5 0 0\n" + b"\0" +
                       raw_floats([1, 2, 3, 4, 5, 6, 7, 8]))
    t["different-lengths"] = (head + b"Z\n1 3 0 0.002 0 0 0\n2 5 0 0.002 1 1 1\n" + b"\0" +
                              raw_floats(range(8)))
    t["heading-with-numbers"] = (b"NOTE x UNITS m 1 2 3 4 5 6 7 Z 5 2 0 0.001 0 0 0\n" + b"\0" +
                                 raw_floats([0.5, -0.5]))
    t["repeated-trace-numbers"] = (head + b"Z\n7 1 0 1e-3 0 0 0\n7 1 0 1e-3 0 0 0\n3 1 0 1e-3 0 0 0\n" + b"\0" +
                                   raw_floats([1, 2, 3]))
    t["no-trace-lines"] = head + b"Z\n\0"
    t["ends-at-non-integer"] = head + b"Z\n1 1 0 0.001 0 0 0\nend\n" + b"\0" + raw_floats([9])
    t["raw-file-short"] = head + b"Z\n1 4 0 0.001 0 0 0\n" + b"\0" + raw_floats([1, 2])
    t["huge-sample-count"] = head + b"Z\n1 4294967295 0 0.001 0 0 0\n" + b"\0" + raw_floats([1])
    t["sample-count-overflow"] = head + b"Z\n1 1073741825 0 0.001 0 0 0\n" + b"\0" + raw_floats([1])
    t["negative-sample-count"] = head + b"Z\n1 -1 0 0.001 0 0 0\n" + b"\0" + raw_floats([1])
    t["cut-short-line"] = head + b"Z\n1 4 0 0.001\n" + b"\0" + raw_floats([1, 2, 3, 4])
    t["cut-short-keywords"] = b"UNITS"
    t["no-z"] = head + b"1 4 0 0.001 0 0 0\n"
    t["odd-numbers"] = (head + b"Z\n1 2 nan inf -inf 1e308 -1e-320\n2 0 0x10 1e999 0 0 0\n" + b"\0" +
                        raw_floats([float("nan"), 1]))
    t["zero-samples"] = head + b"Z\n1 0 0 0 0 0 0\n2 0 0 0 0 0 0\n\0"
    t["trace-number-beyond-32-bits"] = head + b"Z\n1 1 0 0.001 0 0 0\n3000000000 1 0 0.001 0 0 0\n\0" + raw_floats([1, 2])
    t["control-bytes-in-values"] = b"UNITS \x01m\x7f NOTE \xc3\xa9\x80 Z 1 1 0 0.001 0 0 0\0" + raw_floats([3])
    return t


def merge_list_corpus():
    m = {}
    m["first-of-one"] = b"File Trace\nNo.\na.sg2 1\nb.sg2 2\nc.sg2 5\n"
    m["single-pair"] = b"No. c.sg2 3\n"
    m["first-trace-of-five"] = b"No.\nc.sg2 1\na.sg2 1\n"
    m["last-trace-of-five"] = b"No.\nc.sg2 5\nb.sg2 3\n"
    m["middle-trace"] = b"No.\nc.sg2 3\nc.sg2 2\nc.sg2 4\n"
    m["unknown-file"] = b"No.\nmissing.sg2 1\n"
    m["unknown-later-file"] = b"No.\na.sg2 1\nmissing.sg2 1\n"
    m["damaged-file"] = b"No.\nd.sg2 1\n"
    m["damaged-later-file"] = b"No.\nb.sg2 1\nd.sg2 2\n"
    m["first-trace-zero"] = b"No.\nb.sg2 0\n"
    m["first-beyond-last"] = b"No.\nb.sg2 4\n"
    m["later-zero"] = b"No.\nb.sg2 1\nc.sg2 0\n"
    m["later-beyond-last"] = b"No.\nb.sg2 1\nc.sg2 6\n"
    m["no-pairs"] = b"heading only No.\n"
    m["no-heading-end"] = b"a.sg2 1\nb.sg2 1\n"
    m["name-without-number"] = b"No.\na.sg2 1\nb.sg2\n"
    m["number-not-number"] = b"No.\na.sg2 one\n"
    m["huge-trace-number"] = b"No.\nc.sg2 4294967295\n"
    m["negative-trace-number"] = b"No.\nc.sg2 -1\n"
    m["trace-number-beyond-32-bits"] = b"No.\nc.sg2 1\nb.sg2 99999999999\n"
    m["heading-words"] = b"Merge list No No: no. No.\tb.sg2\t3\r\nc.sg2\t2\r\n"
    m["empty"] = b""
    return m


def plot_picture_corpus():
    """Records for the picture of -plot: the sound files of read_record, and time bases,
    locations and samples at their extremes (the last byte of a file also chooses the gain)."""
    c = {name: data for name, data in read_record_corpus().items() if name.startswith("sound-")}

    def timed(delay, interval, x="0"):
        return [("DELAY", delay), ("RECEIVER_LOCATION", x), ("SAMPLE_INTERVAL", interval)]

    c["time-bases-at-extremes"] = record([
        trace(4, [float("nan"), float("inf"), -float("inf"), 1.0], timed("1e308", "1e-300")),
        trace(5, [1e308, -1e308, float("nan")], timed("-1e308", "0.001")),
        trace(1, [-32768, 32767], timed("inf", "nan", "1e400")),
        trace(2, [], timed("0", "0.001"))])
    c["lengths-and-intervals-differ"] = record([
        trace(2, [(k * 37) % 101 - 50 for k in range(300)], timed("0", "0.001", "0")),
        trace(1, [(k * 13) % 61 - 30 for k in range(90)], timed("0.1", "0.004", "10")),
        trace(4, [((k * 7) % 23 - 11) * 0.5 for k in range(1200)], timed("-0.05", "0.00025", "20"))])
    c["many-traces-for-an-image"] = record(
        [trace(1, [(i + k) % 7 - 3 for k in range(12)], timed("0", "0.002", str(i))) for i in range(120)])
    c["no-sample-interval"] = record([trace(2, [1, -2, 3, -4, 5], [("DELAY", "0.5")]) for _ in range(3)])
    c["one-sample-traces"] = record([trace(4, [0.0], timed("0", "0.001")), trace(4, [2.0], timed("0", "0.001", "5"))])
    return c


# ---- SEG-Y files for -import_segy -----------------------------------------------------------

def segy_file(fmt, samples, traces, little=False, fields=None, size=None, binary=None):
    """A SEG-Y file of fixed-length traces: EBCDIC blank cards, the binary header's interval,
    samples and format, each trace's header (count, field record number, channel) and samples
    of a pattern; `fields` sets (trace, byte, width, value) more; `size` cuts or pads it."""
    order = "<" if little else ">"
    width = {1: 4, 2: 4, 3: 2, 5: 4, 8: 1}.get(fmt, 4)
    out = bytearray(b"\x40" * 3200 + b"\0" * 400)
    struct.pack_into(order + "hhh", out, 3216, 1000, 0, samples & 0xFFFF)
    struct.pack_into(order + "h", out, 3224, fmt)
    for t in range(traces):
        head = bytearray(240)
        struct.pack_into(order + "ii", head, 8, 1 + t // 2, t + 1)
        struct.pack_into(order + "H", head, 114, samples & 0xFFFF)
        struct.pack_into(order + "h", head, 116, 1000)
        body = bytes(((t * 31 + k * 7) % 251) for k in range(samples * width))
        out += head + body
    stride = 240 + samples * width
    for byte, code, value in binary or []:
        struct.pack_into(order + code, out, byte - 1, value)
    for t, byte, w, value in fields or []:
        struct.pack_into(order + {2: "h", 4: "i"}[w], out, 3600 + t * stride + byte - 1, value)
    if size is not None:
        out = out[:size] + b"\0" * max(0, size - len(out))
    return bytes(out)


def import_segy_corpus():
    return {
        "ieee-big": segy_file(5, 8, 4),
        "ibm-big": segy_file(1, 6, 3),
        "int32": segy_file(2, 5, 2),
        "int16-little": segy_file(3, 7, 5, little=True),
        "int8": segy_file(8, 9, 4),
        "split-numbers": segy_file(5, 3, 6, fields=[(3, 9, 4, 1), (5, 9, 4, 0)]),
        "scalars-and-dates": segy_file(5, 2, 2, fields=[(0, 71, 2, -100), (0, 215, 2, -1000), (0, 109, 2, -25),
                                                        (0, 157, 2, 49), (0, 159, 2, 366), (1, 69, 2, 10)]),
        "trace-count-differs": segy_file(5, 4, 2, fields=[(1, 115, 2, 3)]),
        "cut-short": segy_file(5, 4, 3, size=3600 + 2 * 256 + 100),
        "format-4": segy_file(4, 4, 1),
        "samples-32767": segy_file(3, 32767, 1),
        "rev2-extended": segy_file(5, 4, 2, binary=[(3221, "h", 0), (3501, "H", 0x0200), (3269, "i", 4),
                                                     (3273, "d", 62.5)], fields=[(1, 117, 2, 63)]),
        "fixed-length": segy_file(5, 4, 3, binary=[(3503, "h", 1)], fields=[(1, 115, 2, 9), (2, 115, 2, -1)]),
        "offsets-and-angles": segy_file(5, 2, 3, fields=[(0, 37, 4, 25), (1, 37, 4, -40), (1, 81, 4, 100),
                                                         (2, 89, 2, 2), (2, 117, 2, -1)]),
        "ibm-extremes": segy_file(1, 4, 1, fields=[(0, 241, 4, 0x7FFFFFFF), (0, 245, 4, 0x40000001),
                                                   (0, 249, 4, 0x20000008), (0, 253, 4, -1)]),
        "seismic-unix": segy_file(5, 100, 5)[3600:],
    }


def main():
    sets = {"read_record": read_record_corpus(), "keyword_script": keyword_script_corpus(),
            "trace_table": trace_table_corpus(), "merge_list": merge_list_corpus(),
            "plot_picture": plot_picture_corpus(), "import_segy": import_segy_corpus()}
    total = 0
    for target, files in sets.items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in sorted(files.items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            total += len(data)
        print("%s: %d files" % (target, len(files)))
    print("%d bytes in all" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
