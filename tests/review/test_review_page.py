"""The review page of -review in a real browser: headless Chromium driven by Selenium, the page
opened from a file:// URL. A line of three shots is built with the Python module; what the page
draws, the keys and the mouse, and what it saves are checked against the tool's own outputs."""

import csv
import io
import json
import math
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np
import pytest

import quarrix

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

TOOL = os.path.abspath(os.environ.get("QUARRIX_TOOL", Path(__file__).resolve().parents[2] / "build" / "quarrix"))
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"

INTERVAL = 0.0005
SAMPLES = 1000
RECEIVERS = [2.0 * k for k in range(24)]
SOURCES = [0.0, 22.0, 46.0]  # at receivers, so that the shots make reciprocal pairs
VELOCITY = 500.0


def run_tool(*args):
    done = subprocess.run([TOOL, *map(str, args)], capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def shot_record(source, seed, shot):
    """A shot of 24 traces: weak noise, then a Ricker wavelet at the offset over 500 m/s."""
    rng = np.random.default_rng(seed)
    t = np.arange(SAMPLES) * INTERVAL
    record = quarrix.Record()
    record.keywords["INSTRUMENT"] = "TEST LINE"
    for k, x in enumerate(RECEIVERS):
        onset = 0.004 + abs(x - source) / VELOCITY
        tau = t - onset - 0.006
        wavelet = (1 - 2 * (math.pi * 80 * tau) ** 2) * np.exp(-((math.pi * 80 * tau) ** 2))
        data = (0.002 * rng.standard_normal(SAMPLES) + wavelet * (t > onset - 0.002)).astype(np.float32)
        record.append(quarrix.Trace(data, SAMPLE_INTERVAL=str(INTERVAL), DELAY="0", CHANNEL_NUMBER=k + 1,
                                    RECEIVER_LOCATION=f"{x} 0 0", SOURCE_LOCATION=f"{source} 0 0",
                                    SHOT_SEQUENCE_NUMBER=shot))
    return record


@pytest.fixture(scope="module")
def line(tmp_path_factory):
    folder = tmp_path_factory.mktemp("line")
    names = []
    for i, source in enumerate(SOURCES):
        name = f"shot{i + 1}.seg2"
        record = shot_record(source, i, 101 + i)
        record.write(folder / name)
        names.append(name)
    (folder / "line.txt").write_text("".join(n + "\n" for n in names))
    return folder


class Browser:
    """Headless Chromium on a profile of its own, which it keeps when it is started again (as a
    browser closed and opened again keeps its storage); the driver's methods are its own."""

    def __init__(self, downloads):
        self.downloads = downloads
        self.profile = tempfile.mkdtemp(prefix="quarrix-chromium-")
        self.driver = self.start()

    def start(self):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ["--headless=new", "--disable-gpu", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--no-first-run",
                         "--window-size=1400,1000", f"--user-data-dir={self.profile}"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {"download.default_directory": str(self.downloads),
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # Leaving a page with unsaved edits asks first: the tests leave.
        options.set_capability("unhandledPromptBehavior", "accept")
        return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)

    def restart(self):
        self.driver.quit()
        self.driver = self.start()

    def __getattr__(self, name):
        return getattr(self.driver, name)


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    b = Browser(tmp_path_factory.mktemp("downloads"))
    yield b
    b.driver.quit()
    shutil.rmtree(b.profile, ignore_errors=True)


def open_page(driver, page):
    """Opens a page. Pages of the same content share the edits kept in the browser's storage: a
    test that edits opens a page of its own."""
    if driver.current_url.startswith("file:"):
        driver.execute_script("window.previousPage = true")
    driver.get(page.as_uri())
    WebDriverWait(driver, 10).until(lambda d: d.execute_script("return !window.previousPage && !!window.quarrix"))
    assert driver.current_url == page.as_uri()
    driver.get_log("browser")  # what came before is the previous page's


def reopen(browser):
    """Closes the browser and opens the page again in a new one on the same profile, as after a
    crash or a closed window, and waits for the page."""
    page = browser.current_url
    time.sleep(0.5)  # the page's storage writes reach the profile
    browser.restart()
    browser.get(page)
    WebDriverWait(browser, 10).until(lambda d: d.execute_script("return !!window.quarrix"))


def q(driver, expression):
    return driver.execute_script("return window.quarrix." + expression)


def pixel(driver, point):
    """The colour of the shot's canvas at a document point, as [r, g, b, a]."""
    return driver.execute_script("""
        const c = document.getElementById('shot'), r = c.getBoundingClientRect();
        const ratio = c.width / r.width;
        const x = Math.round((arguments[0] - r.left - scrollX) * ratio), y = Math.round((arguments[1] - r.top - scrollY) * ratio);
        return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data);""", point["x"], point["y"])


def ink_in_column(driver, trace):
    """The dark pixels within half a trace spacing of a trace's zero line."""
    return driver.execute_script("""
        const c = document.getElementById('shot'), r = c.getBoundingClientRect();
        const a = window.quarrix.tracePosition(arguments[0]), b = window.quarrix.tracePosition(arguments[0] + 1);
        const half = (b.x - a.x) / 2, top = a.y - r.top - scrollY;
        const img = c.getContext('2d').getImageData(Math.round(a.x - r.left - half), Math.round(top + 2),
                                                    Math.round(2 * half), Math.round(r.height - top - 20)).data;
        let dark = 0;
        for (let k = 0; k < img.length; k += 4) if (img[k] < 80 && img[k + 1] < 80 && img[k + 2] < 80) ++dark;
        return dark;""", trace)


def at(driver, trace, seconds):
    x = q(driver, f"tracePosition({trace}).x")
    y = q(driver, f"timePosition({seconds}).y")
    return {"x": x, "y": y}


def pointer_to(driver, point):
    """Actions that begin by moving the pointer onto a document point (viewport coordinates)."""
    scroll = driver.execute_script("return [scrollX, scrollY]")
    actions = ActionChains(driver)
    actions.w3c_actions.pointer_action.move_to_location(round(point["x"] - scroll[0]), round(point["y"] - scroll[1]))
    actions.w3c_actions.key_action.pause()
    return actions


def severe_messages(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def downloaded(driver, name, before):
    path = driver.downloads / name
    for _ in range(100):
        if path.exists() and path.stat().st_mtime_ns != before:
            return path.read_bytes()
        time.sleep(0.05)
    raise AssertionError(f"{name} was not downloaded")


def mtime(path):
    return path.stat().st_mtime_ns if path.exists() else None


def tool_outputs(line):
    assert run_tool("-pick_first_breaks", "-list", line / "line.txt", "-outfile", line / "auto.csv")[0] == 0
    assert run_tool("-pick_first_breaks", "-list", line / "line.txt", "-outfile", line / "auto.sgt")[0] == 0
    return (line / "auto.csv").read_text(), (line / "auto.sgt").read_text()


def test_the_page_is_self_contained(line):
    status, _, err = run_tool("-review", "-list", line / "line.txt", "-outfile", line / "auto.html")
    assert status == 0, err
    text = (line / "auto.html").read_text()
    assert "http://" not in text and "https://" not in text
    assert "<script src" not in text and "<link rel=\"stylesheet\"" not in text


def test_the_page_opens_with_the_tools_picks_and_saves_them_byte_for_byte(line, browser):
    auto_csv, auto_sgt = tool_outputs(line)
    page = line / "auto.html"
    assert run_tool("-review", "-list", line / "line.txt", "-outfile", page)[0] == 0
    open_page(browser, page)
    assert q(browser, "shots") == 3 and q(browser, "shot") == 0
    assert q(browser, "csv()") == auto_csv
    assert q(browser, "sgt()") == auto_sgt
    rows = list(csv.DictReader(io.StringIO(auto_csv)))
    picks = q(browser, "picks()")
    assert [(p["file"], p["trace"]) for p in picks] == [(r["file"], int(r["trace"])) for r in rows]
    for p, r in zip(picks, rows):
        assert p["time"] == (float(r["time"]) if r["time"] else None)
        assert p["quality"] == (float(r["quality"]) if r["quality"] else None)
        assert p["edited"] is False
    assert "101" in browser.title and "shot1.seg2" in browser.title
    assert "shot1.seg2" in browser.find_element(By.ID, "heading").text
    assert severe_messages(browser) == []


def listed_records(line, monkeypatch):
    """The records of the line read by the names the list gives them (the CSV's file column)."""
    monkeypatch.chdir(line)
    return [quarrix.read(f"shot{i + 1}.seg2") for i in range(3)]


def test_the_page_of_a_csv_draws_its_traces_and_its_picks_where_the_csv_puts_them(line, browser, monkeypatch):
    # Picks at times of our own, written by the tool's writer, so the CSV is as the tool writes.
    records = listed_records(line, monkeypatch)
    arrays = []
    for i, r in enumerate(records):
        a = np.zeros(len(r), dtype=[("trace", "<i8"), ("time", "<f8"), ("quality", "<f8")])
        a["trace"] = np.arange(1, len(r) + 1)
        a["time"] = [0.004 + abs(x - SOURCES[i]) / VELOCITY + 0.001 * (k % 3) for k, x in enumerate(RECEIVERS)]
        a["quality"] = 0.25 + 0.03 * (np.arange(len(r)) % 5)
        a["time"][5] = np.nan
        arrays.append(a)
    quarrix.write_picks(records, line / "given.csv", picks=arrays)
    given = (line / "given.csv").read_text()
    page = line / "given.html"
    status, _, err = run_tool("-review", "-list", line / "line.txt", "-picks", line / "given.csv", "-outfile", page)
    assert status == 0, err
    open_page(browser, page)
    # A page made from a CSV saves that CSV back (its files are the records' names as listed).
    rows = list(csv.DictReader(io.StringIO(given)))
    saved = list(csv.DictReader(io.StringIO(q(browser, "csv()"))))
    assert q(browser, "csv()") == given
    for trace in (1, 12, 24):
        assert ink_in_column(browser, trace) > 100
    for trace in (1, 9, 20):
        seconds = float(rows[trace - 1]["time"])
        r, g, b, _ = pixel(browser, at(browser, trace, seconds))
        assert (r, g, b) == (0, 160, 0), (trace, seconds)
        r, g, b, _ = pixel(browser, at(browser, trace, seconds + 0.004))
        assert (r, g, b) != (0, 160, 0)
    assert severe_messages(browser) == []


def test_keys_change_the_shot_and_the_mouse_sets_removes_and_undoes_picks(line, browser):
    page = line / "keys.html"
    assert run_tool("-review", "-list", line / "line.txt", "-tmax", "0.146", "-outfile", page)[0] == 0
    open_page(browser, page)
    body = ActionChains(browser)
    body.send_keys(Keys.ARROW_RIGHT).perform()
    assert q(browser, "shot") == 1
    assert "shot2.seg2" in browser.title and "102" in browser.title
    ActionChains(browser).send_keys(Keys.PAGE_DOWN).perform()
    assert q(browser, "shot") == 2
    ActionChains(browser).send_keys(Keys.ARROW_RIGHT).perform()
    assert q(browser, "shot") == 2  # the last shot stays
    ActionChains(browser).send_keys(Keys.ARROW_LEFT).send_keys(Keys.PAGE_UP).perform()
    assert q(browser, "shot") == 0

    original = q(browser, "picks()")
    # A click at trace 5, 120 ms sets its pick there, to within a pixel of the time axis.
    pixel_time = q(browser, "timePosition(1).y") - q(browser, "timePosition(0).y")
    pointer_to(browser, at(browser, 5, 0.120)).click().perform()
    picks = q(browser, "picks()")
    assert picks[4]["edited"] is True and picks[4]["quality"] == 1
    assert abs(picks[4]["time"] - 0.120) <= 1.0 / pixel_time
    assert [p for k, p in enumerate(picks) if k != 4] == [p for k, p in enumerate(original) if k != 4]

    # Delete removes the pick under the pointer, a right-click too; u undoes, U redoes.
    pointer_to(browser, at(browser, 8, 0.05)).perform()
    ActionChains(browser).send_keys(Keys.DELETE).perform()
    assert q(browser, "picks()")[7]["time"] is None and q(browser, "picks()")[7]["edited"] is True
    pointer_to(browser, at(browser, 9, 0.05)).context_click().perform()
    assert q(browser, "picks()")[8]["time"] is None
    ActionChains(browser).send_keys("u").perform()
    assert q(browser, "picks()")[8] == original[8]
    ActionChains(browser).send_keys("U").perform()
    assert q(browser, "picks()")[8]["time"] is None
    ActionChains(browser).send_keys("u").send_keys("u").perform()
    assert q(browser, "picks()")[7] == original[7] and q(browser, "picks()")[8] == original[8]
    ActionChains(browser).send_keys("u").perform()
    assert q(browser, "picks()") == original

    # A drag pans and sets no pick; Shift+click snaps to the nearest onset candidate within 5 ms.
    before = q(browser, "timePosition(0.1).y")
    start = at(browser, 3, 0.08)
    pointer_to(browser, start).click_and_hold().move_by_offset(0, 40).release().perform()
    assert q(browser, "picks()") == original
    assert abs(q(browser, "timePosition(0.1).y") - before - 40) <= 2
    data = browser.execute_script("return JSON.parse(document.getElementById('line').textContent)")
    onsets = data["shots"][0]["traces"][9]["onsets"]
    assert onsets, "the trace has onset candidates"
    target = onsets[0]
    pointer_to(browser, at(browser, 10, target + 0.002)).key_down(Keys.SHIFT).click().key_up(Keys.SHIFT).perform()
    snapped = q(browser, "picks()")[9]
    assert snapped["edited"] is True and snapped["time"] == round(target * 1e9) / 1e9
    assert severe_messages(browser) == []


def test_saved_files_are_what_the_tool_writes_and_a_reload_restores_unsaved_edits(line, browser, monkeypatch):
    page = line / "edit.html"
    assert run_tool("-review", "-list", line / "line.txt", "-tmax", "0.145", "-outfile", page)[0] == 0
    open_page(browser, page)
    pointer_to(browser, at(browser, 4, 0.1234)).click().perform()
    pointer_to(browser, at(browser, 6, 0.05)).context_click().perform()
    ActionChains(browser).send_keys(Keys.ARROW_RIGHT).perform()
    pointer_to(browser, at(browser, 20, 0.0777)).click().perform()
    picks = q(browser, "picks()")
    assert sum(p["edited"] for p in picks) == 3

    csv_before, sgt_before = mtime(browser.downloads / "edit.csv"), mtime(browser.downloads / "edit.sgt")
    browser.find_element(By.ID, "save-csv").click()
    saved_csv = downloaded(browser, "edit.csv", csv_before).decode()
    browser.find_element(By.ID, "save-sgt").click()
    saved_sgt = downloaded(browser, "edit.sgt", sgt_before).decode()
    assert saved_csv == q(browser, "csv()") and saved_sgt == q(browser, "sgt()")
    # Ctrl+S saves the CSV too (the browser names the second download of a name anew).
    before = set(browser.downloads.iterdir())
    ActionChains(browser).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
    for _ in range(100):
        new = [p for p in set(browser.downloads.iterdir()) - before if p.suffix == ".csv"]
        if new:
            break
        time.sleep(0.05)
    assert len(new) == 1 and new[0].read_text() == saved_csv

    # The same picks written by the tool's own writer.
    records = listed_records(line, monkeypatch)
    arrays = []
    for i, r in enumerate(records):
        mine = [p for p in picks if p["file"] == f"shot{i + 1}.seg2"]
        a = np.zeros(len(mine), dtype=[("trace", "<i8"), ("time", "<f8"), ("quality", "<f8")])
        a["trace"] = [p["trace"] for p in mine]
        a["time"] = [np.nan if p["time"] is None else p["time"] for p in mine]
        a["quality"] = [np.nan if p["quality"] is None else p["quality"] for p in mine]
        arrays.append(a)
    assert sorted({p["file"] for p in picks}) == [f"shot{i + 1}.seg2" for i in range(3)]
    quarrix.write_picks(records, line / "expected.csv", picks=arrays)
    quarrix.write_picks(records, line / "expected.sgt", picks=arrays)
    assert saved_csv == (line / "expected.csv").read_text()
    assert saved_sgt == (line / "expected.sgt").read_text()
    # And the saved CSV makes a page that saves it back.
    (line / "saved.csv").write_text(saved_csv)
    assert run_tool("-review", "-list", line / "line.txt", "-picks", line / "saved.csv", "-outfile", line / "again.html")[0] == 0
    assert run_tool("-plot", "-infile", line / "shot1.seg2", "-picks", line / "saved.csv", "-outfile", line / "p.svg")[0] == 0

    # Leaving the page asks first only with unsaved edits (the page cancels beforeunload, which
    # makes the browser ask; headless Chromium answers by itself).
    leaving = "const e = new Event('beforeunload', {cancelable: true}); dispatchEvent(e); return e.defaultPrevented"
    assert browser.execute_script(leaving) is False
    # An edit after the save, then the page is opened again: "Restore unsaved changes" brings
    # the edit back.
    pointer_to(browser, at(browser, 2, 0.0333)).click().perform()
    edited = q(browser, "picks()")
    assert browser.execute_script(leaving) is True
    reopen(browser)
    restore = browser.find_element(By.ID, "restore")
    assert restore.is_displayed() and restore.text == "Restore unsaved changes"
    assert q(browser, "picks()") != edited
    restore.click()
    assert q(browser, "picks()") == edited
    assert not restore.is_displayed()
    assert severe_messages(browser) == []


def test_awkward_numbers_are_written_as_the_tool_writes_them(tmp_path, browser, monkeypatch):
    # Times, qualities and positions whose text takes every branch of the number rule: tiny and
    # huge magnitudes, halves at the last digit, the nanosecond rounding; positions off the x axis
    # so that the .sgt projects them on the line.
    monkeypatch.chdir(tmp_path)
    positions = [("0.1 0.2 1e-06", "-3.5 0.7 2"), ("1234567.891 3 -0.000001", "-3.5 0.7 2"),
                 ("1e16 0 0", "0.30000000000000004 0 1e-09"), ("7 7 7", "7 7 7")]
    times = [0.0054375000000000005, 1e-07, 123.4567891234, 0.0000005]
    qualities = [0.0005, 0.9995, 1e-09, 0.12345]
    records = []
    for r in range(2):
        record = quarrix.Record()
        for k, (receiver, source) in enumerate(positions):
            record.append(quarrix.Trace(np.sin(np.arange(200, dtype=np.float32) / 5), SAMPLE_INTERVAL="0.001",
                                        RECEIVER_LOCATION=receiver, SOURCE_LOCATION=source))
        record.write(f"r{r}.seg2")
        records.append(quarrix.read(f"r{r}.seg2"))
    arrays = []
    for r in range(2):
        a = np.zeros(len(positions), dtype=[("trace", "<i8"), ("time", "<f8"), ("quality", "<f8")])
        a["trace"] = np.arange(1, len(positions) + 1)
        a["time"] = [t * (r + 1) for t in times]
        a["quality"] = qualities
        arrays.append(a)
    quarrix.write_picks(records, "awkward.csv", picks=arrays)
    quarrix.write_picks(records, "awkward.sgt", picks=arrays)
    (tmp_path / "line.txt").write_text("r0.seg2\nr1.seg2\n")
    status, _, err = run_tool("-review", "-list", "line.txt", "-picks", "awkward.csv", "-tmax", "0.1",
                              "-outfile", "awkward.html")
    assert status == 0, err
    open_page(browser, tmp_path / "awkward.html")
    assert q(browser, "csv()") == (tmp_path / "awkward.csv").read_text()
    assert q(browser, "sgt()") == (tmp_path / "awkward.sgt").read_text()
    assert severe_messages(browser) == []
    # The same picks handed over unrounded (the page rounds them as the tool's writer does).
    quarrix.write_review(records, tmp_path / "raw.html", picks=arrays, tmax=0.1)
    open_page(browser, tmp_path / "raw.html")
    assert q(browser, "csv()") == (tmp_path / "awkward.csv").read_text()
    assert q(browser, "sgt()") == (tmp_path / "awkward.sgt").read_text()
    assert [p["time"] for p in q(browser, "picks()")[:4]] == [0.005437500, 0.0000001, 123.456789123, 0.0000005]


def test_edits_of_a_session_never_restored_are_kept_through_the_next(line, browser):
    page = line / "twice.html"
    assert run_tool("-review", "-list", line / "line.txt", "-tmax", "0.14", "-outfile", page)[0] == 0
    open_page(browser, page)
    original = q(browser, "picks()")
    pointer_to(browser, at(browser, 2, 0.111)).click().perform()
    first = q(browser, "picks()")[1]
    assert first["edited"] is True
    storage = "return [document.getElementById('line').dataset.page, Object.fromEntries(Object.keys(localStorage).map(k => [k, localStorage.getItem(k).slice(0, 60)])), document.getElementById('status').textContent]"
    before = browser.execute_script(storage)
    reopen(browser)
    assert browser.find_element(By.ID, "restore").is_displayed(), (before, browser.execute_script(storage))
    # An edit before restoring, then the page closed again: both edits come back.
    pointer_to(browser, at(browser, 3, 0.122)).click().perform()
    second = q(browser, "picks()")[2]
    reopen(browser)
    assert q(browser, "picks()") == original
    browser.find_element(By.ID, "restore").click()
    picks = q(browser, "picks()")
    assert picks[1] == first and picks[2] == second
    assert picks[3:] == original[3:] and picks[0] == original[0]
