"""Every Python function that reads or writes a file, against every fault that applies to it.

The first table, FUNCTIONS, names each function once: how to call it on a path, whether the
path is a record, a table or an output, and the kind of its output. The faults below are run
over it as a product, so that a new function gets every fault by its row.
"""

import errno
import os
import shutil
import subprocess

import numpy as np
import pytest

import quarrix
from conftest import DATA

GEODE = DATA / "geode_24ch_float32.dat"


def record_with_positions():
    record = quarrix.read(GEODE)
    for i, trace in enumerate(record):
        trace.keywords["RECEIVER_LOCATION"] = f"{2 * i} 0 0"
        trace.keywords["SOURCE_LOCATION"] = "0 0 0"
        trace.keywords["CHANNEL_NUMBER"] = str(i + 1)
        trace.keywords["SOURCE_STATION_NUMBER"] = "7"
    return record


def station_tables(tmp):
    (tmp / "sources.txt").write_text("station x y z\n7 0 0 0\n")
    (tmp / "receivers.txt").write_text("".join(f"{i} {2 * i} 0 0\n" for i in range(1, 25)))


# name, kind ("record" or "table" read, "output" written), output ending, call(path, tmp)
FUNCTIONS = [
    ("read", "record", None, lambda p, tmp: quarrix.read(p)),
    ("read_repair", "record", None, lambda p, tmp: quarrix.read(p, repair=True)),
    ("read_segy", "record", None, lambda p, tmp: quarrix.read_segy(p)),
    ("survey", "record", None, lambda p, tmp: quarrix.survey([p])),
    ("read_stations", "table", None, lambda p, tmp: quarrix.read_stations(p)),
    ("set_geometry_sources", "table", None,
     lambda p, tmp: (station_tables(tmp), record_with_positions().set_geometry(p, tmp / "receivers.txt"))),
    ("set_geometry_receivers", "table", None,
     lambda p, tmp: (station_tables(tmp), record_with_positions().set_geometry(tmp / "sources.txt", p))),
    ("Record.write", "output", ".seg2", lambda p, tmp: quarrix.read(GEODE).write(p)),
    ("write_segy", "output", ".sgy", lambda p, tmp: quarrix.write_segy(quarrix.read(GEODE), p)),
    ("write_picks", "output", ".csv", lambda p, tmp: quarrix.write_picks(record_with_positions(), p)),
    ("write_review", "output", ".html", lambda p, tmp: quarrix.write_review(record_with_positions(), p)),
]

IDS = [f[0] for f in FUNCTIONS]


def of_kind(*kinds):
    return [pytest.param(f, id=f[0]) for f in FUNCTIONS if f[1] in kinds]


@pytest.mark.parametrize("function", of_kind("record", "table", "output"))
@pytest.mark.parametrize("form", [str, os.fsencode])
def test_a_nul_byte_in_the_path_raises_value_error(tmp_path, function, form):
    name, kind, ending, call = function
    target = tmp_path / ("a" + (ending or ".dat"))
    shutil.copy(GEODE, tmp_path / "a.dat")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(form(str(target) + "\0.x"), tmp_path)
    assert (tmp_path / "a.dat").read_bytes() == GEODE.read_bytes()
    assert not any(p.name.startswith(".") for p in tmp_path.iterdir())


@pytest.mark.parametrize("function", of_kind("record"))
@pytest.mark.parametrize("device", ["/dev/zero", "/dev/urandom"])
def test_a_device_is_no_file(function, device, tmp_path):
    name, kind, ending, call = function
    said = "Cannot open the input file " + device + ": a device, not a file."
    if name == "survey":
        report = call(device, tmp_path)
        assert [(f["kind"], f["value"]) for f in report["findings"]] == [("unreadable", said)]
        return
    with pytest.raises(quarrix.Seg2Error) as refused:
        call(device, tmp_path)
    assert str(refused.value) == said


@pytest.mark.parametrize("function", of_kind("table"))
def test_a_device_as_a_table_is_refused_by_its_first_line(function, tmp_path):
    name, kind, ending, call = function
    with pytest.raises(quarrix.Seg2Error) as refused:
        call("/dev/zero", tmp_path)
    assert str(refused.value).startswith("The table /dev/zero, line 1: the line ")


@pytest.mark.parametrize("function", of_kind("table"))
def test_a_hundred_megabyte_line_is_refused_by_its_length(function, tmp_path):
    name, kind, ending, call = function
    long = tmp_path / "long.txt"
    with open(long, "wb") as f:
        block = b"7" * (1 << 20)
        for _ in range(100):
            f.write(block)
    import resource
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with pytest.raises(quarrix.Seg2Error) as refused:
        call(long, tmp_path)
    assert str(refused.value) == f"The table {long}, line 1: the line is longer than 65536 bytes."
    # The line is never held whole.
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 50 * 1024


@pytest.mark.parametrize("function", of_kind("output"))
def test_an_output_does_not_replace_its_own_input_record(function, tmp_path):
    # Another kind over a SEG-2 record is refused; a record written over itself is whole.
    name, kind, ending, call = function
    victim = tmp_path / ("field" + ending)
    shutil.copy(GEODE, victim)
    if ending == ".seg2":
        call(victim, tmp_path)
        written, original = quarrix.read(victim), quarrix.read(GEODE)
        assert len(written) == len(original)
        for a, b in zip(written, original):
            np.testing.assert_array_equal(a.to_float(), b.to_float())
        return
    with pytest.raises(OSError) as refused:
        call(victim, tmp_path)
    assert refused.value.errno == errno.EEXIST
    assert victim.read_bytes() == GEODE.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == [victim.name]


@pytest.mark.parametrize("function", of_kind("output"))
@pytest.mark.parametrize("where", ["last", "folder"])
def test_a_link_of_another_user_in_a_shared_folder_is_not_followed(function, where, tmp_path):
    if os.geteuid() != 0:
        pytest.skip("a link owned by another user needs root to make")
    name, kind, ending, call = function
    shared, real = tmp_path / "shared", tmp_path / "real"
    shared.mkdir()
    shared.chmod(0o1777)
    real.mkdir()
    if where == "last":
        link = shared / ("out" + ending)
        link.symlink_to(real / ("target" + ending))
        target = link
    else:
        link = shared / "lnk"
        link.symlink_to(real)
        target = link / ("out" + ending)
    os.lchown(link, 4321, 4321)
    with pytest.raises(OSError) as refused:
        call(target, tmp_path)
    assert "symbolic link in a shared folder" in str(refused.value)
    assert list(real.iterdir()) == []


@pytest.fixture
def full_folder(tmp_path):
    """A tmpfs filled to its last byte, when one can be mounted (root)."""
    folder = tmp_path / "full"
    folder.mkdir()
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(folder)],
                                          capture_output=True).returncode != 0:
        pytest.skip("a small tmpfs cannot be mounted here (needs root)")
    try:
        fd = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            for size in (4096, 1):
                while True:
                    os.write(fd, b"x" * size)
        except OSError:
            pass
        finally:
            os.close(fd)
        yield folder
    finally:
        subprocess.run(["umount", "-l", str(folder)])


@pytest.mark.parametrize("function", of_kind("output"))
def test_a_full_disk_raises_and_leaves_nothing(function, full_folder, tmp_path):
    name, kind, ending, call = function
    with pytest.raises(OSError) as refused:
        call(full_folder / ("out" + ending), tmp_path)
    assert refused.value.errno == errno.ENOSPC
    assert sorted(p.name for p in full_folder.iterdir()) == ["filler"]
