"""trace.data is a view of the record's memory, and stays valid as the record changes."""

import numpy as np
import pytest

import quarrix
from conftest import DATA


def test_changing_data_changes_what_is_written(geode, tmp_path):
    geode[3].data[:] = 1.5
    geode[3].data[0] = -2.0
    geode.write(tmp_path / "w.dat")
    back = quarrix.read(tmp_path / "w.dat")
    assert back[3].data[0] == -2.0 and np.all(back[3].data[1:] == 1.5)
    np.testing.assert_array_equal(back[4].data, geode[4].data)


def test_views_outlive_deletion_appends_and_the_record():
    record = quarrix.read(DATA / "radar_233tr_int16.ra1")
    kept = record[5]
    kept_samples = kept.data.copy()
    view = record[6].data
    expected = view.copy()
    del record[6]
    del record[0]
    for _ in range(300):  # the trace list grows and moves
        record.append(kept)
    np.testing.assert_array_equal(view, expected)
    assert record[4].data.ctypes.data == kept.data.ctypes.data  # kept is trace 4 now
    view[0] = 99  # the deleted trace belongs to no record, its array is still its own
    assert record[5].data[0] == expected[0] or record[5].data.ctypes.data != view.ctypes.data
    del record
    np.testing.assert_array_equal(kept.data, kept_samples)


def test_a_deleted_trace_keeps_its_samples_and_keywords():
    record = quarrix.read(DATA / "vipa_3ch_int32.seg2")
    first = record[0]
    samples = first.data.copy()
    del record[0]
    assert len(record) == 2
    np.testing.assert_array_equal(first.data, samples)
    first.keywords["LINE_ID"] = "9"
    assert all("LINE_ID" not in t.keywords or t.keywords["LINE_ID"] != "9" for t in record)


def test_segd_data_is_read_only():
    trace = quarrix.read(DATA / "smartseis_1ch_segd20.seg2")[0]
    with pytest.raises(ValueError):
        trace.data[0] = 1
