#!/usr/bin/env python3
"""tavo-dap's speed (a benchmark, not a test): a breakpoint at the last line
of a program of about 0.3 s against the program's plain run, and `next` to
`stopped`.

Two programs, each run side by side in alternating rounds so that all see
the same load:

  LOOPS   nested FOR loops with an IF and arithmetic (3,000,000 passes)
  CALLS   a procedure that calls itself twice to depth 21 (2,097,151 calls)

and, for each:

  plain        tavo-run PROG.COM, the whole process (start-up included)
  breakpoint   tavo-dap: from configurationDone to the `stopped` event of a
               breakpoint on the last line (WRITELN), the program compiled
               and assembled during launch, before the clock starts
  to the end   the same without a breakpoint, to the `exited` event
  no debug     launched with noDebug (no breakpoints, no pause points)

and then, stopped in LOOPS's inner loop, 50 `next` requests, each timed from
the request's sending to its `stopped` event. The client is a few lines of
Python on the adapter's standard input and output.

Writes its section of bench/RESULTS.md (the rest of the file is kept).

usage: bench/dap_bench.py [--build DIR] [--runs N] [--results FILE|-]
"""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

import one_step

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HEADING = "## Debugging: `tavo-dap` against the plain run"

PROGRAMS = {
    "LOOPS": ("PROGRAM loops;\r\nVAR i, j, s: INTEGER;\r\nBEGIN\r\n  s = 0;\r\n  FOR i = 0 TO 2999 DO\r\n"
              "    FOR j = 0 TO 999 DO\r\n      IF (i + j) % 3 == 0 THEN s += i * j % 7;\r\n  WRITELN(s);\r\nEND.\r\n",
              8, b"2574568\r\n"),
    "CALLS": ("PROGRAM calls;\r\nVAR depth, count: INTEGER;\r\nPROCEDURE walk;\r\nBEGIN\r\n  depth += 1;\r\n"
              "  count += 1;\r\n  IF depth < 21 THEN\r\n  BEGIN\r\n    walk;\r\n    walk;\r\n  END;\r\n"
              "  depth -= 1;\r\nEND;\r\nBEGIN\r\n  walk;\r\n  WRITELN(count);\r\nEND.\r\n", 16, b"2097151\r\n"),
}


class Adapter:
    """tavo-dap on a pipe, and the messages it sends."""

    def __init__(self, tavo_dap):
        self.process = subprocess.Popen([tavo_dap], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.seq = 0

    def send(self, command, arguments=None):
        self.seq += 1
        body = json.dumps({"type": "request", "seq": self.seq, "command": command, "arguments": arguments or {}})
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body.encode()))
        self.process.stdin.flush()
        return self.seq

    def receive(self):
        length = 0
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("tavo-dap ended")
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
            if line == b"\r\n":
                return json.loads(self.process.stdout.read(length))

    def until(self, kind, name):
        """Messages up to the event or response `name`; the last one."""
        while True:
            message = self.receive()
            if message.get("type") == kind and message.get("event" if kind == "event" else "command") == name:
                if kind == "response" and not message["success"]:
                    raise RuntimeError(message.get("message"))
                return message

    def close(self):
        try:
            self.send("disconnect")
            self.process.wait(timeout=5)
        except Exception:
            self.process.kill()


def launch(tavo_dap, source, breakpoints, no_debug=False):
    """An adapter with `source` launched and configured up to configurationDone (not sent)."""
    a = Adapter(tavo_dap)
    a.send("initialize", {"adapterID": "tavo", "linesStartAt1": True})
    a.until("response", "initialize")
    a.send("launch", {"program": source, "noDebug": no_debug})
    a.until("event", "initialized")
    a.send("setBreakpoints", {"source": {"path": source}, "breakpoints": [{"line": n} for n in breakpoints]})
    a.until("response", "setBreakpoints")
    return a


def to_event(tavo_dap, source, breakpoints, event, no_debug=False):
    a = launch(tavo_dap, source, breakpoints, no_debug)
    start = time.perf_counter()
    a.send("configurationDone")
    a.until("event", event)
    seconds = time.perf_counter() - start
    a.close()
    return seconds


def plain(tavo_run, com, expected):
    start = time.perf_counter()
    out = subprocess.run([tavo_run, com], capture_output=True).stdout
    seconds = time.perf_counter() - start
    if out != expected:
        sys.exit("%s printed %r, not %r" % (com, out, expected))
    return seconds


