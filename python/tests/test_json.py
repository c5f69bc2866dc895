"""record.to_json() is the document of the tool's -print -json."""

import json

import numpy as np
import pytest

import quarrix
from conftest import DATA, FIELD_RECORDS, run_tool


@pytest.mark.parametrize("name", FIELD_RECORDS)
def test_field_records_as_the_tool_prints_them(name):
    status, out, err = run_tool("-print", "-json", "-infile", DATA / name)
    assert status == 0, err
    assert quarrix.read(str(DATA / name)).to_json() == json.loads(out.encode("latin-1"))


def test_edits_and_built_records(tmp_path):
    record = quarrix.Record()
    record.keywords["UNITS"] = "FEET"
    record.append(quarrix.Trace(np.array([3, -4], np.int16), STACK=1, DESCALING_FACTOR=2, DELAY=0,
                                SAMPLE_INTERVAL="0.001", RECEIVER_LOCATION="1 2 3", SOURCE_LOCATION=0))
    document = record.to_json()
    assert document["file"] == "" and document["keywords"] == {"UNITS": "FEET"}
    trace = document["traces"][0]
    assert (trace["format"], trace["samples"], trace["receiver_location"]) == (1, 2, [1.0, 2.0, 3.0])
    record.write(tmp_path / "b.seg2")
    _, out, _ = run_tool("-print", "-json", "-infile", tmp_path / "b.seg2")
    assert json.loads(out)["traces"] == document["traces"]
    with pytest.warns(quarrix.KeywordWarning, match="Keyword STACK not found"):
        del record[0].keywords["STACK"]
        record.to_json()


def test_a_trace_without_its_keywords():
    """Missing numbers are None in the document; the samples of a trace without DESCALING_FACTOR
    are in their own units (factor 1) in to_float, parameters and "rms"; a written 0 stays 0."""
    record = quarrix.Record()
    record.append(quarrix.Trace(np.array([3, -4], np.int16)))
    record.append(quarrix.Trace(np.array([3, -4], np.int16), DESCALING_FACTOR="0", STACK=2))
    with pytest.warns(quarrix.KeywordWarning, match="Keyword DESCALING_FACTOR not found"):
        document = record.to_json()
    missing, zero = document["traces"]
    for key in ("sample_interval", "delay", "descaling_factor", "stack", "receiver_location", "source_location"):
        assert missing[key] is None, key
    assert missing["rms"] == pytest.approx(np.sqrt(12.5))
    assert (zero["descaling_factor"], zero["stack"], zero["rms"]) == (0.0, 2, 0.0)
    with pytest.warns(quarrix.KeywordWarning, match="Keyword DESCALING_FACTOR not found"):
        assert record[0].to_float().tolist() == [3.0, -4.0]
    with pytest.warns(quarrix.KeywordWarning, match="Keyword DESCALING_FACTOR not found"):
        assert record[0].parameters.descaling_factor == 1.0
    assert record[1].to_float().tolist() == [0.0, 0.0]
