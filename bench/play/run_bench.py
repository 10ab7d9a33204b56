#!/usr/bin/env python3
"""How many compilations and runs of HELLO tavo-play answers per second at 1,
16 and 64 clients at once, with median and 99th-percentile latency, measured
with wrk on loopback; then a class on one machine (bench/play/class_load.py):
what a user meets beside 1,200 idle connections, 1,000 slow clients, wrk
with 1,024 connections, 64 large compilations, and every fault of the
attack during a class's work. The tables go into their section of
bench/RESULTS.md (under HEADING, which bench.py keeps).

    bench/play/run_bench.py [--build build] [--seconds 10] [--results FILE|-]

Needs a build with tavo-play (scripts/build.sh) and Debian's wrk."""

import argparse
import datetime
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "bench" / "play"))
import class_load  # noqa: E402  (the class's scenarios)
import one_step  # noqa: E402  (its section functions)

HEADING = "## Playground server (tavo-play)"  # bench.py keeps the section under it
CLIENTS = (1, 16, 64)
GOALS = {"compile": 2000, "run": 300}  # per second at 64 clients
GOAL_P99_MS = 100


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


def verdict(met):
    return "met" if met else "**missed**"


def class_section(c):
    """The class on one machine: each goal, what was measured, met or not."""
    idle, slow, wrk, big, faults = c["idle"], c["slow"], c["wrk"], c["big"], c["faults"]
    wrk_errors = f", {wrk['socket_errors']}" if wrk["socket_errors"] else ""
    rows = [
        (f"{idle['connections']:,} idle kept-alive connections (from 8 addresses); a user from another loads the "
         f"page ({idle['files']} files) in under 1 s and compiles with the 99th percentile under 100 ms",
         f"page {fmt_ms(idle['page_s'] * 1000)}; {idle['compiles']} compilations: median "
         f"{fmt_ms(idle['compile_median_ms'])}, 99th percentile {fmt_ms(idle['compile_p99_ms'])}; server "
         f"{idle['rss_mb']:.0f} MB resident with them open",
         idle["page_s"] < 1 and idle["compile_p99_ms"] < 100 and idle["held"] == idle["connections"]),
        (f"{slow['clients']:,} clients sending a byte a second from one address; {slow['users']} users from "
         "others compile with the 99th percentile under 200 ms",
         f"{slow['compiles']:,} compilations: median {fmt_ms(slow['compile_median_ms'])}, 99th percentile "
         f"{fmt_ms(slow['compile_p99_ms'])}, none failed; {slow['cut_off']:,} slow requests cut off by the header "
         f"timeout; server {slow['rss_mb']:.0f} MB",
         slow["compile_p99_ms"] < 200 and not slow["failures"]),
        (f"wrk with {wrk['connections']:,} connections compiling; a user from another address compiles in under "
         "200 ms",
         f"wrk {wrk['rate']:,.0f} compilations/s, {wrk['non_2xx']} not 200{wrk_errors}; the user's "
         f"{wrk['compiles']:,} compilations: 99th percentile {fmt_ms(wrk['compile_p99_ms'])}, slowest "
         f"{fmt_ms(wrk['compile_max_ms'])}",
         wrk["compile_max_ms"] < 200 and wrk["non_2xx"] == 0),
        (f"every fault of the attack ({faults['faults']} requests: each {faults['faults'] // 13} times, all at once) "
         "while 32 clients compile and run: the server stays up, under 1 GB resident, and under 200 MB after",
         f"all answered as they should{'' if not faults['wrong'] else ' except ' + '; '.join(faults['wrong'])}; "
         f"peak {faults['hwm_mb']:.0f} MB (VmHWM), {faults['rss_after_mb']:.0f} MB resident 3 s after; the class's "
         f"requests answered {faults['load_answers']}",
         not faults["wrong"] and faults["served_after"] and faults["hwm_mb"] < 1024 and faults["rss_after_mb"] < 200),
        (f"{big['count']} compilations of 1 MB at once; a small one from another address (before: it waited 4 s)",
         f"the small one in at most {fmt_ms(big['compile_max_ms'])}; all {big['answered_200']} large ones answered "
         f"200; peak {big['hwm_mb']:.0f} MB",
         big["answered_200"] == big["count"]),
    ]
    lines = ["### A class on one machine", "",
             "`bench/play/class_load.py` (the same scenarios as the load tests `play_class_*`): the server with its "
             "default options, the crowd from 127.0.0.2 and up, the user from 127.0.0.1 (from 127.0.0.9 beside wrk, "
             "whose connections come from 127.0.0.1); the user's requests one after another on a kept-alive "
             "connection, each `examples/HELLO.TVS`. Memory from /proc/PID/status.", "",
             "| goal | measured | |", "|---|---|---|"]
    lines += [f"| {goal} | {measured} | {verdict(met)} |" for goal, measured, met in rows]
    return lines + ["", ""]  # a blank line before the next section


def section(results, info, seconds, commit, classroom):
    lines = [HEADING, "",
             f"Run on {info['started']} UTC with `bench/play/run_bench.py` (commit {commit}): wrk "
             f"({info['wrk']}) on loopback against `tavo-play` with its default limits "
             f"(runs at once: the {info['cores']} cores; queue 64; compilations at once: 4) but "
             "`--runs-per-second=0` (wrk's clients share one address), "
             f"{seconds} s per line, the program "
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
                     f"{r['rate']:,.0f}/s, {fmt_ms(r['p99_ms'])}: {verdict(met)}")
    lines += [""] + class_section(classroom)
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
    # wrk's clients all come from one address: the limit of runs an address
    # may start a second would count, not the server.
    server = class_load.Server(binary, ["--runs-per-second=0"])
    url = server.url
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
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    class_load.raise_file_limit()
    classroom = {"idle": class_load.idle_class(binary), "slow": class_load.slow_class(binary),
                 "wrk": class_load.wrk_class(binary), "big": class_load.big_compiles(binary),
                 "faults": class_load.faults_under_load(binary)}
    for name, figures in classroom.items():
        print(name, {k: (round(v, 2) if isinstance(v, float) else v) for k, v in figures.items()}, flush=True)
    text = section(results, info, args.seconds, commit, classroom)
    if args.results == "-":
        print(text)
    else:
        one_step.write_section(args.results, text, HEADING)
        print(f"wrote {args.results}")


if __name__ == "__main__":
    main()
