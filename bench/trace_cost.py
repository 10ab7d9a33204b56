#!/usr/bin/env python3
"""The cost of tavo-run --trace (a benchmark, not a test).

Two programs of about a million steps each (a step: one row of the trace
table), run side by side in alternating rounds so that all see the same load:

  loop    FOR i = 1 TO 500000 DO s += i;           1,000,003 steps
  calls   FOR n = 1 TO 250000 DO p;  (p: s += n)   1,000,003 steps

and, for each, these runs (whole processes, start-up included, program
output to /dev/null):

  untraced       tavo-run PROG.COM
  baseline       the same image and options with the tavo-run of --baseline-rev
                 (default: main), built in bench/work/: today's speed
  source         tavo-run PROG.TVS (compiling and nasm included, no trace)
  traced         tavo-run --trace=PROG.tsv --trace-limit=0 PROG.TVS
  traced, null   the same with the table going to /dev/null
  stack column   --trace-columns=stack,output (what the playground asks for)
  limit          --trace (default limit: 10,000 rows, then untraced)

Peak memory is the largest resident set of the process (getrusage). Every
run's output is checked; every traced run's table must have its rows.
Writes its section of bench/RESULTS.md (the rest of the file is kept).

usage: bench/trace_cost.py [--build DIR] [--runs N] [--baseline-rev REV | --baseline PATH] [--results FILE|-]
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import re
import tarfile
import tempfile
import io
import time

import one_step

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HEADING = "## Tracing: `tavo-run --trace` against the same run untraced"

PROGRAMS = {
    "LOOP": ("PROGRAM loop;\r\nVAR i, s: LONGINT;\r\nBEGIN\r\n  FOR i = 1 TO 500000 DO\r\n    s += i;\r\n"
             "  WRITELN(s);\r\nEND.\r\n", 1000003, b"446698416\r\n"),
    "CALLS": ("PROGRAM calls;\r\nVAR n, s: LONGINT;\r\nPROCEDURE p;\r\nBEGIN\r\n  s += n;\r\nEND;\r\nBEGIN\r\n"
              "  FOR n = 1 TO 250000 DO\r\n    p;\r\n  WRITELN(s);\r\nEND.\r\n", 1000003, b"1185603928\r\n"),
}


def run_measured(argv, cwd):
    """(seconds, peak resident KiB, standard output, seconds of emulation) of one whole process.

    The peak is what --stats reports (VmHWM), where it does: wait4 would
    count nasm's and, across the exec, this script's."""
    with open(os.devnull, "rb") as stdin, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(argv, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE, stderr=err)
        out = child.stdout.read()
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.stdout.close()
        if os.waitstatus_to_exitcode(status) != 0:
            err.seek(0)
            sys.exit("%s failed (status %d): %s" % (" ".join(argv), os.waitstatus_to_exitcode(status),
                                                    err.read().decode(errors="replace")))
        err.seek(0)
        stats = err.read()
    own = re.search(rb"peak memory ([0-9.]+) MiB", stats)
    emulation = re.search(rb"running ([0-9.]+) s", stats)
    return (seconds, float(own.group(1)) * 1024 if own else usage.ru_maxrss, out,
            float(emulation.group(1)) if emulation else 0.0)


def build_baseline(rev, work):
    """tavo-run as it is at `rev`, built from `git archive` in work/baseline."""
    folder = os.path.join(work, "baseline")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    commit = subprocess.run(["git", "rev-parse", "--short", rev], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.strip()
    archive = subprocess.run(["git", "archive", commit], cwd=ROOT, capture_output=True, check=True).stdout
    tarfile.open(fileobj=io.BytesIO(archive)).extractall(os.path.join(folder, "src"))
    build = os.path.join(folder, "build")
    subprocess.run(["cmake", "-S", os.path.join(folder, "src"), "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTAVO_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j8", "--target", "tavo-run"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "runner", "tavo-run"), commit


def rows_of(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line[:1].isdigit())


def measure(tools, work, runs):
    results = {}
    for name, (source, steps, expected) in PROGRAMS.items():
        folder = os.path.join(work, name)
        os.makedirs(folder)
        with open(os.path.join(folder, name + ".TVS"), "w", newline="") as f:
            f.write(source)
        subprocess.run([tools["tavo-run"], "--build", name + ".TVS"], cwd=folder, check=True,
                       stderr=subprocess.DEVNULL)
        tvs, com, table = name + ".TVS", name + ".COM", name + ".tsv"
        variants = [
            ("untraced", [tools["tavo-run"], "--time-limit=0", "--stats", com]),
            ("baseline", [tools["baseline"], "--time-limit=0", "--stats", com]),
            ("source", [tools["tavo-run"], "--time-limit=0", "--stats", tvs]),
            ("traced", [tools["tavo-run"], "--time-limit=0", "--stats", "--trace=" + table, "--trace-limit=0", tvs]),
            ("traced, null", [tools["tavo-run"], "--time-limit=0", "--stats", "--trace=/dev/null", "--trace-limit=0", tvs]),
            ("stack column", [tools["tavo-run"], "--time-limit=0", "--stats", "--trace=" + table, "--trace-limit=0",
                              "--trace-columns=stack,output", tvs]),
            ("limit", [tools["tavo-run"], "--time-limit=0", "--stats", "--trace=" + table, tvs]),
        ]
        times = {label: [] for label, _ in variants}
        emulation = {label: [] for label, _ in variants}
        memory = {label: 0 for label, _ in variants}
        sizes = {}
        for _ in range(runs):
            for label, argv in variants:
                # A table left by the run before would be truncated inside the timed run.
                if os.path.exists(os.path.join(folder, table)):
                    os.remove(os.path.join(folder, table))
                seconds, rss, out, emulated = run_measured(argv, folder)
                if out != expected:
                    sys.exit("%s of %s printed %r, not %r" % (label, name, out, expected))
                times[label].append(seconds)
                emulation[label].append(emulated)
                memory[label] = max(memory[label], rss)
                if "--trace-limit=0" in argv and "--trace=/dev/null" not in argv:
                    got = rows_of(os.path.join(folder, table))
                    if got != steps:
                        sys.exit("%s of %s wrote %d rows, not %d" % (label, name, got, steps))
                    sizes[label] = os.path.getsize(os.path.join(folder, table))
        results[name] = {"steps": steps, "time": {k: statistics.median(v) for k, v in times.items()},
                         "emulation": {k: statistics.median(v) for k, v in emulation.items()},
                         "memory": memory, "sizes": sizes}
    return results


def ms(seconds):
    return "%.0f ms" % (seconds * 1000)


def section(results, runs, started, load_start, load_end, baseline_commit):
    lines = [HEADING, "",
             "Run on %s UTC with `bench/trace_cost.py --runs %d`; load average (1, 5, 15 min) %s at the start, %s at "
             "the end. Baseline: tavo-run of commit %s, built by the script." % (
                 started, runs, load_start, load_end, baseline_commit), "",
             "Medians of %d alternating rounds of whole processes (start-up included, program output to a pipe); "
             "peak memory is the largest resident set of tavo-run in any round, as `--stats` reports it "
             "(without nasm's). The traced runs take the source, so they include compiling and nasm "
             "(the `source` column, untraced)." % runs, "",
             "| program | steps | baseline `.COM` | untraced `.COM` | `source` untraced | traced | traced to "
             "/dev/null | with stack, output | default limit |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for name, r in results.items():
        t, e = r["time"], r["emulation"]
        lines.append("| %s | %s | %s (%s) | **%s** (%s) | %s | **%s** (%s) | %s | %s | %s |" % (
            name, format(r["steps"], ","), ms(t["baseline"]), ms(e["baseline"]), ms(t["untraced"]),
            ms(e["untraced"]), ms(t["source"]), ms(t["traced"]), ms(e["traced"]), ms(t["traced, null"]),
            ms(t["stack column"]), ms(t["limit"])))
    lines += ["", "In brackets: the emulation alone, as `--stats` reports it (start-up, compiling and nasm left out)."]
    lines += ["", "| program | peak memory untraced `.COM` | untraced source | traced | with stack, output | "
              "table | per step |", "|---|---:|---:|---:|---:|---:|---:|"]
    for name, r in results.items():
        m = r["memory"]
        t = r["time"]
        per_step = (t["traced"] - t["source"]) / r["steps"] * 1e9
        lines.append("| %s | %.1f MiB | %.1f MiB | %.1f MiB | %.1f MiB | %.1f MB | %.0f ns |" % (
            name, m["untraced"] / 1024, m["source"] / 1024, m["traced"] / 1024, m["stack column"] / 1024, r["sizes"]["traced"] / 1e6,
            per_step))
    worst = max(r["emulation"]["untraced"] / r["emulation"]["baseline"] for r in results.values())
    lines += ["", "Untraced against the baseline (the same image and options): at most %.2f times its emulation "
              "time. "
              "The tracer's only work in an untraced run is a flag tested when the emulator stops (never, "
              "in these programs) and a byte count per byte of output; the code hook exists only with "
              "`--trace`. Differences of a few percent either way come from where the linker puts the "
              "emulator's code: an unused function added to the baseline moves it as much." % worst, "",
              "Per step: (traced - untraced source) / steps. A step costs the code hook's call on each "
              "instruction of the source lines' code (the runtime library is outside the hook), one read of "
              "the variables' cells and the row's text; the stack column walks the emulated stack at each "
              "step. Past the default limit of 10,000 rows the hook is removed and the translated code "
              "dropped, so the `default limit` run costs about the untraced one.", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="CMake build folder")
    parser.add_argument("--runs", type=int, default=10, help="rounds")
    parser.add_argument("--baseline-rev", default="main", help="git revision of today's tavo-run")
    parser.add_argument("--baseline", help="a tavo-run binary to compare with instead")
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"), help="'-': print only")
    args = parser.parse_args()

    tools = {"tavo-run": os.path.join(args.build, "runner", "tavo-run")}
    if not os.access(tools["tavo-run"], os.X_OK) or not shutil.which("nasm"):
        sys.exit("missing tavo-run or nasm: build the project (scripts/build.sh) and apt-get install nasm")
    work = os.path.join(HERE, "work", "trace")
    shutil.rmtree(os.path.join(work, "LOOP"), ignore_errors=True)
    shutil.rmtree(os.path.join(work, "CALLS"), ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    if args.baseline:
        tools["baseline"], commit = args.baseline, args.baseline
    else:
        tools["baseline"], commit = build_baseline(args.baseline_rev, work)

    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    load_start = one_step.load()
    results = measure(tools, work, args.runs)
    text = section(results, args.runs, started, load_start, one_step.load(), commit)
    print(text)
    if args.results != "-":
        one_step.write_section(args.results, text, HEADING)
        print("written %s" % args.results, file=sys.stderr)



if __name__ == "__main__":
    main()
