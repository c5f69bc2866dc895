"""First breaks: the tool's -pick_first_breaks outputs read back with independent readers (csv,
json, a small .sgt parser), and the module's pick_first_breaks, write_picks and times."""

import csv
import io
import json
import math

import numpy as np
import pytest

import quarrix
from conftest import DATA, FIELD_RECORDS, run_tool

WITH_INTERVAL = [name for name in FIELD_RECORDS if not name.startswith("radar")]


def parse_sgt(text):
    """(points, measurements) of an .sgt file: [(x, z)], [(s, g, t)] with 1-based point numbers."""
    lines = [line for line in text.splitlines() if line.strip()]
    n = int(lines[0].split("#")[0])
    assert lines[1].startswith("#")
    points = [tuple(map(float, line.split())) for line in lines[2:2 + n]]
    m = int(lines[2 + n].split("#")[0])
    assert lines[3 + n].startswith("#")
    measures = []
    for line in lines[4 + n:4 + n + m]:
        s, g, t = line.split()
        measures.append((int(s), int(g), float(t)))
    assert len(lines) == 4 + n + m
    return points, measures


@pytest.mark.parametrize("name", WITH_INTERVAL)
def test_outputs_agree_with_the_module_on_every_field_record(name, tmp_path):
    path = DATA / name
    status, out, err = run_tool("-pick_first_breaks", "-infile", path)
    assert status == 0, err
    rows = list(csv.DictReader(io.StringIO(out)))
    record = quarrix.read(path)
    with _any_warnings():
        picks = record.pick_first_breaks()
    assert picks.dtype.names == ("trace", "time", "quality")
    assert len(rows) == len(record) == len(picks)
    for row, pick in zip(rows, picks):
        assert int(row["trace"]) == pick["trace"]
        if math.isnan(pick["time"]):
            assert row["time"] == "" and row["quality"] == ""
        else:
            # Times are written to the nanosecond, qualities to 3 decimals.
            assert float(row["time"]) == pytest.approx(pick["time"], abs=5.0001e-10)
            assert float(row["quality"]) == pytest.approx(pick["quality"], abs=5.0001e-4)
            assert 0.0 <= pick["quality"] <= 1.0
            assert pick["time"] >= 0.0

    # .sgt: every pick whose trace has both positions, at its points; .json: the same picks.
    assert run_tool("-pick_first_breaks", "-infile", path, "-outfile", tmp_path / "p.sgt")[0] == 0
    points, measures = parse_sgt((tmp_path / "p.sgt").read_text())
    assert [p[0] for p in points] == sorted(p[0] for p in points)
    kept = [r for r in rows if r["time"] and r["source_x"] and r["receiver_x"] and r["receiver_x"] != r["source_x"]]
    assert len(measures) == len(kept)  # in trace order
    for (s, g, t), row in zip(measures, kept):
        assert t == float(row["time"]) and s != g
        assert points[s - 1][0] == float(row["source_x"])
        assert points[g - 1][0] == float(row["receiver_x"])
        assert points[g - 1][1] == float(row["receiver_z"] or 0)
    assert run_tool("-pick_first_breaks", "-infile", path, "-outfile", tmp_path / "p.json")[0] == 0
    doc = json.loads((tmp_path / "p.json").read_text())
    assert [r["file"] for r in doc["records"]] == [str(path)]
    times = [p["time"] for p in doc["records"][0]["picks"]]
    assert times == [None if math.isnan(t) else t for t in picks["time"]]

    # write_picks writes what the tool writes, the record named by the path it was read from.
    quarrix.write_picks(record, tmp_path / "module.csv")
    assert (tmp_path / "module.csv").read_text() == out


def test_write_picks_of_many_records_as_the_tool_picks_a_list(tmp_path):
    # The records are picked several at a time: the file, the warnings and the refusal are still
    # those of the records one after the other, in the order given.
    names = WITH_INTERVAL + WITH_INTERVAL[::-1]
    (tmp_path / "all.list").write_text("".join(str(DATA / n) + "\n" for n in names))
    status, out, err = run_tool("-pick_first_breaks", "-list", tmp_path / "all.list")
    assert status == 0, err
    records = [quarrix.read(DATA / n) for n in names]
    import warnings
    with warnings.catch_warnings(record=True) as told:
        warnings.simplefilter("always")
        quarrix.write_picks(records, tmp_path / "module.csv")
    assert (tmp_path / "module.csv").read_text() == out
    assert [str(w.message) for w in told if "receiver positions" in str(w.message)] == \
        [line for line in err.splitlines() if "receiver positions" in line]

    radar = quarrix.read(DATA / "radar_233tr_int16.ra1")
    with warnings.catch_warnings(record=True) as told:
        warnings.simplefilter("always")
        with pytest.raises(quarrix.Seg2Error, match="has no SAMPLE_INTERVAL"):
            quarrix.write_picks(records[:2] + [radar] + records[2:], tmp_path / "refused.csv")
    assert not (tmp_path / "refused.csv").exists()
    (tmp_path / "two.list").write_text("".join(str(DATA / n) + "\n" for n in names[:2]))
    before = [line for line in run_tool("-pick_first_breaks", "-list", tmp_path / "two.list")[2].splitlines()
              if "receiver positions" in line]
    assert [str(w.message) for w in told if "receiver positions" in str(w.message)] == before


