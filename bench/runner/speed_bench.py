#!/usr/bin/env python3
"""tavo-run against the release before it (a benchmark, not a test).

Runs student-style programs (bench/runner/programs) with two builds of
tavo-run side by side, in alternating rounds so that both see the same
load, whole processes as a user runs them (start-up included):

  CHARS    a character-output loop: 12,000 rows of 79 single WRITEs
  LINES    40,000 WRITELN lines
  NESTED   nested loops over a multiplication table        } variables beside
  PRIMES   the primes below 30000 by trial division          } the code, in its
  RECURSE  the towers of Hanoi through globals, 20 discs     } 4 KiB page
  MIX      tables, digit sums, trial division, a picture   }
  BALL     a ball bouncing in a frame, drawn with GOTOXY: to a file, and on
           a pseudo-terminal of 80 x 25 that a reader drains as a terminal does
  PERFECT, CALLS  the runner benchmark's loop- and call-heavy programs
  READS    20,001 lines of input read with READLN
  SMC      code that rewrites itself 100,000 times (SMC.NAS)
  EMPTY    the empty program (start-up)

The output goes to a file (BALL and LINES also to the pseudo-terminal);
every run's output is checked against what the program must write, computed
here. With --callgrind, each program's host instructions under callgrind
(deterministic, unlike times on a shared machine) for both builds as well.
Writes its section of bench/RESULTS.md (the rest of the file is kept).

usage: bench/runner/speed_bench.py [--build DIR] [--rounds N] [--callgrind]
                                   [--baseline-rev REV | --baseline PATH] [--results FILE|-]
"""

import argparse
import fcntl
import os
import pty
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(BENCH)
sys.path.insert(0, BENCH)
import one_step  # noqa: E402  (the results file's sections)
import trace_cost  # noqa: E402  (the baseline built from git archive)

HEADING = "## tavo-run: characters, the terminal, variables beside code"
# The release before the work on these goals.
BASELINE_REV = "d2c001f"


def lines(texts):
    return "".join(t + "\r\n" for t in texts).encode()


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


# The expected outputs. TAVO's FOR steps its variable before the body:
# FOR i = a TO b runs the body with i = a + 1 to b + 1.


def nested():
    total = ones = 0
    for i in range(1, 1201):
        for j in range(1, 1201):
            total = wrap32(total + i * j)
            ones += i * j % 7 == 1
    return lines(["sum %d, remainder 1: %d" % (total, ones)])


def is_prime(n):  # as the programs test it
    d = 2
    while d * d <= n:
        if n % d == 0:
            return False
        d += 1
    return True


def primes():
    found = [n for n in range(2, 30001) if is_prime(n)]
    return lines(["%d primes below 30000, the largest %d" % (len(found), found[-1])])


def mix():
    out = []
    digits = sum(sum(int(c) for c in str(i)) for i in range(1, 10001))
    count = sum(1 for n in range(2, 2001) if is_prime(n))
    for r in range(1, 41):
        out += ["%d squared is %d, cubed %d" % (i, i * i, i * i * i) for i in range(1, 101)]
        out.append("\\" * 20 + "round %d: digit sum %d, %d primes" % (r, digits, count))
    return lines(out)


def ball():
    text = "#" * 160
    x = y = dx = dy = 1
    bounces = 0
    for _ in range(150000):
        if x + dx < 1:
            dx, bounces = -dx, bounces + 1
        if x + dx > 78:
            dx, bounces = -dx, bounces + 1
        if y + dy < 1:
            dy, bounces = -dy, bounces + 1
        if y + dy > 22:
            dy, bounces = -dy, bounces + 1
        x, y = x + dx, y + dy
    return (text + " O" * 150000 + "%d bounces" % bounces).encode()


def smc():
    s = 0
    for _ in range(2):
        for c in range(50000, 0, -1):
            s = (s + (c & 0x7F)) & 0xFFFF
    return b"%04X" % s


READS_INPUT = "".join("%d\r\n" % n for n in range(1, 20001)).encode() + b"0\r\n"


