#!/usr/bin/env python3
"""The page in headless Chromium, used as a person would: choose an example
and run it, make a mistake and find its marker, follow a source line to its
NAS lines and back, and open a share link. Screenshots of the page at
desktop and phone width go to --screenshots (build artifacts).

Needs Debian's chromium, chromium-driver and python3-selenium; without them
the test fails and says which package is missing."""

import argparse
import json
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback


def missing(what, package):
    print(f"browser_test: {what} is missing: apt-get install {package}", file=sys.stderr)
    sys.exit(1)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    missing("selenium", "python3-selenium (and run this with /usr/bin/python3)")

DESKTOP = (1280, 1000)
PHONE = (390, 844)


class Server:
    """tavo-play on a free loopback port with a work folder of its own."""

    def __init__(self, binary):
        self.work = tempfile.mkdtemp(prefix="tavo-play-browser-")
        self.process = subprocess.Popen([binary, "--port=0", "--quiet", f"--work-dir={self.work}"],
                                        stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else ""
        if "serving http://" not in line:
            raise RuntimeError(f"tavo-play did not start: {line!r}")
        self.url = line.split("serving ", 1)[1].strip()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(10)
        left = os.listdir(self.work)
        shutil.rmtree(self.work, ignore_errors=True)
        return status, left


def browser(profile, downloads):
    for path, package in (("/usr/bin/chromium", "chromium"), ("/usr/bin/chromedriver", "chromium-driver")):
        if not os.path.exists(path):
            missing(path, package)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--lang=en-US"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_window_size(*DESKTOP)
    return driver


class Page:
    """The parts of the page that a person looks at and uses."""

    def __init__(self, driver, url):
        self.driver = driver
        self.url = url

    def wait(self, condition, what, seconds=20):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(lambda d: condition())
        except Exception:
            raise AssertionError(f"timed out waiting for {what}") from None

    def open(self, url=None):
        self.driver.get("about:blank")
        self.driver.get(url or self.url)
        self.wait(lambda: len(Select(self.find("#examples")).options) > 1, "the examples menu")
        self.wait(lambda: "Compiled" in self.text("#status") or "Not compiled" in self.text("#status"),
                  "the first compilation")

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def find_all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def text(self, css):
        return self.find(css).text

    # What the editor holds, as the server receives it (CR LF line ends).
    def source(self):
        return self.driver.execute_script(
            "return document.querySelector('#source .CodeMirror').CodeMirror.getValue('\\r\\n');")

    def choose_example(self, name):
        before = self.text("#status")
        Select(self.find("#examples")).select_by_visible_text(name)
        self.wait(lambda: self.text("#status") != before or "Compiled" in self.text("#status"),
                  f"{name} to compile")
        self.wait(lambda: "Compiled" in self.text("#status"), f"{name} to compile")

    def source_line(self, number):
        return self.find_all("#source .CodeMirror-code > div")[number - 1]

    def nas_lines(self):
        return self.find_all("#nas .CodeMirror-code > div")

    def line_number(self, line_element):
        return int(line_element.find_element(By.CSS_SELECTOR, ".CodeMirror-linenumber").text)

    def run(self):
        self.find("#run").click()
        self.wait(lambda: self.text("#run-status").startswith("Exit status")
                  or self.text("#run-status").startswith("Not run"), "the run to end")

    def screenshot(self, folder, name, part=None):
        if part:
            self.driver.execute_script("document.querySelector(arguments[0]).scrollIntoView();", part)
        self.driver.save_screenshot(str(folder / f"{name}.png"))


def example_text(examples, name):
    return (examples / name).read_bytes().decode("cp437")


def test_run_an_example(page, examples, shots):
    page.open()
    page.choose_example("GUESS")
    assert page.source() == example_text(examples, "GUESS.TVS"), "the editor does not hold GUESS.TVS"
    # A text box keeps LF line ends; tavo-run takes LF as the Enter key too.
    assert page.find("#input").get_attribute("value") == example_text(examples, "GUESS.in").replace("\r\n", "\n")
    page.run()
    expected = example_text(examples, "GUESS.out").replace("\r\r\n", "\n").replace("\r\n", "\n")
    assert page.text("#output") == expected.rstrip("\n"), page.text("#output")
    assert page.text("#run-status").startswith("Exit status 0: the program finished")
    page.screenshot(shots, "desktop-run")
    page.driver.set_window_size(*PHONE)
    # At phone width the page is one column, nothing wider than the screen.
    width = page.driver.execute_script("return document.documentElement.scrollWidth;")
    inner = page.driver.execute_script("return window.innerWidth;")
    assert width <= inner, f"the page is {width} px wide on a {inner} px screen"
    page.screenshot(shots, "phone-top")
    page.screenshot(shots, "phone-run", "#run-pane")
    page.driver.set_window_size(*DESKTOP)


def test_screen_program(page, examples, shots):
    page.open()
    page.choose_example("DRAW")
    page.run()
    expected = example_text(examples, "DRAW.screen").split("\r\n")[:25]
    drawn = page.find("#screen").get_attribute("textContent").split("\n")
    assert len(drawn) == 25 and all(len(row) == 80 for row in drawn)
    assert [row.rstrip() for row in drawn] == expected
    page.screenshot(shots, "desktop-screen", "#run-pane")


def test_mistake_marked(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    # Line 4 is "  WRITELN('Hello, world!');": put an undeclared name before it.
    page.source_line(4).click()
    ActionChains(page.driver).send_keys(Keys.HOME).send_keys("cnt = 1; ").perform()
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    page.wait(lambda: page.find_all("#source .diagnostic-marker"), "a diagnostic marker")
    marker = page.find("#source .diagnostic-marker")
    assert (marker.get_attribute("data-line"), marker.get_attribute("data-column")) == ("4", "3")
    assert marker.get_attribute("data-code") == "E266"
    assert "Symbol not defined" in marker.get_attribute("title")
    # The marker stands in the gutter of line 4, the underline under the name.
    row = marker.find_element(By.XPATH, "ancestor::div[contains(@class, 'CodeMirror-gutter-wrapper')]/..")
    assert page.line_number(row) == 4
    assert page.find("#source .diagnostic").text == "cnt"
    assert "line 4, column 3: Symbol not defined [E266]" in page.text("#diagnostics")
    page.screenshot(shots, "desktop-mistake")
    # Keyboard only: the message's button puts the cursor on the name.
    page.find("#diagnostics button").send_keys(Keys.ENTER)
    cursor = page.driver.execute_script(
        "return document.querySelector('#source .CodeMirror').CodeMirror.getCursor();")
    assert (cursor["line"], cursor["ch"]) == (3, 2)


def test_line_map_both_ways(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    page.source_line(4).click()  # WRITELN('Hello, world!');
    page.wait(lambda: page.find_all("#nas .linked-line"), "NAS lines marked")
    marked = [page.line_number(line) for line in page.find_all("#nas .CodeMirror-code > div.linked-line")]
    texts = [line.text for line in page.find_all("#nas .CodeMirror-code > div.linked-line")]
    # The server's line map for line 4, and a string printed with a line end.
    answer = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('api/compile', {method: 'POST', body: JSON.stringify({source: arguments[0]})})
          .then(r => r.json()).then(done);""", page.source())
    expected = [entry["nas_line"] for entry in answer["map"] if entry["source_line"] == 4]
    assert marked == expected, (marked, expected)
    assert any("_print_string_" in t for t in texts) and any("_print_endl_" in t for t in texts), texts
    assert [page.line_number(l) for l in page.find_all("#source .CodeMirror-code > div.linked-line")] == [4]
    page.screenshot(shots, "desktop-line-map")

    # And back: a NAS line of the BEGIN ... END frame marks its own source line.
    page.find("#source .CodeMirror").click()
    ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
    nas_line = next(l for l in page.nas_lines() if page.line_number(l) == expected[-1])
    nas_line.click()
    page.wait(lambda: [page.line_number(l) for l in page.find_all("#source .CodeMirror-code > div.linked-line")]
              == [4], "the source line marked from the NAS")
    # The runtime library is folded away.
    assert any("runtime library" in f.text for f in page.find_all("#nas .nas-fold"))


def test_share_link(page, examples, shots):
    page.open()
    page.choose_example("DRAW")
    page.source_line(1).click()
    ActionChains(page.driver).send_keys(Keys.END).send_keys(" { shared \u00e9 }").perform()
    page.find("#input").send_keys("42")
    source = page.source()
    page.find("#share").click()
    page.wait(lambda: page.find("#share-link").get_attribute("value"), "the share link")
    link = page.find("#share-link").get_attribute("value")
    assert link.startswith(page.url) and "#" in link
    page.driver.get("about:blank")
    page.open(link)
    page.wait(lambda: page.source() == source, "the shared source")
    assert page.find("#input").get_attribute("value") == "42"


def test_keyboard_only(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    # Tab from the page's start reaches the menu and the buttons; Esc then
    # Tab leaves the editor.
    page.find("#examples").send_keys(Keys.TAB)
    assert page.driver.switch_to.active_element.get_attribute("id") == "compile"
    page.source_line(2).click()
    ActionChains(page.driver).send_keys(Keys.ESCAPE).send_keys(Keys.TAB).perform()
    active = page.driver.switch_to.active_element
    assert not page.driver.execute_script(
        "return document.querySelector('#source').contains(arguments[0]);", active), "Tab stayed in the editor"
    # Ctrl-Shift-Enter runs from anywhere.
    ActionChains(page.driver).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys(Keys.ENTER) \
        .key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()
    page.wait(lambda: page.text("#run-status").startswith("Exit status 0"), "the run")
    assert page.text("#output") == "Hello, world!"


def test_downloads(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    for file in ("TVS", "NAS", "COM"):
        page.find(f"#download-{file}").click()
        page.wait(lambda: page.text("#status") == f"Saved HELLO.{file}.", f"HELLO.{file} to be saved")
        page.wait(lambda: (page.downloads / f"HELLO.{file}").exists(), f"HELLO.{file} in the download folder")
    page.wait(lambda: (page.downloads / "HELLO.TVS").read_bytes() == (examples / "HELLO.TVS").read_bytes(),
              "HELLO.TVS as in examples/")
    shown = page.driver.execute_script(
        "return document.querySelector('#nas .CodeMirror').CodeMirror.getValue('\\r\\n');")
    assert (page.downloads / "HELLO.NAS").read_bytes().decode("cp437") == shown, "the saved NAS is not the one shown"
    assert 0 < (page.downloads / "HELLO.COM").stat().st_size < 65536
    # A program with errors has no .COM, and the page says why.
    page.source_line(4).click()
    ActionChains(page.driver).send_keys(Keys.HOME).send_keys("cnt = 1; ").perform()
    page.find("#download-COM").click()
    page.wait(lambda: page.text("#status").startswith("No COM file: the program has errors"), "the refusal")


def run_tests(driver, tests, new_page, shots, args):
    """Runs each test as test(page, *args) on a fresh page; a failure shows
    its traceback, a screenshot and the browser's log. Returns (passed, failed)."""
    passed = failed = 0
    for test in tests:
        page = new_page()
        try:
            test(page, *args)
            passed += 1
            print(f"ok: {test.__name__}")
        except Exception:
            failed += 1
            print(f"FAILED: {test.__name__}")
            traceback.print_exc()
            page.screenshot(shots, f"failed-{test.__name__}")
            for entry in driver.get_log("browser"):
                print("  browser:", entry.get("message"))
    return passed, failed


def verdict(stopped, passed, failed):
    """The server, stopped, must have ended cleanly and left no folders;
    prints the counts and gives the exit status of the test."""
    status, left = stopped
    if status != 0 or left:
        failed += 1
        print(f"FAILED: the server ended with status {status}, leaving {left}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    shots = pathlib.Path(args.screenshots)
    shots.mkdir(parents=True, exist_ok=True)
    examples = pathlib.Path(args.examples)

    server = Server(args.server)
    profile = tempfile.mkdtemp(prefix="tavo-play-chromium-")
    downloads = os.path.join(profile, "downloads")
    os.mkdir(downloads)
    driver = browser(profile, downloads)
    tests = [test_run_an_example, test_screen_program, test_mistake_marked, test_line_map_both_ways,
             test_share_link, test_keyboard_only, test_downloads]
    def new_page():
        page = Page(driver, server.url)
        page.downloads = pathlib.Path(downloads)
        return page

    try:
        passed, failed = run_tests(driver, tests, new_page, shots, (examples, shots))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        stopped = server.stop()
    return verdict(stopped, passed, failed)


if __name__ == "__main__":
    sys.exit(main())
