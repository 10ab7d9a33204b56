#!/usr/bin/env python3
"""The CI jobs of docs/teaching.md, run as scripts on a sample course
repository: the GitHub Actions workflow's `run:` steps and the GitLab CI
job's `script:` lines, in order, in a fresh copy of the repository each.

The install step is the one place that differs: the documented
`apt-get install -y ./tools/tavo_*.deb` is checked to name the package in
the repository, and then, as no test touches the network or the system's
packages, TAVO is put on PATH from the package itself (unpacked with
dpkg-deb, --deb) or from the build tree (--bin). Every other command runs
as written; the grading step fails, as it does in CI, since two of the
three students fail cases, and its reports are then read.

    workflow_test.py --teaching docs/teaching.md --fixtures tests/tester (--deb FILE | --bin DIR)
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

INSTALL = "apt-get install -y ./tools/tavo_*.deb"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def yaml_block(text, after):
    """The first ```yaml block after the line `after`."""
    start = text.find(after)
    if start < 0:
        fail("docs/teaching.md has no " + after)
    match = re.search(r"```yaml\n(.*?)```", text[start:], re.S)
    if not match:
        fail("no yaml block after " + after)
    return match.group(1)


def github_steps(block):
    """(name, commands) of each step with `run:`, in order; `uses:` steps are
    the CI system's own and are left out."""
    steps, current, lines = [], None, block.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        name = re.match(r"\s+- name: (.*)", line)
        if name or re.match(r"\s+- uses: ", line):
            current = {"name": name.group(1) if name else None, "run": []}
            steps.append(current)
        run = re.match(r"(\s+)run: \|$", line)
        if run and current is not None:
            indent = len(run.group(1)) + 2
            i += 1
            while i < len(lines) and (lines[i].startswith(" " * indent) or not lines[i].strip()):
                if lines[i].strip():
                    current["run"].append(lines[i][indent:])
                i += 1
            continue
        i += 1
    return [(s["name"], s["run"]) for s in steps if s["run"]]


def gitlab_script(block):
    lines = block.splitlines()
    start = lines.index("  script:")
    script = []
    for line in lines[start + 1:]:
        item = re.match(r"    - (.*)", line)
        if not item:
            break
        script.append(item.group(1))
    return script


def make_course(fixtures, deb, where):
    """A course repository: the cases, three students' folders and, with
    `deb`, the package in tools/."""
    course = os.path.join(where, "course")
    shutil.copytree(os.path.join(fixtures, "cases"), os.path.join(course, "cases"))
    for student, program in (("ana", "right"), ("ben", "wrong"), ("cem", "broken")):
        os.makedirs(os.path.join(course, "submissions", student))
        shutil.copy(os.path.join(fixtures, "class", program, "SUM.TVS"),
                    os.path.join(course, "submissions", student, "SUM.TVS"))
    os.makedirs(os.path.join(course, "tools"))
    if deb:
        shutil.copy(deb, os.path.join(course, "tools"))
    return course


def install(args, course, label):
    """The install step: TAVO's programs from the repository's package,
    unpacked as apt-get would install them, or from the build tree; the PATH
    that finds them."""
    if args.deb:
        packages = glob.glob(os.path.join(course, "tools", "tavo_*.deb"))
        if len(packages) != 1:
            fail(label + ": tools/tavo_*.deb names %d packages" % len(packages))
        root = os.path.join(course, "..", "root")
        subprocess.run(["dpkg-deb", "-x", packages[0], root], check=True)
        bin_dir = os.path.join(root, "usr", "bin")
    else:
        bin_dir = os.path.abspath(args.bin)
    if not os.access(os.path.join(bin_dir, "tavo-test"), os.X_OK):
        fail(label + ": no tavo-test in " + bin_dir)
    return bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")


def run_commands(args, commands, course, label):
    """Runs each command as CI does (bash -e, in the repository), up to the
    first that fails; returns its status and the command."""
    status, command = 0, None
    path = os.environ.get("PATH", "/usr/bin:/bin")
    for command in commands:
        if command == "apt-get update":
            continue  # nothing is fetched
        if command == INSTALL:
            path = install(args, course, label)
            continue
        if "apt-get" in command:
            fail(label + ": an install command other than the documented one: " + command)
        done = subprocess.run(["bash", "-e", "-c", command], cwd=course, env=dict(os.environ, PATH=path),
                              capture_output=True, text=True, timeout=120)
        print("$ " + command + "\n" + done.stdout + done.stderr)
        status = done.returncode
        if status != 0:
            break
    return status, command


def check_reports(course, label):
    suites = ElementTree.parse(os.path.join(course, "grades.xml")).getroot()
    names = [s.get("name") for s in suites]
    if names != ["submissions/ana", "submissions/ben", "submissions/cem"]:
        fail(label + ": the JUnit report's suites are " + repr(names))
    failures = [s.get("failures") for s in suites]
    if failures != ["0", "2", "3"]:
        fail(label + ": the JUnit report's failures are " + repr(failures))
    html = open(os.path.join(course, "grades.html"), encoding="utf-8").read()
    if "submissions/ben" not in html or "wrong output" not in html:
        fail(label + ": grades.html does not show the class")
    rows = open(os.path.join(course, "grades.csv"), encoding="utf-8").read().splitlines()
    if len(rows) != 1 + 3 * 3:
        fail(label + ": grades.csv has %d rows" % len(rows))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--teaching", required=True)
    parser.add_argument("--fixtures", required=True)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--deb", help="the Debian package to install from")
    source.add_argument("--bin", help="a folder holding tavo-test (the build tree)")
    args = parser.parse_args()
    text = open(args.teaching, encoding="utf-8").read()
    work = tempfile.mkdtemp(prefix="tavo-workflow-")
    try:
        block = yaml_block(text, "### GitHub Actions")
        steps = github_steps(block)
        if [name for name, _ in steps] != ["Install TAVO", "Grade"]:
            fail("the workflow's steps are " + repr([name for name, _ in steps]))
        if steps[0][1] != ["apt-get update", INSTALL]:
            fail("the workflow installs with " + repr(steps[0][1]))
        course = make_course(args.fixtures, args.deb, os.path.join(work, "github"))
        commands = [command for _, run in steps for command in run]
        # Only the grading fails: two students fail cases.
        if run_commands(args, commands, course, "GitHub") != (1, commands[-1]):
            fail("the GitHub workflow did not fail at its grading step")
        check_reports(course, "GitHub")
        for artifact in re.findall(r"^            (\S+)$", block, re.M):
            if not os.path.exists(os.path.join(course, artifact)):
                fail("the GitHub artifact %s was not written" % artifact)

        block = yaml_block(text, "### GitLab CI")
        script = gitlab_script(block)
        if script[:2] != ["apt-get update", INSTALL]:
            fail("the GitLab job installs with " + repr(script[:2]))
        course = make_course(args.fixtures, args.deb, os.path.join(work, "gitlab"))
        if run_commands(args, script, course, "GitLab") != (1, script[-1]):
            fail("the GitLab job did not fail at its grading")
        check_reports(course, "GitLab")
        junit = re.search(r"junit: (\S+)", block)
        if not junit or not os.path.exists(os.path.join(course, junit.group(1))):
            fail("the GitLab JUnit report is not where the job says")
        print("ok: the GitHub Actions workflow and the GitLab CI job of docs/teaching.md on a sample course, "
              "TAVO from " + ("the package " + os.path.basename(args.deb) if args.deb else "the build tree"))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
