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

DESKTOP = (1280, 800)
WIDE = (1400, 900)
PHONE = (390, 844)
SIZES = (WIDE, DESKTOP, PHONE)


class Server:
    """tavo-play on a free loopback port with a work folder of its own (and
    the options given)."""

    def __init__(self, binary, *options):
        self.work = tempfile.mkdtemp(prefix="tavo-play-browser-")
        self.process = subprocess.Popen([binary, "--port=0", "--quiet", f"--work-dir={self.work}", *options],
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
    set_viewport(driver, DESKTOP)
    return driver


def set_viewport(driver, size):
    """The page's own width and height (the window's less its frame)."""
    driver.set_window_size(*size)
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight];")
    if tuple(inner) != tuple(size):
        driver.set_window_size(2 * size[0] - inner[0], 2 * size[1] - inner[1])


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

    def open(self, url=None, fresh=True):
        """Opens the page; `fresh`: as in a browser that never had it
        (nothing kept from an earlier test)."""
        if fresh:
            # A file of the page's own site that runs nothing, to reach its storage.
            self.driver.get(self.url + "favicon.svg")
            self.driver.execute_script("localStorage.clear(); sessionStorage.clear();")
        self.driver.get("about:blank")
        self.driver.get(url or self.url)
        self.loaded()

    def loaded(self):
        self.wait(lambda: len(Select(self.find("#examples")).options) > 1, "the examples menu")
        self.wait(lambda: "Compiled" in self.text("#status") or "Not compiled" in self.text("#status"),
                  "the first compilation")

    def viewport(self, size):
        set_viewport(self.driver, size)

    def tab(self, pane):
        """Shows a pane that shares its place with others as tabs."""
        tabs = self.find_all(f"#tab-{pane}")
        if tabs and tabs[0].get_attribute("aria-selected") != "true":
            tabs[0].click()

    def menu(self, menu, button):
        """A button of a drop-down menu (Share & save, Settings)."""
        if not self.find(f"#{menu}").get_attribute("open"):
            self.find(f"#{menu} > summary").click()
        self.find(f"#{button}").click()

    def rect(self, css):
        return self.driver.execute_script(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};",
            css)

    def type_in_source(self, line, keys, at=Keys.HOME):
        self.source_line(line).click()
        ActionChains(self.driver).send_keys(at).send_keys(keys).perform()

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

    def choose_example(self, name, confirm=True):
        """Chooses an example; over an edited program, says yes to the question."""
        before = self.text("#status")
        Select(self.find("#examples")).select_by_visible_text(name)
        if confirm and self.find("#replace-dialog").is_displayed():
            self.find("#replace-confirm").click()
        self.wait(lambda: self.text("#status") != before or "Compiled" in self.text("#status"),
                  f"{name} to compile")
        self.wait(lambda: "Compiled" in self.text("#status"), f"{name} to compile")

    def set_source(self, text):
        self.driver.execute_script(
            "document.querySelector('#source .CodeMirror').CodeMirror.setValue(arguments[0]);", text)

    def source_line(self, number):
        return self.find_all("#source .CodeMirror-code > div")[number - 1]

    def nas_lines(self):
        return self.find_all("#nas .CodeMirror-code > div")

    def line_number(self, line_element):
        # textContent: a line scrolled out of its pane has no visible text.
        return int(line_element.find_element(By.CSS_SELECTOR, ".CodeMirror-linenumber").get_attribute("textContent"))

    def run(self):
        self.find("#run").click()
        self.wait(lambda: self.text("#run-status").startswith(("Exit status", "Not run", "Waiting for input")),
                  "the run to end")

    def output(self):
        """The output as shown (the input line, when there is one, apart)."""
        return self.driver.execute_script(
            "const o = document.querySelector('#output');"
            "return [...o.childNodes].filter(n => n.nodeType === 3).map(n => n.textContent).join('');")

    def screenshot(self, folder, name, part=None):
        if part:
            self.driver.execute_script("document.querySelector(arguments[0]).scrollIntoView();", part)
        theme = self.driver.execute_script("return document.documentElement.dataset.theme;")
        width = self.driver.execute_script("return window.innerWidth;")
        self.driver.save_screenshot(str(folder / f"{name}-{width}-{theme}.png"))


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
    # After Run the output stands beside the source, inside the window.
    out, source, view = page.rect("#output"), page.rect("#source-pane"), page.driver.get_window_size()
    inner = page.driver.execute_script("return [innerWidth, innerHeight];")
    assert out["left"] >= source["right"] and out["top"] >= 0 and out["bottom"] <= inner[1] and out["right"] <= inner[0], \
        (out, source, inner)
    assert page.rect("#screen")["bottom"] <= inner[1], "the screen is below the window"
    page.screenshot(shots, "run")
    page.viewport(PHONE)
    # At phone width the panes are tabs: the output is one, at full width.
    page.wait(lambda: page.find("#tab-output").is_displayed(), "the tabs of a narrow screen")
    assert page.find("#output").is_displayed() and page.rect("#output-pane")["width"] > 350, page.rect("#output-pane")
    page.screenshot(shots, "run")
    page.tab("source")
    page.screenshot(shots, "loaded")
    page.viewport(DESKTOP)


