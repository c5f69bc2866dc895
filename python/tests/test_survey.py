"""The survey report read back with Python's json, the progress line under a terminal, and the
station tables in memory against the command line tool's copies."""

import json
import os
import pty
import subprocess

import numpy as np
import pytest

import quarrix
from conftest import DATA, TOOL, run_tool

KINDS = ["unreadable", "settings_changed", "duplicate_shot_number", "duplicate_source_position",
         "out_of_time_order", "trigger_time", "source_position", "missing_receiver_position", "dead_trace",
         "clipped_trace", "bad_samples", "duplicate_channel", "repeated_receiver_position", "reversed_polarity",
         "noisy_trace"]


def faulty_day(tmp_path):
    """The Summit shot, a copy with trace 7 dead and channel 9 named twice, and a text file."""
    record = quarrix.read(DATA / "summit_60ch_float32.seg2")
    record[6].data[:] = 0
    record[9].keywords["CHANNEL_NUMBER"] = "9"
    record.write(tmp_path / "faulty.seg2")
    (tmp_path / "notes.txt").write_text("field notes\n")
    paths = [str(DATA / "summit_60ch_float32.seg2"), str(tmp_path / "faulty.seg2"), str(tmp_path / "notes.txt")]
    (tmp_path / "list.txt").write_text("\n".join(paths) + "\n")
    return paths


def test_json_report_read_back(tmp_path):
    paths = faulty_day(tmp_path)
    status, out, err = run_tool("-survey", "-list", tmp_path / "list.txt", "-outfile", tmp_path / "day.json")
    assert status == 0, err
    assert out == ""
    report = json.loads((tmp_path / "day.json").read_text())
    assert list(report) == ["records", "findings", "summary"]
    assert [r["file"] for r in report["records"]] == paths
    summit = report["records"][0]
    assert summit == {"file": paths[0], "shot": 1, "date": "17/10/2021", "time": "14:26:29", "source": [0, 0, 0],
                      "traces": 60, "samples": 4096, "sample_interval": 0.00025, "delay": -0.2,
                      "instrument": "SUMMIT X One"}
    assert report["records"][2] == {"file": paths[2], "shot": None, "date": None, "time": None, "source": None,
                                    "traces": None, "samples": None, "sample_interval": None, "delay": None,
                                    "instrument": None}
    for f in report["findings"]:
        keys = ["kind", "file", "trace", "channel", "value", "threshold"]
        if f["kind"] == "settings_changed":
            keys.insert(4, "keyword")
        assert list(f) == keys
        assert f["kind"] in KINDS
        assert f["trace"] is None or isinstance(f["trace"], int)
    ours = [(f["kind"], f["trace"]) for f in report["findings"] if f["file"] == paths[1]]
    assert ("dead_trace", 7) in ours
    assert ("duplicate_channel", 10) in ours
    assert ("duplicate_shot_number", None) in ours and ("duplicate_source_position", None) in ours
    dead = next(f for f in report["findings"] if f["file"] == paths[1] and f["kind"] == "dead_trace")
    assert dead["value"] == 0 and dead["threshold"] > 0
    channel = next(f for f in report["findings"] if f["kind"] == "duplicate_channel")
    assert channel["value"] == 9 and channel["threshold"] is None
    unreadable = [f for f in report["findings"] if f["kind"] == "unreadable"]
    assert unreadable == [{"kind": "unreadable", "file": paths[2], "trace": None, "channel": None,
                           "value": "In the file descriptor block, the block id is incorrect. "
                                    f"{paths[2]} is not a SEG-2 record: it looks like a text file.",
                           "threshold": None}]
    assert list(report["summary"]) == KINDS
    for kind in KINDS:
        assert report["summary"][kind] == sum(f["kind"] == kind for f in report["findings"])
    # The module gives the same document, and the text report the same findings.
    assert quarrix.survey(paths) == report
    status, text, err = run_tool("-survey", "-list", tmp_path / "list.txt")
    assert status == 0, err
    lines = text.split("\n\nFindings:\n")[1].split("\n\n")[0].split("\n")
    assert [line.split(": ")[0] for line in lines] == [
        f["kind"] + (f" {f['file']}" if f["file"] else "") + (f" trace {f['trace']}" if f["trace"] else "") +
        (f" channel {f['channel']}" if f["channel"] is not None and not f["file"] else "")
        for f in report["findings"]]