def next_times(tavo_dap, source, line, count):
    """Seconds from each `next` to its `stopped`, stopped at `line` first."""
    a = launch(tavo_dap, source, [line])
    a.send("configurationDone")
    a.until("event", "stopped")
    a.send("setBreakpoints", {"source": {"path": source}, "breakpoints": []})
    a.until("response", "setBreakpoints")
    times = []
    for _ in range(count):
        start = time.perf_counter()
        a.send("next", {"threadId": 1})
        a.until("event", "stopped")
        times.append(time.perf_counter() - start)
    a.close()
    return times


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="CMake build folder")
    parser.add_argument("--runs", type=int, default=11, help="alternating rounds")
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"), help="'-': print only")
    args = parser.parse_args()
    tavo_dap = os.path.join(args.build, "dap", "tavo-dap")
    tavo_run = os.path.join(args.build, "runner", "tavo-run")
    for tool in (tavo_dap, tavo_run):
        if not os.access(tool, os.X_OK):
            sys.exit("missing %s: build the project (scripts/build.sh)" % tool)
    work = os.path.join(HERE, "work", "dap")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    sources = {}
    for name, (text, _, _) in PROGRAMS.items():
        sources[name] = os.path.join(work, name + ".TVS")
        with open(sources[name], "wb") as f:
            f.write(text.encode())
        subprocess.run([tavo_run, "--build", sources[name]], check=True, capture_output=True)

    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    load_start = one_step.load()
    kinds = ["plain", "breakpoint", "to the end", "no debug"]
    times = {(n, k): [] for n in PROGRAMS for k in kinds}
    for _ in range(args.runs):
        for name, (_, last, expected) in PROGRAMS.items():
            source = sources[name]
            times[(name, "plain")].append(plain(tavo_run, source[:-4] + ".COM", expected))
            times[(name, "breakpoint")].append(to_event(tavo_dap, source, [last], "stopped"))
            times[(name, "to the end")].append(to_event(tavo_dap, source, [], "exited"))
            times[(name, "no debug")].append(to_event(tavo_dap, source, [], "exited", no_debug=True))
    steps = next_times(tavo_dap, sources["LOOPS"], 7, 50)
    load_end = one_step.load()

    median = {key: statistics.median(values) for key, values in times.items()}
    rows = []
    for name in PROGRAMS:
        ratio = median[(name, "breakpoint")] / median[(name, "plain")]
        rows.append("| %s | %s | **%s** | **%.2f** | %s | %s |" % (
            name, ms(median[(name, "plain")]), ms(median[(name, "breakpoint")]), ratio,
            ms(median[(name, "to the end")]), ms(median[(name, "no debug")])))
    worst = max(median[(n, "breakpoint")] / median[(n, "plain")] for n in PROGRAMS)
    steps_sorted = sorted(steps)
    text = "\n".join([
        HEADING, "",
        "Run on %s UTC with `bench/dap_bench.py --runs %d`; load average (1, 5, 15 min) %s at the start, %s at "
        "the end." % (started, args.runs, load_start, load_end), "",
        "Medians of %d alternating rounds. `plain` is the whole `tavo-run PROG.COM` process; the others are "
        "timed in tavo-dap from `configurationDone` (the program compiled, assembled and mapped during "
        "`launch`) to the `stopped` event of a breakpoint on the last line (WRITELN), or to `exited` without "
        "one; `no debug` is launched with `noDebug`." % args.runs, "",
        "| program | plain | breakpoint on the last line | ratio | to the end, no breakpoint | no debug |",
        "|---|---:|---:|---:|---:|---:|",
        *rows, "",
        "`next` to `stopped`, 50 steps through LOOPS's loops from a breakpoint on line 7 (the first one also "
        "changes the machine's hooks from the breakpoints to the line entries): median %s, 90th percentile "
        "%s, longest %s." % (ms(statistics.median(steps)), ms(steps_sorted[int(len(steps) * 0.9) - 1]),
                              ms(steps_sorted[-1])), "",
        "Goals: a breakpoint at the last line within 1.2 times the plain run: %.2f at the worst, %s; `next` "
        "to `stopped` under 5 ms: median %s, %s." % (
            worst, "met" if worst <= 1.2 else "NOT met", ms(statistics.median(steps)),
            "met" if statistics.median(steps) < 0.005 else "NOT met"), "",
        "Between stops the program runs without the machine's stop gate: a pause takes effect at a pause "
        "point (each target of a backward jump and each procedure's entry, where every endless loop passes), "
        "where a hook decides on a flag; breakpoints are hooks on their instructions alone, and only a step "
        "by line puts hooks on the line entries. `to the end` against `no debug` is what the pause points "
        "cost.", ""])
    print(text)
    if args.results != "-":
        one_step.write_section(args.results, text, HEADING)


if __name__ == "__main__":
    main()
