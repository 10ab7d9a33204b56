"""A class on one machine: crowds of clients on loopback against one
tavo-play, and what a normal user meets meanwhile. The crowd comes from
other loopback addresses (127.0.0.2 and up) than the user (127.0.0.1, or
another address where the crowd has 127.0.0.1), as a class behind a school's
NAT address and a teacher would.

tests/play/class_test.py runs these scenarios and checks that everyone is
answered (with bounds far from the goals); bench/play/run_bench.py runs them
and records the figures against the goals in bench/RESULTS.md.

Only the standard library is used."""

import asyncio
import http.client
import json
import multiprocessing
import os
import pathlib
import re
import resource
import select
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
HELLO = (ROOT / "examples" / "HELLO.TVS").read_bytes().decode("ascii")
HELLO_BODY = json.dumps({"source": HELLO}).encode()
ENDLESS = "PROGRAM p; VAR x: INTEGER;\r\nBEGIN WHILE 0 == 0 DO x = x + 1; END.\r\n"


def raise_file_limit():
    """Open files up to the hard limit (every connection is one); returns it."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


class Server:
    """tavo-play on a free loopback port with a work folder of its own; its
    line per request goes to the file `log`, if given."""

    def __init__(self, binary, options=(), log=None):
        self.work = tempfile.mkdtemp(prefix="tavo-play-class-")
        quiet = [] if log else ["--quiet"]
        self.process = subprocess.Popen([str(binary), "--port=0", *quiet, f"--work-dir={self.work}", *options],
                                        stdout=subprocess.PIPE, stderr=log, text=True, preexec_fn=raise_file_limit)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else ""
        if "serving http://" not in line:
            self.process.kill()
            raise RuntimeError(f"tavo-play did not start: {line!r}")
        self.port = int(line.rsplit(":", 1)[1].strip(" /\n"))
        self.url = f"http://127.0.0.1:{self.port}/"

    def memory(self):
        """VmRSS and VmHWM in MB."""
        status = pathlib.Path(f"/proc/{self.process.pid}/status").read_text()
        return {k: int(re.search(k + r":\s+(\d+)", status).group(1)) / 1024 for k in ("VmRSS", "VmHWM")}

    def running(self):
        return self.process.poll() is None

    def stop(self):
        """Stops it with SIGTERM; its exit status and the folders it left."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        left = os.listdir(self.work)
        shutil.rmtree(self.work, ignore_errors=True)
        return status, left


class User:
    """A student's browser, one request at a time on a kept-alive connection."""

    def __init__(self, port, address="127.0.0.1"):
        self.port, self.address = port, address
        self.connection = None

    def ask(self, method, path, body=None):
        for attempt in range(2):
            if self.connection is None:
                self.connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60,
                                                             source_address=(self.address, 0))
            try:
                self.connection.request(method, path, body, {"Content-Type": "application/json"} if body else {})
                answer = self.connection.getresponse()
                return answer.status, answer.read()
            except (ConnectionError, http.client.HTTPException):
                self.connection.close()
                self.connection = None  # the server closed a kept-alive connection: once more
                if attempt:
                    raise

    def load_page(self):
        """The page and every file it loads (links, scripts and the modules
        they import, the examples), as a browser would; (seconds, files)."""
        started = time.monotonic()
        wanted, seen = ["/"], set()
        while wanted:
            path = wanted.pop(0)
            if path in seen:
                continue
            seen.add(path)
            status, body = self.ask("GET", path)
            if status != 200:
                raise AssertionError(f"{path}: {status}")
            folder = path if path.endswith("/") else path.rsplit("/", 1)[0] + "/"
            text = body.decode("utf-8", "replace")
            found = re.findall(r'(?:src|href)="([^"#:]+)"', text) if path.endswith("/") or path.endswith(".html") \
                else re.findall(r'(?:import|from)\s*["\']([^"\']+\.js)["\']', text) if path.endswith(".js") else []
            for link in found:
                wanted.append(os.path.normpath(folder + link) if not link.startswith("/") else link)
        status, _ = self.ask("GET", "/api/examples")
        if status != 200:
            raise AssertionError(f"/api/examples: {status}")
        return time.monotonic() - started, len(seen) + 1

    def compile(self, body=HELLO_BODY):
        started = time.monotonic()
        status, answer = self.ask("POST", "/api/compile", body)
        took = time.monotonic() - started
        if status != 200 or json.loads(answer)["status"] != 0:
            raise AssertionError(f"a compilation was answered {status}: {answer[:200]!r}")
        return took

    def compiles(self, count, pause=0.0):
        times = []
        for _ in range(count):
            times.append(self.compile())
            time.sleep(pause)
        return times

    def close(self):
        if self.connection:
            self.connection.close()


