"""The Python examples of the manual and of the README run and do what their comments say; the
manual names every function and method of the module."""

import contextlib
import io
import re
import shutil
from pathlib import Path

import quarrix

SOURCE = Path(__file__).resolve().parents[2]
MANUAL = SOURCE / "docs" / "python.md"


def run_example(document, tmp_path, monkeypatch):
    """Runs the first ```python block of the document in a folder holding a copy of examples/;
    returns the code and the lines its comments say it prints."""
    code = re.search(r"```python\n(.*?)```", (SOURCE / document).read_text(), re.S).group(1)
    shutil.copytree(SOURCE / "examples", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, document, "exec"), {})
    expected = [line.split("# ")[1] for line in code.splitlines() if line.startswith("print(")]
    assert printed.getvalue().splitlines() == expected
    return code


def test_manual_example(tmp_path, monkeypatch):
    run_example("docs/python.md", tmp_path, monkeypatch)
    edited = quarrix.read(tmp_path / "edited.dat")
    assert len(edited) == 24 and edited.keywords["COMPANY"] == "Quarry Survey Ltd"
    assert edited[0].keywords["LINE_ID"] == "7" and not edited[0].data[:100].any()
    assert edited[23].format == 4 and not edited[23].data.any()


def test_readme_example(tmp_path, monkeypatch):
    run_example("README.md", tmp_path, monkeypatch)
    edited = quarrix.read(tmp_path / "2003_edited.dat")
    assert len(edited) == 24 and edited.keywords["OBSERVER"] == "A. Field"
    assert not edited[11].data[:100].any() and edited[11].data[100:].any()
    assert (tmp_path / "2003.sgt").read_text().startswith("25 # shot/geophone points\n")


def public_names(thing):
    return {name for name in dir(thing) if not name.startswith("_")}


def test_manual_names_every_function_and_method():
    text = MANUAL.read_text()
    missing = [f"quarrix.{name}" for name in public_names(quarrix) if f"`quarrix.{name}" not in text
               and f"`{name}" not in text]
    for cls, prefix in ((quarrix.Record, "record."), (quarrix.Trace, "trace."), (quarrix.Keywords, "")):
        missing += [f"{cls.__name__}.{name}" for name in public_names(cls) if f"`{prefix}{name}" not in text]
    assert missing == []
