"""Dispersion images from Python: the same image and curve as the tool's -dispersion, a list's
average, and the refusals."""

import json
import warnings

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool


def test_the_image_is_the_tools(geode, tmp_path):
    out = tmp_path / "image.json"
    status, _, err = run_tool("-dispersion", "-infile", DATA / "geode_24ch_float32.dat", "-outfile", out)
    assert status == 0, err
    doc = json.loads(out.read_text())
    frequencies, velocities, power, curve = geode.dispersion()
    assert frequencies.shape == (195,) and velocities.shape == (400,)
    assert power.shape == (400, 195)
    assert np.array_equal(frequencies, doc["frequencies"])
    assert np.array_equal(velocities, doc["velocities"])
    assert np.allclose(power, doc["power"], atol=5e-7)
    assert np.allclose(power.max(axis=0), 1.0)
    assert curve.dtype.names == ("frequency", "velocity", "power")
    assert [c["frequency"] for c in doc["curve"]] == list(curve["frequency"])
    assert np.array_equal(curve["velocity"], [c["velocity"] for c in doc["curve"]])


@pytest.mark.parametrize("transform", ["phase_shift", "fdbf", "fk", "slant_stack"])
def test_settings(geode, transform):
    f, v, p, curve = geode.dispersion(transform=transform, frequency=(5, 50), velocity=(100, 500), velocities=41,
                                      df=1.0, window=(0.0, 0.8), offset=(5, 40))
    assert f[0] == 5 and f[-1] == 50 and len(f) == 46
    assert v[0] == 100 and v[1] == 110 and v[-1] == 500
    assert p.shape == (41, 46)
    assert np.all((curve["frequency"] >= 5) & (curve["frequency"] <= 50))


def test_a_list_is_averaged(geode):
    one = geode.dispersion()
    f, v, p, curve = quarrix.dispersion([geode, geode])
    assert np.array_equal(p, one[2])
    assert curve.dtype.names == ("frequency", "velocity", "power", "velocity_mean", "velocity_std", "shots")
    assert np.all(curve["shots"] == 2)
    assert np.array_equal(curve["velocity_mean"], one[3]["velocity"])
    assert np.all(curve["velocity_std"] == 0)


def test_a_list_is_the_tools(tmp_path):
    names = ["geode_24ch_float32.dat", "geode_24ch_float32.dat"]
    listing = tmp_path / "shots.list"
    listing.write_text("".join(str((DATA / n).resolve()) + "\n" for n in names))
    out = tmp_path / "mean.json"
    status, _, err = run_tool("-dispersion", "-list", listing, "-outfile", out, "-transform", "fk")
    assert status == 0, err
    doc = json.loads(out.read_text())
    f, v, p, curve = quarrix.dispersion([quarrix.read(DATA / n) for n in names], transform="fk")
    assert np.allclose(p, doc["power"], atol=5e-7)
    assert np.array_equal(curve["velocity"], [c["velocity"] for c in doc["curve"]])
    assert list(curve["shots"]) == [c["shots"] for c in doc["curve"]]


def test_refusals(geode):
    with pytest.raises(ValueError, match="-velocity needs VMIN below VMAX"):
        geode.dispersion(velocity=(500, 100))
    with pytest.raises(ValueError, match="transform is"):
        geode.dispersion(transform="fft")
    with pytest.raises(quarrix.Seg2Error, match="at least 3 traces"):
        geode.dispersion(offset=(5, 8))
    with pytest.raises(quarrix.Seg2Error, match="at least 3 traces"):
        quarrix.dispersion([geode, geode], offset=(5, 8))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        f, _, _, _ = geode.dispersion(frequency=(400, 900))
    assert f[-1] == 500
    assert any("Nyquist" in str(w.message) for w in caught)