# The crowds, in a process of their own so that they do not slow the user.

async def _answer(reader):
    """The status and body of the next answer on a connection."""
    head = await reader.readuntil(b"\r\n\r\n")
    length = re.search(rb"(?i)content-length:\s*(\d+)", head)
    body = await reader.readexactly(int(length.group(1))) if length else b""
    return int(head.split(b" ", 2)[1]), body


def _post(path, body, host="127.0.0.1"):
    return (f"POST {path} HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode() + body


async def _idle_client(port, address, counts):
    """Loads the page's first file, then holds the connection."""
    while True:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(address, 0))
            writer.write(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            await _answer(reader)
            counts["ready"] += 1
            await reader.read()  # until the server closes it
            counts["ready"] -= 1
            counts["closed"] += 1
        except OSError:
            counts["failed"] += 1
            await asyncio.sleep(0.5)


async def _slow_client(port, address, counts):
    """Sends a compilation a byte a second, again when it is cut off."""
    request = _post("/api/compile", HELLO_BODY)
    while True:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(address, 0))
            counts["ready"] += 1
            try:
                for byte in request:
                    writer.write(bytes([byte]))
                    await writer.drain()
                    await asyncio.sleep(1)
                await _answer(reader)
            finally:
                counts["ready"] -= 1
                writer.close()
            counts["closed"] += 1
        except (OSError, asyncio.IncompleteReadError):
            counts["closed"] += 1
            await asyncio.sleep(0.1)