def test_module_survey_of_a_folder(tmp_path):
    """One folder stands for the SEG-2 records in it, as -list FOLDER takes them."""
    day = tmp_path / "day"
    day.mkdir()
    for name in ["Rec_10", "Rec_2", "Rec_1.seg2"]:
        (day / name).write_bytes((DATA / "vipa_3ch_int32.seg2").read_bytes())
    (day / "notes.txt").write_text("field notes\n")
    with pytest.warns(Warning, match=r"Skipped 1 file of the folder .*day that is not a SEG-2 record\."):
        report = quarrix.survey(day)
    assert [r["file"] for r in report["records"]] == [str(day / n) for n in ["Rec_1.seg2", "Rec_2", "Rec_10"]]
    status, out, err = run_tool("-survey", "-list", day, "-outfile", tmp_path / "day.json")
    assert status == 0, err
    assert json.loads((tmp_path / "day.json").read_text()) == report
    with pytest.raises(ValueError):
        quarrix.survey([str(day) + "\0x"])


def test_module_survey_keeps_the_lenient_read_warning(tmp_path):
    """A record that only -repair's rules break is read with a warning, as the tool reads it."""
    data = bytearray((DATA / "vipa_3ch_int32.seg2").read_bytes())
    first = int.from_bytes(data[32:36], "little")
    size = int.from_bytes(data[first + 4:first + 8], "little")
    data[first + 4:first + 8] = (size + 1).to_bytes(4, "little")
    (tmp_path / "odd.seg2").write_bytes(bytes(data))
    with pytest.warns(Warning, match=r"odd\.seg2: read as -repair would: data block sizes that are not a multiple"):
        report = quarrix.survey([tmp_path / "odd.seg2"])
    assert report["summary"]["unreadable"] == 0


def test_module_survey_of_the_shared_records():
    paths = sorted(str(p) for p in DATA.iterdir() if p.suffix in (".dat", ".seg2", ".ra1"))
    report = quarrix.survey(paths)
    assert [r["file"] for r in report["records"]] == paths
    assert all(r["traces"] for r in report["records"])
    assert report["summary"]["unreadable"] == 0
    assert quarrix.survey(paths, delay="as_written")["records"][paths.index(str(DATA / "summit_60ch_float32.seg2"))][
        "delay"] == 0.2
    with pytest.raises(ValueError):
        quarrix.survey(paths, delay="late")


def progress_run(tmp_path, terminal):
    """Runs -survey with standard error on a pseudo-terminal (or a pipe); returns what it got."""
    args = [TOOL, "-survey", "-list", str(tmp_path / "list.txt"), "-outfile", str(tmp_path / "day.csv")]
    if not terminal:
        done = subprocess.run(args, capture_output=True)
        return done.returncode, done.stderr.decode()
    master, slave = pty.openpty()
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    got = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal is closed once the tool has ended
            break
        if not chunk:
            break
        got += chunk
    os.close(master)
    return proc.wait(), got.decode()


def test_progress_line_on_a_terminal_only(tmp_path):
    names = ["summit_60ch_float32.seg2", "geode_24ch_float32.dat", "vipa_3ch_int32.seg2"]
    (tmp_path / "list.txt").write_text("".join(str(DATA / n) + "\n" for n in names))
    status, err = progress_run(tmp_path, terminal=True)
    assert status == 0, err
    counted = sorted(int(part.split(" of ")[0]) for part in err.split("Reading ")[1:])
    assert counted == [1, 2, 3]
    assert all(f" of 3: {DATA}/" in part for part in err.split("\r")[1:-1] if part.startswith("Reading"))
    assert err.endswith("\r\x1b[K")  # the line cleared at the end
    status, err = progress_run(tmp_path, terminal=False)
    assert status == 0 and err == ""


