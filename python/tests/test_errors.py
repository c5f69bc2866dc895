"""Seg2Error with the tool's message for records, OSError for files; failed writes leave files as they were."""

import errno

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool


def long_traces(path):
    record = quarrix.Record()
    for _ in range(3):
        record.append(quarrix.Trace(np.ones(100000, np.float32)))
    record.write(path)
    return path


@pytest.mark.parametrize("make, cut, message", [
    (lambda tmp: DATA / "geode_24ch_float32.dat", 8000, "Trace 1: the file ends inside the data block."),
    (lambda tmp: long_traces(tmp / "long.seg2"), 500000, "Trace 2: the file ends inside the data block."),
])
def test_damaged_record_gives_the_tools_message(tmp_path, make, cut, message):
    # Records of short and of long traces are read in different ways; the checks are the same.
    damaged = tmp_path / "cut.dat"
    damaged.write_bytes(make(tmp_path).read_bytes()[:cut])
    _, _, err = run_tool("-print", "-infile", damaged)
    with pytest.raises(quarrix.Seg2Error) as refused:
        quarrix.read(damaged)
    assert isinstance(refused.value, ValueError)
    assert str(refused.value) == err.splitlines()[0] == message


def test_empty_file(tmp_path):
    (tmp_path / "empty").write_bytes(b"")
    with pytest.raises(quarrix.Seg2Error) as refused:
        quarrix.read(tmp_path / "empty")
    assert str(refused.value) == (f"The number of traces must be >= 1.\n"
                                  f"{tmp_path / 'empty'} is not a SEG-2 record: it is empty.")


@pytest.mark.parametrize("first_bytes, looks", [
    (b"C 1 CLIENT" + b" " * 3190 + b"\0" * 24 + b"\0\x05" + b"\0" * 374 + b"\0" * 240, "a SEG-Y file"),
    (b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", "a PNG picture"),
    (b"shot,channel,pick\n1,1,0.012\n", "a text file"),
])
def test_a_file_that_is_no_record_is_named_as_the_tool_names_it(tmp_path, first_bytes, looks):
    path = tmp_path / "shot.dat"
    path.write_bytes(first_bytes)
    _, _, err = run_tool("-print", "-infile", path)
    with pytest.raises(quarrix.Seg2Error) as refused:
        quarrix.read(path)
    assert str(refused.value) + "\n" == err
    assert str(refused.value).endswith(f"{path} is not a SEG-2 record: it looks like {looks}.")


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


def test_repair_reads_what_the_repair_command_mends(tmp_path):
    # One int16 trace of three samples whose data block size says 6 bytes, not a multiple of 4.
    record = quarrix.Record()
    record.append(quarrix.Trace(np.array([3, -4, 5], np.int16)))
    sound = tmp_path / "sound.seg2"
    record.write(sound)
    data = bytearray(sound.read_bytes())
    pointer = int.from_bytes(data[32:36], "little")
    assert int.from_bytes(data[pointer + 4:pointer + 8], "little") == 8
    data[pointer + 4:pointer + 8] = (6).to_bytes(4, "little")
    odd = tmp_path / "odd.seg2"
    odd.write_bytes(bytes(data))

    status, _, err = run_tool("-print", "-infile", odd)
    assert status == 1 and "Run quarrix -repair" in err
    with pytest.raises(quarrix.Seg2Error):
        quarrix.read(odd)
    with pytest.warns(UserWarning) as warned:
        mended = quarrix.read(odd, repair=True)
    assert [str(w.message) for w in warned] == [
        f"{odd}: read as -repair would: data block sizes that are not a multiple of 4 (1 traces, first trace 1)."]
    assert list(mended[0].data) == [3, -4, 5]

    # A sound record reads without a warning either way.
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert list(quarrix.read(sound, repair=True)[0].data) == [3, -4, 5]
