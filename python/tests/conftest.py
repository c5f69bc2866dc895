"""Shared helpers of the module's tests: the built command line tool and the field records."""

import os
import subprocess
from pathlib import Path

import pytest

import quarrix

DATA = Path(os.environ.get("QUARRIX_TEST_DATA", Path(__file__).resolve().parents[2] / "tests" / "data"))
TOOL = os.environ.get("QUARRIX_TOOL", str(Path(__file__).resolve().parents[2] / "build" / "quarrix"))

FIELD_RECORDS = sorted(p.name for p in DATA.iterdir() if p.suffix in (".dat", ".seg2", ".ra1"))


def run_tool(*args, stdin=""):
    """Runs the command line tool; returns (exit status, standard output, standard error)."""
    done = subprocess.run([TOOL, *map(str, args)], input=stdin.encode(), capture_output=True)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def tool_copy(source, target):
    """The tool's unchanged copy of a record (an empty keyword script), laid out afresh."""
    status, _, err = run_tool("-set_keywords", "-infile", source, "-outfile", target)
    assert status == 0, err


@pytest.fixture
def geode():
    return quarrix.read(DATA / "geode_24ch_float32.dat")
