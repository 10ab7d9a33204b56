#!/usr/bin/env python3
"""A class on one machine, one scenario a run (bench/play/class_load.py):
1,200 idle kept-alive connections while a user loads the page and compiles;
1,000 clients sending a byte a second while others compile; wrk with 1,024
connections compiling while a user compiles; 64 compilations of 1 MB at
once while a user compiles a small program; every fault of the attack
during a class's work. Each must leave everyone answered and the server
stopping cleanly.

The bounds here are far from the goals (those are measured by
bench/play/run_bench.py and kept in bench/RESULTS.md): they catch a server
that makes a user wait seconds, not one that is a little slower. With
--sanitized (a build with the sanitizers) memory is not looked at.

    class_test.py --server build/play/tavo-play --scenario idle"""

import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench" / "play"))
import class_load  # noqa: E402

# A crowd and the user need a file each per connection, and the server as
# many: below this the scenario is made smaller, and says so.
NEEDED_FILES = 2 * 1200 + 512


def check(failures, ok, what):
    if not ok:
        failures.append(what)


def clean_stop(failures, figures):
    status, left = figures["stopped"]
    check(failures, status == 0 and not left, f"the server ended with status {status}, leaving {left}")


def idle(binary, sanitized, scale):
    f = class_load.idle_class(binary, connections=int(1200 * scale))
    failures = []
    check(failures, f["held"] == f["connections"], f"only {f['held']} of {f['connections']} connections held")
    check(failures, f["page_s"] < 10, f"the page took {f['page_s']:.1f} s to load")
    check(failures, f["compile_p99_ms"] < 2000, f"compilations took {f['compile_p99_ms']:.0f} ms (99th percentile)")
    clean_stop(failures, f)
    return f, failures


def slow(binary, sanitized, scale):
    f = class_load.slow_class(binary, clients=int(1000 * scale), seconds=12)
    failures = []
    check(failures, not f["failures"], f"compilations failed: {f['failures'][:3]}")
    check(failures, f["compiles"] > 50, f"only {f['compiles']} compilations in 12 s")
    check(failures, f["compile_p99_ms"] < 2000, f"compilations took {f['compile_p99_ms']:.0f} ms (99th percentile)")
    # The header timeout (10 s) cuts a byte-a-second client off.
    check(failures, f["cut_off"] > 0, "no slow client was cut off by the header timeout")
    clean_stop(failures, f)
    return f, failures


def wrk(binary, sanitized, scale):
    f = class_load.wrk_class(binary, connections=int(1024 * scale), seconds=8)
    failures = []
    check(failures, f["non_2xx"] == 0, f"wrk got {f['non_2xx']} answers that were not 200")
    check(failures, f["rate"] > 0, "wrk was not answered")
    check(failures, f["compiles"] > 20, f"the user compiled only {f['compiles']} times")
    check(failures, f["compile_max_ms"] < 3000, f"a compilation took {f['compile_max_ms']:.0f} ms")
    clean_stop(failures, f)
    return f, failures


def big(binary, sanitized, scale):
    # Each takes the compiler most of a second (its messages' rounds): with
    # the sanitizers, fewer.
    f = class_load.big_compiles(binary, count=16 if sanitized else 64)
    failures = []
    check(failures, f["answered_200"] == f["count"], f"the large compilations were answered {f['statuses']}")
    check(failures, f["compile_max_ms"] < 3000, f"a small compilation took {f['compile_max_ms']:.0f} ms")
    if not sanitized:
        check(failures, f["hwm_mb"] < 1024, f"the server grew to {f['hwm_mb']:.0f} MB")
    clean_stop(failures, f)
    return f, failures


def faults(binary, sanitized, scale):
    f = class_load.faults_under_load(binary, rounds=3)
    failures = list(f["wrong"])
    check(failures, f["served_after"], "the server does not serve after the faults")
    check(failures, set(f["load_answers"]) <= {200, 429, 503}, f"the class's requests got {f['load_answers']}")
    if not sanitized:
        check(failures, f["hwm_mb"] < 1024, f"the server grew to {f['hwm_mb']:.0f} MB")
        check(failures, f["rss_after_mb"] < 200, f"the server kept {f['rss_after_mb']:.0f} MB after")
    clean_stop(failures, f)
    return f, failures


SCENARIOS = {"idle": idle, "slow": slow, "wrk": wrk, "big": big, "faults": faults}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--scenario", choices=SCENARIOS, required=True)
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()
    files = class_load.raise_file_limit()
    scale = min(1.0, files / NEEDED_FILES)
    if scale < 1:
        print(f"class_test: only {files} open files are allowed: the crowd is {scale:.0%} of its size")
    figures, failures = SCENARIOS[args.scenario](args.server, args.sanitized, scale)
    print({k: (round(v, 2) if isinstance(v, float) else v) for k, v in figures.items()})
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
