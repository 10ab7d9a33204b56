#!/usr/bin/env python3
"""tavo-test against the shell loop a teacher writes without it (a
benchmark, not a test).

A class of 200 small programs (each a variant of one exercise: read n,
print a sum) and 10 cases. Timed in the same run, one after the other:

  tavo-test   tavo-test CASES P1.TVS ... P200.TVS  (each program compiled
              once in memory, every case run in-process, in parallel; also
              with --jobs=1)
  shell loop  for each program and case: tavo-run PROG.TVS < NAME.in,
              compared with cmp against NAME.out

Both must find every case passing. With --baseline, the tavo-test of
another build (say, one before a change to the machine) runs in the same
rounds, alternating. Writes its section of bench/RESULTS.md (the rest of
the file is left as it is).

usage: bench/tester/run_bench.py [--build DIR] [--baseline DIR] [--programs N] [--cases N] [--rounds N]
                                 [--results FILE|-]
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
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(BENCH)
sys.path.insert(0, BENCH)
from one_step import load, write_section  # noqa: E402

HEADING = "## tavo-test: a class's programs against the shell loop"

SHELL_LOOP = r'''
passed=0
for program in "$1"/*.TVS; do
    for input in "$2"/*.in; do
        if "$3" "$program" < "$input" | cmp -s - "${input%.in}.out"; then
            passed=$((passed + 1))
        fi
    done
done
echo "$passed"
'''


def dos(lines):
    return "".join(line + "\r\n" for line in lines).encode()


def program(k):
    """The k-th student's take on the exercise: the sum of (i * k) % 7 for i = 1 to n."""
    return dos(["PROGRAM p%d;" % k, "VAR n, i, total: INTEGER;", "BEGIN", "  READLN(n);", "  total = 0;",
                "  i = 0;", "  WHILE i < n DO", "  BEGIN", "    i += 1;", "    total += i * %d %% 7;" % k, "  END;",
                "  WRITELN('Result: ', total);", "END."])


def expected(k, n):
    # The echo of the line read (its digits, a CR), the program's CR LF, the result.
    return ("%d\r\r\nResult: %d\r\n" % (n, sum(i * k % 7 for i in range(1, n + 1)))).encode()


def make_class(work, programs, cases):
    folder, case_folder = os.path.join(work, "class"), os.path.join(work, "cases")
    os.makedirs(folder)
    os.makedirs(case_folder)
    for k in range(programs):
        with open(os.path.join(folder, "P%03d.TVS" % k), "wb") as f:
            f.write(program(7 * k + 1))  # (i * k) % 7 is the same for every k of one residue: all right
    for c in range(cases):
        n = 10 * c + 5
        with open(os.path.join(case_folder, "case%02d.in" % c), "wb") as f:
            f.write(b"%d\r\n" % n)
        with open(os.path.join(case_folder, "case%02d.out" % c), "wb") as f:
            f.write(expected(1, n))
    return folder, case_folder


def timed(argv, expect_status=0):
    start = time.perf_counter()
    done = subprocess.run(argv, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != expect_status:
        sys.exit("%s ended with %d: %s" % (argv[0], done.returncode, done.stderr[-2000:]))
    return seconds, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="CMake build folder")
    parser.add_argument("--baseline", help="another CMake build folder, measured alongside")
    parser.add_argument("--programs", type=int, default=200)
    parser.add_argument("--cases", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=5, help="runs of tavo-test (the median counts)")
    parser.add_argument("--results", default=os.path.join(BENCH, "RESULTS.md"), help="'-': print only")
    args = parser.parse_args()
    tavo_test = os.path.join(args.build, "tester", "tavo-test")
    tavo_run = os.path.join(args.build, "runner", "tavo-run")
    for path in (tavo_test, tavo_run) + ((os.path.join(args.baseline, "tester", "tavo-test"),) if args.baseline else ()):
        if not os.access(path, os.X_OK):
            sys.exit("missing %s: build the project first (scripts/build.sh)" % path)

    work = os.path.join(BENCH, "work", "tester")
    shutil.rmtree(work, ignore_errors=True)
    folder, cases = make_class(work, args.programs, args.cases)
    sources = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    runs = args.programs * args.cases
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    load_start = load()

    def graded(binary, *options):
        seconds, out = timed([binary, *options, cases] + sources)
        if not out.endswith("%d passed, 0 failed\n" % runs):
            sys.exit("%s did not pass every case:\n%s" % (binary, out[-2000:]))
        return seconds

    baseline = os.path.join(args.baseline, "tester", "tavo-test") if args.baseline else None
    parallel, single, base_parallel, base_single = [], [], [], []
    for _ in range(args.rounds):
        parallel.append(graded(tavo_test))
        single.append(graded(tavo_test, "--jobs=1"))
        if baseline:
            base_parallel.append(graded(baseline))
            base_single.append(graded(baseline, "--jobs=1"))
    loop_seconds, out = timed(["bash", "-c", SHELL_LOOP, "loop", folder, cases, tavo_run])
    if out.strip() != str(runs):
        sys.exit("the shell loop passed %s of %d cases" % (out.strip(), runs))
    load_end = load()

    best = statistics.median(parallel)
    one = statistics.median(single)
    rate, rate_one, rate_loop = runs / best, runs / one, runs / loop_seconds
    lines = [HEADING, "",
             "Run on %s UTC with `bench/tester/run_bench.py` on %d processors; load average (1, 5, 15 min) %s at "
             "the start, %s at the end." % (started, os.cpu_count(), load_start, load_end), "",
             "%d programs x %d cases = %d case runs: each program reads n and prints a sum (a loop of n "
             "steps, n from 5 to %d). Whole commands, wall-clock time: tavo-test's includes compiling and "
             "assembling every program (median of %d runs each); the shell loop runs `tavo-run PROG.TVS < NAME.in "
             "| cmp -s - NAME.out` for each program and case, one after the other." % (
                 args.programs, args.cases, runs, 10 * (args.cases - 1) + 5, args.rounds), "",
             "| | seconds | case runs per second | against the shell loop |",
             "|---|---:|---:|---:|",
             "| tavo-test (one run per processor) | %.2f | **%.0f** | **%.1f x** |" % (best, rate, rate / rate_loop),
             "| tavo-test --jobs=1 | %.2f | %.0f | %.1f x |" % (one, rate_one, rate_one / rate_loop),
             "| shell loop of tavo-run and cmp | %.2f | %.0f | 1 x |" % (loop_seconds, rate_loop), "",
             "Goal: at least 1,000 case runs a second and at least 5 times the shell loop: %s." % (
                 "met" if rate >= 1000 and rate >= 5 * rate_loop else "**missed**"), ""]
    if baseline:
        bp, bs = statistics.median(base_parallel), statistics.median(base_single)
        lines += ["The baseline `%s`, in the same rounds: %.2f s (%.0f case runs per second) with one run per "
                  "processor, %.2f s (%.0f) with --jobs=1; this build takes %.2f and %.2f of its time." % (
                      args.baseline, bp, runs / bp, bs, runs / bs, best / bp, one / bs), ""]
    text = "\n".join(lines)
    print(text)
    if args.results != "-":
        write_section(args.results, text, HEADING)
        print("written %s" % args.results, file=sys.stderr)


if __name__ == "__main__":
    main()
