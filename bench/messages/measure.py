#!/usr/bin/env python3
"""How well the errors shown stand on the mistakes of generated student
programs (students.py):

  (a) of the mistakes, the share that get an error on their own line;
  (b) of the errors shown, the share that stand on a mistake's line.

    measure.py --programs DIR [--tavo-run BIN] [--tavo-lsp BIN] [--tavo-play BIN] [--json FILE]

Each tool named is asked as a student would see it: tavo-run --check (the
`error:` lines on standard error), tavo-lsp (the diagnostics of severity
error that it publishes for the opened file) and tavo-play (the errors of
/api/compile: its "messages" where the answer has them, else every one of
its "diagnostics", which is what the page showed before). A warning is no
error and counts nowhere.
"""

import argparse
import json
import os
import re
import select
import subprocess
import sys
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "lsp"))

ERROR_LINE = re.compile(r"^[^:\n]+:(\d+):(\d+): (?:fatal )?error: ", re.M)


def tavo_run_lines(binary, path, source):
    result = subprocess.run([binary, "--check", "--color=never", path], capture_output=True, timeout=60)
    return [int(m.group(1)) for m in ERROR_LINE.finditer(result.stderr.decode("latin-1"))]


class LspErrors:
    def __init__(self, binary):
        from lsp_client import Client
        self.client = Client(binary, timeout=60)
        self.version = 0

    def lines(self, path, source):
        uri = "file://" + os.path.abspath(path)
        self.client.open(uri, source.decode("latin-1"))
        found = self.client.diagnostics(uri)
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.client.diagnostics(uri)
        return [d["range"]["start"]["line"] + 1 for d in found if d.get("severity") == 1]

    def close(self):
        self.client.shutdown()


class PlayErrors:
    def __init__(self, binary):
        self.process = subprocess.Popen([binary, "--port=0", "--quiet"], stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else ""
        match = re.search(r"serving (http://\S+?)/?\s*$", line)
        if not match:
            self.process.kill()
            sys.exit("measure: tavo-play did not start: %r" % line)
        self.url = match.group(1)

    def lines(self, path, source):
        body = json.dumps({"source": source.decode("latin-1"), "name": "PROG"}).encode()
        request = urllib.request.Request(self.url + "/api/compile", data=body,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as response:
            answer = json.load(response)
        if "messages" in answer:
            return [m["line"] for m in answer["messages"] if m["severity"] == "error"]
        return [d["line"] for d in answer["diagnostics"]]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def measure(programs, index, lines_of):
    mistakes = on_own_line = shown = on_mistake = 0
    by_kind = {}
    for name in sorted(index):
        path = os.path.join(programs, name + ".TVS")
        with open(path, "rb") as f:
            source = f.read()
        error_lines = lines_of(path, source)
        mistake_lines = {m["line"] for m in index[name]}
        for m in index[name]:
            kind = by_kind.setdefault(m["kind"], [0, 0])
            kind[0] += 1
            hit = m["line"] in error_lines
            kind[1] += hit
            mistakes += 1
            on_own_line += hit
        shown += len(error_lines)
        on_mistake += sum(1 for line in error_lines if line in mistake_lines)
    return {"programs": len(index), "mistakes": mistakes, "mistakes_on_own_line": on_own_line,
            "errors_shown": shown, "errors_on_mistake_line": on_mistake,
            "a": on_own_line / mistakes if mistakes else 0.0, "b": on_mistake / shown if shown else 0.0,
            "by_kind": {k: {"mistakes": v[0], "on_own_line": v[1]} for k, v in sorted(by_kind.items())}}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--tavo-run")
    parser.add_argument("--tavo-lsp")
    parser.add_argument("--tavo-play")
    parser.add_argument("--json")
    parser.add_argument("--label", default="", help="names the build in the Markdown rows")
    parser.add_argument("--markdown", action="store_true", help="also print the table rows of bench/RESULTS.md")
    args = parser.parse_args()
    with open(os.path.join(args.programs, "mistakes.json")) as f:
        index = json.load(f)
    results = {}
    if args.tavo_run:
        results["tavo-run --check"] = measure(args.programs, index,
                                              lambda p, s: tavo_run_lines(args.tavo_run, p, s))
    for key, binary, tool in (("tavo-lsp", args.tavo_lsp, LspErrors), ("tavo-play", args.tavo_play, PlayErrors)):
        if binary:
            asker = tool(binary)
            try:
                results[key] = measure(args.programs, index, asker.lines)
            finally:
                asker.close()
    for key, r in results.items():
        print("%-18s (a) %5.1f%% of %d mistakes on their own line   (b) %5.1f%% of %d errors shown on a mistake's line"
              % (key, 100 * r["a"], r["mistakes"], 100 * r["b"], r["errors_shown"]))
        for kind, k in r["by_kind"].items():
            print("    %-10s %3d of %3d" % (kind, k["on_own_line"], k["mistakes"]))
    if args.markdown:
        for key, r in results.items():
            print("| %s | %s | %.1f%% (%d of %d) | %.1f%% (%d of %d) |" % (
                args.label, key, 100 * r["a"], r["mistakes_on_own_line"], r["mistakes"], 100 * r["b"],
                r["errors_on_mistake_line"], r["errors_shown"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
