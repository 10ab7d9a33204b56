#!/usr/bin/env python3
"""One step against three (a benchmark, not a test).

For every program in examples/ (with its .in as standard input) it times,
side by side in alternating rounds so that both see the same load:

  one step     tavo-run NAME.TVS          (compile in memory, nasm in a
                                           temporary folder, run)
  three steps  tavo NAME, then nasm -f bin -w-label-orphan NAME.NAS -o NAME.COM,
               then tavo-run NAME.COM     (one after another, each timed)

Every run's output is checked against NAME.out first. Whole runs as a user
sees them: process start-up included, output to /dev/null. Writes its
section of bench/RESULTS.md (the rest of the file is left as it is).

usage: bench/one_step.py [--build DIR] [--runs N] [--results FILE|-]
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HEADING = "## One step: `tavo-run NAME.TVS` against `tavo`, `nasm` and `tavo-run NAME.COM`"


def timed(argv, cwd, stdin_path, stdout=subprocess.DEVNULL):
    with open(stdin_path or os.devnull, "rb") as stdin:
        start = time.perf_counter()
        done = subprocess.run(argv, cwd=cwd, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed in %s (status %d): %s" % (" ".join(argv), cwd, done.returncode, done.stderr.decode()))
    return seconds


class Example:
    def __init__(self, name, work, tools):
        self.name = name
        self.tools = tools
        base = os.path.join(ROOT, "examples", name)
        self.input = base + ".in" if os.path.exists(base + ".in") else None
        self.expected = open(base + ".out", "rb").read()
        self.one = os.path.join(work, name, "one")
        self.three = os.path.join(work, name, "three")
        for folder in (self.one, self.three):
            os.makedirs(folder)
            shutil.copy(base + ".TVS", folder)

    def one_step(self, stdout=subprocess.DEVNULL):
        return timed([self.tools["tavo-run"], "--time-limit=0", self.name + ".TVS"], self.one, self.input, stdout)

    def three_steps(self, stdout=subprocess.DEVNULL):
        tavo = timed([self.tools["tavo"], self.name], self.three, None)
        nasm = timed([self.tools["nasm"], "-f", "bin", "-w-label-orphan", self.name + ".NAS", "-o",
                      self.name + ".COM"], self.three, None)
        run = timed([self.tools["tavo-run"], "--time-limit=0", self.name + ".COM"], self.three, self.input, stdout)
        return tavo, nasm, run

    def check(self):
        for label, step in (("one step", self.one_step), ("three steps", self.three_steps)):
            out_path = os.path.join(os.path.dirname(self.one), label.replace(" ", "_") + ".out")
            with open(out_path, "wb") as out:
                step(stdout=out)
            if open(out_path, "rb").read() != self.expected:
                sys.exit("%s of %s does not print %s.out" % (label, self.name, self.name))
        if sorted(os.listdir(self.one)) != [self.name + ".TVS"]:
            sys.exit("the one step left files beside %s.TVS: %s" % (self.name, os.listdir(self.one)))


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def measure(examples, runs):
    rows = []
    for ex in examples:
        ex.check()
        one, tavo, nasm, run, three = [], [], [], [], []
        for _ in range(runs):
            one.append(ex.one_step())
            t, n, r = ex.three_steps()
            tavo.append(t)
            nasm.append(n)
            run.append(r)
            three.append(t + n + r)
        med = statistics.median
        rows.append({"name": ex.name, "one": med(one), "tavo": med(tavo), "nasm": med(nasm), "run": med(run),
                     "three": med(three)})
    return rows


def section(rows, runs, started, load_start, load_end, tools):
    lines = [HEADING, "",
             "Run on %s UTC with `bench/one_step.py --runs %d`; load average (1, 5, 15 min) %s at the start, "
             "%s at the end. nasm: %s." % (started, runs, load_start, load_end, tools["nasm version"]), "",
             "Medians of %d alternating rounds; whole processes, start-up included, output to /dev/null; the "
             "three steps are timed one by one and added." % runs, "",
             "| example | one step | tavo | nasm | tavo-run NAME.COM | three steps | one / three |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        lines.append("| %s | **%s** | %s | %s | %s | **%s** | %.2f |" % (
            r["name"], ms(r["one"]), ms(r["tavo"]), ms(r["nasm"]), ms(r["run"]), ms(r["three"]),
            r["one"] / r["three"]))
    worst = max(r["one"] / r["three"] for r in rows)
    verdict = "met" if worst <= 1 else "**missed**"
    lines += ["", "Goal: the one step takes no longer than the three steps: one / three at most %.2f: %s." %
              (worst, verdict), "",
              "The one step saves the start of the `tavo` process and the files it writes, and runs nasm in a "
              "temporary folder; nasm itself (the same program on the same text) takes most of the time of "
              "both.", ""]
    return "\n".join(lines)


def current_section(path, heading=HEADING):
    """The section of the results file under `heading` (this benchmark's by default), or ""."""
    old = open(path).read() if os.path.exists(path) else ""
    start = old.find(heading)
    if start < 0:
        return ""
    end = old.find("\n## ", start + len(heading))
    return old[start:end + 1] if end >= 0 else old[start:]


def write_section(path, text, heading=HEADING):
    """Puts `text` in the place of the section under `heading`, or at the end."""
    old = open(path).read() if os.path.exists(path) else ""
    start = old.find(heading)
    if start < 0:
        new = old.rstrip("\n") + "\n\n" + text if old else text
    else:
        end = old.find("\n## ", start + len(heading))
        new = old[:start] + text + (old[end + 1:] if end >= 0 else "")
    with open(path, "w") as f:
        f.write(new)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="CMake build folder")
    parser.add_argument("--runs", type=int, default=30, help="rounds per example")
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"), help="'-': print only")
    args = parser.parse_args()

    tools = {"tavo": os.path.join(args.build, "src", "tavo"), "tavo-run": os.path.join(args.build, "runner", "tavo-run"),
             "nasm": shutil.which("nasm")}
    for name, path in tools.items():
        if not path or not os.access(path, os.X_OK):
            sys.exit("missing %s: build the project (scripts/build.sh) and apt-get install nasm" % name)
    tools["nasm version"] = subprocess.run([tools["nasm"], "-v"], capture_output=True, text=True).stdout.strip()

    work = os.path.join(HERE, "work", "one_step")
    shutil.rmtree(work, ignore_errors=True)
    names = sorted(f[:-4] for f in os.listdir(os.path.join(ROOT, "examples")) if f.endswith(".TVS"))
    examples = [Example(n, work, tools) for n in names]
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    load_start = load()
    rows = measure(examples, args.runs)
    text = section(rows, args.runs, started, load_start, load(), tools)
    print(text)
    if args.results != "-":
        write_section(args.results, text)
        print("written %s" % args.results, file=sys.stderr)


if __name__ == "__main__":
    main()
