#!/usr/bin/env python3
"""The stepper in headless Chromium: step through a loop reading the
variables panel, the marked line and the trace table, run on to a
breakpoint, save the table, step over a procedure call and into it, and
stop when the source changes. The expected values are the hand-written
trace tables of these programs (FOR steps its variable before the body).

Uses the harness of browser_test.py (the same packages)."""

import argparse
import pathlib
import shutil
import sys
import tempfile
import time

from browser_test import Page, Server, browser, run_tests, verdict
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

FOR_LOOP = "PROGRAM t;\r\nVAR i, s: LONGINT;\r\nBEGIN\r\n  FOR i = 1 TO 3 DO\r\n    s += i;\r\n  WRITELN(s);\r\nEND.\r\n"
PROCEDURE_TWICE = ("PROGRAM p;\r\nVAR total: LONGINT;\r\nPROCEDURE add3;\r\nVAR k: LONGINT;\r\nBEGIN\r\n  k += 3;\r\n"
                   "  total += k;\r\nEND;\r\nBEGIN\r\n  add3;\r\n  add3;\r\n  WRITELN(total);\r\nEND.\r\n")

# The worked example's table: (line, source, changes).
FOR_ROWS = [(4, "FOR i = 1 TO 3 DO", "i=2"), (5, "s += i;", "s=2"), (4, "FOR i = 1 TO 3 DO", "i=3"),
            (5, "s += i;", "s=5"), (4, "FOR i = 1 TO 3 DO", "i=4"), (5, "s += i;", "s=9"),
            (4, "FOR i = 1 TO 3 DO", ""), (6, "WRITELN(s);", ""), (7, "END.", "")]


class Stepping(Page):
    def set_source(self, text):
        self.driver.execute_script(
            "document.querySelector('#source .CodeMirror').CodeMirror.setValue(arguments[0]);", text)

    def status(self):
        # Also when stepping has stopped and its pane is gone.
        return self.find("#step-status").get_attribute("textContent")

    def press(self, button, expected):
        self.find(button).click()
        self.wait(lambda: expected in self.status(), f"'{expected}' after {button} (status: {self.status()!r})")

    # {name: (value, changed)} as the variables panel shows them.
    def variables(self):
        shown = {}
        for row in self.find_all("#variables tr[data-variable]"):
            cells = row.find_elements("css selector", "td")
            shown[row.get_attribute("data-variable")] = (cells[1].text, "changed" in (row.get_attribute("class") or ""))
        return shown

    def current_lines(self, view):
        return [self.line_number(l) for l in self.find_all(f"#{view} .CodeMirror-code > div.current-line")]

    def stack(self):
        return [item.text for item in self.find_all("#call-stack li")]

    def table(self):
        rows = []
        for row in self.find_all("#trace-table tr"):
            rows.append(tuple(cell.get_attribute("textContent") for cell in row.find_elements("css selector", "td")))
        return rows


def expected_rows(count):
    return [(str(i + 1), str(line), source, changes) for i, (line, source, changes) in enumerate(FOR_ROWS[:count])]


def test_step_through_a_loop(page, shots, downloads):
    page.open()
    page.set_source(FOR_LOOP)
    page.tab("nas")
    page.press("#step", "Step 1 of 9: line 4 runs next.")
    assert page.current_lines("source") == [4]
    nas_marked = page.current_lines("nas")
    assert nas_marked, "no NAS line marked for line 4"
    nas_texts = [l.text for l in page.find_all("#nas .CodeMirror-code > div.current-line")]
    assert any("_forloop0_" in t for t in nas_texts), nas_texts
    assert page.variables() == {"i": ("0", False), "s": ("0", False)}, page.variables()
    assert page.stack() == ["the main program"]

    page.press("#step", "Step 2 of 9: line 5 runs next.")
    assert page.current_lines("source") == [5]
    assert page.variables() == {"i": ("2", True), "s": ("0", False)}, page.variables()
    page.press("#step", "Step 3 of 9: line 4 runs next.")
    assert page.variables() == {"i": ("2", False), "s": ("2", True)}, page.variables()
    assert page.table() == expected_rows(2), page.table()
    page.screenshot(shots, "stepping")

    # A breakpoint on line 6, set by clicking its number; Continue runs to it.
    line6 = page.source_line(6).find_element("css selector", ".CodeMirror-linenumber")
    line6.click()
    page.wait(lambda: page.find_all("#source .breakpoint[data-line='6']"), "the breakpoint marker on line 6")
    page.press("#continue", "Step 8 of 9: line 6 runs next.")
    assert page.variables() == {"i": ("4", False), "s": ("9", False)}, page.variables()
    assert page.table() == expected_rows(7), page.table()
    assert page.output() == ""

    page.press("#continue", "The run is over after 9 steps: finished, exit status 0.")
    assert page.current_lines("source") == []
    assert page.output() == "9\n"
    assert page.table() == expected_rows(9)
    assert page.text("#run-status").startswith("Exit status 0")

    # The table saved: the same as tavo-run --trace writes it.
    page.find("#save-trace").click()
    def saved_table():
        done = [f for f in downloads.iterdir() if f.suffix == ".tsv" and f.stat().st_size > 0]
        return done[0] if done else None
    saved = page.wait(saved_table, "the saved table")
    time.sleep(0.2)
    want = "step\tline\tsource\tchanges\n" + "".join("\t".join(r) + "\n" for r in expected_rows(9))
    assert saved.read_text() == want, repr(saved.read_text())