def test_screen_program(page, examples, shots):
    page.open()
    page.choose_example("DRAW")
    page.run()
    expected = example_text(examples, "DRAW.screen").split("\r\n")[:25]
    drawn = page.find("#screen").get_attribute("textContent").split("\n")
    assert len(drawn) == 25 and all(len(row) == 80 for row in drawn)
    assert [row.rstrip() for row in drawn] == expected
    # The cursor stands where the program left it, in a cell of its own.
    answer = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('api/run', {method: 'POST', body: JSON.stringify({source: arguments[0]})})
          .then(r => r.json()).then(done);""", page.source())
    cursor = answer["run"]["cursor"]
    assert page.find("#screen").get_attribute("data-cursor") == f"{cursor['row']},{cursor['column']}"
    assert len(page.find_all("#screen .cursor")) == 1
    # Cells of at least 10 px, on a phone too (which scrolls sideways instead).
    for size in (DESKTOP, PHONE):
        page.viewport(size)
        page.tab("output")
        assert page.driver.execute_script(
            "return parseFloat(getComputedStyle(document.querySelector('#screen')).fontSize);") >= 10
        page.screenshot(shots, "screen")
    page.viewport(DESKTOP)


def test_screen_shows_code_page_437_glyphs(page, examples, shots):
    page.open()
    # The bytes 1, 3 and 127 and the box corner 201, written with WRITE.
    page.set_source("PROGRAM g;\r\nBEGIN\r\n  WRITE('\x01\x03\x7f\u2554');\r\nEND.\r\n")
    page.run()
    assert page.text("#run-status").startswith("Exit status 0"), page.text("#run-status")
    first = page.find("#screen").get_attribute("textContent").split("\n")[0]
    assert first.startswith("\u263A\u2665\u2302\u2554"), repr(first[:6])


def test_mistake_marked(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    # Line 4 is "  WRITELN('Hello, world!');": put an undeclared name before it.
    page.type_in_source(4, "cnt = 1; ")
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
    assert "line 4, column 3: Symbol not defined: 'cnt' [E266]" in page.text("#diagnostics")
    # Readable without hovering: under its line in the editor, and in the
    # list beside the source, both in the window.
    under = page.find("#source .line-messages")
    assert under.is_displayed() and "Symbol not defined: 'cnt' [E266]" in under.text, under.text
    widget_line = under.find_element(By.XPATH, "ancestor::div[contains(@class, 'CodeMirror-linewidget')]/..")
    assert page.line_number(widget_line) == 4
    inner = page.driver.execute_script("return innerHeight;")
    assert page.rect("#diagnostics li")["bottom"] <= inner and page.find("#diagnostics li").is_displayed()
    assert "Not compiled: 1 error" in page.text("#status"), page.text("#status")
    page.screenshot(shots, "messages")
    page.viewport(PHONE)
    page.wait(lambda: page.find("#source .line-messages").is_displayed(), "the message under its line on a phone")
    page.screenshot(shots, "messages")
    page.viewport(DESKTOP)
    # Keyboard only: the message's button puts the cursor on the name.
    page.find("#diagnostics button").send_keys(Keys.ENTER)
    cursor = page.driver.execute_script(
        "return document.querySelector('#source .CodeMirror').CodeMirror.getCursor();")
    assert (cursor["line"], cursor["ch"]) == (3, 2)
    # Typing marks the messages as old at once.
    ActionChains(page.driver).send_keys("x").perform()
    page.wait(lambda: "source changed" in page.text("#messages-summary"), "the messages marked old")
    assert not page.find_all("#source .line-messages")


def test_line_map_both_ways(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    page.tab("nas")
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
    page.screenshot(shots, "line-map")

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
    page.type_in_source(1, " { shared \u00e9 }", Keys.END)
    page.find("#input").send_keys("42")
    source = page.source()
    page.menu("files-menu", "share")
    page.wait(lambda: page.find("#share-link").get_attribute("value"), "the share link")
    link = page.find("#share-link").get_attribute("value")
    assert link.startswith(page.url) and "#" in link
    page.open(link)
    page.wait(lambda: page.source() == source, "the shared source")
    assert page.find("#input").get_attribute("value") == "42"
    # The link is taken out of the address: a reload keeps what is typed next.
    assert "#" not in page.driver.current_url


def link_of(page, fragment_script):
    """A share link made in the page by `fragment_script` (bytes -> fragment)."""
    return page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const deflate = async (bytes) => new Uint8Array(await new Response(
            new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
        const b64 = (bytes) => { let s = ''; for (let i = 0; i < bytes.length; i += 32768)
            s += String.fromCharCode(...bytes.subarray(i, i + 32768));
            return btoa(s).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, ''); };
        (async () => { """ + fragment_script + """ })().then(done);""")