async def _busy_client(port, address, counts):
    """Compiles and runs HELLO over and over, as a working class does."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(address, 0))
    counts["ready"] += 1
    while True:
        for path in ("/api/compile", "/api/run"):
            try:
                writer.write(_post(path, HELLO_BODY))
                status, _ = await _answer(reader)
                counts[status] = counts.get(status, 0) + 1
            except (OSError, asyncio.IncompleteReadError):
                counts["closed"] += 1
                reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(address, 0))


CLIENTS = {"idle": _idle_client, "slow": _slow_client, "busy": _busy_client}


def _crowd_main(kind, count, port, addresses, ready, report):
    raise_file_limit()

    async def main():
        counts = {"ready": 0, "closed": 0, "failed": 0}
        tasks = []
        for i in range(count):
            tasks.append(asyncio.create_task(CLIENTS[kind](port, addresses[i % len(addresses)], counts)))
            if i % 100 == 99:
                await asyncio.sleep(0.01)  # a class arrives over a moment, not in one packet
        while counts["ready"] < count:
            await asyncio.sleep(0.05)
        ready.set()
        while True:
            report.put(dict(counts))
            await asyncio.sleep(0.5)

    asyncio.run(main())


class Crowd:
    """`count` clients of one kind from `addresses`, running until stopped."""

    def __init__(self, kind, count, port, addresses=("127.0.0.2",), timeout=60):
        self.ready, self.reports = multiprocessing.Event(), multiprocessing.Queue()
        self.process = multiprocessing.Process(target=_crowd_main,
                                               args=(kind, count, port, list(addresses), self.ready, self.reports),
                                               daemon=True)
        self.process.start()
        if not self.ready.wait(timeout):
            self.stop()
            raise AssertionError(f"{count} {kind} clients could not all connect in {timeout} s")

    def counts(self):
        latest = {}
        while not self.reports.empty():
            latest = self.reports.get()
        return latest

    def stop(self):
        counts = self.counts()
        self.process.kill()
        self.process.join()
        return counts


def addresses(count, first=2):
    return [f"127.0.0.{first + i}" for i in range(count)]


# The scenarios: each starts its own server and gives its figures.

def idle_class(binary, connections=1200, compiles=200):
    """`connections` idle kept-alive connections (a class's browsers) while a
    user loads the page and compiles."""
    server = Server(binary)
    try:
        crowd = Crowd("idle", connections, server.port, addresses(8))
        user = User(server.port)
        page_seconds, files = user.load_page()
        times = user.compiles(compiles)
        held = crowd.counts().get("ready", 0)
        memory = server.memory()
        crowd.stop()
        user.close()
        return {"connections": connections, "held": held, "page_s": page_seconds, "files": files, "compiles": compiles,
                "compile_p99_ms": percentile(times, 99) * 1000, "compile_median_ms": statistics.median(times) * 1000,
                "rss_mb": memory["VmRSS"], "stopped": server.stop()}
    except BaseException:
        server.stop()
        raise


def slow_class(binary, clients=1000, users=8, seconds=12):
    """`clients` that send a byte a second from one address, while `users`
    compile from another."""
    server = Server(binary)
    try:
        crowd = Crowd("slow", clients, server.port, ("127.0.0.2",))
        times, failures = [], []
        end = time.monotonic() + seconds

        def student(index):
            user = User(server.port, f"127.0.1.{index + 1}")
            try:
                while time.monotonic() < end:
                    times.append(user.compile())
                    time.sleep(0.02)
            except Exception as e:  # noqa: BLE001 (reported by the scenario)
                failures.append(str(e))
            user.close()

        threads = [threading.Thread(target=student, args=(i,)) for i in range(users)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        memory = server.memory()
        counts = crowd.stop()
        return {"clients": clients, "users": users, "compiles": len(times), "failures": failures,
                "compile_p99_ms": percentile(times, 99) * 1000, "compile_median_ms": statistics.median(times) * 1000,
                "cut_off": counts.get("closed", 0), "rss_mb": memory["VmRSS"], "stopped": server.stop()}
    except BaseException:
        server.stop()
        raise


def wrk_script(folder):
    script = os.path.join(folder, "hello.lua")
    with open(script, "w") as f:
        f.write('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n'
                f"wrk.body = {json.dumps(HELLO_BODY.decode())}\n")
    return script


def wrk_class(binary, connections=1024, seconds=8):
    """wrk with `connections` compiling, while a user compiles from another
    address."""
    server = Server(binary)
    folder = tempfile.mkdtemp(prefix="tavo-play-wrk-")
    try:
        command = ["wrk", "-t4", f"-c{connections}", f"-d{seconds}s", "--latency", "-s", wrk_script(folder),
                   f"http://127.0.0.1:{server.port}/api/compile"]
        loader = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, preexec_fn=raise_file_limit)
        time.sleep(1)
        user = User(server.port, "127.0.0.9")
        times = []
        while loader.poll() is None and len(times) < 2000:
            times.append(user.compile())
            time.sleep(0.01)
        out = loader.communicate()[0]
        user.close()
        rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
        bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
        errors = re.search(r"Socket errors:.*", out)
        memory = server.memory()
        return {"connections": connections, "rate": float(rate.group(1)) if rate else 0,
                "non_2xx": int(bad.group(1)) if bad else 0, "socket_errors": errors.group(0) if errors else "",
                "compiles": len(times), "compile_max_ms": max(times) * 1000,
                "compile_p99_ms": percentile(times, 99) * 1000, "rss_mb": memory["VmRSS"],
                "stopped": server.stop()}
    except BaseException:
        server.stop()
        raise
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def big_compiles(binary, count=64):
    """`count` compilations of 1 MB at once from one address, while a user
    compiles a small program from another."""
    server = Server(binary)
    try:
        big = json.dumps({"source": "PROGRAM p;\r\nBEGIN\r\n" + "  WRITELN(1);\r\n" * 69000 + "END.\r\n"}).encode()
        statuses = []

        def send_big(i):
            statuses.append(User(server.port, f"127.0.0.{2 + i % 8}").ask("POST", "/api/compile", big)[0])

        threads = [threading.Thread(target=send_big, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        time.sleep(0.2)
        user = User(server.port)
        times = user.compiles(20)
        for t in threads:
            t.join()
        user.close()
        memory = server.memory()
        return {"count": count, "statuses": sorted(set(statuses)), "answered_200": statuses.count(200),
                "compile_max_ms": max(times) * 1000, "hwm_mb": memory["VmHWM"], "stopped": server.stop()}
    except BaseException:
        server.stop()
        raise


# Every fault of the attack, as raw requests (the C++ fault tests check
# each answer in detail; here they come during load).

def _raw(port, data, seconds=30, half_close=False, answers=1):
    """The statuses of the answers to `data`, sent as it is (interim 1xx
    answers left out)."""
    statuses = []
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        try:
            s.sendall(data)
            if half_close:
                s.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        stream = s.makefile("rb")
        try:
            while len(statuses) < answers:
                line = stream.readline()
                if not line:
                    break
                status, length = int(line.split()[1]), 0
                while (field := stream.readline()) not in (b"\r\n", b""):
                    if field.lower().startswith(b"content-length:"):
                        length = int(field.split(b":")[1])
                if 100 <= status < 200:
                    continue
                stream.read(length)
                statuses.append(status)
        except (OSError, ValueError, IndexError):
            pass
    return statuses


def _chunked_flood(port, megabytes=300):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(b"POST /api/compile HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"100000\r\n" + b" " * 0x100000 + b"\r\n"
        s.setblocking(False)
        sent = 0
        while sent < megabytes:
            readable, writable, _ = select.select([s], [s], [], 10)
            if readable or not writable:
                break
            try:
                s.sendall(chunk)
            except (BlockingIOError, OSError):
                break
            sent += 1
        s.setblocking(True)
        try:
            return [int(m) for m in re.findall(rb"HTTP/1.1 (\d{3}) ", s.recv(65536))]
        except OSError:
            return []


def deep_program(depth):
    return ("PROGRAM deep;\r\nVAR d, i: LONGINT;\r\nPROCEDURE down;\r\nBEGIN\r\n  d += 1;\r\n"
            f"  IF d < {depth} THEN down;\r\n  WHILE i < 1000000 DO\r\n    i += 1;\r\nEND;\r\n"
            "BEGIN\r\n  down;\r\nEND.\r\n")


def fault_requests(port):
    """(name, function giving the statuses answered, statuses expected)."""
    ranges = "Range: bytes=0-" + ",0-" * 2700 + "\r\n"
    get_ranges = f"GET /codemirror/lib/codemirror.js HTTP/1.1\r\nHost: 127.0.0.1\r\n{ranges}\r\n".encode()
    api_ranges = _post("/api/compile", HELLO_BODY).replace(b"\r\n\r\n", b"\r\nRange: bytes=0-1,0-1\r\n\r\n", 1)
    two_lengths = (b"POST /api/compile HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nContent-Length: 40\r\n"
                   b"\r\n{}GET /api/nothing HTTP/1.1\r\nHost: x\r\n\r\n")
    big = json.dumps({"source": "PROGRAM p;\r\nBEGIN\r\n" + "  WRITELN(1);\r\n" * 69000 + "END.\r\n"}).encode()
    return [
        ("1 thousands of ranges on a file", lambda: _raw(port, get_ranges), [200]),
        ("1 ranges on an API answer", lambda: _raw(port, api_ranges), [200]),
        ("2 a chunked body of 300 MB", lambda: _chunked_flood(port), [413]),
        ("3 6.4 MB of nested arrays", lambda: _raw(port, _post("/api/compile", b"[" * 6_400_000)), [400]),
        ("4 a compilation of 1 MB", lambda: _raw(port, _post("/api/compile", big)), [200]),
        ("5 a trace 1,500 calls deep", lambda: _raw(port, _post("/api/trace", json.dumps(
            {"source": deep_program(1500)}).encode()), 60), [200]),
        ("5 a trace 3,000 calls deep", lambda: _raw(port, _post("/api/trace", json.dumps(
            {"source": deep_program(3000)}).encode()), 60), [200]),
        ("6 a number out of range", lambda: _raw(port, _post("/api/compile", b'{"source": "", "x": 1e400}')), [400]),
        ("7 two Content-Length fields", lambda: _raw(port, two_lengths, 5, answers=2), [400]),
        ("7 three pipelined requests", lambda: _raw(port, _post("/api/compile", HELLO_BODY) * 3, answers=3),
         [200, 200, 200]),
        ("7 a half-closed connection", lambda: _raw(port, _post("/api/run", HELLO_BODY), half_close=True), [200]),
        ("8 a NUL in the path", lambda: _raw(port, b"GET /index.html%00.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
         [404]),
        ("9 another site's name", lambda: _raw(port, _post("/api/compile", HELLO_BODY, "evil.example")), [421]),
    ]


def faults_under_load(binary, clients=32, rounds=3, settle=3):
    """Every fault, `rounds` times and all at once, while `clients` compile
    and run; the server's memory meanwhile and after."""
    server = Server(binary)
    try:
        crowd = Crowd("busy", clients, server.port, addresses(4, first=20))
        peak, lock, wrong = [0.0], threading.Lock(), []
        sampling = threading.Event()

        def sample():
            while not sampling.is_set():
                peak[0] = max(peak[0], server.memory()["VmRSS"])
                time.sleep(0.05)

        def fire(name, send, expected):
            try:
                got = send()
            except OSError as e:
                got = [f"{type(e).__name__}"]
            if got != expected:
                with lock:
                    wrong.append(f"{name}: {got}, not {expected}")

        sampler = threading.Thread(target=sample)
        sampler.start()
        started = time.monotonic()
        threads = [threading.Thread(target=fire, args=case) for _ in range(rounds) for case in fault_requests(server.port)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        faults_seconds = time.monotonic() - started
        counts = crowd.stop()
        time.sleep(settle)
        sampling.set()
        sampler.join()
        after = server.memory()
        user = User(server.port)
        served = user.compile() < 10 and user.ask("POST", "/api/run", HELLO_BODY)[0] == 200
        user.close()
        load = {k: v for k, v in counts.items() if isinstance(k, int)}
        return {"faults": len(threads), "wrong": wrong, "seconds": faults_seconds, "peak_rss_mb": peak[0],
                "hwm_mb": after["VmHWM"], "rss_after_mb": after["VmRSS"], "load_answers": load,
                "served_after": served and server.running(), "stopped": server.stop()}
    except BaseException:
        server.stop()
        raise
