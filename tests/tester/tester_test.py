#!/usr/bin/env python3
"""tavo-test as a teacher uses it: a class of programs against one folder of
cases (right, wrong output, wrong only in line ends, endless, divide
overflow, not compiling, a wrong screen, a wrong status, an output flood),
the differences shown, the teacher's mistakes in the cases, submissions
that hold no program, names with spaces and other bytes, the reports read
back (JUnit XML parsed, CSV columns, TAP, JSON), the exit statuses, nothing
written beside the programs, and a signal in the middle of a run.

Every expected text here is written from the rules of the language and of
tavo-test, not taken from a run.

    tester_test.py --tavo-test BINARY --fixtures tests/tester --examples examples
"""

import argparse
import csv
import io
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None

# The verdicts of the class against tests/tester/cases (ten, three, zero).
CLASS_VERDICTS = {
    "right": ["pass", "pass", "pass"],
    "wrong": ["wrong output", "wrong output", "pass"],
    "endless": ["time limit", "time limit", "pass"],
    "divide": ["pass", "pass", "runtime error"],
    "broken": ["not compiled"] * 3,
    "elsewhere": ["pass", "pass", "pass"],  # the output is right; only its screen is not
    "flood": ["wrong output"] * 3,
}


def files_below(folder):
    """Every file and folder below `folder` with its size and time."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            found[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return found


class TavoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tavo-test-test-")
        cls.tmp = os.path.join(cls.work, "tmp")  # TMPDIR of every run: its scratch folders must go
        os.mkdir(cls.tmp)
        cls.fixtures = ARGS.fixtures
        cls.cases = os.path.join(cls.fixtures, "cases")
        # The class is copied, so that what the runs leave beside it shows.
        cls.klass = os.path.join(cls.work, "class")
        shutil.copytree(os.path.join(cls.fixtures, "class"), cls.klass)
        cls.com = os.path.join(cls.work, "com")
        os.mkdir(cls.com)
        for name in ("EXIT3", "DIVIDE"):
            subprocess.run(["nasm", "-f", "bin", os.path.join(cls.fixtures, "com", name + ".asm"), "-o",
                            os.path.join(cls.com, name + ".COM")], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def tavo_test(self, *args, cwd=None):
        env = dict(os.environ, TMPDIR=self.tmp)
        result = subprocess.run([ARGS.tavo_test, *args], capture_output=True, env=env, cwd=cwd, timeout=120)
        self.assertEqual(os.listdir(self.tmp), [], "a scratch folder was left behind")
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def json_run(self, *args):
        status, out, err = self.tavo_test("--json", *args)
        return status, json.loads(out), err

    def program(self, name):
        return os.path.join(self.klass, name)

    # ---------------------------------------------------------------- the class

    def test_class_table_of_verdicts(self):
        names = list(CLASS_VERDICTS)
        before = files_below(self.klass)
        status, report, err = self.json_run("--time-limit=0.5", "--max-output=4096", self.cases,
                                            *[self.program(n) + "/" for n in names])
        self.assertEqual(status, 1, err)
        self.assertEqual(report["cases"], ["ten", "three", "zero"])
        for name, program in zip(names, report["programs"]):
            with self.subTest(program=name):
                self.assertEqual(program["program"], self.program(name))
                self.assertEqual([c["verdict"] for c in program["cases"]], CLASS_VERDICTS[name])
                self.assertEqual(program["passed"], CLASS_VERDICTS[name].count("pass"))
        self.assertEqual(files_below(self.klass), before, "tavo-test wrote into the programs' folders")

    def test_class_table_on_the_terminal(self):
        status, out, _ = self.tavo_test("--time-limit=0.5", self.cases, self.program("right"),
                                        self.program("wrong"), self.program("broken"))
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertEqual(lines[0].split(), ["program", "passed", "failed", "verdicts"])
        self.assertEqual(lines[1].split(), [self.program("right"), "3", "0", "pass"])
        self.assertEqual(lines[2].split(), [self.program("wrong"), "1", "2", "2", "wrong", "output"])
        self.assertTrue(lines[3].startswith(self.program("broken")), lines[3])
        self.assertIn("0       3  not compiled: " + self.program("broken") + "/SUM.TVS:6:9: error: ", lines[3])
        self.assertEqual(lines[-2:], ["1 of 3 programs passed every case", "4 passed, 5 failed"])

    def test_one_program_passing(self):
        status, out, err = self.tavo_test(self.cases, self.program("right") + "/SUM.TVS")
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual([line.split()[:2] for line in lines[:3]], [["ten", "pass"], ["three", "pass"],
                                                                    ["zero", "pass"]])
        for line in lines[:3]:
            self.assertRegex(line, r"^\w+ +pass +\d+\.\d{3} s$")
        self.assertEqual(lines[3:], ["3 passed, 0 failed"])

    def test_wrong_output_shows_the_first_different_line(self):
        status, out, _ = self.tavo_test(self.cases, self.program("wrong"))
        self.assertEqual(status, 1)
        self.assertIn('ten    wrong output', out)
        self.assertIn('    line 2, column 12: expected "The sum is 55.\\r\\n"\n'
                      '                       actual   "The sum is 45.\\r\\n"\n', out)
        self.assertTrue(out.endswith("\n1 passed, 2 failed\n"), out)

    def test_wrong_only_in_line_ends(self):
        lf_cases = os.path.join(self.fixtures, "cases-lf")
        status, out, _ = self.tavo_test(lf_cases, self.program("right"))
        self.assertEqual(status, 1)
        # The READLN echo ends its line with CR CR LF; the teacher wrote LF.
        self.assertIn('    line 1, column 2: expected "3\\n"\n'
                      '                      actual   "3\\r\\r\\n"\n'
                      '    only the line ends differ (--ignore-line-ends accepts them)\n', out)
        self.assertTrue(out.endswith("0 passed, 3 failed\n"))
        status, out, _ = self.tavo_test("--ignore-line-ends", lf_cases, self.program("right"))
        self.assertEqual(status, 0, out)
        # The option compares the text still: a wrong sum stays wrong.
        status, out, _ = self.tavo_test("--ignore-line-ends", lf_cases, self.program("wrong"))
        self.assertIn('line 2, column 12: expected "The sum is 55.\\n"', out)
        self.assertNotIn("only the line ends", out)

    def test_trailing_blanks(self):
        folder = os.path.join(self.work, "cases-blanks")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "three.in"), "wb") as f:
            f.write(b"3\r\n")
        with open(os.path.join(folder, "three.out"), "wb") as f:
            f.write(b"3\r\r\nThe sum is 6.  \t\r\n\r\n\r\n")
        status, out, _ = self.tavo_test(folder, self.program("right"))
        self.assertEqual(status, 1)
        self.assertIn('line 2, column 14: expected "The sum is 6.  \\t\\r\\n"', out)
        status, out, _ = self.tavo_test("--ignore-trailing-blanks", folder, self.program("right"))
        self.assertEqual(status, 0, out)

    def test_endless_loop_stops_at_its_line(self):
        started = time.monotonic()
        status, out, _ = self.tavo_test("--time-limit=0.5", self.cases, self.program("endless"))
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(status, 1)
        path = self.program("endless") + "/SUM.TVS"
        self.assertIn("three  time limit     0.5", out)
        # The time limit stops the loop wherever it is: in its body or at its
        # condition.
        body = ("    " + path + ":10:5: runtime error: stopped after 0.5 s (the time limit) at line 10\n"
                "        total += i;\n"
                "        ^\n")
        condition = ("    " + path + ":8:3: runtime error: stopped after 0.5 s (the time limit) at line 8\n"
                     "      WHILE i <= n DO\n"
                     "      ^\n")
        self.assertTrue(body in out or condition in out, out)
        self.assertTrue(out.endswith("1 passed, 2 failed\n"))

    def test_divide_overflow_at_its_operator(self):
        status, out, _ = self.tavo_test(self.cases, self.program("divide"))
        self.assertEqual(status, 1)
        path = self.program("divide") + "/SUM.TVS"
        self.assertIn("zero   runtime error", out)
        self.assertIn("    " + path + ":13:32: runtime error: division by zero, or a quotient too large for 32 bits\n"
                      "      WRITELN('The sum is ', total / n * n + total % n, '.');\n"
                      "    " + " " * 31 + "^\n", out)

    def test_not_compiled_tells_the_messages_once(self):
        status, out, _ = self.tavo_test(self.cases, self.program("broken"))
        self.assertEqual(status, 1)
        path = self.program("broken") + "/SUM.TVS"
        # As tavo-run shows them: the one mistake, its fix-it and note.
        self.assertTrue(out.startswith(path + ":6:9: error: =, +=, -=, *=, /= or %= expected [E247]\n"
                                       "  total := 0;\n"
                                       "        ^~\n"
                                       "        =\n"
                                       + path + ":6:9: note: TAVO assigns with a single `=`"), out)
        self.assertEqual(out.count("E247"), 1)
        self.assertTrue(out.endswith("ten    not compiled\nthree  not compiled\nzero   not compiled\n"
                                     "0 passed, 3 failed\n"), out)

    def test_screen_and_status_cases(self):
        more = os.path.join(self.fixtures, "cases-more")
        status, report, _ = self.json_run(more, self.program("right"), self.program("elsewhere"),
                                          self.program("divide"))
        self.assertEqual(status, 1)
        verdicts = [[c["verdict"] for c in p["cases"]] for p in report["programs"]]
        # zero expects the divide overflow (status 4) after the text before it.
        self.assertEqual(verdicts, [["pass", "wrong output"], ["wrong screen", "wrong output"],
                                    ["pass", "pass"]])
        screen = report["programs"][1]["cases"][0]
        # GOTOXY(0, 5) put the text on row 5: row 1 of the screen expected is blank.
        self.assertEqual(screen["difference"]["place"], "row 1, column 0")
        self.assertEqual(screen["difference"]["expected"], '"The sum is 6.\\r\\n"')
        self.assertEqual(screen["difference"]["actual"], '"\\r\\n"')

    def test_com_programs_status_and_runtime_error(self):
        cases = os.path.join(self.fixtures, "cases-com")
        exit3, divide = os.path.join(self.com, "EXIT3.COM"), os.path.join(self.com, "DIVIDE.COM")
        status, out, _ = self.tavo_test(cases, exit3)
        self.assertEqual(status, 1)
        self.assertRegex(out, r"^hello  wrong status   \d\.\d{3} s\n    expected exit status 0, actual 3\n")
        status, out, _ = self.tavo_test(cases, divide)
        # mov dl (2 bytes), mov ah (2), int 21h (2), xor bx, bx (2): the DIV at 108h.
        self.assertIn("    Divide overflow at offset 0108h\n", out)

    def test_output_flood_is_cut_and_flagged(self):
        status, report, _ = self.json_run("--max-output=4096", self.cases, self.program("flood"))
        self.assertEqual(status, 1)
        ten = report["programs"][0]["cases"][0]
        self.assertTrue(ten["output_capped"])
        self.assertEqual(ten["difference"]["place"], "line 3, column 1")
        self.assertEqual(ten["difference"]["expected"], "(the text ends before this line)")
        self.assertTrue(ten["difference"]["actual"].startswith('"flood flood '))
        self.assertIn("the program wrote more than 4096 bytes and was stopped (--max-output)", ten["detail"])

    # ---------------------------------------------------------------- what is given

    def test_mistakes_in_the_cases_are_usage_errors(self):
        def folder(files):
            path = tempfile.mkdtemp(dir=self.work)
            for name, data in files.items():
                with open(os.path.join(path, name), "wb") as f:
                    f.write(data)
            return path
        table = [
            (os.path.join(self.work, "no-such-folder"), "does not exist"),
            (folder({}), "holds no cases: a case is NAME.out"),
            (folder({"notes.txt": b"x"}), "holds no cases"),
            (folder({"a.in": b"1\r\n"}), "the case 'a' in "),
            (folder({"a.out": b"", "a.status": b"zero"}), "must hold an exit status from 0 to 255, not \"zero\""),
            (folder({"a.out": b"", "a.status": b"256"}), "must hold an exit status from 0 to 255"),
            (folder({"a.out": b"", "a.OUT": b""}), "one of them is the case's file"),
            (self.program("right") + "/SUM.TVS", "is not a folder of cases"),
        ]
        for cases, message in table:
            with self.subTest(message=message):
                status, out, err = self.tavo_test(cases, self.program("right"))
                self.assertEqual((status, out), (2, ""))
                self.assertTrue(err.startswith("tavo-test: "), err)
                self.assertIn(message, err)

    def test_usage_errors(self):
        table = [
            ([], "usage: tavo-test"),
            ([self.cases], "usage: tavo-test"),
            (["--jobs=0", self.cases, "x.TVS"], "--jobs needs"),
            (["--time-limit=0", self.cases, "x.TVS"], "--time-limit needs a number of seconds above 0"),
            (["--time-limit=2000000", self.cases, "x.TVS"], "at most 1000000"),
            (["--report=r.txt", self.cases, "x.TVS"], "--report writes FILE.csv or FILE.html"),
            (["--bogus", self.cases, "x.TVS"], "unknown option '--bogus'"),
            (["--tap", "--json", self.cases, "x.TVS"], "cannot both take the place of the text"),
            (["--junit=" + self.cases + "/ten.out", self.cases, self.program("right")], "would overwrite"),
            (["--junit=" + self.work + "/no/such/folder/r.xml", self.cases, "x.TVS"], "cannot write the report"),
        ]
        for args, message in table:
            with self.subTest(args=args):
                status, out, err = self.tavo_test(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)
        status, out, err = self.tavo_test("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("--ignore-line-ends", out)
        status, out, err = self.tavo_test("--version")
        self.assertEqual((status, out.split(" ")[0], err), (0, "tavo-test", ""))
        self.assertRegex(out, r"^tavo-test [0-9]+\.[0-9]+\.[0-9]+\n$")
        with open(os.path.join(self.cases, "ten.out"), "rb") as f:
            self.assertEqual(f.read(), b"10\r\r\nThe sum is 55.\r\n", "a case file was overwritten")

    def test_submissions_without_a_program_and_odd_names(self):
        odd = os.path.join(self.work, "odd")
        os.makedirs(odd, exist_ok=True)
        made = {}
        def folder(name, files):
            path = os.path.join(odd.encode(), name)
            os.makedirs(path, exist_ok=True)
            for file, data in files.items():
                with open(os.path.join(path, file), "wb") as f:
                    f.write(data)
            made[name] = path
            return path
        with open(self.program("right") + "/SUM.TVS", "rb") as f:
            right = f.read()
        folder(b"empty", {})
        folder(b"two", {b"A.TVS": right, b"B.tvs": right})
        folder(b"only notes", {b"notes.txt": b"x", b"sum.pas": b"x"})
        folder(b"binary", {b"SUM.TVS": bytes(range(256)) * 4})
        folder("Zoë Ünal".encode(), {b"sum.tvs": right})  # the extension in any case
        folder(b"bad \xff byte", {b"SUM.TVS": right})
        fifo = os.path.join(odd, "fifo.TVS")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        args = [made[b"empty"], made[b"two"], made[b"only notes"], made[b"binary"], made["Zoë Ünal".encode()],
                made[b"bad \xff byte"], os.path.join(odd, "missing.TVS").encode(), fifo.encode(),
                os.path.join(odd, "notes.txt").encode()]
        env = dict(os.environ, TMPDIR=self.tmp)
        result = subprocess.run([ARGS.tavo_test.encode(), b"--json", self.cases.encode(), *args],
                                capture_output=True, env=env, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        report = json.loads(result.stdout)
        programs = {p["program"][len(odd) + 1:]: p for p in report["programs"]}
        self.assertEqual(list(programs), ["empty", "two", "only notes", "binary", "Zoë Ünal", "bad \\xff byte",
                                          "missing.TVS", "fifo.TVS", "notes.txt"])
        problems = {name: p.get("problem", "") for name, p in programs.items()}
        self.assertIn("is empty: it holds no .TVS file to test", problems["empty"])
        self.assertIn("holds 2 .TVS files, A.TVS, B.tvs: which one is the program is not clear", problems["two"])
        self.assertIn("holds no .TVS file to test, only notes.txt, sum.pas", problems["only notes"])
        self.assertIn("binary/SUM.TVS:1:1: error: ", problems["binary"])
        self.assertIn("missing.TVS: fatal error: Could not open file [F101]", problems["missing.TVS"])
        self.assertIn("is neither a file nor a folder", problems["fifo.TVS"])
        self.assertIn("is neither a TAVO source (.TVS) nor a .COM program nor a folder", problems["notes.txt"])
        for name in ("Zoë Ünal", "bad \\xff byte"):
            self.assertEqual([c["verdict"] for c in programs[name]["cases"]], ["pass"] * 3, name)
        for name in ("empty", "two", "only notes", "binary", "missing.TVS", "fifo.TVS", "notes.txt"):
            self.assertEqual([c["verdict"] for c in programs[name]["cases"]], ["not compiled"] * 3, name)

    def test_unreadable_case_file(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        folder = tempfile.mkdtemp(dir=self.work)
        path = os.path.join(folder, "a.out")
        with open(path, "wb") as f:
            f.write(b"x")
        os.chmod(path, 0)
        status, _, err = self.tavo_test(folder, self.program("right"))
        self.assertEqual(status, 2)
        self.assertIn("cannot read '" + path + "': Permission denied", err)

    # ---------------------------------------------------------------- reports

    def test_reports_read_back(self):
        out = os.path.join(self.work, "reports")
        os.makedirs(out, exist_ok=True)
        names = ["right", "wrong", "broken", "divide"]
        status, text, err = self.tavo_test(
            "--report=" + out + "/class.csv", "--report=" + out + "/class.html", "--junit", out + "/junit.xml",
            "--tap=" + out + "/class.tap", "--json=" + out + "/class.json", self.cases,
            *[self.program(n) for n in names])
        self.assertEqual(status, 1, err)
        self.assertTrue(text.endswith("1 of 4 programs passed every case\n6 passed, 6 failed\n"), text)

        rows = list(csv.reader(open(out + "/class.csv", newline="", encoding="utf-8")))
        self.assertEqual(rows[0], ["program", "file", "case", "verdict", "seconds", "exit_status", "detail"])
        self.assertEqual(len(rows), 1 + 4 * 3)
        wrong_ten = rows[4]
        self.assertEqual(wrong_ten[:4], [self.program("wrong"), self.program("wrong") + "/SUM.TVS", "ten",
                                         "wrong output"])
        self.assertRegex(wrong_ten[4], r"^\d+\.\d{3}$")
        self.assertEqual(wrong_ten[5], "0")
        self.assertEqual(wrong_ten[6], 'line 2, column 12: expected "The sum is 55.\\r\\n", '
                                       'actual "The sum is 45.\\r\\n"')
        broken = rows[7]
        self.assertEqual(broken[3:6], ["not compiled", "", ""])
        self.assertIn("SUM.TVS:6:9: error: ", broken[6])

        suites = ElementTree.parse(out + "/junit.xml").getroot()
        self.assertEqual((suites.tag, suites.get("tests"), suites.get("failures")), ("testsuites", "12", "6"))
        self.assertEqual([s.get("name") for s in suites], [self.program(n) for n in names])
        self.assertEqual([s.get("failures") for s in suites], ["0", "2", "3", "1"])
        wrong = suites[1]
        self.assertEqual([c.get("name") for c in wrong], ["ten", "three", "zero"])
        failure = wrong[0].find("failure")
        self.assertEqual(failure.get("type"), "wrong output")
        self.assertTrue(failure.get("message").startswith("wrong output: line 2, column 12: "))
        self.assertIn('actual   "The sum is 45.\\r\\n"', failure.text)
        self.assertIsNone(wrong[2].find("failure"))
        self.assertIn("division by zero", suites[3][2].find("failure").text)

        tap = open(out + "/class.tap", encoding="utf-8").read().splitlines()
        self.assertEqual(tap[:2], ["TAP version 14", "1..12"])
        results = [line for line in tap if line.startswith(("ok ", "not ok "))]
        self.assertEqual(len(results), 12)
        self.assertEqual(results[3], "not ok 4 - " + self.program("wrong") + ": ten: wrong output")
        self.assertEqual(tap[-1], "# 6 passed, 6 failed")

        report = json.load(open(out + "/class.json", encoding="utf-8"))
        self.assertEqual((report["passed"], report["failed"]), (6, 6))
        self.assertEqual(report["programs"][2]["problem"].count("error: "), 1)

        html = open(out + "/class.html", encoding="utf-8").read()
        self.assertNotIn("<script", html)
        self.assertIn('<a href="#p2-c1" title=', html)

    def test_tap_on_standard_output(self):
        status, out, _ = self.tavo_test("--tap", self.cases, self.program("right"))
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines()[:3], ["TAP version 14", "1..3", "ok 1 - " + self.program("right") + ": ten"])

    # ---------------------------------------------------------------- running

    def test_many_programs_at_once_agree_with_one_at_a_time(self):
        programs = [self.program(n) for n in ("right", "wrong", "divide")] * 6
        status, one, _ = self.json_run("--jobs=1", self.cases, *programs)
        status_many, many, _ = self.json_run("--jobs=8", self.cases, *programs)
        self.assertEqual((status, status_many), (1, 1))
        strip = lambda r: [[(c["verdict"], c.get("summary")) for c in p["cases"]] for p in r["programs"]]
        self.assertEqual(strip(one), strip(many))

    def test_signal_removes_the_scratch_folder(self):
        env = dict(os.environ, TMPDIR=self.tmp)
        process = subprocess.Popen([ARGS.tavo_test, "--time-limit=60", self.cases] + [self.program("endless")] * 4,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        deadline = time.monotonic() + 10
        while not os.listdir(self.tmp) and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.3)  # into the endless runs
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=10)
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_the_examples_pass_their_cases(self):
        folder = os.path.join(ARGS.examples, "cases")
        names = sorted(os.listdir(folder))
        self.assertGreaterEqual(len(names), 2)
        for name in names:
            with self.subTest(example=name):
                status, out, err = self.tavo_test(os.path.join(folder, name),
                                                  os.path.join(ARGS.examples, name + ".TVS"))
                self.assertEqual(status, 0, out + err)
                self.assertRegex(out, r"\n(\d+) passed, 0 failed\n$")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tavo-test", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--examples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