def test_share_links_within_bounds(page, examples, shots):
    page.open()
    base = page.url
    cases = [
        # A source past the limit of 1 MiB: refused with what it holds.
        ("""const json = new TextEncoder().encode(JSON.stringify({source: 'A'.repeat(1100000)}));
            return '#z=' + b64(await deflate(json));""", "the source has 1,100,000 characters"),
        # 200 MB of inflated bytes in a small link: stopped at the bound.
        ("""const zeros = new Uint8Array(200 << 20);
            return '#z=' + b64(await deflate(zeros));""", "unpacks to more than the playground takes"),
        ("return '#z=not*base64';", "damaged"),
        ("return '#z=' + b64(new Uint8Array([1, 2, 3]));", "damaged"),
    ]
    for script, message in cases:
        fragment = link_of(page, script)
        started = time.monotonic()
        page.driver.get("about:blank")
        page.driver.get(base + fragment)
        page.wait(lambda: "This link is not loaded" in page.text("#status"), f"the refusal ({message})")
        assert message in page.text("#status"), page.text("#status")
        assert time.monotonic() - started < 15, f"the refusal took {time.monotonic() - started:.1f} s"
        # Nothing of it is loaded: the page is as a fresh one is.
        page.wait(lambda: page.source().startswith("PROGRAM hello;"), "the page to go on")
    # A link is not made of a source past the limit.
    page.set_source("PROGRAM big;\r\n{" + "x" * (1 << 20) + "}\r\nBEGIN END.\r\n")
    page.menu("files-menu", "share")
    page.wait(lambda: page.text("#status").startswith("No link: the source has"), "the refused link")


# The front ends' presentation of the messages (`messages`): the follow-on
# messages of a mistake folded into a count, the habit's note and its fix,
# warnings for the language's traps, the settings sent with each request.
RECORD_BODIES = """
  window.sentBodies = [];
  const realFetch = window.fetch.bind(window);
  window.fetch = (path, options = {}) => {
    if (options.body) window.sentBodies.push(JSON.parse(options.body));
    return realFetch(path, options);
  };
"""

FOR_TRAP = ("PROGRAM p;\r\nVAR i, total: LONGINT;\r\nBEGIN\r\n  total := 0;\r\n"
            "  FOR i = 1 TO 10 DO total += i;\r\n  WRITELN(total);\r\nEND.\r\n")


