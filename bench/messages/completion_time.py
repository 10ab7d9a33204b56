#!/usr/bin/env python3
"""tavo-lsp's completion time at the top and at the bottom of a long file,
and its time from a change to the diagnostics of a program with mistakes.

    completion_time.py --server build/lsp/tavo-lsp [--requests 200] [--lines 11001]

Completion: a program of LINES statements `  i = i + 1;` and one `  i = ` to
complete after them, asked again and again (no change made) in the
expression of line 5 and in the one near the end; the median of REQUESTS
answers each.

Diagnostics: the median time from a change to its diagnostics over 100
edits, each putting a `:=` into the last assignment of a student program
that students.py makes (with one to three mistakes), or taking it out
again; then the same for that program with twenty more mistakes: what the
rounds of the presentation cost as the student types.
"""

import argparse
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "lsp"))
from lsp_client import Client  # noqa: E402

sys.path.insert(0, HERE)
import students  # noqa: E402

URI = "file:///bench/LONG.TVS"


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


def completion_times(client, lines, requests):
    body = ["  i = i + 1;"] * lines
    text = crlf(["PROGRAM p;", "VAR i: INTEGER;", "BEGIN"] + body[:2] + ["  i = "] + body[2:] + ["  i = ", "END."])
    client.open(URI, text)
    client.diagnostics(URI, timeout=120)
    times = {}
    for name, line in (("line 6", 5), ("line %d" % (lines + 5), lines + 4)):
        taken = []
        for _ in range(requests):
            start = time.perf_counter()
            result = client.request("textDocument/completion",
                                    {"textDocument": {"uri": URI}, "position": {"line": line, "character": 6}})
            taken.append((time.perf_counter() - start) * 1000)
            if "i" not in [item["label"] for item in result["items"]]:
                raise RuntimeError("no 'i' offered on " + name)
        times[name] = statistics.median(taken)
    client.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    client.diagnostics(URI)
    return times


def diagnostics_times(client, text, edits):
    """Alternately inserts ':' before the '=' of the last assignment (a ':=') and takes it away."""
    lines = text.split("\r\n")
    target = max(i for i, line in enumerate(lines) if " = " in line and line.strip().endswith(";"))
    column = lines[target].index(" = ") + 1
    client.open(URI, text, 1)
    client.diagnostics(URI, 1, timeout=60)
    taken = []
    version = 1
    for k in range(edits):
        version += 1
        change = ({"range": {"start": {"line": target, "character": column},
                             "end": {"line": target, "character": column}}, "text": ":"} if k % 2 == 0 else
                  {"range": {"start": {"line": target, "character": column},
                             "end": {"line": target, "character": column + 1}}, "text": ""})
        start = time.perf_counter()
        client.change(URI, version, [change])
        client.diagnostics(URI, version, timeout=60)
        taken.append((time.perf_counter() - start) * 1000)
    client.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    client.diagnostics(URI)
    return statistics.median(taken)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", required=True)
    parser.add_argument("--requests", type=int, default=200)
    parser.add_argument("--lines", type=int, default=11001)
    parser.add_argument("--seed", type=int, default=3, help="of the student program students.py makes")
    args = parser.parse_args()
    client = Client(args.server, timeout=120)
    for name, ms in completion_times(client, args.lines, args.requests).items():
        print("completion in an expression on %s: median %.3f ms" % (name, ms))
    student, _ = students.student_program(random.Random(args.seed))
    lines = student.split("\r\n")
    more = lines[:-2] + ["  totl = total + 1;"] * 20 + lines[-2:]
    print("change to diagnostics, the student program: median %.3f ms" % diagnostics_times(client, student, 100))
    print("change to diagnostics, with 20 more mistakes: median %.3f ms" %
          diagnostics_times(client, "\r\n".join(more), 100))
    client.shutdown()


if __name__ == "__main__":
    main()
