"""The Python example of the README runs and does what its comments say."""

import contextlib
import io
import re
import shutil
from pathlib import Path

import quarrix

README = Path(__file__).resolve().parents[2] / "README.md"


def test_readme_example(tmp_path, monkeypatch):
    text = README.read_text()
    code = re.search(r"## Python\n.*?```python\n(.*?)```", text, re.S).group(1)
    (tmp_path / "examples").mkdir()
    shutil.copy(README.parent / "examples" / "geode_24ch_float32.dat", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, "README.md", "exec"), {})
    expected = [line.split("# ")[1] for line in code.splitlines() if line.startswith("print(")]
    assert printed.getvalue().splitlines() == expected
    edited = quarrix.read(tmp_path / "edited.dat")
    assert len(edited) == 24 and edited.keywords["COMPANY"] == "Quarry Survey Ltd"
    assert edited[0].keywords["LINE_ID"] == "7" and not edited[0].data[:100].any()
    assert edited[23].format == 4 and not edited[23].data.any()
