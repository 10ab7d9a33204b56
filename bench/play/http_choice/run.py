#!/usr/bin/env python3
"""Boost.Beast against GNU libmicrohttpd for tavo-play's HTTP side: two
minimal servers with the same behaviour (beast_server.cpp, mhd_server.cpp:
POST /api/echo answered with a fixed JSON after its body is read, GET /file
from memory, keep-alive, 4 threads each) measured the same way on loopback:

- wrk: POST /api/echo at 1, 64 and 1,024 connections, GET /file at 64;
- resident memory with 1,200 idle kept-alive connections open (from
  127.0.0.2, each after one answered request);
- 1,000 clients from 127.0.0.3 sending a header a byte a second for
  SLOW_SECONDS while a user from 127.0.0.1 posts to /api/echo one request
  after another on a kept-alive connection: the user's latency and
  failures, and when the slow clients were cut off;
- two pipelined requests in one write: how many answers.

    bench/play/http_choice/run.py [--seconds 5] [--build FOLDER]

Prints Markdown tables (with the load average at each figure) for the
section of bench/RESULTS.md. Needs g++, libboost-dev, libmicrohttpd-dev,
pkg-config and wrk."""

import argparse
import os
import pathlib
import re
import resource
import select
import socket
import statistics
import subprocess
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[2]
FILE = ROOT / "play" / "web" / "index.html"
THREADS = 4
IDLE = 1200
SLOW = 1000
SLOW_SECONDS = 20
ECHO = b"POST /api/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def load():
    return os.getloadavg()[0]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(binary):
    port = free_port()
    process = subprocess.Popen([str(binary), str(port), str(THREADS), str(FILE)], stdout=subprocess.PIPE,
                               text=True, preexec_fn=raise_file_limit)
    if "listening" not in process.stdout.readline():
        raise RuntimeError(f"{binary} did not start")
    return process, port


def rss_mb(process):
    status = pathlib.Path(f"/proc/{process.pid}/status").read_text()
    return int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024


def to_ms(text):
    value, unit = re.fullmatch(r"([\d.]+)(us|ms|s|m)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[unit]


def wrk(port, path, connections, seconds, script):
    at = load()
    args = ["wrk", f"-t{min(connections, 8)}", f"-c{connections}", f"-d{seconds}s", "--latency"]
    if script:
        args += ["-s", script]
    out = subprocess.run(args + [f"http://127.0.0.1:{port}{path}"], capture_output=True, text=True,
                         preexec_fn=raise_file_limit, check=True).stdout
    errors = re.search(r"Socket errors:.*", out)
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    return {"rate": float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1)),
            "median": to_ms(re.search(r"^\s+50%\s+(\S+)", out, re.M).group(1)),
            "p99": to_ms(re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1)),
            "errors": (errors.group(0) if errors else "") + (f" {bad.group(1)} not 2xx" if bad else ""), "load": at}


def read_answer(sock, buffer=b""):
    """One answer with a Content-Length; returns what came after it."""
    while b"\r\n\r\n" not in buffer:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        buffer += chunk
    head, rest = buffer.split(b"\r\n\r\n", 1)
    length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        rest += chunk
    return rest[length:]


def pipelined(port):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(ECHO + ECHO + ECHO)
        rest, answers = b"", 0
        try:
            for _ in range(3):
                rest = read_answer(s, rest)
                answers += 1
        except (ConnectionError, socket.timeout):
            pass
        return answers


def idle(process, port):
    before = rss_mb(process)
    held = []
    for _ in range(IDLE):
        s = socket.socket()
        s.bind(("127.0.0.2", 0))
        s.connect(("127.0.0.1", port))
        s.sendall(ECHO)
        read_answer(s)
        held.append(s)
    time.sleep(1)
    with_them = rss_mb(process)
    for s in held:
        s.close()
    return {"before": before, "with": with_them, "load": load()}


def user_requests(port, seconds):
    """Requests one after another on one kept-alive connection for `seconds`."""
    times, failures = [], 0
    end = time.monotonic() + seconds
    s = None
    while time.monotonic() < end:
        try:
            if s is None:
                s = socket.socket()
                s.bind(("127.0.0.1", 0))
                s.settimeout(5)
                s.connect(("127.0.0.1", port))
            t = time.monotonic()
            s.sendall(ECHO)
            read_answer(s)
            times.append((time.monotonic() - t) * 1000)
        except OSError:
            failures += 1
            if s:
                s.close()
            s = None
        time.sleep(0.01)
    if s:
        s.close()
    return times, failures


