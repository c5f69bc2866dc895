"""Seg2Error with the tool's message for records, OSError for files; failed writes leave files as they were."""

import errno

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool


def test_damaged_record_gives_the_tools_message(tmp_path):
    cut = tmp_path / "cut.dat"
    cut.write_bytes((DATA / "geode_24ch_float32.dat").read_bytes()[:8000])
    _, _, err = run_tool("-print", "-infile", cut)
    with pytest.raises(quarrix.Seg2Error) as refused:
        quarrix.read(cut)
    assert isinstance(refused.value, ValueError)
    assert str(refused.value) == err.splitlines()[0] == "Trace 1: the file ends inside the data block."


def test_empty_file(tmp_path):
    (tmp_path / "empty").write_bytes(b"")
    with pytest.raises(quarrix.Seg2Error, match="^The number of traces must be >= 1.$"):
        quarrix.read(tmp_path / "empty")


def test_files_that_cannot_be_read_or_written(tmp_path, geode):
    with pytest.raises(FileNotFoundError) as missing:
        quarrix.read(tmp_path / "no_such.dat")
    assert missing.value.errno == errno.ENOENT and missing.value.filename == str(tmp_path / "no_such.dat")
    with pytest.raises(IsADirectoryError):
        quarrix.read(tmp_path)
    with pytest.raises(FileNotFoundError):
        geode.write(tmp_path / "no" / "such.dat")
    with pytest.raises(IsADirectoryError):
        geode.write(tmp_path)


def test_refused_write_leaves_the_file_as_it_was(tmp_path):
    target = tmp_path / "kept.dat"
    target.write_bytes(b"old bytes")
    record = quarrix.Record()
    trace = quarrix.Trace(np.zeros(1, np.int16))
    for _ in range(16384):
        record.append(trace)
    with pytest.raises(quarrix.Seg2Error, match="^The record holds 16384 traces; a SEG-2 file holds at most 16383.$"):
        record.write(target)
    assert target.read_bytes() == b"old bytes"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.dat"]
    del record[0]
    record.write(target)
    assert len(quarrix.read(target)) == 16383
