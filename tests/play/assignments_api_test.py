#!/usr/bin/env python3
"""tavo-play's assignments over loopback HTTP: the listing (the shown cases,
the hidden ones only counted), POST /api/test for right, wrong, endless and
broken programs and for every mistake of the client, the cases as read at
the start, a server without assignments, a Test admitted as a run is, and
the assignment folders that
stop the server at its start with a message. Uses the server harness of browser_test.py."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Server  # noqa: E402

ARGS = None
RIGHT = ("PROGRAM sum;\r\nVAR n, i, total: INTEGER;\r\nBEGIN\r\n  READLN(n);\r\n  total = 0;\r\n"
         "  FOR i = 0 TO n - 1 DO total += i;\r\n  WRITELN('The sum is ', total, '.');\r\nEND.\r\n")


def call_with_headers(url, path, body=None):
    data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    request = urllib.request.Request(url + path, data=data, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=60) as response:
            return response.status, json.loads(response.read()), dict(response.headers)
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read()), dict(error.headers)


def call(url, path, body=None):
    status, answer, _ = call_with_headers(url, path, body)
    return status, answer


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def test_listing(url):
    status, listing = call(url, "api/assignments")
    check(status == 200 and [a["id"] for a in listing] == ["sum"], listing)
    sum_ = listing[0]
    check(sum_["title"] == "The sum of 1 to n", sum_["title"])
    check(sum_["description"].startswith("\nRead a number `n` and write"), sum_["description"])
    check([c["name"] for c in sum_["cases"]] == ["ten", "three"], sum_["cases"])
    check(sum_["cases"][1] == {"name": "three", "input": "3\r\n", "output": "3\r\r\nThe sum is 6.\r\n"}, sum_["cases"][1])
    check(sum_["hidden"] == 2, sum_["hidden"])
    check("hundred" not in json.dumps(listing) and "5050" not in json.dumps(listing), "a hidden case is listed")
    status, listing = call(url, "api/assignments", b"{}")
    check(status == 405, (status, listing))


def test_programs(url):
    status, answer = call(url, "api/test", {"assignment": "sum", "source": RIGHT, "name": "SUM"})
    check(status == 200 and answer["status"] == 0, answer)
    test = answer["test"]
    check((test["passed"], test["failed"], test["hidden"]) == (4, 0, {"total": 2, "passed": 2}), test)
    check([(c["case"], c["verdict"]) for c in test["cases"]] == [("ten", "pass"), ("three", "pass")], test)

    wrong = RIGHT.replace("total += i;", "total += i + 1;")  # 1 too many for every i: n too many in all
    status, answer = call(url, "api/test", {"assignment": "sum", "source": wrong, "name": "SUM"})
    test = answer["test"]
    check((test["passed"], test["failed"], test["hidden"]) == (1, 3, {"total": 2, "passed": 1}), test)
    ten = test["cases"][0]
    check(ten["verdict"] == "wrong output", ten)
    check(ten["detail"] == 'line 2, column 12: expected "The sum is 55.\\r\\n"\n'
                           '                   actual   "The sum is 65.\\r\\n"\n', ten["detail"])
    check(set(test) == {"assignment", "cases", "hidden", "passed", "failed"}, test)
    for hidden in ("hundred", "zero", "5050", "4950"):
        check(hidden not in json.dumps(answer), f"the answer tells of a hidden case: {hidden}")

    # Endless for every n above 0: the time limit of the server, per case.
    endless = RIGHT.replace("FOR i = 0 TO n - 1 DO total += i;", "WHILE n > 0 DO total += n;")
    started = time.monotonic()
    status, answer = call(url, "api/test", {"assignment": "sum", "source": endless, "name": "SUM"})
    check(time.monotonic() - started < 20, "the endless program held the Test too long")
    test = answer["test"]
    check([c["verdict"] for c in test["cases"]] == ["time limit", "time limit"], test)
    check(test["cases"][0]["detail"].startswith("SUM.TVS:6:3: runtime error: stopped after 0.5 s (the time limit) at line 6"),
          test["cases"][0]["detail"])
    check(test["hidden"] == {"total": 2, "passed": 1}, test)

    status, answer = call(url, "api/test", {"assignment": "sum", "source": RIGHT.replace("total = 0", "total := 0")})
    check(status == 200 and answer["status"] != 0 and "test" not in answer, answer)
    check(answer["diagnostics"][0]["code"] == "E247", answer["diagnostics"][0])


def test_client_mistakes(url):
    table = [
        ({"source": RIGHT}, 400, "the request has no field 'assignment' (a string)"),
        ({"assignment": 7, "source": RIGHT}, 400, "the request has no field 'assignment' (a string)"),
        ({"assignment": "nothing", "source": RIGHT}, 404, "there is no assignment 'nothing' on this server"),
        ({"assignment": "sum"}, 400, "the request has no field 'source'"),
        (b"{not json", 400, "the request is not valid JSON"),
        # Names are looked up, never made paths.
        ({"assignment": "../sum", "source": RIGHT}, 404, "there is no assignment '../sum' on this server"),
        ({"assignment": "sum/../sum", "source": RIGHT}, 404, "there is no assignment 'sum/../sum'"),
        ({"assignment": "sum/cases", "source": RIGHT}, 404, "there is no assignment 'sum/cases'"),
        ({"assignment": "/etc", "source": RIGHT}, 404, "there is no assignment '/etc'"),
        ({"assignment": ".", "source": RIGHT}, 404, "there is no assignment '.'"),
        ({"assignment": "", "source": RIGHT}, 404, "there is no assignment ''"),
        ({"assignment": "sum\u0000", "source": RIGHT}, 404, "there is no assignment"),
        ({"assignment": "s" * 100000, "source": RIGHT}, 404, "there is no assignment of that name on this server"),
        # The server's limits of every request.
        ({"assignment": "sum", "source": RIGHT, "weight": 1e400}, 400, "the request is not valid JSON"),
        (b'{"assignment": "sum", "source": "", "x": ' + b"[" * 17 + b"]" * 17 + b"}", 400, "nested more than 16"),
        ({"assignment": "sum", "source": "A" * ((1 << 20) + 1)}, 413, "'source' has 1048577 bytes"),
        ({"assignment": "sum", "source": RIGHT, "name": "../SUM"}, 400, "the field 'name' must be"),
    ]
    for body, expected, message in table:
        status, answer, headers = call_with_headers(url, "api/test", body)
        check(status == expected and message in answer.get("error", ""), f"{str(body)[:200]}: {status} {answer}")
        check(len(answer["error"]) < 200, f"the answer repeats the request: {answer['error'][:200]}")
        check(not any("json" in v.lower() or "exception" in v.lower() for k, v in headers.items()
                      if k.lower() != "content-type"), headers)
    status, answer, headers = call_with_headers(url, "api/test")
    check(status == 405 and headers.get("Allow") == "POST", (status, answer, headers))


def test_server_without_assignments():
    server = Server(ARGS.server)
    try:
        check(call(server.url, "api/assignments") == (200, []), "a server without assignments lists some")
        status, answer = call(server.url, "api/test", {"assignment": "sum", "source": RIGHT})
        check(status == 404 and "there is no assignment 'sum'" in answer["error"], answer)
    finally:
        stopped = server.stop()
    check(stopped == (0, []), f"the server stopped with {stopped}")


def test_admission():
    """A Test is admitted as a run is: the runs-a-second limit of its address
    (shared with /api/run), the runs' queue, its share of the memory budget;
    and its tavo-test ends with the server."""
    endless = RIGHT.replace("FOR i = 0 TO n - 1 DO total += i;", "WHILE n > 0 DO total += n;")

    server = Server(ARGS.server, f"--assignments={ARGS.assignments}", "--runs-per-second=2")
    try:
        # Sent at once: one after another, a slow machine would give the
        # limit time to refill between them.
        requests = [("api/run", {"source": RIGHT, "input": "3\r\n"})]
        requests += [("api/test", {"assignment": "sum", "source": RIGHT})] * 3
        answers = [None] * len(requests)

        def ask(i):
            answers[i] = call_with_headers(server.url, *requests[i])

        askers = [threading.Thread(target=ask, args=(i,)) for i in range(len(requests))]
        for t in askers:
            t.start()
        for t in askers:
            t.join()
        statuses = [status for status, _, _ in answers]
        # Two turns for the four: a limit of Tests alone would let three in.
        check(sorted(statuses) == [200, 200, 429, 429], statuses)
        for status, answer, headers in answers:
            if status == 429:
                check(headers.get("Retry-After") == "1" and "--runs-per-second" in answer["error"], answer)
    finally:
        stopped = server.stop()
    check(stopped == (0, []), f"the server stopped with {stopped}")

    server = Server(ARGS.server, f"--assignments={ARGS.assignments}", "--max-runs=1", "--queue=1", "--time-limit=0.5")
    try:
        answers = [None] * 3

        def test(i):
            answers[i] = call_with_headers(server.url, "api/test", {"assignment": "sum", "source": endless})

        threads = [threading.Thread(target=test, args=(i,)) for i in range(3)]
        for thread in threads:  # one runs, one waits, one finds the queue full
            thread.start()
            time.sleep(0.3)
        for thread in threads:
            thread.join(60)
        check(sorted(a[0] for a in answers) == [200, 200, 503], [a[:2] for a in answers])
        busy = next(a for a in answers if a[0] == 503)
        check("--max-runs, --queue" in busy[1]["error"] and busy[2].get("Retry-After") == "1", busy)
    finally:
        stopped = server.stop()
    check(stopped == (0, []), f"the server stopped with {stopped}")

    server = Server(ARGS.server, f"--assignments={ARGS.assignments}", "--max-memory=16M")
    try:
        status, answer = call(server.url, "api/run", {"source": RIGHT, "input": "3\r\n"})
        check(status == 200, (status, answer))
        status, answer = call(server.url, "api/test", {"assignment": "sum", "source": RIGHT})
        check(status == 413 and "--max-memory" in answer["error"], (status, answer))
    finally:
        stopped = server.stop()
    check(stopped == (0, []), f"the server stopped with {stopped}")

    server = Server(ARGS.server, f"--assignments={ARGS.assignments}", "--time-limit=20")
    try:
        def test_until_killed():
            try:
                call_with_headers(server.url, "api/test", {"assignment": "sum", "source": endless})
            except OSError:
                pass  # the server is killed before it answers

        threading.Thread(target=test_until_killed, daemon=True).start()
        testers = []
        deadline = time.monotonic() + 20
        while not testers and time.monotonic() < deadline:
            testers = [pid for pid in children_of(server.process.pid) if process_name(pid) == "tavo-test"]
            time.sleep(0.05)
        check(testers, "no tavo-test started")
        server.process.kill()
        server.process.wait(10)
        deadline = time.monotonic() + 5
        while any(alive(pid) for pid in testers) and time.monotonic() < deadline:
            time.sleep(0.05)
        check(not any(alive(pid) for pid in testers), "tavo-test runs on after the server was killed")
    finally:
        if server.process.poll() is None:
            server.stop()
        shutil.rmtree(server.work, ignore_errors=True)


def children_of(parent):
    children = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == parent:
                children.append(int(pid))
        except OSError:
            pass
    return children


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def test_cases_read_at_the_start():
    """A Test uses the cases as the server read them: changed or removed
    later, they are the same (the server may run as another user than the
    teacher's, who can no longer read them)."""
    work = tempfile.mkdtemp(prefix="tavo-play-assignments-")
    try:
        shutil.copytree(ARGS.assignments, os.path.join(work, "assignments"))
        server = Server(ARGS.server, f"--assignments={os.path.join(work, 'assignments')}")
        try:
            shutil.rmtree(os.path.join(work, "assignments", "sum", "hidden"))
            with open(os.path.join(work, "assignments", "sum", "cases", "ten.out"), "wb") as f:
                f.write(b"something else")
            status, answer = call(server.url, "api/test", {"assignment": "sum", "source": RIGHT})
            test = answer["test"]
            check((test["passed"], test["failed"], test["hidden"]) == (4, 0, {"total": 2, "passed": 2}), test)
        finally:
            stopped = server.stop()
        check(stopped == (0, []), f"the server stopped with {stopped}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_bad_assignments_stop_the_start():
    work = tempfile.mkdtemp(prefix="tavo-play-assignments-")
    try:
        def folder(name, files):
            root = os.path.join(work, name)
            for path, data in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "wb") as f:
                    f.write(data)
            return root
        good = {"a/assignment.md": b"# A\n", "a/A.TVS": RIGHT.encode(), "a/cases/x.out": b""}
        table = [
            (folder("empty", {"notes.txt": b""}), "holds no assignment"),
            (folder("no-md", {k: v for k, v in good.items() if k != "a/assignment.md"}), "assignment 'a': cannot read"),
            (folder("no-title", {**good, "a/assignment.md": b"A\n"}), "must begin with the title"),
            (folder("two-tvs", {**good, "a/B.TVS": b""}), "one .TVS file, the starting program, not 2"),
            (folder("no-cases", {k: v for k, v in good.items() if "cases" not in k}), "does not exist"),
            (folder("bad-case", {**good, "a/hidden/y.in": b""}), "has no y.out or y.screen"),
            (folder("bad name", {"a b/assignment.md": b"# A\n"}), "a folder's name is the assignment's"),
            (os.path.join(work, "missing"), "are no folder"),
        ]
        for path, message in table:
            done = subprocess.run([ARGS.server, "--port=0", f"--assignments={path}"], capture_output=True, text=True,
                                  timeout=20)
            check(done.returncode == 1 and message in done.stderr, f"{path}: {done.returncode} {done.stderr}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--assignments", required=True)
    ARGS = parser.parse_args()
    server = Server(ARGS.server, f"--assignments={ARGS.assignments}", "--time-limit=0.5")
    failed = 0
    try:
        for test in (test_listing, test_programs, test_client_mistakes):
            try:
                test(server.url)
                print(f"ok: {test.__name__}")
            except Exception:
                failed += 1
                print(f"FAILED: {test.__name__}")
                traceback.print_exc()
    finally:
        stopped = server.stop()
    if stopped != (0, []):
        failed += 1
        print(f"FAILED: the server stopped with {stopped}")
    for test in (test_server_without_assignments, test_admission, test_cases_read_at_the_start,
                 test_bad_assignments_stop_the_start):
        try:
            test()
            print(f"ok: {test.__name__}")
        except Exception:
            failed += 1
            print(f"FAILED: {test.__name__}")
            traceback.print_exc()
    print(f"{failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