def slow(port):
    at = load()
    clients = []
    for _ in range(SLOW):
        s = socket.socket()
        s.bind(("127.0.0.3", 0))
        s.connect(("127.0.0.1", port))
        s.setblocking(False)
        s.send(b"GET /file HTTP/1.1\r\nHost: x\r\nX-Slow: ")
        clients.append(s)
    start_time = time.monotonic()
    cut = {}  # socket index -> seconds after the start when the server ended it

    def trickle():
        while time.monotonic() - start_time < SLOW_SECONDS:
            for i, s in enumerate(clients):
                if i in cut:
                    continue
                try:
                    s.send(b"a")
                except OSError:
                    cut[i] = time.monotonic() - start_time
            readable, _, _ = select.select([s for i, s in enumerate(clients) if i not in cut], [], [], 1.0)
            # Readable: closed, or answered (408); either way no longer held.
            for s in readable:
                cut[clients.index(s)] = time.monotonic() - start_time

    slow_thread = threading.Thread(target=trickle)
    slow_thread.start()
    times, failures = user_requests(port, SLOW_SECONDS - 1)
    slow_thread.join()
    for s in clients:
        s.close()
    times.sort()
    return {"user": len(times), "median": statistics.median(times) if times else 0,
            "p99": times[int(len(times) * 0.99)] if times else 0, "max": times[-1] if times else 0,
            "failures": failures, "cut": len(cut), "first_cut": min(cut.values()) if cut else None, "load": at}


def fmt_ms(ms):
    return f"{ms * 1000:.0f} µs" if ms < 1 else f"{ms:.1f} ms" if ms < 100 else f"{ms:.0f} ms"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=int, default=5)
    ap.add_argument("--build", default=str(ROOT / "build-http-choice"))
    args = ap.parse_args()
    raise_file_limit()
    subprocess.run([str(HERE / "build.sh"), args.build], check=True, stdout=subprocess.DEVNULL)
    script = os.path.join(args.build, "echo.lua")
    with open(script, "w") as f:
        f.write('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\nwrk.body = "{}"\n')
    results = {}
    for name, binary in (("Boost.Beast 1.74", "beast_server"), ("libmicrohttpd 0.9.75", "mhd_server")):
        process, port = start(pathlib.Path(args.build) / binary)
        try:
            r = {"pipelined": pipelined(port), "wrk": []}
            for path, connections in (("/api/echo", 1), ("/api/echo", 64), ("/api/echo", 1024), ("/file", 64)):
                w = wrk(port, path, connections, args.seconds, script if path == "/api/echo" else None)
                w.update(path=path, connections=connections)
                r["wrk"].append(w)
                print(name, w, flush=True)
            r["idle"] = idle(process, port)
            print(name, r["idle"], flush=True)
            r["slow"] = slow(port)
            print(name, r["slow"], flush=True)
            r["alive"] = process.poll() is None
            results[name] = r
        finally:
            process.kill()
            process.wait()

    print("\n| library | request | connections | per second | median | 99th percentile | errors | load (1 min) |")
    print("|---|---|---:|---:|---:|---:|---|---:|")
    for name, r in results.items():
        for w in r["wrk"]:
            what = "POST /api/echo" if w["path"] == "/api/echo" else f"GET /file ({FILE.stat().st_size:,} bytes)"
            print(f"| {name} | {what} | {w['connections']:,} | {w['rate']:,.0f} | {fmt_ms(w['median'])} | "
                  f"{fmt_ms(w['p99'])} | {w['errors'].strip() or 'none'} | {w['load']:.1f} |")
    print("\n| library | resident, no connection | with 1,200 idle | per connection | 3 pipelined requests answered |")
    print("|---|---:|---:|---:|---:|")
    for name, r in results.items():
        i = r["idle"]
        print(f"| {name} | {i['before']:.1f} MB | {i['with']:.1f} MB | "
              f"{(i['with'] - i['before']) * 1024 / IDLE:.1f} KB | {r['pipelined']} |")
    print(f"\n| library | {SLOW:,} slow clients for {SLOW_SECONDS} s: cut off | first cut after | user's requests | "
          "median | 99th percentile | slowest | failed | load (1 min) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, r in results.items():
        s = r["slow"]
        first = f"{s['first_cut']:.1f} s" if s["first_cut"] is not None else "never"
        print(f"| {name} | {s['cut']:,} | {first} | {s['user']:,} | {fmt_ms(s['median'])} | {fmt_ms(s['p99'])} | "
              f"{fmt_ms(s['max'])} | {s['failures']} | {s['load']:.1f} |")


if __name__ == "__main__":
    main()
