#!/usr/bin/env python3
"""tavo-test's HTML report opened in headless Chromium, as a teacher opens
it: the class table (a row per program, a column per case, the counts),
each failing cell a link that brings its difference into view, the
compiler's messages of a program that was not compiled, and no script on
the page. A screenshot goes to --screenshots (a build artifact).

Uses the browser set-up of the page's tests (tests/play/browser_test.py):
Debian's chromium, chromium-driver and python3-selenium."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "play"))
from browser_test import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def in_view(driver, element):
    top, bottom, height = driver.execute_script(
        "const r = arguments[0].getBoundingClientRect(); return [r.top, r.bottom, window.innerHeight];", element)
    return top >= 0 and bottom <= height


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tavo-test", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    os.makedirs(args.screenshots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tavo-test-html-")
    profile = os.path.join(work, "profile")
    report = os.path.join(work, "class.html")
    names = ["right", "wrong", "broken", "divide", "endless"]
    run = subprocess.run([args.tavo_test, "--time-limit=0.3", "--report=" + report,
                          os.path.join(args.fixtures, "cases")] +
                         [os.path.join(args.fixtures, "class", name) for name in names],
                         capture_output=True, text=True, timeout=60)
    driver = None
    try:
        check(run.returncode == 1, f"tavo-test ended with {run.returncode}: {run.stderr}")
        driver = browser(profile, work)
        driver.get("file://" + report)
        check(driver.find_elements(By.TAG_NAME, "script") == [], "the report holds a script")
        heads = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "thead th")]
        check(heads == ["program", "passed", "failed", "ten", "three", "zero"], f"the table's columns: {heads}")
        rows = driver.find_elements(By.CSS_SELECTOR, "tbody tr")
        table = [[cell.text for cell in row.find_elements(By.CSS_SELECTOR, "th, td")] for row in rows]
        programs = [os.path.join(args.fixtures, "class", name) for name in names]
        check(table == [
            [programs[0], "3", "0", "pass", "pass", "pass"],
            [programs[1], "1", "2", "wrong output", "wrong output", "pass"],
            [programs[2], "0", "3", "not compiled", "not compiled", "not compiled"],
            [programs[3], "2", "1", "pass", "pass", "runtime error"],
            [programs[4], "1", "2", "time limit", "time limit", "pass"],
        ], f"the class table: {table}")
        body = driver.find_element(By.TAG_NAME, "body").text
        check("5 programs, 3 cases each; time limit 0.3 s; output compared exactly." in body, body[:300])
        check("1 of 5 programs passed every case; 7 passed, 8 failed." in body, body[:300])
        passes = rows[0].find_elements(By.CSS_SELECTOR, "td.pass a")
        check(passes == [], "a passing cell is a link")
        driver.set_window_size(1000, 500)

        # A wrong output: the cell leads to the first differing line.
        rows[1].find_elements(By.CSS_SELECTOR, "td")[2].find_element(By.TAG_NAME, "a").click()
        check(driver.current_url.endswith("#p2-c1"), driver.current_url)
        section = driver.find_element(By.ID, "p2-c1")
        check(in_view(driver, section), "the difference is not brought into view")
        check(section.find_element(By.TAG_NAME, "h3").text.startswith("ten: wrong output ("), section.text)
        check('line 2, column 12: expected "The sum is 55.\\r\\n"' in section.text, section.text)
        check('actual   "The sum is 45.\\r\\n"' in section.text, section.text)
        driver.save_screenshot(os.path.join(args.screenshots, "tavo-test-report-difference.png"))

        # Not compiled: the cell leads to the program's messages.
        driver.get("file://" + report)
        rows = driver.find_elements(By.CSS_SELECTOR, "tbody tr")
        rows[2].find_elements(By.CSS_SELECTOR, "td")[3].find_element(By.TAG_NAME, "a").click()
        check(driver.current_url.endswith("#p3"), driver.current_url)
        messages = driver.find_element(By.CSS_SELECTOR, "#p3 + p + pre")
        check("SUM.TVS:6:9: error: =, +=, -=, *=, /= or %= expected [E247]" in messages.text, messages.text)
        check(in_view(driver, driver.find_element(By.ID, "p3")), "the messages are not brought into view")

        # The runtime error and the time limit, each at its line.
        divide = driver.find_element(By.ID, "p4-c3").text
        check("SUM.TVS:13:32: runtime error: division by zero" in divide, f"the divide overflow: {divide}")
        endless = driver.find_element(By.ID, "p5-c1").text
        # Stopped in the loop's body or at its condition, wherever it was.
        check("stopped after 0.3 s (the time limit) at line 10" in endless or
              "stopped after 0.3 s (the time limit) at line 8" in endless, f"the time limit: {endless}")
        driver.set_window_size(1280, 800)
        driver.get("file://" + report)
        driver.save_screenshot(os.path.join(args.screenshots, "tavo-test-report.png"))
        print("ok: the HTML report in Chromium")
        return 0
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
