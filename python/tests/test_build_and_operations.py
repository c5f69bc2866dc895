"""Records built from arrays, and the record operations, against what the tool does."""

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool

CONCISE_HEAD = "  No.      Code   Samples    Stacks"


def test_record_built_from_arrays_prints_with_the_tool(tmp_path):
    record = quarrix.Record()
    record.keywords["UNITS"] = "FEET"
    for i, dtype in enumerate([np.int16, np.int32, np.float32, np.float64]):
        record.append(quarrix.Trace(np.arange(100, dtype=dtype), DELAY="-0.25", DESCALING_FACTOR=2,
                                    SAMPLE_INTERVAL="0.0005", STACK=3, RECEIVER_LOCATION=f"{i * 2.5} 1 0",
                                    SOURCE_LOCATION="-5"))
    record.write(tmp_path / "built.seg2")
    status, out, err = run_tool("-print", "-concise", "-infile", tmp_path / "built.seg2")
    assert status == 0 and err == ""
    assert out.startswith("Information about the SEG-2 record\n\nNumber of traces = 4\nSpatial units: FEET\n")
    rows = out.split(CONCISE_HEAD)[1].splitlines()[1:]
    assert rows == [
        f"{i + 1:5}{code:10}       100         3   -2.500e-01    2.000e+00    5.000e-04    {i * 2.5:.3e}"
        "    1.000e+00    0.000e+00   -5.000e+00    0.000e+00    0.000e+00"
        for i, code in enumerate([1, 2, 4, 5])]


def test_trace_refuses_what_has_no_format():
    with pytest.raises(TypeError):
        quarrix.Trace(np.zeros(3, np.int64))
    with pytest.raises(ValueError):
        quarrix.Trace(np.zeros((2, 3), np.int16))


def tool_result(tmp_path, *command):
    status, _, err = run_tool(*command, "-outfile", tmp_path / "tool.seg2")
    assert status == 0, err
    return quarrix.read(tmp_path / "tool.seg2")


def assert_same_samples(a, b):
    assert len(a) == len(b)
    for x, y in zip(a, b):
        np.testing.assert_array_equal(x.data, y.data)


@pytest.mark.parametrize("start, stop, first, last", [(1, 3, 2, 3), (-2, 24, 23, 24), (0, 1, 1, 1)])
def test_zero_is_half_open_like_a_slice(geode, tmp_path, start, stop, first, last):
    geode.zero(start, stop)
    expected = tool_result(tmp_path, "-zero_traces", first, last, "-infile", DATA / "geode_24ch_float32.dat")
    assert_same_samples(geode, expected)


@pytest.mark.parametrize("start, stop", [(2, 2), (3, 1), (0, 25), (-30, 2)])
def test_zero_refuses_ranges_as_the_tool_does(geode, start, stop):
    with pytest.raises(quarrix.Seg2Error, match="^Class: seg2record. Function: zero_traces. Error in trace indices.$"):
        geode.zero(start, stop)


def test_delete_and_append(geode, tmp_path):
    del geode[-1]
    del geode[3]
    geode.append(geode[0])
    expected = quarrix.read(DATA / "geode_24ch_float32.dat")
    assert len(geode) == 23
    np.testing.assert_array_equal(geode[3].data, expected[4].data)
    np.testing.assert_array_equal(geode[22].data, expected[0].data)
    with pytest.raises(IndexError):
        geode[23]
    with pytest.raises(IndexError):
        del geode[-24]


@pytest.mark.parametrize("name, factor", [("radar_233tr_int16.ra1", 2.9), ("vipa_3ch_int32.seg2", -1.5),
                                          ("summit_60ch_float32.seg2", 0.25)])
def test_scale_as_the_tool_scales(name, factor, tmp_path):
    record = quarrix.read(DATA / name)
    record.scale(factor)
    assert_same_samples(record, tool_result(tmp_path, "-scale_traces", factor, "-infile", DATA / name))


def test_int16_scaling_wraps():
    record = quarrix.Record()
    record.append(quarrix.Trace(np.array([32767, 100, -32768], np.int16)))
    record.scale(2)
    assert list(record[0].data) == [-2, 200, 0]


@pytest.mark.parametrize("operation", ["add", "subtract"])
def test_stack_and_subtract_as_the_tool_does(operation, tmp_path):
    path = DATA / "strataview_24ch_int32.dat"
    record, other = quarrix.read(path), quarrix.read(path)
    other.scale(3)
    other.write(tmp_path / "other.dat")
    getattr(record, "stack" if operation == "add" else "subtract")(other)
    expected = tool_result(tmp_path, "-stack_traces", operation, "-infile1", path, "-infile2", tmp_path / "other.dat")
    assert_same_samples(record, expected)
    assert_same_samples(other, quarrix.read(tmp_path / "other.dat"))  # other is left as it was


def test_incompatible_records_report_as_the_tool_does(tmp_path):
    path = DATA / "geode_24ch_float32.dat"
    record, other = quarrix.read(path), quarrix.read(path)
    other[1].keywords["DELAY"] = "0"
    other[2].keywords["RECEIVER_LOCATION"] = "99"
    other.write(tmp_path / "other.dat")
    status, _, err = run_tool("-stack_traces", "add", "-infile1", path, "-infile2", tmp_path / "other.dat",
                              "-outfile", tmp_path / "out.dat")
    assert status == 1
    assert record.check_compatible(other) == err.splitlines()[:-1]
    before = record[1].data.copy()
    with pytest.raises(quarrix.Seg2Error) as refused:
        record.stack(other)
    assert str(refused.value) == err.rstrip("\n")
    np.testing.assert_array_equal(record[1].data, before)


def test_location_differences_are_warnings(geode):
    other = quarrix.read(DATA / "geode_24ch_float32.dat")
    other[0].keywords["SOURCE_LOCATION"] = "1"
    assert geode.check_compatible(other) == ["WARNING: The source locations do not match."]
    with pytest.warns(quarrix.KeywordWarning, match="source locations"):
        geode.stack(other)
    np.testing.assert_array_equal(geode[0].data, other[0].data * 2)


def test_segd_records_cannot_be_scaled_or_stacked():
    record = quarrix.read(DATA / "smartseis_1ch_segd20.seg2")
    with pytest.raises(quarrix.Seg2Error, match="^Scaling is not implemented for data in SEG-D format.$"):
        record.scale(2)
    with pytest.raises(quarrix.Seg2Error, match="^Stacking is not implemented for data in SEG-D format.$"):
        record.stack(record)
    with pytest.raises(quarrix.Seg2Error, match="^Scaling is not implemented for data in SEG-D format.$"):
        record.subtract(record)
