"""Records written by the module read back the same, byte for byte as the tool lays them out."""

import numpy as np
import pytest

import quarrix
from conftest import DATA, FIELD_RECORDS, tool_copy


@pytest.mark.parametrize("name", FIELD_RECORDS)
def test_field_record_written_as_the_tool_writes_it(name, tmp_path):
    quarrix.read(DATA / name).write(tmp_path / "module.seg2")
    tool_copy(DATA / name, tmp_path / "tool.seg2")
    assert (tmp_path / "module.seg2").read_bytes() == (tmp_path / "tool.seg2").read_bytes()


@pytest.mark.parametrize("length", [100, 200000])  # records of short traces are read another way
@pytest.mark.parametrize("dtype, code", [(np.int16, 1), (np.int32, 2), (np.float32, 4), (np.float64, 5)])
def test_each_stored_format_round_trips(dtype, code, length, tmp_path):
    values = (np.arange(-length // 2, length // 2) * 37 % 30011).astype(dtype)
    record = quarrix.Record()
    record.keywords["UNITS"] = "METERS"
    record.append(quarrix.Trace(values, SAMPLE_INTERVAL="0.0005", DELAY="-0.01"))
    record.append(quarrix.Trace(values[:0]))
    record.write(tmp_path / "r.seg2")

    back = quarrix.read(tmp_path / "r.seg2")
    assert len(back) == 2
    assert back[0].format == code and back[0].data.dtype == dtype
    np.testing.assert_array_equal(back[0].data, values)
    assert dict(back[0].keywords) == {"DELAY": "-0.01", "SAMPLE_INTERVAL": "0.0005"}
    assert len(back[1]) == 0 and back[1].data.size == 0
    assert dict(back.keywords) == {"UNITS": "METERS"}


def test_segd_record_keeps_its_packed_bytes_after_an_edit(tmp_path):
    record = quarrix.read(DATA / "smartseis_1ch_segd20.seg2")
    record[0].keywords["LINE_ID"] = "7"
    record.write(tmp_path / "r.seg2")
    back = quarrix.read(tmp_path / "r.seg2")
    assert back[0].format == 3 and back[0].keywords["LINE_ID"] == "7"
    np.testing.assert_array_equal(back[0].data, record[0].data)
    assert list(back[0].data[:5]) == [-20, -22, -27, -32, -38]


def test_a_large_record_reads_as_its_bytes_and_its_arrays_outlive_it(tmp_path):
    """A record of many megabytes of samples (read into one block of memory for all its traces):
    every trace holds the bytes at its place in the file, read here with struct and NumPy; an
    array kept from it stays valid after the record is gone; an edited copy writes back."""
    import gc
    import struct

    kinds = [np.float32, np.int16, np.float64, np.int32, np.float32]
    record = quarrix.Record()
    for k, dtype in enumerate(kinds):
        values = ((np.arange(700001) * (k + 3)) % 20011 - 10000).astype(dtype)
        record.append(quarrix.Trace(values, SAMPLE_INTERVAL="0.0005"))
    path = tmp_path / "large.seg2"
    record.write(path)
    raw = path.read_bytes()
    assert len(raw) > 8 << 20  # records of fewer bytes of samples are read trace by trace

    back = quarrix.read(path)
    count = struct.unpack_from("<H", raw, 6)[0]
    assert len(back) == count == len(kinds)
    for i in range(count):
        pointer = struct.unpack_from("<I", raw, 32 + 4 * i)[0]
        block_size, _, samples = struct.unpack_from("<HII", raw, pointer + 2)
        dtype = np.dtype(kinds[i]).newbyteorder("<")
        expected = np.frombuffer(raw, dtype, samples, pointer + block_size)
        np.testing.assert_array_equal(back[i].data, expected)
        np.testing.assert_array_equal(back[i].data, record[i].data)

    kept = back[4].data
    back[1].data[:] = 7
    back.write(tmp_path / "edited.seg2")
    del back
    gc.collect()
    np.testing.assert_array_equal(kept, record[4].data)
    edited = quarrix.read(tmp_path / "edited.seg2")
    assert (edited[1].data == 7).all()
    np.testing.assert_array_equal(edited[2].data, record[2].data)