def test_messages_folded_with_fixes_and_warnings(page, examples, shots):
    page.open()
    page.driver.execute_script(RECORD_BODIES)
    page.set_source(FOR_TRAP)
    page.find("#compile").click()
    page.wait(lambda: len(page.find_all("#source .line-messages .message")) == 2, "both messages under their lines")
    # `:=` is one error, with TAVO's way as a note and its follow-ons folded.
    error = page.find("#source .line-messages .message-error")
    assert "line 4, column 9" in error.text, error.text
    assert "TAVO assigns with a single =" in error.text and error.find_elements(By.CSS_SELECTOR, "code")
    assert "further messages follow from this one" in error.text, error.text
    # The FOR trap is a warning, even next to the error.
    warning = page.find("#source .line-messages .message-warning")
    assert "the body runs 10 times, with i = 2 to 11" in warning.text and "W1" in warning.text, warning.text
    assert page.find_all("#source .diagnostic-marker.diagnostic-warning")
    assert page.text("#messages-summary") == "1 error, 1 warning."
    page.screenshot(shots, "fix-its")
    # Apply: the edit is made and the program compiled again.
    apply = page.find("#source .line-messages .message-error button.apply")
    apply.click()
    page.wait(lambda: page.text("#status") == "Compiled, with 1 warning.", "the fixed program compiled")
    assert page.source().split("\r\n")[3] == "  total = 0;"
    # The settings go with every request: all messages, warnings switched off.
    page.menu("settings-menu", "all-messages")
    page.wait(lambda: page.driver.execute_script("return window.sentBodies.at(-1).all_messages;") is True,
              "all_messages sent")
    page.find("#compile").click()
    page.wait(lambda: page.find_all("#diagnostics .silence"), "the warning in the list")
    page.find("#diagnostics .silence").click()
    page.wait(lambda: page.driver.execute_script("return window.sentBodies.at(-1).warnings_off;") == ["for-step"],
              "warnings_off sent")
    page.wait(lambda: page.text("#status") == "Compiled without errors.", "the warning switched off")
    assert "for-step" in page.find("#warnings-off-list").get_attribute("textContent")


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
    # The tabs go with the arrow keys; a splitter moves with them too.
    page.find("#tab-output").send_keys(Keys.ARROW_RIGHT)
    assert page.driver.switch_to.active_element.get_attribute("id") == "tab-nas"
    assert page.find("#nas-pane").is_displayed() and not page.find("#output-pane").is_displayed()
    splitter = page.find(".splitter.vertical")
    before = page.rect("#source-pane")["width"]
    splitter.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    assert page.rect("#source-pane")["width"] > before + 50, (before, page.rect("#source-pane"))
    assert splitter.get_attribute("aria-valuenow") == "60"


def test_downloads(page, examples, shots):
    page.open()
    page.choose_example("HELLO")
    for file in ("TVS", "NAS", "COM"):
        page.menu("files-menu", f"download-{file}")
        page.wait(lambda: page.text("#status") == f"Saved HELLO.{file}.", f"HELLO.{file} to be saved")
        page.wait(lambda: (page.downloads / f"HELLO.{file}").exists(), f"HELLO.{file} in the download folder")
    page.wait(lambda: (page.downloads / "HELLO.TVS").read_bytes() == (examples / "HELLO.TVS").read_bytes(),
              "HELLO.TVS as in examples/")
    shown = page.driver.execute_script(
        "return document.querySelector('#nas .CodeMirror').CodeMirror.getValue('\\r\\n');")
    assert (page.downloads / "HELLO.NAS").read_bytes().decode("cp437") == shown, "the saved NAS is not the one shown"
    assert 0 < (page.downloads / "HELLO.COM").stat().st_size < 65536
    # A program with errors has no .COM, and the page says why.
    page.type_in_source(4, "cnt = 1; ")
    page.menu("files-menu", "download-COM")
    page.wait(lambda: page.text("#status").startswith("No COM file: the program has errors"), "the refusal")


def test_nothing_lost_on_reload(page, examples, shots):
    page.open()
    page.choose_example("GUESS")
    page.type_in_source(1, " { my try }", Keys.END)
    page.find("#input").clear()
    page.find("#input").send_keys("5\n9")
    source, given = page.source(), page.find("#input").get_attribute("value")
    assert Select(page.find("#examples")).first_selected_option.text == "GUESS, edited"
    page.driver.refresh()
    page.loaded()
    assert page.source() == source
    assert page.find("#input").get_attribute("value") == given
    assert "back as you left it" in page.text("#status")
    assert Select(page.find("#examples")).first_selected_option.text == "GUESS, edited"
    # Back to the example's own text: the menu says GUESS again.
    page.set_source(example_text(examples, "GUESS.TVS"))
    page.wait(lambda: Select(page.find("#examples")).first_selected_option.text == "GUESS", "the menu on GUESS")


