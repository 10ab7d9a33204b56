#!/usr/bin/env python3
"""tavo-play's assignments over loopback HTTP: the listing (the shown cases,
the hidden ones only counted), POST /api/test for right, wrong, endless and
broken programs and for every mistake of the client, the cases as read at
the start, a server without assignments, and the assignment folders that
stop the server at its start with a message. Uses the server harness of browser_test.py."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Server  # noqa: E402

ARGS = None
RIGHT = ("PROGRAM sum;\r\nVAR n, i, total: INTEGER;\r\nBEGIN\r\n  READLN(n);\r\n  total = 0;\r\n"
         "  FOR i = 0 TO n - 1 DO total += i;\r\n  WRITELN('The sum is ', total, '.');\r\nEND.\r\n")


def call(url, path, body=None):
    data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    request = urllib.request.Request(url + path, data=data, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=60) as response:
            return response.status, json.loads(response.read())
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read())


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
    ]
    for body, expected, message in table:
        status, answer = call(url, "api/test", body)
        check(status == expected and message in answer.get("error", ""), f"{body!r}: {status} {answer}")


def test_server_without_assignments():
    server = Server(ARGS.server)
    try:
        check(call(server.url, "api/assignments") == (200, []), "a server without assignments lists some")
        status, answer = call(server.url, "api/test", {"assignment": "sum", "source": RIGHT})
        check(status == 404 and "there is no assignment 'sum'" in answer["error"], answer)
    finally:
        stopped = server.stop()
    check(stopped == (0, []), f"the server stopped with {stopped}")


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
    for test in (test_server_without_assignments, test_cases_read_at_the_start, test_bad_assignments_stop_the_start):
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
