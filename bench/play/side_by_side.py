#!/usr/bin/env python3
"""Two builds of tavo-play measured in one run on one machine: POST
/api/compile of examples/HELLO.TVS with wrk on loopback at 1, 16 and 64
clients, the builds taking turns line by line (ROUNDS times), so that both
meet the same load on a shared machine. Prints a table per round with the
load average at each line.

    bench/play/side_by_side.py --build NAME=DIR [--build NAME=DIR ...]
        [--seconds 5] [--rounds 2] [--clients 1,16,64]

DIR is a build folder (DIR/play/tavo-play); each server gets its default
options, a free port and a work folder of its own."""

import argparse
import json
import os
import pathlib
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "play"))
import class_load  # noqa: E402  (Server)
import run_bench  # noqa: E402  (wrk, post, fmt_ms)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", action="append", required=True, help="NAME=DIR")
    ap.add_argument("--seconds", type=int, default=5)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--clients", default="1,16,64")
    args = ap.parse_args()
    builds = [b.split("=", 1) for b in args.build]
    clients = [int(c) for c in args.clients.split(",")]
    source = (ROOT / "examples" / "HELLO.TVS").read_bytes().decode("ascii")
    servers = {name: class_load.Server(pathlib.Path(folder) / "play" / "tavo-play") for name, folder in builds}
    work = tempfile.mkdtemp(prefix="tavo-play-side-")
    script = os.path.join(work, "hello.lua")
    with open(script, "w") as f:
        f.write('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n'
                f"wrk.body = {json.dumps(json.dumps({'source': source}))}\n")
    try:
        for name, server in servers.items():
            if run_bench.post(server.url + "api/compile", {"source": source})["status"] != 0:
                sys.exit(f"side_by_side: {name} does not compile HELLO")
        print("| round | build | clients | per second | median | 99th percentile | not 200 | load (1 min) |")
        print("|---:|---|---:|---:|---:|---:|---:|---:|")
        for round_ in range(1, args.rounds + 1):
            for n in clients:
                for name, server in servers.items():
                    load = os.getloadavg()[0]
                    r = run_bench.wrk(server.url + "api/compile", script, n, args.seconds)
                    print(f"| {round_} | {name} | {n} | {r['rate']:,.0f} | {run_bench.fmt_ms(r['median_ms'])} | "
                          f"{run_bench.fmt_ms(r['p99_ms'])} | {r['non_2xx']} | {load:.1f} |", flush=True)
    finally:
        for server in servers.values():
            server.stop()


if __name__ == "__main__":
    main()
