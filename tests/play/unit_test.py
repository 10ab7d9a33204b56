#!/usr/bin/env python3
"""deploy/tavo-play.service: systemd-analyze verify finds nothing wrong in
it (with the built tavo-play in place of the installed one), it has the
settings a service for a class needs, systemd rates its exposure no worse
than OK, and the tavo-play command it starts takes its options and serves.

    unit_test.py --server build/play/tavo-play

Needs Debian's systemd (for systemd-analyze)."""

import argparse
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "play"))
import class_load  # noqa: E402  (tavo-play started for a test)

UNIT = ROOT / "deploy" / "tavo-play.service"
# What the issue of serving a class asks of the unit: a user of its own,
# bounds on memory and tasks, restarts, and the filesystem and privileges
# closed.
REQUIRED = [r"^DynamicUser=yes$|^User=(?!root)\S+$", r"^MemoryMax=\S+", r"^TasksMax=\d+", r"^Restart=always$",
            r"^PrivateTmp=yes$", r"^ProtectSystem=strict$", r"^NoNewPrivileges=yes$",
            r"^RestrictAddressFamilies=AF_INET AF_INET6"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    if not shutil.which("systemd-analyze"):
        sys.exit("unit_test: systemd-analyze is missing: apt-get install systemd")
    text = UNIT.read_text()
    failures = [f"the unit has no line matching {pattern!r}" for pattern in REQUIRED
                if not re.search(pattern, text, re.M)]
    folder = tempfile.mkdtemp(prefix="tavo-play-unit-")
    try:
        unit = pathlib.Path(folder) / "tavo-play.service"
        unit.write_text(text.replace("ExecStart=/usr/bin/tavo-play ", f"ExecStart={os.path.abspath(args.server)} "))
        verified = subprocess.run(["systemd-analyze", "verify", "--man=no", str(unit)], capture_output=True,
                                  text=True)
        if verified.returncode != 0 or verified.stdout.strip() or verified.stderr.strip():
            failures.append(f"systemd-analyze verify: {verified.stdout}{verified.stderr}")
        security = subprocess.run(["systemd-analyze", "security", "--offline=yes", str(unit)], capture_output=True,
                                  text=True)
        level = re.search(r"Overall exposure level for \S+: ([\d.]+) (\w+)", security.stdout)
        if not level or level.group(2) not in ("OK", "SAFE"):
            failures.append("systemd rates the unit's exposure worse than OK: " +
                            (level.group(0) if level else security.stdout[-500:] + security.stderr[-500:]))
        else:
            print(level.group(0))

        # The command as the unit gives it, on a free port.
        command = shlex.split(re.search(r"^ExecStart=(.*)$", unit.read_text(), re.M).group(1))
        try:
            server = class_load.Server(command[0], [c for c in command[1:] if not c.startswith("--port=")])
            status, left = server.stop()
            if status != 0:
                failures.append(f"the unit's command ended with status {status}")
        except RuntimeError as e:
            failures.append(f"the unit's command did not serve: {e}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
