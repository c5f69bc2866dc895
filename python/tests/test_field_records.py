"""The field records read with the keywords and samples the tool prints and extracts."""

import re

import numpy as np
import pytest

import quarrix
from conftest import DATA, FIELD_RECORDS, run_tool


def block_text(keywords):
    """A string sub-block as the tool's full report prints it: NOTE last."""
    items = [(k, v) for k, v in keywords.items() if k != "NOTE"]
    items += [(k, v) for k, v in keywords.items() if k == "NOTE"]
    return "".join(f"{k}:  {v}\n" for k, v in items)


@pytest.mark.parametrize("name", FIELD_RECORDS)
def test_keywords_and_rms_as_printed(name):
    record = quarrix.read(DATA / name)
    status, out, _ = run_tool("-print", "-infile", DATA / name)
    assert status == 0
    head, *sections = re.split(r"\nTrace \d+\n", out)
    assert len(sections) == len(record)
    assert "String Sub-block of File Descriptor Block\n" + block_text(record.keywords) in head
    for trace, section in zip(record, sections):
        assert "String Sub-block of Trace Block\n" + block_text(trace.keywords) in section
        if trace.format != 3:
            printed = float(section.split("RMS value of trace = ")[1].split()[0])
            p = trace.parameters
            rms = np.sqrt(np.mean(trace.data.astype(np.float64) ** 2)) * p.descaling_factor / (p.stack or 1)
            assert f"{rms:.2e}" == f"{printed:.2e}"


@pytest.mark.parametrize("name", [n for n in FIELD_RECORDS if not n.startswith("smartseis")])
def test_to_float_is_what_extract_writes(name, tmp_path):
    record = quarrix.read(DATA / name)
    status, _, err = run_tool("-extract_traces", "-infile", DATA / name, "-tracefile", tmp_path / "t.raw")
    assert status == 0, err
    raw = np.fromfile(tmp_path / "t.raw", dtype=np.float32).reshape(len(record), -1)
    for i, trace in enumerate(record):
        np.testing.assert_array_equal(trace.to_float(), raw[i])


def test_segd_samples_decoded():
    trace = quarrix.read(DATA / "smartseis_1ch_segd20.seg2")[0]
    assert trace.format == 3 and len(trace) == 2048
    assert trace.data.dtype == np.int32 and not trace.data.flags.writeable
    assert list(trace.data[:5]) == [-20, -22, -27, -32, -38]
    factor = np.float32(float(trace.keywords["DESCALING_FACTOR"])) / np.float32(trace.keywords["STACK"])
    np.testing.assert_array_equal(trace.to_float()[:5], np.float32([-20, -22, -27, -32, -38]) * factor)


def test_parameters_as_the_concise_table_shows_them():
    record = quarrix.read(DATA / "geode_24ch_float32.dat")
    p = record[1].parameters
    assert p == (-0.5, 0.0026974, 0.001, 1, (2.0, 0.0, 0.0), (-5.0, 0.0, 0.0))
    assert p.receiver_location.x == 2.0 and p.stack == 1
