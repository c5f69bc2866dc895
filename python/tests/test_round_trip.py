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
