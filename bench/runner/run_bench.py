#!/usr/bin/env python3
"""Benchmark of tavo-run against DOSBox (a benchmark, not a test).

Runs the same generated .COM programs side by side, whole runs as a user
experiences them (start-up included), and writes bench/runner/RESULTS.md:

  loop-heavy   all perfect numbers below 10000 (about 650,000 inner-loop passes)
  call-heavy   a million procedure calls (1000 descents of 1000 levels)
  start-up     the empty program

tavo-run runs with its fast store path and, for comparison, with Unicorn's
own store path (--no-fast-stores); DOSBox runs with core=dynamic and
cycles=max, headless (SDL_VIDEODRIVER=dummy), from an autoexec that runs the
program with its output redirected to a file and exits. Every run's output
is checked against the case's expected output.

usage: bench/runner/run_bench.py [--build DIR] [--repeat N]
"""

import argparse
import datetime
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PROGRAMS = [
    # (DOS name, title, source folder or None for the empty program)
    ("PERFECT", "loop-heavy: perfect numbers below 10000", "tests/e2e/programs/perfect_numbers"),
    ("CALLS", "call-heavy: a million procedure calls", "tests/e2e/programs/million_calls"),
]
EMPTY_SOURCE = b"PROGRAM empty;\r\nBEGIN\r\nEND.\r\n"

DOSBOX_CONF = """[sdl]
output=surface
[dosbox]
machine=svga_s3
[cpu]
core=dynamic
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "{dos_dir}"
c:
{name}.COM > OUT.TXT
exit
"""


def run_timed(argv, env=None, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, stdout=stdout, stderr=subprocess.PIPE)
    return time.perf_counter() - start, done


def build_program(work, tavo, name, source):
    with open(os.path.join(work, name + ".TVS"), "wb") as f:
        f.write(source)
    subprocess.run([tavo, name], cwd=work, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["nasm", "-f", "bin", name + ".NAS", "-o", name + ".COM"], cwd=work, check=True,
                   stderr=subprocess.DEVNULL)
    return os.path.join(work, name + ".COM")


class Runner:
    def __init__(self, work, tavo_run):
        self.work = work
        self.tavo_run = tavo_run
        self.dos_dir = os.path.join(work, "dos")
        self.home = os.path.join(work, "home")  # DOSBox writes its own config into $HOME
        os.makedirs(self.dos_dir, exist_ok=True)
        os.makedirs(self.home, exist_ok=True)

    def tavo(self, com, expected, extra=()):
        out_path = os.path.join(self.work, "tavo-run.out")
        with open(out_path, "wb") as out:
            seconds, done = run_timed([self.tavo_run, *extra, com], stdout=out)
        got = open(out_path, "rb").read()
        if done.returncode != 0 or got != expected:
            sys.exit("tavo-run gave a wrong result for %s: status %d, output %r" % (com, done.returncode, got[:200]))
        return seconds, done.stderr.decode()

    def dosbox(self, com, expected):
        name = os.path.splitext(os.path.basename(com))[0]
        shutil.copy(com, os.path.join(self.dos_dir, name + ".COM"))
        out_txt = os.path.join(self.dos_dir, "OUT.TXT")
        if os.path.exists(out_txt):
            os.remove(out_txt)
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(DOSBOX_CONF.format(dos_dir=self.dos_dir, name=name))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.home)
        seconds, done = run_timed(["dosbox", "-conf", conf, "-noconsole", "-exit"], env=env)
        got = open(out_txt, "rb").read() if os.path.exists(out_txt) else None
        if got != expected:
            sys.exit("DOSBox gave a wrong result for %s: %r" % (com, got))
        return seconds


