"""The GIL is released while reading and writing; a record being written cannot change."""

import os
import threading

import pytest

import quarrix


def test_read_and_write_let_other_threads_run(tmp_path, geode):
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    # The write blocks until the pipe has a reader: this thread runs meanwhile.
    writer = threading.Thread(target=geode.write, args=(pipe,))
    writer.start()
    for _ in range(10000):
        try:
            geode.keywords["COMPANY"] = "changed"
        except RuntimeError as refused:
            assert "being written" in str(refused)
            break
        writer.join(0.001)
    else:
        pytest.fail("the write did not start")
    with open(pipe, "rb") as f:
        written = f.read()
    writer.join()
    geode.write(tmp_path / "file.dat")
    assert written == (tmp_path / "file.dat").read_bytes()
    geode.keywords["COMPANY"] = "changed"  # the write has ended

    got = []
    reader = threading.Thread(target=lambda: got.append(quarrix.read(pipe)))
    reader.start()
    with open(pipe, "wb") as f:  # the read waits for this writer
        f.write(written)
    reader.join()
    assert len(got[0]) == 24 and got[0].keywords["COMPANY"] == "Geometrics"
