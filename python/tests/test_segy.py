"""quarrix.write_segy writes what the tool's -export_segy writes."""

import types

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool


def test_records_written_as_the_tool_exports_them(tmp_path):
    geode = DATA / "geode_24ch_float32.dat"
    (tmp_path / "list").write_text(f"{geode}\n{geode}\n")
    status, _, err = run_tool("-export_segy", "-list", tmp_path / "list", "-outfile", tmp_path / "tool.sgy")
    assert status == 0, err
    record = quarrix.read(geode)
    quarrix.write_segy([record, record], tmp_path / "module.sgy")
    assert (tmp_path / "module.sgy").read_bytes() == (tmp_path / "tool.sgy").read_bytes()


def test_warnings_and_refusals(tmp_path):
    radar = quarrix.read(DATA / "radar_233tr_int16.ra1")
    with pytest.warns(quarrix.KeywordWarning, match="has no sample interval"):
        quarrix.write_segy(radar, tmp_path / "radar.sgy")
    assert (tmp_path / "radar.sgy").stat().st_size == 3600 + 233 * (240 + 4 * 256)

    built = quarrix.Record()
    built.append(quarrix.Trace(np.zeros(100, np.float32), SAMPLE_INTERVAL="0.001", DESCALING_FACTOR="1"))
    with pytest.raises(quarrix.Seg2Error, match="^record 2, trace 1 has 100 samples and trace 1 of "):
        quarrix.write_segy([radar, built], tmp_path / "radar.sgy")
    assert (tmp_path / "radar.sgy").stat().st_size == 3600 + 233 * (240 + 4 * 256)  # as it was


# --- SEG-Y read back: quarrix.read_segy, -import_segy, and the export's bytes read with struct ---

import math
import struct

from conftest import FIELD_RECORDS


def export_and_import(name, tmp_path):
    """The tool's export of a field record and its import, both with -delay as_written."""
    status, _, err = run_tool("-export_segy", "-infile", DATA / name, "-outfile", tmp_path / "a.sgy",
                              "-delay", "as_written")
    assert status == 0, err
    status, _, err = run_tool("-import_segy", "-infile", tmp_path / "a.sgy", "-outfile", tmp_path / "back.sg2",
                              "-delay", "as_written")
    assert status == 0, err
    return quarrix.read(DATA / name), quarrix.read(tmp_path / "back.sg2")


def numbers(value):
    return [float(v) for v in value.split()]


def whole(value):
    try:
        f = float(value)
    except ValueError:
        return None
    return int(f) if f == int(f) else None


@pytest.mark.parametrize("name", FIELD_RECORDS)
def test_round_trip_keeps_every_mapped_keyword_to_its_fields_resolution(name, tmp_path):
    original, back = export_and_import(name, tmp_path)
    assert len(back) == len(original)
    # The coordinate scalar of the file: every coordinate comes back to its resolution.
    scalar = struct.unpack(">h", (tmp_path / "a.sgy").read_bytes()[3600 + 70:3600 + 72])[0]
    resolution = 1.0 / -scalar if scalar < 0 else 1.0
    for number, (o, b) in enumerate(zip(original, back), start=1):
        ok, bk = o.keywords, b.keywords
        interval = float(ok.get("SAMPLE_INTERVAL", "0") or 0)
        microseconds = math.floor(round(interval * 1e6, 6) + 0.5)  # halves away from zero, as the export rounds
        assert float(bk["SAMPLE_INTERVAL"]) == pytest.approx(microseconds * 1e-6, abs=1e-12)
        assert float(bk["DELAY"]) == pytest.approx(float(ok.get("DELAY", "0")), abs=0.5e-6)
        if whole(ok.get("CHANNEL_NUMBER", "x")) is not None:
            assert int(bk["CHANNEL_NUMBER"]) == whole(ok["CHANNEL_NUMBER"])
        else:
            assert int(bk["CHANNEL_NUMBER"]) == number
        shot = ok.get("SHOT_SEQUENCE_NUMBER", original.keywords.get("SHOT_SEQUENCE_NUMBER"))
        if shot is not None and whole(shot) is not None:
            assert int(bk["SHOT_SEQUENCE_NUMBER"]) == whole(shot)
        for key in ("RECEIVER_LOCATION", "SOURCE_LOCATION"):
            want = (numbers(ok[key]) if key in ok else []) + [0.0, 0.0, 0.0]
            got = numbers(bk[key])
            for w, g in zip(want[:3], got):
                assert g == pytest.approx(w, abs=resolution / 2 + 1e-9), key
        stack = whole(ok.get("STACK", "1")) or 1
        assert int(bk["STACK"]) == stack
        assert bk["DESCALING_FACTOR"] == bk["STACK"]
        for key in ("LOW_CUT_FILTER", "HIGH_CUT_FILTER", "ALIAS_FILTER", "NOTCH_FREQUENCY"):
            if key in ok and numbers(ok[key]) and round(numbers(ok[key])[0]) != 0:
                assert numbers(bk[key])[0] == round(numbers(ok[key])[0]), key
    assert back.keywords.get("UNITS") in (None, "METERS", "FEET")
    assert "C39 SEG Y REV1" in back.keywords["NOTE"]


