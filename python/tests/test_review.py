"""quarrix.write_review: the page of records in memory, as the tool's -review writes it for the
same records and picks (the page in a browser is tested in tests/review)."""

import json
import re

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool


def page_data(path):
    text = path.read_text()
    found = re.search(r'<script type="application/json" id="line"[^>]*>(.*?)</script>', text, re.S)
    return json.loads(found.group(1))


def test_the_page_of_a_record_is_the_tools(tmp_path, monkeypatch):
    monkeypatch.chdir(DATA)
    quarrix.write_review(quarrix.read("geode_24ch_float32.dat"), tmp_path / "module.html")
    status, _, err = run_tool("-review", "-infile", "geode_24ch_float32.dat", "-outfile", tmp_path / "tool.html")
    assert status == 0, err
    assert (tmp_path / "module.html").read_bytes() == (tmp_path / "tool.html").read_bytes()


def test_picks_given_as_arrays_or_a_csv(tmp_path, monkeypatch):
    monkeypatch.chdir(DATA)
    record = quarrix.read("geode_24ch_float32.dat")
    picks = np.zeros(len(record), dtype=[("trace", "<i8"), ("time", "<f8"), ("quality", "<f8")])
    picks["trace"] = np.arange(1, len(record) + 1)
    picks["time"] = 0.01 + 0.001 * np.arange(len(record))
    picks["quality"] = 0.5
    picks["time"][3] = np.nan
    quarrix.write_review([record], tmp_path / "given.html", picks=[picks], tmin=0.005, tmax=0.05)
    data = page_data(tmp_path / "given.html")
    assert data["tmin"] == 0.005 and data["tmax"] == 0.05
    traces = data["shots"][0]["traces"]
    assert [t["time"] for t in traces[:5]] == [0.01, 0.011, 0.012, None, 0.014]
    assert traces[0]["quality"] == 0.5
    # The same picks through a CSV written by write_picks.
    quarrix.write_picks(record, tmp_path / "given.csv", picks=picks)
    quarrix.write_review(record, tmp_path / "csv.html", picks=tmp_path / "given.csv", tmin=0.005, tmax=0.05)
    from_csv = page_data(tmp_path / "csv.html")["shots"][0]["traces"]
    # (the CSV's times are written to the nanosecond)
    assert [(t["time"], t["quality"]) for t in from_csv] == [
        (None if t["time"] is None else pytest.approx(t["time"], abs=1e-12), t["quality"]) for t in traces]


def test_refusals(tmp_path, monkeypatch):
    monkeypatch.chdir(DATA)
    record = quarrix.read("geode_24ch_float32.dat")
    with pytest.raises(ValueError, match="must end in .html"):
        quarrix.write_review(record, tmp_path / "page.htm")
    with pytest.raises(ValueError, match="tmax must be above tmin"):
        quarrix.write_review(record, tmp_path / "page.html", tmin=0.1, tmax=0.05)
    (tmp_path / "record.html").write_bytes((DATA / "geode_24ch_float32.dat").read_bytes())
    with pytest.raises(FileExistsError):
        quarrix.write_review(record, tmp_path / "record.html")
    assert not (tmp_path / "page.html").exists() and not (tmp_path / "page.htm").exists()
