#!/usr/bin/env python3
"""The page's assignments in headless Chromium, as a student meets them: the
assignment menu of `tavo-play --assignments`, the description with its code
in code style, the starting program loaded (asking before it replaces an
edit), Test with each shown case's verdict and difference and the hidden
cases only counted (never in the page, nor in the server's answer), results
marked old after an edit, a program with errors not tested, the choice kept
over a reload, and the pane at desktop and phone width. Screenshots go to
--screenshots.

Uses the browser and page of browser_test.py."""

import argparse
import json
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import DESKTOP, PHONE, Page, Server, browser, run_tests, verdict  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

TITLE = "The sum of 1 to n"
RIGHT = ("PROGRAM sum;\r\nVAR n, i, total: INTEGER;\r\nBEGIN\r\n  READLN(n);\r\n  total = 0;\r\n"
         "  FOR i = 0 TO n - 1 DO total += i;\r\n  WRITELN('The sum is ', total, '.');\r\nEND.\r\n")


def choose(page, title, confirm=True):
    Select(page.find("#assignments")).select_by_visible_text(title)
    if confirm and page.find("#replace-dialog").is_displayed():
        page.find("#replace-confirm").click()


def test_assignment_tested(page, assignments, shots):
    page.open()
    assert page.find("#assignment-choice").is_displayed(), "no assignment menu"
    assert not page.find("#test").is_displayed(), "Test is there before an assignment is chosen"
    choose(page, TITLE)
    page.wait(lambda: page.source() == (assignments / "sum" / "START.TVS").read_bytes().decode("cp437"),
              "the starting program in the editor")
    page.wait(lambda: page.find("#test-pane").is_displayed(), "the Assignment pane")
    assert page.text("#assignment-title") == TITLE
    description = page.find("#assignment-description")
    codes = [c.text for c in description.find_elements("css selector", "p code, li code")]
    assert codes[:3] == ["n", "The sum is S.", "0"], codes
    block = description.find_element("css selector", "pre code").text
    assert block == "i = 1;\nWHILE i <= n DO", block
    assert description.find_elements("css selector", "ul li")[0].text == "For 0 the sum is 0."
    names = [e.text for e in page.find_all("#test-cases .case-name")]
    assert names == ["ten", "three"], names
    assert "and 2 hidden cases" in page.text("#hidden-cases")

    # The starting program writes 0 for every n: only the hidden n = 0 passes.
    page.find("#test").click()
    page.wait(lambda: "cases pass" in page.text("#test-summary"), "the Test's answer")
    assert page.text("#test-summary") == "1 of 4 cases pass (0 of 2 shown, 1 of 2 hidden).", page.text("#test-summary")
    verdicts = [e.text for e in page.find_all("#test-cases .verdict")]
    assert verdicts == ["wrong output", "wrong output"], verdicts
    difference = page.find_all("#test-cases .difference")[0].text
    assert difference == ('line 2, column 12: expected "The sum is 55.\\r\\n"\n'
                          '                   actual   "The sum is 0.\\r\\n"'), difference
    page.screenshot(shots, "assignment-tested")

    # Nothing of the hidden cases is in the page or in the answer.
    body = page.find("body").get_attribute("textContent")
    answer = page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch('api/test', {method: 'POST', headers: {'Content-Type': 'application/json'},"
        " body: JSON.stringify({assignment: 'sum', source: arguments[0]})}).then(r => r.text()).then(done);",
        page.source())
    listing = page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; fetch('api/assignments').then(r => r.text()).then(done);")
    for text, where in ((body, "the page"), (answer, "the answer to Test"), (listing, "the assignments' listing")):
        for secret in ("hundred", "5050", "zero"):
            assert secret not in text, f"the hidden case's '{secret}' is in {where}"
    assert json.loads(answer)["test"]["hidden"] == {"total": 2, "passed": 1}

    # An edit makes the results old; the right program passes every case.
    page.set_source(RIGHT)
    page.wait(lambda: page.find("#test-note").is_displayed(), "the results marked old")
    page.find("#test").click()
    page.wait(lambda: page.text("#test-summary").startswith("4 of 4"), "the second Test")
    assert page.text("#test-summary") == "4 of 4 cases pass (2 of 2 shown, 2 of 2 hidden).", page.text("#test-summary")
    assert not page.find("#test-note").is_displayed()
    assert [e.text for e in page.find_all("#test-cases .verdict")] == ["pass", "pass"]
    assert not any(e.is_displayed() for e in page.find_all("#test-cases .difference"))

    # A program with errors is not tested.
    page.set_source(RIGHT.replace("total = 0;", "total := 0;"))
    page.find("#test").click()
    page.wait(lambda: page.text("#test-summary").startswith("Not tested"), "the refusal")
    assert page.text("#test-summary") == "Not tested: the program has errors (see Messages)."


def test_assignment_kept_and_left(page, assignments, shots):
    page.open()
    page.set_source(RIGHT.replace("sum;", "mine;"))
    # Over an edit the page asks; keeping the program keeps no assignment.
    Select(page.find("#assignments")).select_by_visible_text(TITLE)
    page.wait(lambda: page.find("#replace-dialog").is_displayed(), "the question")
    page.find("#replace-keep").click()
    page.wait(lambda: page.text("#status") == "Your program is kept.", "the program kept")
    assert Select(page.find("#assignments")).first_selected_option.text == "none"
    assert not page.find("#test").is_displayed()
    choose(page, TITLE)
    page.wait(lambda: page.find("#test").is_displayed(), "Test")
    # A reload brings back the program and the assignment.
    page.driver.refresh()
    page.loaded()
    page.wait(lambda: page.find("#test").is_displayed(), "Test after the reload")
    assert Select(page.find("#assignments")).first_selected_option.text == TITLE
    page.viewport(PHONE)
    page.tab("test")
    page.wait(lambda: page.find("#test-pane").is_displayed(), "the Assignment tab on a phone")
    page.screenshot(shots, "assignment-phone")
    page.viewport(DESKTOP)
    Select(page.find("#assignments")).select_by_visible_text("none")
    page.wait(lambda: not page.find("#test").is_displayed(), "Test gone")
    assert not page.find("#tab-test").is_displayed(), "the Assignment tab is still there"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--assignments", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    shots = pathlib.Path(args.screenshots)
    shots.mkdir(parents=True, exist_ok=True)
    assignments = pathlib.Path(args.assignments)
    tests = [test_assignment_tested, test_assignment_kept_and_left]
    server = Server(args.server, f"--assignments={assignments}")
    profile = tempfile.mkdtemp(prefix="tavo-play-chromium-")
    driver = browser(profile, profile)
    try:
        passed, failed = run_tests(driver, tests, lambda: Page(driver, server.url), shots, (assignments, shots))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        stopped = server.stop()
    return verdict(stopped, passed, failed)


if __name__ == "__main__":
    sys.exit(main())
