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
    assert refused == "the record is being written by another thread; it cannot change until the write ends"
    assert len(quarrix.read(tmp_path / "big.seg2")) == 16
    record.keywords["COMPANY"] = "changed"  # the write has ended


def test_a_record_written_to_a_pipe_and_read_from_it(tmp_path, geode):
    # Each side waits for the other to open the pipe: both must let the other thread run.
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    writer = threading.Thread(target=geode.write, args=(pipe,))
    writer.start()
    got = quarrix.read(pipe)
    writer.join()
    geode.write(tmp_path / "file.dat")
    got.write(tmp_path / "again.dat")
    assert (tmp_path / "again.dat").read_bytes() == (tmp_path / "file.dat").read_bytes()


def test_readers_of_one_record_do_not_refuse_each_other(tmp_path):
    record = quarrix.Record()
    for _ in range(64):
        record.append(quarrix.Trace(np.ones(1 << 14, np.float32)))
    errors = []

    def work(i):
        try:
            for _ in range(3):
                if i % 3 == 0:
                    record.to_json()
                elif i % 3 == 1:
                    record.write(tmp_path / f"out{i}.seg2")
                else:
                    quarrix.write_segy(record, tmp_path / f"out{i}.sgy")
        except Exception as e:  # noqa: BLE001 - every failure counts
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(9)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert len(quarrix.read(tmp_path / "out1.seg2")) == 64