def test_step_over_and_into_a_procedure(page, shots, downloads):
    page.open()
    page.set_source(PROCEDURE_TWICE)
    page.press("#step", "Step 1 of 10: line 10 runs next.")
    page.press("#step-over", "Step 5 of 10: line 11 runs next.")
    assert page.stack() == ["the main program"]
    assert page.variables() == {"total": ("3", False), "add3.k": ("3", False)}, page.variables()
    page.press("#step", "Step 6 of 10: line 6 runs next.")
    assert page.stack() == ["add3, called at line 11", "the main program"], page.stack()
    page.press("#step", "Step 7 of 10: line 7 runs next.")
    assert page.variables() == {"total": ("3", False), "add3.k": ("6", True)}, page.variables()
    groups = [th.text for th in page.find_all("#variables th")]
    assert groups == ["Globals", "add3 (locals)"], groups
    page.screenshot(shots, "stepping-procedure")

    # Typing in the source ends the stepping: the record no longer fits it.
    page.source_line(1).click()
    ActionChains(page.driver).send_keys(Keys.END).send_keys(" ").perform()
    page.wait(lambda: "stepping stopped" in page.status(), "the stepping to stop")
    assert "stepping stopped" in page.text("#status")
    assert page.current_lines("source") == []
    # Keys: F11 steps (recording the changed source), Shift-F5 stops.
    ActionChains(page.driver).send_keys(Keys.F11).perform()
    page.wait(lambda: "Step 1 of 10: line 10 runs next." in page.status(), "F11 to start the stepping")
    ActionChains(page.driver).send_keys(Keys.F10).perform()
    page.wait(lambda: "Step 5 of 10: line 11 runs next." in page.status(), "F10 to step over")
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.F5).key_up(Keys.SHIFT).perform()
    page.wait(lambda: page.status() == "Stopped.", "Shift-F5 to stop")


READING = "PROGRAM i;\r\nVAR x, y: LONGINT;\r\nBEGIN\r\n  READLN(x);\r\n  READLN(y);\r\n  WRITELN(x + y);\r\nEND.\r\n"


def test_stepping_into_a_read(page, shots, downloads):
    """A read with no input left ends the record there; the line typed in
    the output is given to it, and the stepping goes on from that step."""
    page.open()
    page.find("#input").clear()
    page.set_source(READING)
    page.press("#step", "Step 1 of 1: line 4 runs next.")
    page.press("#step", "The program waits for input at line 4")
    page.wait(lambda: page.find("#read-line").is_displayed(), "the input line")
    page.screenshot(shots, "stepping-waiting")
    page.find("#read-line").send_keys("12", Keys.ENTER)
    page.wait(lambda: "Step 2 of 2: line 5 runs next." in page.status(), "the stepping to go on after the read")
    assert page.variables() == {"x": ("12", True), "y": ("0", False)}, page.variables()
    page.press("#step", "The program waits for input at line 5")
    page.find("#read-line").send_keys("30", Keys.ENTER)
    page.wait(lambda: "Step 3 of 4: line 6 runs next." in page.status(), "the second read")
    assert page.variables() == {"x": ("12", False), "y": ("30", True)}, page.variables()
    page.press("#continue", "The run is over after 4 steps: finished, exit status 0.")
    assert page.output().endswith("42\n"), repr(page.output())
    assert page.find("#input").get_attribute("value") == "12\n30\n"


def run_stepper_tests(tests, page_class, test_args=lambda shots, downloads: (shots, downloads)):
    """Starts the server and a browser, runs `tests` on a `page_class` page
    of it and gives the exit status; each test is given `test_args`."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    shots = pathlib.Path(args.screenshots)
    shots.mkdir(parents=True, exist_ok=True)

    server = Server(args.server)
    profile = tempfile.mkdtemp(prefix="tavo-play-chromium-")
    downloads = pathlib.Path(profile) / "downloads"
    downloads.mkdir()
    passed = failed = 0
    try:
        driver = browser(profile, str(downloads))
        try:
            passed, failed = run_tests(driver, tests, lambda: page_class(driver, server.url), shots,
                                       test_args(shots, downloads))
        finally:
            driver.quit()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
        stopped = server.stop()
    return verdict(stopped, passed, failed)


def main():
    tests = (test_step_through_a_loop, test_step_over_and_into_a_procedure, test_stepping_into_a_read)
    return run_stepper_tests(tests, Stepping)


if __name__ == "__main__":
    sys.exit(main())