class _any_warnings:
    def __enter__(self):
        import warnings
        self._catch = warnings.catch_warnings()
        self._catch.__enter__()
        warnings.simplefilter("ignore")

    def __exit__(self, *exc):
        return self._catch.__exit__(*exc)


def test_the_radar_record_has_no_sample_interval(tmp_path):
    radar = DATA / "radar_233tr_int16.ra1"
    status, out, err = run_tool("-pick_first_breaks", "-infile", radar, "-outfile", tmp_path / "p.csv")
    assert (status, out) == (1, "")
    assert err == f"{radar} has no SAMPLE_INTERVAL; first breaks need the time of each sample.\n"
    assert not (tmp_path / "p.csv").exists()
    with pytest.raises(quarrix.Seg2Error, match="has no SAMPLE_INTERVAL; first breaks need"):
        quarrix.read(radar).pick_first_breaks()


def test_a_list_in_list_order(tmp_path):
    geode, vipa = DATA / "geode_24ch_float32.dat", DATA / "vipa_3ch_int32.seg2"
    (tmp_path / "day.list").write_text(f"# two shots\n{geode}\n\n  {vipa}  \n")
    status, out, err = run_tool("-pick_first_breaks", "-list", tmp_path / "day.list")
    assert status == 0, err
    assert err == f"{vipa}: no receiver positions; picks made without -velocity.\n"
    rows = list(csv.DictReader(io.StringIO(out)))
    assert [r["file"] for r in rows] == [str(geode)] * 24 + [str(vipa)] * 3
    assert [int(r["trace"]) for r in rows] == list(range(1, 25)) + [1, 2, 3]


def test_summit_delay_is_a_pretrigger_by_the_rule():
    summit = quarrix.read(DATA / "summit_60ch_float32.seg2")
    trace = summit[0]
    times = trace.times()
    assert times.dtype == np.float64 and len(times) == len(trace)
    assert times[0] == pytest.approx(-0.2) and times[1] - times[0] == pytest.approx(0.00025)
    assert trace.times(delay="as_written")[0] == pytest.approx(0.2)
    with pytest.raises(ValueError):
        trace.times(delay="late")
    with _any_warnings():
        ruled = summit.pick_first_breaks()
    status, out, _ = run_tool("-pick_first_breaks", "-infile", DATA / "summit_60ch_float32.seg2", "-delay", "as_written")
    written = [float(r["time"]) if r["time"] else math.nan for r in csv.DictReader(io.StringIO(out))]
    # Read as written, the whole record lies 0.4 s later: so do its picks.
    both = [(a, b) for a, b in zip(ruled["time"], written) if not (math.isnan(a) or math.isnan(b))]
    assert both and all(b > a + 0.2 for a, b in both)


def test_module_arguments(tmp_path):
    geode = quarrix.read(DATA / "geode_24ch_float32.dat")
    with pytest.raises(ValueError):
        geode.pick_first_breaks(velocity=(800, 100))
    with pytest.raises(ValueError):
        geode.pick_first_breaks(window=(0.3, 0.1))
    with pytest.raises(quarrix.Seg2Error, match="lies outside the record"):
        geode.pick_first_breaks(window=(5.0, 6.0))
    windowed = geode.pick_first_breaks(window=(0.0, 0.2))
    picked = windowed["time"][~np.isnan(windowed["time"])]
    assert len(picked) and (picked <= 0.2).all()
    with pytest.raises(ValueError, match="must end in .csv, .sgt or .json"):
        quarrix.write_picks(geode, tmp_path / "p.txt")
    quarrix.write_picks([geode, geode], tmp_path / "p.json")
    assert len(json.loads((tmp_path / "p.json").read_text())["records"]) == 2
