"""Keyword editing: the tool's rules, its warnings as KeywordWarning, bytes kept."""

import warnings

import numpy as np
import pytest

import quarrix
from conftest import DATA, run_tool

DATA_RADAR = DATA / "radar_233tr_int16.ra1"


def warned(action):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        action()
    assert all(issubclass(w.category, quarrix.KeywordWarning) for w in caught)
    return [str(w.message) for w in caught]


def test_set_and_delete_with_the_tools_warnings(geode):
    trace = geode[2]
    assert warned(lambda: geode.keywords.__setitem__("UNITS_X", "FEET")) == []
    assert warned(lambda: geode.keywords.__setitem__("DELAY", "1")) == [
        "WARNING: Keyword DELAY is not a standard keyword for the file descriptor block."]
    assert warned(lambda: trace.keywords.__setitem__("GEOPHONE", "  4.5 Hz  ")) == [
        "WARNING: Keyword GEOPHONE is not a standard keyword for the trace descriptor block."]
    assert trace.keywords["GEOPHONE"] == "4.5 Hz" and "GEOPHONE" not in geode[1].keywords
    assert warned(lambda: trace.keywords.__delitem__("GEOPHONE")) == []
    assert warned(lambda: trace.keywords.__delitem__("GEOPHONE")) == [
        "Class String_Block, Function delete_keyword.\nKeyword GEOPHONE not found in string block."]
    with pytest.raises(KeyError):
        trace.keywords["GEOPHONE"]
    assert trace.keywords.pop("SKEW") == "-0.000624996" and "SKEW" not in trace.keywords
    assert trace.keywords.get("SKEW", "none") == "none"


def test_a_slip_of_a_listed_keyword_is_named_as_the_tool_names_it(geode):
    # The hint follows the warning, or stands alone where the prefix test takes the keyword.
    assert warned(lambda: geode[0].keywords.__setitem__("DELAY:", "0.5")) == [
        "Did you mean DELAY? The keyword DELAY: was set as written."]
    assert warned(lambda: geode.keywords.__setitem__("CLEINT", "Acme")) == [
        "WARNING: Keyword CLEINT is not a standard keyword for the file descriptor block.\n"
        "Did you mean CLIENT? The keyword CLEINT was set as written."]
    assert geode[0].keywords["DELAY:"] == "0.5" and geode.keywords["CLEINT"] == "Acme"


def test_notices_reach_python_not_standard_error(geode, capfd):
    warned(lambda: geode.keywords.__setitem__("MY_KEY", "1"))
    warned(lambda: quarrix.read(DATA_RADAR)[0].parameters)
    assert capfd.readouterr().err == ""


def test_warnings_can_be_errors(geode):
    with warnings.catch_warnings():
        warnings.simplefilter("error", quarrix.KeywordWarning)
        with pytest.raises(quarrix.KeywordWarning):
            geode.keywords["MY_KEY"] = "1"


def test_edits_reach_the_file(geode, tmp_path):
    geode.keywords["COMPANY"] = "Quarry Survey Ltd"
    geode[0].keywords.update({"LINE_ID": 7, "SKEW": 0.5})
    del geode.keywords["OBSERVER"]
    geode.write(tmp_path / "e.dat")
    _, out, _ = run_tool("-print", "-infile", tmp_path / "e.dat")
    assert "COMPANY:  Quarry Survey Ltd\n" in out and "OBSERVER" not in out
    first = out.split("\nTrace 2\n")[0]
    assert "LINE_ID:  7\n" in first and "SKEW:  0.5\n" in first


def test_bytes_that_are_not_utf8_read_as_latin1_and_keep_their_bytes(tmp_path):
    record = quarrix.Record()
    record.keywords["COMPANY"] = b"Soci\xe9t\xe9"
    record.keywords["CLIENT"] = "Société"
    record.append(quarrix.Trace(np.zeros(4, np.int16)))
    record.write(tmp_path / "a.seg2")
    back = quarrix.read(tmp_path / "a.seg2")
    assert back.keywords["COMPANY"] == "Société" == back.keywords["CLIENT"]
    back.keywords["COMPANY"] = back.keywords["COMPANY"]  # set again unchanged
    back.write(tmp_path / "b.seg2")
    data = (tmp_path / "b.seg2").read_bytes()
    assert b"COMPANY Soci\xe9t\xe9\x00" in data and "CLIENT Société\x00".encode() in data


def test_keyword_must_be_one_word(geode):
    for bad in ["", "TWO WORDS", "TAB\tBED", "LINE\nEND"]:
        with pytest.raises(quarrix.Seg2Error):
            geode.keywords[bad] = "1"
    with pytest.raises(TypeError):
        geode.keywords["UNITS"] = None
