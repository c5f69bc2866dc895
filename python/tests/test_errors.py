"""Seg2Error with the tool's message for records, OSError for files; failed writes leave files as they were."""

import errno
import os
import subprocess
import sys

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool, tool_copy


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
@pytest.mark.parametrize("call", [
    lambda tmp, rec: quarrix.read(str(tmp / "a.dat") + "\0.seg2"),
    lambda tmp, rec: rec.write(str(tmp / "a.dat") + "\0.seg2"),
    lambda tmp, rec: quarrix.write_segy(rec, str(tmp / "a.sgy") + "\0.seg2"),
    lambda tmp, rec: rec.write(bytes(tmp / "a.dat") + b"\0"),
])
def test_a_path_with_a_nul_byte_is_refused_as_open_refuses_it(tmp_path, geode, call):
    (tmp_path / "a.dat").write_bytes(b"kept")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(tmp_path, geode)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.dat"]
    assert (tmp_path / "a.dat").read_bytes() == b"kept"


@pytest.mark.parametrize("device", ["/dev/zero", "/dev/urandom"])
def test_a_device_is_refused_as_no_file(device):
    # A device has no end; it is refused at once, as the new commands refuse it.
    status, _, err = run_tool("-pick_first_breaks", "-infile", device)
    with pytest.raises(quarrix.Seg2Error) as refused:
        quarrix.read(device)
    said = "Cannot open the input file " + device + ": a device, not a file."
    assert (status, err, str(refused.value)) == (1, said + "\n", said)


def test_written_through_the_descriptor_an_output_names(tmp_path):
    # Standard output appended to a file: the record follows what the file held.
    script = ("import quarrix, sys; r = quarrix.read(sys.argv[1]); "
              "r.write(sys.argv[2]); quarrix.write_segy(r, sys.argv[3])")
    log, segy = tmp_path / "log.txt", tmp_path / "log.sgy"
    log.write_bytes(b"line 1\n")
    segy.write_bytes(b"line 1\n")
    geode = DATA / "geode_24ch_float32.dat"
    with open(log, "ab") as out, open(segy, "ab") as fd3:
        done = subprocess.run([sys.executable, "-c", script, str(geode), "/dev/stdout", f"/dev/fd/{fd3.fileno()}"],
                              stdout=out, pass_fds=(fd3.fileno(),), env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert done.returncode == 0
    tool_copy(geode, tmp_path / "copy.dat")
    assert log.read_bytes() == b"line 1\n" + (tmp_path / "copy.dat").read_bytes()
    assert run_tool("-export_segy", "-infile", geode, "-outfile", tmp_path / "tool.sgy")[0] == 0
    assert segy.read_bytes()[:7] == b"line 1\n" and len(segy.read_bytes()) == 7 + (tmp_path / "tool.sgy").stat().st_size


def test_links_that_are_not_followed(tmp_path, geode):
    (tmp_path / "self.dat").symlink_to("self.dat")
    with pytest.raises(OSError) as loop:
        geode.write(tmp_path / "self.dat")
    assert loop.value.errno == errno.ELOOP and (tmp_path / "self.dat").is_symlink()
    if os.geteuid() != 0:
        pytest.skip("a link owned by another user needs root to make")
    shared = tmp_path / "shared"
    shared.mkdir()
    shared.chmod(0o1777)
    (tmp_path / "target.dat").write_bytes(b"kept")
    (shared / "out.dat").symlink_to(tmp_path / "target.dat")
    os.lchown(shared / "out.dat", 4321, 4321)
    for write in (geode.write, lambda p: quarrix.write_segy(geode, p)):
        with pytest.raises(OSError, match="a symbolic link in a shared folder, owned by another user"):
            write(shared / "out.dat")
        assert (tmp_path / "target.dat").read_bytes() == b"kept"


def test_a_file_cut_short_while_it_is_read_is_an_oserror(tmp_path):
    # Another program truncates a mapped record (of many short traces) while it is read: never
    # a crash of the interpreter; the change is an OSError, or the read saw the file whole or
    # already short.
    record = quarrix.Record()
    for _ in range(4000):
        record.append(quarrix.Trace(np.ones(250, np.float32)))
    record.write(tmp_path / "whole.seg2")
    script = """
import os, shutil, sys, threading, quarrix
whole, victim = sys.argv[1], sys.argv[2]
outcomes = set()
for i in range(20):
    shutil.copyfile(whole, victim)
    cut = threading.Thread(target=os.truncate, args=(victim, 300000 + 4096 * i))
    cut.start()
    try:
        quarrix.read(victim)
        outcomes.add("read")
    except OSError as e:
        assert e.strerror == "the file changed while it was being read" and e.filename == victim, e
        outcomes.add("changed")
    except quarrix.Seg2Error:
        outcomes.add("short")
    cut.join()
print(sorted(outcomes))
"""
    done = subprocess.run([sys.executable, "-c", script, str(tmp_path / "whole.seg2"), str(tmp_path / "victim.seg2")],
                          capture_output=True, text=True, env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert done.returncode == 0, done.stderr
    assert set(eval(done.stdout)) <= {"read", "changed", "short"}


@pytest.mark.parametrize("write", [
    lambda rec, path: quarrix.write_segy(rec, path),
    lambda rec, path: quarrix.write_picks(rec, path),
])
def test_an_output_of_another_kind_never_replaces_a_seg2_record(tmp_path, geode, write):
    # A mistyped output name that names a field record leaves the record as it was.
    kept = tmp_path / "shot"
    kept.write_bytes((DATA / "geode_24ch_float32.dat").read_bytes())
    with pytest.raises(FileExistsError) as refused:
        write(geode, kept)
    assert refused.value.errno == errno.EEXIST and refused.value.filename == str(kept)
    assert "is a SEG-2 record" in refused.value.strerror
    assert kept.read_bytes() == (DATA / "geode_24ch_float32.dat").read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["shot"]
