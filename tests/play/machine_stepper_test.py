#!/usr/bin/env python3
"""The stepper's machine level in headless Chromium: Step instruction goes
one NAS line at a time from the program's first instruction, into the
runtime library's _add_ and back, marking the NAS line about to run, and
the Machine pane shows the registers (those the instruction before changed
marked) and the top of the stack; a step by line goes on from there. The
expected values are worked out by hand from the NAS lines of the program
(PUSH DWORD 5 leaves 5 on top, CALL pushes the return address, _add_ pops
it into CX and its operands into EBX and EAX).

Uses the harness of browser_test.py and stepper_test.py."""

import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from stepper_test import Stepping, run_stepper_tests

ADDING = "PROGRAM adding;\r\nVAR x, y: LONGINT;\r\nBEGIN\r\n  x = 5;\r\n  y = x + 2;\r\n  WRITELN(y);\r\nEND.\r\n"


class Machine(Stepping):
    # {register: (hex, decimal, changed)} as the Machine pane shows them.
    def registers(self):
        cells = {}
        for cell in self.find_all("#registers [data-register]"):
            cells.setdefault(cell.get_attribute("data-register"), []).append(cell)
        return {name: (c[1].text, c[2].text, "changed" in (c[0].get_attribute("class") or "")) for name, c in cells.items()}

    def stack_words(self):
        return [item.text for item in self.find_all("#machine-stack li")]

    def marked_nas(self):
        return [(self.line_number(l), l.find_element("css selector", ".CodeMirror-line").text.strip())
                for l in self.find_all("#nas .CodeMirror-code > div.current-line")]

    def instruction(self, expected):
        self.press("#step-instruction", expected)


def test_step_by_instruction(page, shots):
    page.open()
    page.set_source(ADDING)
    page.tab("nas")
    page.instruction("Instruction 1 of ")
    assert "NAS line 4 runs next, before the first line." in page.status(), page.status()
    assert page.marked_nas() == [(4, "PUSH CS")], page.marked_nas()
    assert page.current_lines("source") == []
    r = page.registers()
    assert r["ESP"][:2] == ("0000FFFC", "65532") and r["IP"][:2] == ("0100", "256"), r
    assert not any(changed for _, _, changed in r.values()), r  # nothing ran yet
    assert page.stack_words() == ["FFFCh (SP): 0000"], page.stack_words()

    # PUSH CS, POP DS, JMP _ENTRY_: then line 4's first instruction.
    for n in (2, 3, 4):
        page.instruction(f"Instruction {n} of ")
    assert "NAS line 11 runs next, for line 4." in page.status(), page.status()
    assert page.marked_nas() == [(11, "PUSH DWORD 5")]
    assert page.current_lines("source") == [4]
    r = page.registers()
    assert r["IP"] == ("0104", "260", True) and not r["ESP"][2], r

    page.instruction("Instruction 5 of ")
    assert page.marked_nas() == [(12, "POP DWORD [_label0_]")]
    r = page.registers()
    assert r["ESP"] == ("0000FFF8", "65528", True), r  # PUSH DWORD pushed four bytes
    assert page.stack_words()[:2] == ["FFF8h (SP): 0005", "FFFAh: 0000"], page.stack_words()

    page.instruction("Instruction 6 of ")
    assert page.current_lines("source") == [5]
    assert page.variables() == {"x": ("5", True), "y": ("0", False)}, page.variables()

    # PUSH DWORD [x], PUSH DWORD 2, CALL _add_: into the runtime library.
    for n in (7, 8, 9):
        page.instruction(f"Instruction {n} of ")
    assert page.marked_nas()[0][1] == "POP CX", page.marked_nas()
    assert page.current_lines("source") == [5]  # the line it runs for
    assert page.stack_words()[:3] == ["FFF2h (SP): 0117", "FFF4h: 0002", "FFF6h: 0000"], page.stack_words()
    page.screenshot(shots, "machine-in-add")

    for n in (10, 11, 12):
        page.instruction(f"Instruction {n} of ")
    assert page.marked_nas()[0][1] == "ADD EAX,EBX", page.marked_nas()
    r = page.registers()
    assert r["EAX"] == ("00000005", "5", True) and r["EBX"] == ("00000002", "2", False), r
    assert r["ECX"][:2] == ("00000117", "279"), r  # the return address, popped by POP CX

    ActionChains(page.driver).send_keys(Keys.F7).perform()
    page.wait(lambda: "Instruction 13 of " in page.status(), "F7 to step by instruction")
    assert page.marked_nas()[0][1] == "PUSH EAX"
    assert page.registers()["EAX"] == ("00000007", "7", True)
    page.screenshot(shots, "machine-after-add")

    # A step by line goes on from the line the instruction runs for.
    page.press("#step", "Step 3 of 4: line 6 runs next.")
    assert page.variables() == {"x": ("5", False), "y": ("7", True)}, page.variables()
    assert not page.find("#machine-pane").is_displayed()
    page.instruction("NAS line 20 runs next, for line 6.")
    assert page.marked_nas() == [(20, "PUSH DWORD [_label1_]")]
    page.press("#continue", "The run is over after 4 steps: finished, exit status 0.")
    assert page.output() == "7\n"


def main():
    return run_stepper_tests((test_step_by_instruction,), Machine, lambda shots, downloads: (shots,))


if __name__ == "__main__":
    sys.exit(main())
