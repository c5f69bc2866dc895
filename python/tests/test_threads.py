"""The GIL is released while reading and writing; a record being written cannot change."""

import os
import threading

import numpy as np

import quarrix


def test_a_record_being_written_lets_other_threads_run_but_not_change_it(tmp_path):
    record = quarrix.Record()
    for _ in range(16):
        record.append(quarrix.Trace(np.ones(1 << 20, np.float32)))
    writer = threading.Thread(target=record.write, args=(tmp_path / "big.seg2",))
    refused = None
    writer.start()
    while writer.is_alive() and refused is None:
        try:
            record.keywords["COMPANY"] = "changed"
            del record.keywords["COMPANY"]
        except RuntimeError as e:
            refused = str(e)
    writer.join()
    assert refused == "the record is being written; it cannot change until the write ends"
    assert len(quarrix.read(tmp_path / "big.seg2")) == 16
    record.keywords["COMPANY"] = "changed"  # the write has ended


def test_a_read_lets_other_threads_run(tmp_path, geode):
    geode.write(tmp_path / "file.dat")
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    got = []
    reader = threading.Thread(target=lambda: got.append(quarrix.read(pipe)))
    reader.start()
    with open(pipe, "wb") as f:  # the read waits for this writer, in this thread
        f.write((tmp_path / "file.dat").read_bytes())
    reader.join()
    assert len(got[0]) == 24 and got[0].keywords["COMPANY"] == "Geometrics"
