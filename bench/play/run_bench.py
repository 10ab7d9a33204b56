#!/usr/bin/env python3
"""How many compilations and runs of HELLO tavo-play answers per second at 1,
16 and 64 clients at once, with median and 99th-percentile latency, measured
with wrk on loopback. The table goes into its section of bench/RESULTS.md
(under HEADING, which bench.py keeps).

    bench/play/run_bench.py [--build build] [--seconds 10] [--results FILE|-]

Needs a build with tavo-play (scripts/build.sh) and Debian's wrk."""

import argparse
import datetime
import json
import os
import pathlib
import re
import select
import shutil
import subprocess
import sys
import tempfile
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
import one_step  # noqa: E402  (its section functions)

HEADING = "## Playground server (tavo-play)"  # bench.py keeps the section under it
CLIENTS = (1, 16, 64)
GOALS = {"compile": 2000, "run": 300}  # per second at 64 clients
GOAL_P99_MS = 100


def start_server(binary):
    process = subprocess.Popen([str(binary), "--port=0", "--quiet"], stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([process.stdout], [], [], 10)
    line = process.stdout.readline() if ready else ""
    if "serving http://" not in line:
        process.kill()
        sys.exit(f"run_bench: tavo-play did not start: {line!r}")
    return process, line.split("serving ", 1)[1].strip()


def post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.load(answer)


def to_ms(text):
    value, unit = re.fullmatch(r"([\d.]+)(us|ms|s|m)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[unit]


def wrk(url, script, clients, seconds):
    threads = min(clients, 8)
    out = subprocess.run(["wrk", f"-t{threads}", f"-c{clients}", f"-d{seconds}s", "--latency", "-s", script, url],
                         capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    median = to_ms(re.search(r"^\s+50%\s+(\S+)", out, re.M).group(1))
    p99 = to_ms(re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1))
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errors = re.search(r"Socket errors:.*", out)
    return {"clients": clients, "rate": rate, "median_ms": median, "p99_ms": p99,
            "non_2xx": int(bad.group(1)) if bad else 0, "socket_errors": errors.group(0) if errors else ""}


def machine():
    cores = os.cpu_count()
    cpu = "unknown"
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    wrk_version = subprocess.run(["wrk", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return {"cpu": cpu, "cores": cores, "load": os.getloadavg(), "wrk": wrk_version.split(" Copyright")[0].strip()}


def fmt_ms(ms):
    return f"{ms * 1000:.0f} µs" if ms < 1 else f"{ms:.1f} ms" if ms < 100 else f"{ms:.0f} ms"


def section(results, info, seconds, commit):
    lines = [HEADING, "",
             f"Run on {info['started']} UTC with `bench/play/run_bench.py` (commit {commit}): wrk "
             f"({info['wrk']}) on loopback against `tavo-play` with its default limits "
             f"(runs at once: the {info['cores']} cores; queue 64), {seconds} s per line, the program "
             "`examples/HELLO.TVS`. A compilation is `POST /api/compile`; a run is `POST /api/run` (compile, "
             "nasm in a fresh folder, tavo-run, the folder removed).", "",
             f"- CPU: {info['cpu']}, {info['cores']} cores visible, shared with other work: load average "
             f"{info['load'][0]:.1f} at the start", "",
             "| request | clients | per second | median | 99th percentile | not 200 |",
             "|---|---:|---:|---:|---:|---:|"]
    for kind, rows in results.items():
        for r in rows:
            lines.append(f"| {kind} | {r['clients']} | {r['rate']:,.0f} | {fmt_ms(r['median_ms'])} | "
                         f"{fmt_ms(r['p99_ms'])} | {r['non_2xx']} |")
    lines += ["", "Goals at 64 clients:", ""]
    for kind, goal in GOALS.items():
        r = results[kind][-1]
        met = r["rate"] >= goal and r["p99_ms"] < GOAL_P99_MS and r["non_2xx"] == 0
        lines.append(f"- {kind}: at least {goal:,}/s with the 99th percentile under {GOAL_P99_MS} ms: "
                     f"{r['rate']:,.0f}/s, {fmt_ms(r['p99_ms'])}: {'met' if met else '**missed**'}")
    lines += [""]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--seconds", type=int, default=10)
    ap.add_argument("--results", default=str(ROOT / "bench" / "RESULTS.md"))
    args = ap.parse_args()
    binary = pathlib.Path(args.build) / "play" / "tavo-play"
    if not binary.exists():
        sys.exit(f"run_bench: {binary} is missing: build it with scripts/build.sh")
    if not shutil.which("wrk"):
        sys.exit("run_bench: wrk is missing: apt-get install wrk")

    source = (ROOT / "examples" / "HELLO.TVS").read_bytes().decode("ascii")
    info = machine()
    info["started"] = datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M")
    commit = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    if subprocess.run(["git", "-C", str(ROOT), "diff", "--quiet", "HEAD", "--", "play", "src", "runner"]).returncode:
        commit += " with changes"
    process, url = start_server(binary)
    work = tempfile.mkdtemp(prefix="tavo-play-bench-")
    try:
        # The answers are right before they are counted.
        compiled = post(url + "api/compile", {"source": source})
        ran = post(url + "api/run", {"source": source})
        if compiled["status"] != 0 or ran["run"]["output"] != "Hello, world!\r\n":
            sys.exit("run_bench: HELLO does not compile and run as it should")
        script = os.path.join(work, "hello.lua")
        with open(script, "w") as f:
            f.write('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n'
                    f"wrk.body = {json.dumps(json.dumps({'source': source}))}\n")
        results = {}
        for kind in GOALS:
            results[kind] = []
            for clients in CLIENTS:
                r = wrk(url + "api/" + kind, script, clients, args.seconds)
                print(f"{kind:8} {clients:3} clients: {r['rate']:9,.0f}/s  median {fmt_ms(r['median_ms'])}"
                      f"  p99 {fmt_ms(r['p99_ms'])}  not 200: {r['non_2xx']} {r['socket_errors']}", flush=True)
                results[kind].append(r)
    finally:
        process.terminate()
        process.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    text = section(results, info, args.seconds, commit)
    if args.results == "-":
        print(text)
    else:
        one_step.write_section(args.results, text, HEADING)
        print(f"wrote {args.results}")


if __name__ == "__main__":
    main()
