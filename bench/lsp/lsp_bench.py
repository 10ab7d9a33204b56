#!/usr/bin/env python3
"""tavo-lsp's speed and memory, as an editor sees them.

    lsp_bench.py --server build-bench/lsp/tavo-lsp [--edits 200] [--memory-edits 10000]

For a 300-line program made by bench/gen.py, the largest program it makes
that still fits a .COM file, and the program with the most statements that
fits one (INC, DEC, ADD, SUB: one instruction each), it measures
the time from sending a change to receiving its diagnostics, over many
edits (each waits for its diagnostics), the time for a burst of 1000
changes sent at once, and the server's memory over 10,000 edits. It prints
a Markdown section and, unless --results -, puts it into bench/RESULTS.md
in the place of the previous one.
"""

import argparse
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "lsp"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from lsp_client import Client  # noqa: E402
import one_step  # noqa: E402  (its section functions)

HEADING = "## Editor server (tavo-lsp)"  # bench.py keeps the section under it
URI = "file:///bench/PROG.TVS"


def generate(size, work, seed=7):
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen.py"), "--bytes", str(size), "--out", work,
                    "--name", "P%d" % size, "--seed", str(seed)], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "P%d.TVS" % size), "rb") as f:
        return f.read().decode("latin-1")


def errors(diagnostics):
    """The errors among the diagnostics (warnings, such as W1 on a FOR, are none)."""
    return [d for d in diagnostics if d.get("severity") == 1]


def fits(client, text, version):
    client.open(URI, text, version)
    return errors(client.diagnostics(URI, version, timeout=60)) == []


def largest_fitting(client, work):
    """The largest gen.py program that compiles without a message (bisection on bytes)."""
    low, high, best = 50000, 400000, None
    version = 1
    while high - low > 2000:
        middle = (low + high) // 2
        text = generate(middle, work)
        version += 1
        if fits(client, text, version):
            low, best = middle, text
        else:
            high = middle
    return best


def in_place_program(count):
    """`count` one-instruction statements (INC, DEC, ADD, SUB) in the main block."""
    forms = ["INC(a);", "DEC(b);", "ADD(c, 3);", "SUB(a, 2);"]
    body = ["  " + forms[i % 4] for i in range(count)]
    lines = ["PROGRAM inplace;", "VAR a, b, c: INTEGER;", "BEGIN"] + body + ["  a = b + c;", "END."]
    return "".join(line + "\r\n" for line in lines)


def most_statements(client):
    """The most one-instruction statements that fit a .COM file (bisection on the count)."""
    low, high, version = 1000, 20000, 1000
    while high - low > 50:
        middle = (low + high) // 2
        version += 1
        if fits(client, in_place_program(middle), version):
            low = middle
        else:
            high = middle
    return in_place_program(low)


def statements(text):
    """Statements: every ';' outside declarations, roughly (the ends of statements)."""
    body = [line for line in text.split("\r\n") if not line.lstrip().upper().startswith(("VAR", "CONST",
                                                                                          "PROCEDURE"))]
    return sum(line.count(";") for line in body)