def test_example_over_an_edit_asks(page, examples, shots):
    page.open()
    page.type_in_source(4, "  WRITELN('mine');\n", Keys.HOME)
    mine = page.source()
    Select(page.find("#examples")).select_by_visible_text("FIB")
    page.wait(lambda: page.find("#replace-dialog").is_displayed(), "the question")
    assert "FIB" in page.text("#replace-text")
    page.screenshot(shots, "asks")
    page.find("#replace-keep").click()
    assert page.source() == mine
    assert Select(page.find("#examples")).first_selected_option.text == "HELLO, edited"
    Select(page.find("#examples")).select_by_visible_text("FIB")
    page.wait(lambda: page.find("#replace-dialog").is_displayed(), "the question again")
    page.find("#replace-confirm").click()
    page.wait(lambda: page.source() == example_text(examples, "FIB.TVS"), "FIB loaded")
    # The edit is one Undo away.
    page.find("#source .CodeMirror").click()
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
    page.wait(lambda: page.source() == mine, "the edit back after Undo")


def test_two_tabs_keep_their_own_work(page, examples, shots):
    page.open()
    page.type_in_source(1, " { first tab }", Keys.END)
    first_window = page.driver.current_window_handle
    first = page.source()
    time.sleep(0.5)  # kept after a quarter of a second
    page.driver.switch_to.new_window("tab")
    try:
        page.driver.get(page.url)
        page.loaded()
        # A new tab starts from the work kept last, and then keeps its own.
        assert page.source() == first
        page.type_in_source(1, " { second tab }", Keys.END)
        second = page.source()
        time.sleep(0.5)
        page.driver.switch_to.window(first_window)
        page.wait(lambda: page.find("#other-tab").is_displayed(), "the word about the other tab")
        page.driver.refresh()
        page.loaded()
        assert page.source() == first, "the other tab wrote over this one's work"
        handles = [h for h in page.driver.window_handles if h != first_window]
        page.driver.switch_to.window(handles[0])
        page.driver.refresh()
        page.loaded()
        assert page.source() == second
    finally:
        for handle in page.driver.window_handles:
            if handle != first_window:
                page.driver.switch_to.window(handle)
                page.driver.close()
        page.driver.switch_to.window(first_window)


def test_no_stale_results(page, examples, shots):
    page.open()
    page.run()
    assert page.text("#output") == "Hello, world!"
    page.type_in_source(4, "  WRITELN('more');\n", Keys.HOME)
    page.wait(lambda: page.find("#output-note").is_displayed(), "the old output marked")
    assert "source changed" in page.text("#output-note")
    assert "stale" in page.find("#output").get_attribute("class")
    page.run()
    assert not page.find("#output-note").is_displayed()
    assert page.text("#output") == "more\nHello, world!"
    # A program that does not compile leaves no output of another program.
    page.type_in_source(1, "x", Keys.HOME)
    page.run()
    assert page.text("#output") == "" and page.text("#run-status").startswith("Not run")


def test_guessing_game_played_in_the_page(page, examples, shots):
    page.open()
    page.choose_example("GUESS")
    page.find("#input").clear()
    page.run()
    assert page.text("#run-status").startswith("Waiting for input"), page.text("#run-status")
    assert page.output() == "Your lucky number: "
    page.screenshot(shots, "waiting")
    page.find("#read-line").send_keys("7", Keys.ENTER)
    waiting = lambda: page.text("#run-status").startswith("Waiting for input")
    low, high = 1, 100
    for tries in range(1, 8):
        page.wait(lambda: waiting() and page.output().count("Your guess: ") == tries, f"read {tries + 1}")
        # The input line stands where the program reads, and has the focus.
        line = page.find("#read-line")
        assert page.driver.switch_to.active_element == line
        guess = (low + high) // 2
        line.send_keys(str(guess), Keys.ENTER)
        page.wait(lambda: page.output().count("Your guess: ") == tries + 1 or "Right!" in page.output(),
                  f"the answer to guess {tries}")
        answer = page.output().split("Your guess: ")[tries]
        assert answer.startswith(f"{guess}\n"), answer
        if "Right!" in answer:
            break
        if "Too small." in answer:
            low = guess + 1
        else:
            assert "Too big." in answer, answer
            high = guess - 1
    page.wait(lambda: "Right! You needed" in page.output(), "the number found")
    assert page.text("#run-status").startswith("Exit status 0: the program finished")
    assert not page.find_all("#read-line")
    # All the lines typed are the input, for the next Run or a share link.
    assert page.find("#input").get_attribute("value").startswith("7\n50\n")
    page.screenshot(shots, "game-won")