def test_station_tables_in_memory_as_the_tool_writes_them(tmp_path):
    (tmp_path / "receivers.csv").write_text(
        "station,x,y,z\n" + "".join(f"{s:03d},{2 * s}.0,0,10.5\n" for s in range(1, 61)))
    (tmp_path / "sources.txt").write_text("# shots\n1 -1.50 0 10.25\n")
    stations = quarrix.read_stations(tmp_path / "sources.txt")
    assert stations == {1: ("-1.50", "0", "10.25")}
    assert quarrix.read_stations(tmp_path / "receivers.csv")[7] == ("14.0", "0", "10.5")
    (tmp_path / "list.txt").write_text(str(DATA / "summit_60ch_float32.seg2") + "\n")
    status, _, err = run_tool("-set_geometry", "-list", tmp_path / "list.txt", "-sources", tmp_path / "sources.txt",
                              "-receivers", tmp_path / "receivers.csv", "-outdir", tmp_path / "day")
    assert status == 0, err

    record = quarrix.read(DATA / "summit_60ch_float32.seg2")
    record.set_geometry(stations, tmp_path / "receivers.csv")
    record.write(tmp_path / "module.seg2")
    assert (tmp_path / "module.seg2").read_bytes() == (tmp_path / "day" / "summit_60ch_float32.seg2").read_bytes()
    assert record[59].keywords["RECEIVER_LOCATION"] == "120.0 0 10.5"

    # Numbers in a dict are written as Python writes them; the shot station given directly.
    record.set_geometry({5: (1.25, 0, 3)}, {c: (c, 0.5, 0) for c in range(1, 61)}, stations=5)
    assert record[0].keywords["SOURCE_LOCATION"] == "1.25 0 3"
    assert record[2].keywords["RECEIVER_LOCATION"] == "3 0.5 0"
    record.set_geometry({6: (2, 0, 0)}, {c: (c, 0, 0) for c in range(1, 61)},
                        stations={"elsewhere/summit_60ch_float32.seg2": 6})
    assert record[0].keywords["SOURCE_LOCATION"] == "2 0 0"

    # A station missing from a table: refused, the record left as it was.
    with pytest.raises(quarrix.Seg2Error, match=r"trace 60: the receiver station 60 is not in the receiver table"):
        record.set_geometry(stations, {c: (0, 0, 0) for c in range(1, 60)}, stations=1)
    assert record[0].keywords["SOURCE_LOCATION"] == "2 0 0"
    # Each trace keeps the station it was placed by.
    assert record[0].keywords["SOURCE_STATION_NUMBER"] == "6"
    with pytest.raises(quarrix.Seg2Error, match=r"line 3: station 1 is given again"):
        (tmp_path / "twice.txt").write_text("1 0 0 0\n\n001 1 1 1\n")
        quarrix.read_stations(tmp_path / "twice.txt")


def test_a_record_read_as_repair_would_is_surveyed_with_the_tools_warning(tmp_path):
    # A data block size that is not a multiple of 4: -repair would mend it, so the survey reads
    # the record and says so, as the command line tool's -survey does.
    record = quarrix.Record()
    record.append(quarrix.Trace(np.array([3, -4, 5], np.int16)))
    sound = tmp_path / "sound.seg2"
    record.write(sound)
    data = bytearray(sound.read_bytes())
    pointer = int.from_bytes(data[32:36], "little")
    data[pointer + 4:pointer + 8] = (6).to_bytes(4, "little")
    odd = tmp_path / "odd.seg2"
    odd.write_bytes(bytes(data))
    (tmp_path / "list.txt").write_text(f"{odd}\n")
    status, _, err = run_tool("-survey", "-list", tmp_path / "list.txt", "-outfile", tmp_path / "day.json")
    assert status == 0, err
    with pytest.warns(UserWarning) as warned:
        report = quarrix.survey([odd])
    assert [str(w.message) for w in warned] == err.splitlines()
    assert report["records"][0]["file"] == str(odd)
    assert report["summary"]["unreadable"] == 0