def median(values):
    return statistics.median(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-runner"), help="CMake build folder")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each heavy program per tool")
    args = parser.parse_args()

    tavo = os.path.join(args.build, "src", "tavo")
    tavo_run = os.path.join(args.build, "runner", "tavo-run")
    for tool in (tavo, tavo_run):
        if not os.access(tool, os.X_OK):
            sys.exit("missing %s: build the project first (cmake --build %s)" % (tool, args.build))
    for tool in ("nasm", "dosbox"):
        if shutil.which(tool) is None:
            sys.exit("missing %s (apt-get install %s)" % (tool, tool))

    work = os.path.join(ROOT, "bench", "work", "runner")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    runner = Runner(work, tavo_run)

    rows = []
    for name, title, folder in PROGRAMS:
        source = open(os.path.join(ROOT, folder, "prog.TVS"), "rb").read()
        expected = open(os.path.join(ROOT, folder, "expected.txt"), "rb").read()
        com = build_program(work, tavo, name, source)
        fast, own, dosbox = [], [], []
        runner.tavo(com, expected)  # warm the file cache
        runner.dosbox(com, expected)
        emulation = []
        for _ in range(args.repeat):  # side by side, in turn
            seconds, stats = runner.tavo(com, expected, ["--stats"])
            fast.append(seconds)
            emulation.append(float(re.search(r"running ([0-9.]+) s", stats).group(1)))
            dosbox.append(runner.dosbox(com, expected))
            own.append(runner.tavo(com, expected, ["--no-fast-stores"])[0])
        running = median(emulation)
        counted = runner.tavo(com, expected, ["--count-instructions", "--stats"])[1]
        instructions = int(re.search(r"(\d+) instructions", counted).group(1))
        rows.append(dict(name=name, title=title, fast=fast, own=own, dosbox=dosbox, running=running,
                         instructions=instructions))
        print("%-45s tavo-run %.3f s  (own stores %.3f s)  DOSBox %.3f s" %
              (title, median(fast), median(own), median(dosbox)), flush=True)

    com = build_program(work, tavo, "EMPTY", EMPTY_SOURCE)
    runner.tavo(com, b"")
    startup_tavo = [runner.tavo(com, b"")[0] for _ in range(50)]
    startup_dosbox = [runner.dosbox(com, b"") for _ in range(max(3, args.repeat))]
    print("start-up: tavo-run %.1f ms, DOSBox %.0f ms" % (median(startup_tavo) * 1e3, median(startup_dosbox) * 1e3))

    write_results(rows, startup_tavo, startup_dosbox, args.repeat)


def cpu_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def dosbox_version():
    try:
        out = subprocess.run(["dosbox", "-version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()
        found = re.search(r"version ([\w.-]+)", out)
        return found.group(1).rstrip(",.") if found else "unknown"
    except OSError:
        return "unknown"


def write_results(rows, startup_tavo, startup_dosbox, repeat):
    lines = [
        "# tavo-run against DOSBox",
        "",
        "Written by `bench/runner/run_bench.py` on %s." % datetime.date.today().isoformat(),
        "Machine: %s, %d cores, load average %.1f at the end of the run; DOSBox %s; Unicorn %s." %
        (cpu_model(), os.cpu_count() or 0, os.getloadavg()[0], dosbox_version(), unicorn_version()),
        "",
        "Whole runs as a user experiences them (process start to exit, output redirected to a file), "
        "median of %d runs taken side by side, the fastest in brackets. DOSBox: core=dynamic, cycles=max, "
        "headless (SDL_VIDEODRIVER=dummy), an autoexec that runs the program with `> OUT.TXT` and exits. "
        "\"Unicorn's own stores\" is tavo-run with `--no-fast-stores`: a plain Unicorn runner." % repeat,
        "",
        "| program | tavo-run | tavo-run, Unicorn's own stores | DOSBox | DOSBox / tavo-run |",
        "|---|---|---|---|---|",
    ]
    for r in rows:
        lines.append("| %s | %.3f s (%.3f) | %.3f s (%.3f) | %.3f s (%.3f) | %.2f |" % (
            r["title"], median(r["fast"]), min(r["fast"]), median(r["own"]), min(r["own"]),
            median(r["dosbox"]), min(r["dosbox"]), median(r["dosbox"]) / median(r["fast"])))
    lines += [
        "| start-up: the empty program | %.1f ms (%.1f) | | %.0f ms (%.0f) | %.0f |" % (
            median(startup_tavo) * 1e3, min(startup_tavo) * 1e3, median(startup_dosbox) * 1e3,
            min(startup_dosbox) * 1e3, median(startup_dosbox) / median(startup_tavo)),
        "",
        "Emulated instructions (counted in a separate run with `--count-instructions`) per second of "
        "emulation (the median running time that `--stats` reports for the runs above) and per second of the "
        "whole run:",
        "",
        "| program | instructions | emulation time | per second of emulation | per second of the whole run |",
        "|---|---|---|---|---|",
    ]
    for r in rows:
        lines.append("| %s | %s | %.3f s | %.1f million | %.1f million |" % (
            r["title"], format(r["instructions"], ","), r["running"], r["instructions"] / r["running"] / 1e6,
            r["instructions"] / median(r["fast"]) / 1e6))
    lines.append("")
    path = os.path.join(ROOT, "bench", "runner", "RESULTS.md")
    with open(path, "w") as f:
        f.write("\n".join(lines))
    print("wrote", path)


def unicorn_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "unicorn"], stdout=subprocess.PIPE).stdout.decode().strip()
    except OSError:
        return "unknown"


if __name__ == "__main__":
    main()
