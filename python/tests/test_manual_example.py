"""The Python example of the manual runs and does what its comments say; the manual names every
function and method of the module."""

import contextlib
import io
import re
import shutil
from pathlib import Path

import quarrix

SOURCE = Path(__file__).resolve().parents[2]
MANUAL = SOURCE / "docs" / "python.md"


def test_manual_example(tmp_path, monkeypatch):
    text = MANUAL.read_text()
    code = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    (tmp_path / "examples").mkdir()
    shutil.copy(SOURCE / "examples" / "geode_24ch_float32.dat", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, "docs/python.md", "exec"), {})
    expected = [line.split("# ")[1] for line in code.splitlines() if line.startswith("print(")]
    assert printed.getvalue().splitlines() == expected
    edited = quarrix.read(tmp_path / "edited.dat")
    assert len(edited) == 24 and edited.keywords["COMPANY"] == "Quarry Survey Ltd"
    assert edited[0].keywords["LINE_ID"] == "7" and not edited[0].data[:100].any()
    assert edited[23].format == 4 and not edited[23].data.any()


def public_names(thing):
    return {name for name in dir(thing) if not name.startswith("_")}


def test_manual_names_every_function_and_method():
    text = MANUAL.read_text()
    missing = [f"quarrix.{name}" for name in public_names(quarrix) if f"`quarrix.{name}" not in text
               and f"`{name}" not in text]
    for cls, prefix in ((quarrix.Record, "record."), (quarrix.Trace, "trace."), (quarrix.Keywords, "")):
        missing += [f"{cls.__name__}.{name}" for name in public_names(cls) if f"`{prefix}{name}" not in text]
    assert missing == []