def reads():
    echo = b"".join(b"%d\r\r\n" % n for n in range(1, 20001)) + b"0\r\r\n"
    return echo + lines(["20001 numbers, sum %d" % (20000 * 20001 // 2)])


def expected_file(folder):
    return lambda: open(os.path.join(ROOT, folder, "expected.txt"), "rb").read()


# (name, what it is, the goal's group, source, expected output, input)
PROGRAMS = [
    ("CHARS", "character-output loop", "chars", "CHARS.TVS", lambda: lines(["*" * 79] * 12000), None),
    ("LINES", "40,000 lines", "lines", "LINES.TVS",
     lambda: lines(["line %d of 40000: the quick brown fox" % i for i in range(1, 40001)]), None),
    ("NESTED", "nested loops", "compute", "NESTED.TVS", nested, None),
    ("PRIMES", "primes by trial division", "compute", "PRIMES.TVS", primes, None),
    ("RECURSE", "recursion through globals", "compute", "RECURSE.TVS",
     lambda: lines(["1048575 moves, 20 levels deep"]), None),
    ("MIX", "a mix", "compute", "MIX.TVS", mix, None),
    ("BALL", "bouncing ball (GOTOXY)", "ball", "BALL.TVS", ball, None),
    ("PERFECT", "perfect numbers below 10000", "else", "tests/e2e/programs/perfect_numbers/prog.TVS",
     expected_file("tests/e2e/programs/perfect_numbers"), None),
    ("CALLS", "a million procedure calls", "else", "tests/e2e/programs/million_calls/prog.TVS",
     expected_file("tests/e2e/programs/million_calls"), None),
    ("READS", "20,001 lines read", "else", "READS.TVS", reads, READS_INPUT),
    ("SMC", "code rewriting itself", "else", "SMC.NAS", smc, None),
    ("EMPTY", "the empty program (start-up)", "else", None, lambda: b"", None),
]
ON_TERMINAL = ("BALL", "LINES")
GOALS = {"chars": 2.5, "lines": 2.0, "compute": 1.5}
NOT_SLOWER = 0.97  # "nothing else slower by more than 3%"


def build(work, tavo, name, source):
    """The program's .COM in `work`, from its TAVO source or assembler text
    (in bench/runner/programs, or a path from the top of the tree; None: the
    empty program)."""
    com = os.path.join(work, name + ".COM")
    tvs = os.path.join(work, name + ".TVS")
    path = None if source is None else os.path.join(ROOT, source) if "/" in source else \
        os.path.join(HERE, "programs", source)
    if path is not None and path.endswith(".NAS"):
        subprocess.run(["nasm", "-f", "bin", path, "-o", com], check=True)
        return com
    if path is None:
        with open(tvs, "wb") as f:
            f.write(b"PROGRAM empty;\r\nBEGIN\r\nEND.\r\n")
    else:
        shutil.copy(path, tvs)
    subprocess.run([tavo, name], cwd=work, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["nasm", "-f", "bin", "-w-label-orphan", name + ".NAS", "-o", com], cwd=work, check=True)
    return com


def run_to_file(tool, com, work, input_bytes):
    """(seconds, CPU seconds, output) of one whole run with its output in a file."""
    with tempfile.TemporaryFile(dir=work) as out, tempfile.TemporaryFile(dir=work) as stdin:
        if input_bytes:
            stdin.write(input_bytes)
            stdin.seek(0)
        start = time.perf_counter()
        child = subprocess.Popen([tool, com], stdin=stdin, stdout=out, stderr=subprocess.PIPE)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("%s %s failed: %s" % (tool, com, err.decode(errors="replace")))
        out.seek(0)
        return seconds, usage.ru_utime + usage.ru_stime, out.read()


def run_on_terminal(tool, com):
    """(seconds, bytes drawn, the screen file) of one whole run on a new
    pseudo-terminal of 80 x 25, drained at once as a terminal does."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    drawn = [0]

    def drain():
        while True:
            try:
                data = os.read(master, 1 << 16)
            except OSError:
                return
            if not data:
                return
            drawn[0] += len(data)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    with tempfile.NamedTemporaryFile(suffix=".scr") as screen, open(os.devnull, "rb") as null:
        start = time.perf_counter()
        child = subprocess.Popen([tool, "--screen=" + screen.name, com], stdin=null, stdout=slave,
                                 stderr=subprocess.PIPE)
        err = child.stderr.read()
        status = child.wait()
        seconds = time.perf_counter() - start
        os.close(slave)
        reader.join(10)
        os.close(master)
        if status != 0:
            sys.exit("%s %s on a terminal failed: %s" % (tool, com, err.decode(errors="replace")))
        return seconds, drawn[0], open(screen.name, "rb").read()


def instructions(tool, com, work, input_bytes):
    """Host instructions of one whole run under callgrind."""
    out_file = os.path.join(work, "callgrind.out")
    with tempfile.TemporaryFile(dir=work) as stdin:
        if input_bytes:
            stdin.write(input_bytes)
            stdin.seek(0)
        # Under callgrind a run takes a hundred times as long: past the
        # default time limit of 60 s for the slower programs.
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, tool,
                        "--time-limit=100000", com],
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    for line in open(out_file):
        if line.startswith("summary:") or line.startswith("totals:"):
            return int(line.split()[1])
    sys.exit("no totals in the callgrind output of " + com)


def measure(tools, work, rounds, callgrind):
    results = []
    for name, title, group, source, expected, input_bytes in PROGRAMS:
        com = build(work, tools["tavo"], name, source)
        want = expected()
        row = {"name": name, "title": title, "group": group, "file": {}, "cpu": {}, "terminal": {}, "drawn": {},
               "instructions": {}}
        order = ["baseline", "new"]
        for build_name in order:  # warm the page cache, and check
            _, _, got = run_to_file(tools[build_name], com, work, input_bytes)
            if got != want:
                sys.exit("%s gave a wrong output for %s: %r..." % (build_name, name, got[:200]))
        screens = {}
        for r in range(rounds):
            for build_name in order if r % 2 == 0 else reversed(order):
                seconds, cpu, got = run_to_file(tools[build_name], com, work, input_bytes)
                if got != want:
                    sys.exit("%s gave a wrong output for %s" % (build_name, name))
                row["file"].setdefault(build_name, []).append(seconds)
                row["cpu"].setdefault(build_name, []).append(cpu)
                if name in ON_TERMINAL:
                    seconds, drawn, screens[build_name] = run_on_terminal(tools[build_name], com)
                    row["terminal"].setdefault(build_name, []).append(seconds)
                    row["drawn"][build_name] = drawn
        if screens and screens["baseline"] != screens["new"]:
            sys.exit("the final screens of %s on a terminal differ" % name)
        if callgrind:
            for build_name in order:
                row["instructions"][build_name] = instructions(tools[build_name], com, work, input_bytes)
        results.append(row)
        print("%-8s file %.3f s -> %.3f s%s" % (
            name, median(row["file"]["baseline"]), median(row["file"]["new"]),
            "" if not row["terminal"] else ", terminal %.3f s -> %.3f s" % (
                median(row["terminal"]["baseline"]), median(row["terminal"]["new"]))), flush=True)
    return results


def median(values):
    return statistics.median(values)


def seconds_text(values):
    m = median(values)
    return ("%.1f ms" % (m * 1e3)) if m < 0.1 else ("%.3f s" % m)


def verdict(met):
    return "**met**" if met else "**not met**"


def section(results, args, baseline_commit, new_commit, load_start):
    out = [HEADING, ""]
    out.append("Run on %s with `bench/runner/speed_bench.py --rounds %d%s`; load average (1, 5, 15 min) %s at "
               "the start, %s at the end (the machine is shared). Baseline: tavo-run of commit %s, the release "
               "before this work; new: %s. The compiler's output is the same for both: one `.COM` per program."
               % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), args.rounds,
                  " --callgrind" if args.callgrind else "", load_start, one_step.load(), baseline_commit,
                  new_commit))
    out.append("")
    out.append("Whole processes (start-up included), output to a file; medians of %d alternating rounds, CPU "
               "time (user + system) in brackets. Ratio: baseline / new (above 1: faster)." % args.rounds)
    out.append("")
    out.append("| program | | baseline | new | ratio | goal |")
    out.append("|---|---|---:|---:|---:|---|")
    goals = []
    for r in results:
        base, new = median(r["file"]["baseline"]), median(r["file"]["new"])
        ratio = base / new
        if r["group"] in GOALS:
            goal = "at least %.1f: %s" % (GOALS[r["group"]], verdict(ratio >= GOALS[r["group"]]))
            goals.append((r["name"], ratio >= GOALS[r["group"]]))
        elif r["group"] == "else":
            goal = "not slower than 0.97: %s" % verdict(ratio >= NOT_SLOWER)
            goals.append((r["name"], ratio >= NOT_SLOWER))
        else:
            goal = ""
        out.append("| %s | %s | %s (%s) | %s (%s) | %.2f | %s |" % (
            r["name"], r["title"], seconds_text(r["file"]["baseline"]), seconds_text(r["cpu"]["baseline"]),
            seconds_text(r["file"]["new"]), seconds_text(r["cpu"]["new"]), ratio, goal))
    out.append("")
    out.append("On a pseudo-terminal of 80 x 25 (a reader thread drains it as a terminal does), against the same "
               "build with its output in a file:")
    out.append("")
    out.append("| program | build | terminal | file | terminal / file | drawn | goal |")
    out.append("|---|---|---:|---:|---:|---:|---|")
    for r in results:
        if not r["terminal"]:
            continue
        for build_name in ("baseline", "new"):
            term, file = median(r["terminal"][build_name]), median(r["file"][build_name])
            goal = ""
            if r["name"] == "BALL" and build_name == "new":
                goal = "at most 1.5: %s" % verdict(term / file <= 1.5)
                goals.append(("BALL on a terminal", term / file <= 1.5))
            out.append("| %s | %s | %s | %s | %.2f | %s bytes | %s |" % (
                r["name"], build_name, seconds_text(r["terminal"][build_name]), seconds_text(r["file"][build_name]),
                term / file, format(r["drawn"][build_name], ","), goal))
    out.append("")
    if args.callgrind:
        out.append("Host instructions of one whole run under callgrind (deterministic):")
        out.append("")
        out.append("| program | baseline | new | ratio |")
        out.append("|---|---:|---:|---:|")
        for r in results:
            base, new = r["instructions"]["baseline"], r["instructions"]["new"]
            out.append("| %s | %.1f M | %.1f M | %.2f |" % (r["name"], base / 1e6, new / 1e6, base / new))
        out.append("")
    missed = [name for name, met in goals if not met]
    out.append("Goals: %s." % ("all met" if not missed else "not met for " + ", ".join(missed)))
    out.append("")
    out.append("What the new build does differently: a store that touches no byte of code in the page of the "
               "code (where a small program's variables are) is written by the machine itself into the "
               "segment's memory, which it maps into Unicorn, instead of going through Unicorn's store helper "
               "(`machine/store_path.h`); an interrupt reads only the registers its service uses, in one batch, "
               "writes back only those it changed, builds the texts of its messages only for a stop, does not "
               "read the INT's bytes again for a number above 31, and reads the clock only around a wait for "
               "input (`Machine::interrupt`); a whole-screen scroll moves the first row of a ring of rows "
               "(`machine/screen.h`); on a terminal the screen is drawn in frames, at most 60 a second, by a "
               "thread of the terminal's own (`machine/terminal.h`). Times on a shared machine vary by a few "
               "percent from run to run; the host instructions under callgrind do not.")
    out.append("")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="CMake build folder of the new build")
    parser.add_argument("--rounds", type=int, default=11, help="alternating rounds per program")
    parser.add_argument("--callgrind", action="store_true", help="also count host instructions under callgrind")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--baseline-rev", default=BASELINE_REV, help="build the baseline's tavo-run from this commit")
    group.add_argument("--baseline", help="the baseline's tavo-run, already built")
    parser.add_argument("--results", default=os.path.join(BENCH, "RESULTS.md"), help="'-': print only")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build)
    tools = {"tavo": os.path.join(build_dir, "src", "tavo"), "new": os.path.join(build_dir, "runner", "tavo-run")}
    for tool in tools.values():
        if not os.access(tool, os.X_OK):
            sys.exit("missing %s: build the project first (cmake --build %s)" % (tool, args.build))
    for tool in ["nasm"] + (["valgrind"] if args.callgrind else []):
        if shutil.which(tool) is None:
            sys.exit("missing %s (apt-get install %s)" % (tool, tool))
    work = os.path.join(BENCH, "work", "speed")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if args.baseline:
        # The commit of the tree it was built in, where it was built in one.
        described = subprocess.run(["git", "describe", "--always", "--dirty"],
                                   cwd=os.path.dirname(os.path.abspath(args.baseline)), capture_output=True,
                                   text=True).stdout.strip()
        tools["baseline"], baseline_commit = args.baseline, "%s (given: %s)" % (described or "?", args.baseline)
    else:
        tools["baseline"], baseline_commit = trace_cost.build_baseline(args.baseline_rev, work)
    new_commit = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=ROOT, capture_output=True,
                                text=True).stdout.strip()
    load_start = one_step.load()
    results = measure(tools, work, args.rounds, args.callgrind)
    text = section(results, args, baseline_commit, new_commit, load_start)
    print(text)
    if args.results != "-":
        one_step.write_section(args.results, text, HEADING)
        print("wrote", args.results)


if __name__ == "__main__":
    main()
