#!/usr/bin/env python3
"""The page under axe-core (npm, from the committed lock file), in each
state a student meets (loaded, with messages, after a run, waiting for
input, stepping, an assignment tested) at desktop and phone size in both themes: every rule of
axe's default set, 0 violations. Also the names that a screen reader
announces for the regions and the buttons. A screenshot of each state goes
to --screenshots.

Uses the harness of browser_test.py (the same packages)."""

import argparse
import pathlib
import shutil
import sys
import tempfile

from browser_test import DESKTOP, PHONE, Page, Server, browser, run_tests, verdict
from selenium.webdriver.support.ui import Select

BROKEN = "PROGRAM broken;\r\nVAR n: LONGINT;\r\nBEGIN\r\n  n := 5;\r\n  WRITELN(m);\r\nEND.\r\n"
LOOP = "PROGRAM t;\r\nVAR i, s: LONGINT;\r\nBEGIN\r\n  FOR i = 1 TO 3 DO\r\n    s += i;\r\n  WRITELN(s);\r\nEND.\r\n"
REGIONS = {"Source", "NAS", "Output", "Screen", "Messages", "Input", "Variables", "Calls", "Trace"}
BUTTONS = {"Compile", "Run", "Step", "Step over", "Continue", "Stop", "Share link"}


class Checked(Page):
    def axe(self, state, shots):
        """Runs axe over the page as it stands; fails with every violation."""
        self.driver.execute_script(self.axe_source)
        result = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map(v => ({
                id: v.id, help: v.help,
                nodes: v.nodes.slice(0, 4).map(n => n.target.join(' ') + ': ' + n.failureSummary)}))),
              e => done([{id: 'axe failed', help: String(e), nodes: []}]));""")
        self.screenshot(shots, f"a11y-{state}")
        width = self.driver.execute_script("return innerWidth;")
        theme = self.driver.execute_script("return document.documentElement.dataset.theme;")
        assert not result, f"{state} at {width} px, {theme}: " + "; ".join(
            f"{v['id']} ({v['help']}): {' | '.join(v['nodes'])}" for v in result)
        self.checked += 1


def prefer(page, scheme):
    page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                {"features": [{"name": "prefers-color-scheme", "value": scheme}]})


def check_every_state(page, size, scheme, shots):
    prefer(page, scheme)
    page.viewport(size)
    page.open()
    page.wait(lambda: page.driver.execute_script("return document.documentElement.dataset.theme;") == scheme,
              f"the {scheme} theme")
    page.axe("loaded", shots)

    page.set_source(BROKEN)
    page.find("#compile").click()
    page.wait(lambda: page.find_all("#source .line-messages"), "the messages under their lines")
    page.axe("messages", shots)
    page.tab("messages")
    page.axe("messages-list", shots)

    Select(page.find("#examples")).select_by_visible_text("HELLO")
    page.wait(lambda: page.find("#replace-dialog").is_displayed(), "the question before replacing")
    page.axe("asks", shots)
    page.choose_example("HELLO")
    page.run()
    page.axe("run", shots)

    page.choose_example("GUESS")
    page.find("#input").clear()
    page.tab("output")
    page.run()
    page.wait(lambda: page.find_all("#read-line"), "the input line")
    page.axe("waiting", shots)
    page.tab("nas")
    page.axe("nas", shots)

    page.set_source(LOOP)
    # A click while the record is still on its way does nothing, so each
    # step is waited for before the next.
    for step in range(1, 4):
        page.find("#step").click()
        page.wait(lambda: f"Step {step} of 9" in page.find("#step-status").get_attribute("textContent"), f"step {step}")
    page.axe("stepping", shots)
    for _ in range(5):
        page.find("#step-instruction").click()
    page.wait(lambda: "Instruction" in page.find("#step-status").get_attribute("textContent"), "steps by instruction")
    page.axe("machine", shots)
    page.find("#stop").click()

    if page.find("#assignment-choice").is_displayed():  # a server with --assignments
        Select(page.find("#assignments")).select_by_index(1)
        if page.find("#replace-dialog").is_displayed():
            page.find("#replace-confirm").click()
        page.wait(lambda: page.find("#test").is_displayed(), "the Test button")
        page.find("#test").click()
        page.wait(lambda: "cases pass" in page.text("#test-summary"), "the Test's verdicts")
        page.axe("assignment", shots)
    prefer(page, "light")


def test_desktop_light(page, shots):
    check_every_state(page, DESKTOP, "light", shots)


def test_desktop_dark(page, shots):
    check_every_state(page, DESKTOP, "dark", shots)


def test_phone_light(page, shots):
    check_every_state(page, PHONE, "light", shots)


def test_phone_dark(page, shots):
    check_every_state(page, PHONE, "dark", shots)


def test_names_a_screen_reader_announces(page, shots):
    page.viewport(DESKTOP)
    page.open()
    page.set_source(LOOP)
    page.find("#step").click()
    page.wait(lambda: "Step 1 of" in page.find("#step-status").get_attribute("textContent"), "the first step")
    names = page.driver.execute_script("""
        const name = (e) => e.getAttribute('aria-label') ||
            (e.getAttribute('aria-labelledby') || '').split(' ').map(id => document.getElementById(id)?.textContent || '').join(' ').trim();
        return {
          regions: [...document.querySelectorAll('section, [role=region]')].map(name),
          buttons: [...document.querySelectorAll('button')].map(b => b.getAttribute('aria-label') || b.textContent.trim()),
        };""")
    assert REGIONS <= set(names["regions"]), set(names["regions"])
    assert BUTTONS <= set(names["buttons"]), set(names["buttons"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--axe", required=True, help="axe.min.js of the axe-core package")
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--assignments", help="a folder of assignments, for the Assignment pane's state")
    args = parser.parse_args()
    shots = pathlib.Path(args.screenshots)
    shots.mkdir(parents=True, exist_ok=True)
    axe_source = pathlib.Path(args.axe).read_text()

    server = Server(args.server, *([f"--assignments={args.assignments}"] if args.assignments else []))
    profile = tempfile.mkdtemp(prefix="tavo-play-chromium-")
    passed = failed = 0
    checked = 0
    try:
        driver = browser(profile, profile)
        try:
            def new_page():
                page = Checked(driver, server.url)
                page.axe_source = axe_source
                page.checked = 0
                pages.append(page)
                return page
            pages = []
            passed, failed = run_tests(driver, (test_desktop_light, test_desktop_dark, test_phone_light,
                                                test_phone_dark, test_names_a_screen_reader_announces),
                                       new_page, shots, (shots,))
            checked = sum(p.checked for p in pages)
        finally:
            driver.quit()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
        stopped = server.stop()
    print(f"axe: {checked} states checked")
    return verdict(stopped, passed, failed)


if __name__ == "__main__":
    sys.exit(main())