def test_read_segy_is_what_the_import_writes(tmp_path):
    _, back = export_and_import("vipa_3ch_int32.seg2", tmp_path)
    record = quarrix.read_segy(tmp_path / "a.sgy")
    assert len(record) == len(back)
    for a, b in zip(record, back):
        assert dict(a.keywords) == dict(b.keywords)
        assert np.array_equal(a.data, b.data)
    split = quarrix.read_segy(tmp_path / "a.sgy", split=True)
    assert isinstance(split, list) and len(split) == 1 and len(split[0]) == len(back)
    (tmp_path / "short.sgy").write_bytes(b"\x40" * 3000)
    with pytest.raises(quarrix.Seg2Error, match="fewer than the 3600 of the textual and binary headers"):
        quarrix.read_segy(tmp_path / "short.sgy")


segyio = pytest.importorskip("segyio")


@pytest.mark.parametrize("fmt, endian", [(1, "big"), (5, "big"), (5, "little"), (2, "big"), (3, "big")])
def test_file_written_by_segyio_reads_back(fmt, endian, tmp_path):
    """A SEG-Y file of segyio's own writer (not our export) comes back with its samples and fields."""
    path = str(tmp_path / "segyio.sgy")
    # The layout of an unstructured file, as segyio's create takes it.
    layout = types.SimpleNamespace(format=fmt, samples=list(range(50)), tracecount=6, endian=endian,
                                   iline=189, xline=193)
    rng = np.random.default_rng(fmt)
    traces = []
    with segyio.create(path, layout) as f:
        f.bin.update({segyio.BinField.Interval: 500, segyio.BinField.MeasurementSystem: 2})
        for i in range(6):
            if fmt in (2, 3):
                data = rng.integers(-30000, 30000, 50).astype(np.float32)
            else:
                data = rng.normal(0, 100, 50).astype(np.float32)
            f.trace[i] = data
            f.header[i] = {segyio.TraceField.FieldRecord: 3 + i // 3, segyio.TraceField.TraceNumber: i % 3 + 1,
                           segyio.TraceField.TRACE_SAMPLE_COUNT: 50, segyio.TraceField.TRACE_SAMPLE_INTERVAL: 500,
                           segyio.TraceField.SourceGroupScalar: -100, segyio.TraceField.GroupX: 1250 * i,
                           segyio.TraceField.DelayRecordingTime: -20, segyio.TraceField.NSummedTraces: 2}
        # (segyio's own EBCDIC table puts brackets where code page 037 has other signs: none here.)
        f.text[0] = segyio.tools.create_text_header({1: "WRITTEN BY SEGYIO, A TEST"})
    with segyio.open(path, ignore_geometry=True, endian=endian) as f:
        traces = [np.array(f.trace[i], dtype=np.float32) for i in range(6)]
    status, _, err = run_tool("-import_segy", "-infile", tmp_path / "segyio.sgy", "-outfile", tmp_path / "s", "-split")
    assert status == 0, err
    records = [quarrix.read(tmp_path / "s_0003.seg2"), quarrix.read(tmp_path / "s_0004.seg2")]
    assert [len(r) for r in records] == [3, 3]
    assert records[0].keywords["UNITS"] == "FEET"
    assert "C 1 WRITTEN BY SEGYIO, A TEST" in records[0].keywords["NOTE"]
    for i in range(6):
        trace = records[i // 3][i % 3]
        assert trace.format == {1: 4, 5: 4, 2: 2, 3: 1}[fmt]
        # DESCALING_FACTOR and STACK are equal: the values stored are the values meant.
        assert np.array_equal(trace.to_float(), traces[i])
        k = trace.keywords
        assert (k["SAMPLE_INTERVAL"], k["DELAY"], k["CHANNEL_NUMBER"], k["STACK"]) == ("0.0005", "-0.02", str(i % 3 + 1), "2")
        assert numbers(k["RECEIVER_LOCATION"]) == [12.5 * i, 0, 0]
    assert [len(r) for r in quarrix.read_segy(tmp_path / "segyio.sgy", split=True)] == [3, 3]


def test_export_fields_read_with_struct(tmp_path):
    """The export's new fields, read from its bytes: offset along y, trace type, units, time scalar, card 39."""
    record = quarrix.Record()
    record.keywords["UNITS"] = "CENTIMETERS"
    record.keywords["TRACE_SORT"] = "COMMON_RECEIVER"
    for i, (kind, y) in enumerate([("DEAD", 1500), ("TEST_DATA", -400)]):
        record.append(quarrix.Trace(np.ones(4, np.float32), SAMPLE_INTERVAL="0.001", DESCALING_FACTOR="1",
                                    TRACE_TYPE=kind, RECEIVER_LOCATION=f"0 {y}", SOURCE_LOCATION="0 0",
                                    DELAY="-0.0025", LOW_CUT_FILTER="10 18"))
    with pytest.warns(quarrix.KeywordWarning, match="time scalar of bytes 215-216"):
        quarrix.write_segy(record, tmp_path / "f.sgy")
    b = (tmp_path / "f.sgy").read_bytes()
    assert b[3200 - 80:3200].decode("cp037").rstrip() == "C40 END TEXTUAL HEADER"
    assert b[3200 - 160:3200 - 80].decode("cp037").rstrip() == "C39 SEG Y REV1"
    fold, sorting = struct.unpack(">hh", b[3226:3230])
    assert (fold, sorting) == (2, 6)
    assert struct.unpack(">h", b[3254:3256])[0] == 1  # metres
    for t, (ident, use, offset) in enumerate([(2, 1, 15), (1, 2, -4)]):
        h = b[3600 + t * (240 + 16):][:240]
        assert struct.unpack(">hh", h[28:30] + h[34:36]) == (ident, use)
        assert struct.unpack(">i", h[36:40])[0] == offset
        assert struct.unpack(">h", h[108:110])[0] * 1e-3 / -struct.unpack(">h", h[214:216])[0] * 1e3 == -2.5
        assert struct.unpack(">h", h[152:154])[0] == 18


def test_record_without_traces_is_named(tmp_path):
    with pytest.raises(quarrix.Seg2Error, match="^record 1 of the list has no traces$"):
        quarrix.write_segy([quarrix.Record()], tmp_path / "e.sgy")
    assert not (tmp_path / "e.sgy").exists()


# --- The rules of the import and export, as read_segy and write_segy follow them ---

def segy_bytes(fmt, words, samples, interval=1000, headers=None, binary=None):
    """A big-endian SEG-Y file built here: `words` the stored 32-bit words (or 16-bit values) of
    each trace, `headers` a dict of one-based byte position: (struct code, value) per trace."""
    text = b"\x40" * 3200
    head = bytearray(400)
    struct.pack_into(">hhh", head, 16, interval, 0, samples)
    struct.pack_into(">h", head, 24, fmt)
    for position, (code, value) in (binary or {}).items():
        struct.pack_into(">" + code, head, position - 3201, value)
    out = bytearray(text + bytes(head))
    for t, trace in enumerate(words):
        h = bytearray(240)
        struct.pack_into(">i", h, 8, 1)
        struct.pack_into(">hh", h, 114, samples, interval)
        for position, (code, value) in (headers[t] if headers else {}).items():
            struct.pack_into(">" + code, h, position - 1, value)
        out += h + struct.pack(">%d%s" % (samples, "h" if fmt == 3 else "I"), *trace)
    return bytes(out)


def ibm_value(word):
    """The float32 an IBM word stands for, from its bits: F x 2^(4E - 280), exact in a double,
    rounded once to single precision; beyond it +-FLT_MAX."""
    fraction, exponent, negative = word & 0xFFFFFF, (word >> 24) & 0x7F, word >> 31
    value = math.ldexp(fraction, 4 * exponent - 280)
    largest = float(np.finfo(np.float32).max)
    clamped = value > largest
    f = np.float32(largest if clamped else value)
    return (-f if negative else f), clamped


def test_ibm_words_read_exactly(tmp_path):
    rng = np.random.default_rng(34)
    words = [0x40000001, 0x390012C1, 0x7FFFFFFF, 0x80000000, 0x20000008, 0x2000000C, 0x1E123456, 0x42640000]
    words += [int(w) for w in rng.integers(0, 2**32, 2000, dtype=np.uint64)]
    (tmp_path / "ibm.sgy").write_bytes(segy_bytes(1, [words], len(words)))
    expected = [ibm_value(w) for w in words]
    clamped = sum(c for _, c in expected)
    with pytest.warns(quarrix.KeywordWarning, match=f": {clamped} IBM samples are beyond single precision"):
        record = quarrix.read_segy(tmp_path / "ibm.sgy")
    got = record[0].data
    assert got.dtype == np.float32
    want = np.array([v for v, _ in expected], dtype=np.float32)
    assert np.array_equal(got.view(np.uint32), want.view(np.uint32))
    assert float(got[0]) == 2.0**-24 and float(got[1]) == 4801 * 2.0**-52


def test_revision_2_file_read_by_segyio(tmp_path):
    record = quarrix.Record()
    for i in range(3):
        record.append(quarrix.Trace(np.arange(10, dtype=np.float32) * (i + 1), SAMPLE_INTERVAL="0.0000625",
                                    DESCALING_FACTOR="1", RECEIVER_LOCATION=f"{2 * i} 0 0"))
    quarrix.write_segy(record, tmp_path / "r2.sgy", revision=2)
    b = (tmp_path / "r2.sgy").read_bytes()
    assert struct.unpack(">H", b[3500:3502])[0] == 0x0200
    assert struct.unpack(">d", b[3272:3280])[0] == 62.5
    with segyio.open(str(tmp_path / "r2.sgy"), ignore_geometry=True) as f:
        assert f.tracecount == 3
        assert f.bin[segyio.BinField.Interval] == 63
        for i in range(3):
            assert np.array_equal(f.trace[i], np.arange(10, dtype=np.float32) * (i + 1))
            assert f.header[i][segyio.TraceField.offset] == 2 * i
    back = quarrix.read_segy(tmp_path / "r2.sgy")
    assert [t.keywords["SAMPLE_INTERVAL"] for t in back] == ["0.0000625"] * 3
    # The same bytes as -export_segy -revision 2 of the same record.
    record.write(tmp_path / "r2.sg2")
    status, _, err = run_tool("-export_segy", "-infile", tmp_path / "r2.sg2", "-outfile", tmp_path / "tool.sgy",
                              "-revision", "2")
    assert status == 0, err
    module = bytearray(b)
    tool = bytearray((tmp_path / "tool.sgy").read_bytes())
    assert len(module) == len(tool)
    # (Card 1 names the record: the tool's names its file, the module's "record 1".)
    assert module[80:] == tool[80:]
    with pytest.raises(ValueError, match="revision must be 1"):
        quarrix.write_segy(record, tmp_path / "r3.sgy", revision=3)


def test_segyio_file_to_seg2_and_back_keeps_samples_offsets_coordinates(tmp_path):
    path = str(tmp_path / "segyio.sgy")
    layout = types.SimpleNamespace(format=5, samples=list(range(40)), tracecount=8, endian="big",
                                   iline=189, xline=193)
    rng = np.random.default_rng(7)
    data = [rng.normal(0, 50, 40).astype(np.float32) for _ in range(8)]
    with segyio.create(path, layout) as f:
        f.bin.update({segyio.BinField.Interval: 250, segyio.BinField.MeasurementSystem: 1})
        for i in range(8):
            f.trace[i] = data[i]
            f.header[i] = {segyio.TraceField.FieldRecord: 1, segyio.TraceField.TraceNumber: i + 1,
                           segyio.TraceField.TRACE_SAMPLE_COUNT: 40, segyio.TraceField.TRACE_SAMPLE_INTERVAL: 250,
                           segyio.TraceField.SourceGroupScalar: -10, segyio.TraceField.SourceX: 5000,
                           segyio.TraceField.SourceY: 200, segyio.TraceField.GroupX: 5000 + 250 * (i - 3),
                           segyio.TraceField.GroupY: 200, segyio.TraceField.offset: 25 * (i - 3),
                           segyio.TraceField.CoordinateUnits: 1}
    record = quarrix.read_segy(tmp_path / "segyio.sgy")
    quarrix.write_segy(record, tmp_path / "back.sgy")
    with segyio.open(str(tmp_path / "back.sgy"), ignore_geometry=True) as f:
        for i in range(8):
            assert np.array_equal(f.trace[i], data[i])
            h = f.header[i]
            scale = -h[segyio.TraceField.SourceGroupScalar]
            assert h[segyio.TraceField.offset] == 25 * (i - 3)
            assert h[segyio.TraceField.GroupX] / scale == (5000 + 250 * (i - 3)) / 10
            assert h[segyio.TraceField.SourceX] / scale == 500
            assert h[segyio.TraceField.GroupY] / scale == 20 and h[segyio.TraceField.SourceY] / scale == 20


def test_offsets_without_coordinates_kept(tmp_path):
    """As Seismic Unix writes a line without coordinates: the receivers at x = offset."""
    path = str(tmp_path / "offsets.sgy")
    layout = types.SimpleNamespace(format=5, samples=list(range(5)), tracecount=4, endian="big", iline=189,
                                   xline=193)
    with segyio.create(path, layout) as f:
        f.bin.update({segyio.BinField.Interval: 1000})
        for i in range(4):
            f.trace[i] = np.full(5, i, dtype=np.float32)
            f.header[i] = {segyio.TraceField.FieldRecord: 1, segyio.TraceField.offset: 10 * i - 15,
                           segyio.TraceField.TRACE_SAMPLE_COUNT: 5}
    with pytest.warns(quarrix.KeywordWarning, match="the traces have offsets but no coordinates; receivers placed at "
                                                    "x = offset from a source at x = 0"):
        record = quarrix.read_segy(path)
    assert [t.keywords["RECEIVER_LOCATION"] for t in record] == ["-15 0 0", "-5 0 0", "5 0 0", "15 0 0"]
    assert {t.keywords["SOURCE_LOCATION"] for t in record} == {"0 0 0"}
    quarrix.write_segy(record, tmp_path / "back.sgy")
    with segyio.open(str(tmp_path / "back.sgy"), ignore_geometry=True) as f:
        assert [f.header[i][segyio.TraceField.offset] for i in range(4)] == [-15, -5, 5, 15]


def test_fixed_length_and_split_rules(tmp_path):
    # The fixed-length flag: the binary header's count, with the warning.
    words = [[1, 2], [3, 4]]
    headers = [{}, {115: ("h", 7)}]
    (tmp_path / "fixed.sgy").write_bytes(segy_bytes(3, words, 2, headers=headers, binary={3503: ("h", 1)}))
    with pytest.warns(quarrix.KeywordWarning, match="trace 2's header says 7 samples; the file is fixed-length "
                                                    "with 2, as read"):
        record = quarrix.read_segy(tmp_path / "fixed.sgy")
    assert len(record) == 2 and len(record[1].data) == 2
    # A record of more than 16383 traces, refused before any is read.
    many = [[0]] * 16384
    (tmp_path / "many.sgy").write_bytes(segy_bytes(3, many, 1))
    with pytest.raises(quarrix.Seg2Error, match="the field record 1 \\(bytes 9-12\\) has 16384 traces, from trace 1; "
                                                "a SEG-2 record holds at most 16383"):
        quarrix.read_segy(tmp_path / "many.sgy", split=True)
