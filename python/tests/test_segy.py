"""quarrix.write_segy writes what the tool's -export_segy writes."""

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool


def test_records_written_as_the_tool_exports_them(tmp_path):
    geode = DATA / "geode_24ch_float32.dat"
    (tmp_path / "list").write_text(f"{geode}\n{geode}\n")
    status, _, err = run_tool("-export_segy", "-list", tmp_path / "list", "-outfile", tmp_path / "tool.sgy")
    assert status == 0, err
    record = quarrix.read(geode)
    quarrix.write_segy([record, record], tmp_path / "module.sgy")
    assert (tmp_path / "module.sgy").read_bytes() == (tmp_path / "tool.sgy").read_bytes()


def test_warnings_and_refusals(tmp_path):
    radar = quarrix.read(DATA / "radar_233tr_int16.ra1")
    with pytest.warns(quarrix.KeywordWarning, match="has no sample interval"):
        quarrix.write_segy(radar, tmp_path / "radar.sgy")
    assert (tmp_path / "radar.sgy").stat().st_size == 3600 + 233 * (240 + 4 * 256)

    built = quarrix.Record()
    built.append(quarrix.Trace(np.zeros(100, np.float32), SAMPLE_INTERVAL="0.001", DESCALING_FACTOR="1"))
    with pytest.raises(quarrix.Seg2Error, match="^record 2, trace 1 has 100 samples and trace 1 of "):
        quarrix.write_segy([radar, built], tmp_path / "radar.sgy")
    assert (tmp_path / "radar.sgy").stat().st_size == 3600 + 233 * (240 + 4 * 256)  # as it was