def middle_line(text):
    """The first assignment from the middle of the program on: its line and the column of its ';'."""
    lines = text.split("\r\n")
    for i in range(len(lines) // 2, len(lines)):
        line = lines[i]
        if line.rstrip().endswith(";") and " = " in line and "(" not in line:
            return i, len(line.rstrip()) - 1   # the position of the ';'
    raise RuntimeError("no assignment found")


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def edit_latencies(client, text, edits, version):
    """Alternately breaks and mends one line: ' zz' before its ';' (E266) and away again."""
    line, column = middle_line(text)
    times = []
    for k in range(edits):
        version += 1
        if k % 2 == 0:
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": column}}, "text": " + zz"}
        else:
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": column + 5}}, "text": ""}
        start = time.perf_counter()
        client.change(URI, version, [change])
        got = errors(client.diagnostics(URI, version, timeout=60))
        times.append((time.perf_counter() - start) * 1000)
        expected = 1 if k % 2 == 0 else 0
        if len(got) != expected:
            raise RuntimeError("edit %d: %d diagnostics, expected %d" % (k, len(got), expected))
    return times, version


def burst(client, text, version):
    """1000 changes sent at once, then the time until the last one's diagnostics."""
    line, column = middle_line(text)
    start = time.perf_counter()
    for k in range(1000):
        version += 1
        client.change(URI, version, [{"range": {"start": {"line": line, "character": column},
                                                "end": {"line": line, "character": column}}, "text": "+0"}])
    client.diagnostics(URI, version, timeout=120)
    elapsed = (time.perf_counter() - start) * 1000
    published = 1 + sum(1 for m, p in client.notifications if m == "textDocument/publishDiagnostics")
    client.notifications.clear()
    return elapsed, published, version


def measure(server, name, text, edits, memory_edits):
    client = Client(server, timeout=60)
    client.open(URI, text, 1)
    start = time.perf_counter()
    client.diagnostics(URI, 1, timeout=60)
    opened = (time.perf_counter() - start) * 1000
    edit_latencies(client, text, 20, 1)   # warm-up
    times, version = edit_latencies(client, text, edits, 21)
    burst_ms, published, version = burst(client, text, version)
    # Back to the program as generated, then memory over many edits.
    version += 1
    client.change(URI, version, [{"text": text}])
    client.diagnostics(URI, version, timeout=60)
    samples = [(0, rss_kb(client.proc.pid))]
    step = max(1, memory_edits // 10)
    done = 0
    while done < memory_edits:
        _, version = edit_latencies(client, text, step, version)
        done += step
        samples.append((done, rss_kb(client.proc.pid)))
    client.shutdown()
    times.sort()
    return {"name": name, "bytes": len(text.encode("latin-1")), "lines": text.count("\r\n"),
            "statements": statements(text), "open_ms": opened, "edits": edits,
            "median": statistics.median(times), "p90": times[int(len(times) * 0.9)], "max": times[-1],
            "burst_ms": burst_ms, "burst_published": published, "memory": samples}


def section(results, server, started):
    out = [HEADING, "",
           "Run on %s UTC with `bench/lsp/run.sh` (%s, Release build); the client is "
           "`tests/lsp/lsp_client.py` on loopback pipes, so the times include its Python JSON work."
           % (started, server), "",
           "| | 300-line program | largest program that fits a .COM | most statements that fit a .COM |",
           "|---|---|---|---|"]
    small, large, many = results

    def row(label, f):
        out.append("| %s | %s | %s | %s |" % (label, f(small), f(large), f(many)))

    row("source", lambda r: "%s bytes, %s lines, about %s statements" % (
        format(r["bytes"], ","), format(r["lines"], ","), format(r["statements"], ",")))
    row("open to first diagnostics", lambda r: "%.1f ms" % r["open_ms"])
    row("change to its diagnostics: median (of %d)" % small["edits"], lambda r: "**%.2f ms**" % r["median"])
    row("... 90th percentile / slowest", lambda r: "%.2f ms / %.2f ms" % (r["p90"], r["max"]))
    row("1000 changes sent at once, to the last one's diagnostics",
        lambda r: "%.0f ms (%d diagnostics sent)" % (r["burst_ms"], r["burst_published"]))
    row("resident memory before, after 1/10 and after all %s edits" % format(
        small["memory"][-1][0], ","),
        lambda r: "%s / %s / %s kB" % tuple(format(r["memory"][i][1], ",") for i in (0, 1, -1)))
    out.append("")
    goal_small = small["median"] < 5
    goal_large = max(large["median"], many["median"]) < 50
    growth = [r["memory"][-1][1] - r["memory"][1][1] for r in results]
    out.append("Goals: change to diagnostics under 5 ms for 300 lines: %.2f ms, **%s**; under 50 ms for the "
               "largest programs: %.2f ms and %.2f ms, **%s**; memory flat over the edits (growth from the "
               "first tenth to the end: %s kB): **%s**." % (
                   small["median"], "met" if goal_small else "missed",
                   large["median"], many["median"], "met" if goal_large else "missed",
                   ", ".join(format(g, ",") for g in growth),
                   "met" if all(g < 1024 for g in growth) else "missed"))
    out.append("")
    out.append("Each edit inserts ` + zz` before the `;` of an assignment in the middle of the program "
               "(one E266) or takes it out again, and waits for the diagnostics of its version. The largest "
               "program is the largest that bench/gen.py makes (its mix of nested IF, WHILE, FOR, REPEAT, "
               "assignments and WRITE) without message 151; the one with the most statements holds only "
               "INC, DEC, ADD and SUB, one machine instruction each, as many as fit; both found by "
               "bisection. Memory is the server's resident set (VmRSS) after each tenth of the edits.")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--server", default=os.path.join(ROOT, "build-bench", "lsp", "tavo-lsp"))
    ap.add_argument("--edits", type=int, default=200)
    ap.add_argument("--memory-edits", type=int, default=10000)
    ap.add_argument("--results", default=os.path.join(ROOT, "bench", "RESULTS.md"))
    args = ap.parse_args()
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    with tempfile.TemporaryDirectory() as work:
        small = generate(7000, work)
        probe = Client(args.server, timeout=60)
        large = largest_fitting(probe, work)
        many = most_statements(probe)
        probe.shutdown()
    results = []
    for name, text in (("300 lines", small), ("largest", large), ("most statements", many)):
        print("== %s: %d lines" % (name, text.count("\r\n")), file=sys.stderr)
        results.append(measure(args.server, name, text, args.edits, args.memory_edits))
    text = section(results, os.path.relpath(args.server, ROOT), started)
    print(text)
    if args.results != "-":
        one_step.write_section(args.results, text, HEADING)


if __name__ == "__main__":
    main()