def test_layout_at_every_size(page, examples, shots):
    page.open()
    page.choose_example("GUESS")
    page.run()
    for size, scheme in [(size, scheme) for scheme in ("light", "dark") for size in SIZES]:
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        page.viewport(size)
        page.tab("output")
        overlaps = page.driver.execute_script("""
            const names = ['header.top', '#source-pane', '#messages-pane', '#output-pane', '#nas-pane', '#step-pane'];
            const shown = names.map(n => document.querySelector(n))
                .filter(e => e.offsetParent !== null || e.tagName === 'HEADER')
                .map(e => [e.id || e.tagName, e.getBoundingClientRect()]);
            const found = [];
            for (let i = 0; i < shown.length; i++)
              for (let j = i + 1; j < shown.length; j++) {
                const [a, r] = shown[i], [b, s] = shown[j];
                if (r.left < s.right - 0.5 && s.left < r.right - 0.5 && r.top < s.bottom - 0.5 && s.top < r.bottom - 0.5)
                  found.push(a + ' and ' + b);
              }
            const off = shown.filter(([n, r]) => r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
                .map(([n]) => n);
            return {found, off, width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight};""")
        assert not overlaps["found"], (size, overlaps)
        assert not overlaps["off"], (size, overlaps)
        assert overlaps["width"] <= size[0] and overlaps["height"] <= size[1], (size, overlaps)
        small = page.driver.execute_script("""
            const small = [];
            for (const e of document.querySelectorAll('body *')) {
              if (!e.offsetParent || e.closest('#screen')) continue;
              if (![...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim())) continue;
              const px = parseFloat(getComputedStyle(e).fontSize);
              if (px < 12) small.push(`${e.tagName}.${e.className} ${px}px`);
            }
            return small;""")
        assert not small, (size, small[:5])
        keys_shown = page.find("footer.keys").is_displayed()
        assert keys_shown == (size != PHONE), f"the key hints at {size}"
        page.screenshot(shots, "layout")
    page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    page.viewport(DESKTOP)


def test_theme_follows_the_browser(page, examples, shots):
    def prefer(scheme):
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})

    theme = lambda: page.driver.execute_script("return document.documentElement.dataset.theme;")
    background = lambda: page.driver.execute_script(
        "return getComputedStyle(document.documentElement).backgroundColor;")
    try:
        prefer("dark")
        page.open()
        assert theme() == "dark"
        dark = background()
        page.screenshot(shots, "loaded")
        prefer("light")
        page.wait(lambda: theme() == "light", "the page to follow the system to light")
        assert background() != dark
        # The switch is remembered over the system's setting.
        page.find("#theme").click()
        assert theme() == "dark" and page.find("#theme").get_attribute("aria-pressed") == "true"
        page.driver.refresh()
        page.loaded()
        assert theme() == "dark"
        page.menu("settings-menu", "theme-choice")
        Select(page.find("#theme-choice")).select_by_value("")
        assert theme() == "light"
    finally:
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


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

    tests = [test_run_an_example, test_screen_program, test_screen_shows_code_page_437_glyphs, test_mistake_marked,
             test_line_map_both_ways, test_share_link, test_share_links_within_bounds, test_messages_folded_with_fixes_and_warnings,
             test_keyboard_only,
             test_downloads, test_nothing_lost_on_reload, test_example_over_an_edit_asks,
             test_two_tabs_keep_their_own_work, test_no_stale_results, test_guessing_game_played_in_the_page,
             test_layout_at_every_size, test_theme_follows_the_browser]
    only = os.environ.get("TAVO_BROWSER_TESTS")
    if only:
        tests = [t for t in tests if any(name in t.__name__ for name in only.split(","))]
    server = Server(args.server)
    profile = tempfile.mkdtemp(prefix="tavo-play-chromium-")
    downloads = os.path.join(profile, "downloads")
    os.mkdir(downloads)
    driver = browser(profile, downloads)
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
