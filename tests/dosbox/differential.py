#!/usr/bin/python3
"""Differential test of tavo-run against DOSBox.

Generated programs (tavo_generator) and the hand-written cases of cases/ are
compiled by tavo and nasm, run in tavo-run and in headless DOSBox with the
same input, and their standard output is compared byte for byte; DOSBox's
output must also equal what the language's rules say (the model for the
generated programs, NAME.out for the cases). With --screen the final
screens are compared instead (and the cases' NAME.screen). See README.md.
"""

import argparse
import concurrent.futures
import multiprocessing
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.setrecursionlimit(20000)

import dosbox_batch  # noqa: E402
import tavo_generator  # noqa: E402

DEFAULT_SEED = 11
DEFAULT_PROGRAMS = 500

CLEAN_ERR = b"Compiling ....\r\n\r\nSuccessful compiled!!!\r\n\r\n"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tavo", required=True)
    p.add_argument("--nasm", required=True)
    p.add_argument("--tavo-run", required=True)
    p.add_argument("--dosbox", default=shutil.which("dosbox") or "dosbox")
    p.add_argument("--work", required=True, help="scratch folder, emptied first (kept to be looked at)")
    p.add_argument("--programs", type=int, default=int(os.environ.get("TAVO_DOSBOX_PROGRAMS", DEFAULT_PROGRAMS)),
                   help=f"generated programs (default: $TAVO_DOSBOX_PROGRAMS or {DEFAULT_PROGRAMS})")
    p.add_argument("--seed", default=os.environ.get("TAVO_DOSBOX_SEED", str(DEFAULT_SEED)),
                   help=f"seed of the run (default: $TAVO_DOSBOX_SEED or {DEFAULT_SEED})")
    p.add_argument("--only", type=int, help="run just this program of the seed (to reproduce a difference)")
    p.add_argument("--jobs", type=int, default=min(len(os.sched_getaffinity(0)), 8),
                   help="DOSBox sessions at once (default: the cores this process may use, at most 8)")
    p.add_argument("--batch", type=int, default=50, help="programs per DOSBox session")
    p.add_argument("--past-end-share", type=float, default=0.15,
                   help="share of programs whose input ends before their last READLN")
    p.add_argument("--cases", help="folder of hand-written cases: NAME.TVS, NAME.in, NAME.out")
    p.add_argument("--screen", action="store_true",
                   help="compare the final screens (and the cases' NAME.screen) instead of the output")
    p.add_argument("--expect-fail", action="append", default=[], metavar="CASE",
                   help="a hand-written case that shows a known fault: tavo-run must differ from DOSBox")
    return p.parse_args()


def empty_work(work):
    marker = os.path.join(work, ".tavo-differential")
    if os.path.isdir(work) and os.listdir(work):
        if not os.path.exists(marker):
            sys.exit(f"{work} is not empty and not a folder of this test: refusing to empty it")
        shutil.rmtree(work)
    os.makedirs(work)
    open(marker, "w").close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run_tool(argv, folder, stdin=None, seconds=120):
    """Runs one tool in the folder: (exit status, stdout, stderr); status None when it did not end in time."""
    try:
        r = subprocess.run(argv, cwd=folder, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=seconds)
    except subprocess.TimeoutExpired:
        return None, b"", f"{os.path.basename(argv[0])} did not end within {seconds} s".encode()
    return r.returncode, r.stdout, r.stderr


def build_and_run(item, tools, screen=False):
    """Compiles and assembles NAME.TVS and runs it in tavo-run (its output to
    NAME.RUN, its screen to NAME.RSC). Returns a problem or None."""
    tavo, nasm, tavo_run = tools
    folder, name = item["folder"], item["name"]
    status, _, problem = run_tool([tavo, name], folder)
    err = read(os.path.join(folder, name + ".ERR")) if status is not None else problem
    if status != 0 or err != CLEAN_ERR:
        return f"does not compile cleanly (tavo exit {status}): {err.decode(errors='replace').strip()}"
    status, out, problem = run_tool([nasm, "-f", "bin", "-w-label-orphan", name + ".NAS", "-o", name + ".COM"], folder)
    if status != 0:
        return f"nasm failed: {(out + problem).decode(errors='replace').strip()}"
    screen_option = [f"--screen={name}.RSC"] if screen else []
    with open(os.path.join(folder, name + ".IN"), "rb") as stdin:
        status, out, problem = run_tool([tavo_run] + screen_option + [name + ".COM"], folder, stdin)
    write(os.path.join(folder, name + ".RUN"), out)
    if status != 0:
        return f"tavo-run exit {status}: {problem.decode(errors='replace').strip()}"
    return None


def prepare_program(job):
    """Generates program `index` of the seed into its session folder, builds and runs it."""
    index, seed, folder, share, tools, screen = job
    g = tavo_generator.generate(seed, index, past_end_share=share, screen=screen)
    name = f"P{index:05d}"
    write(os.path.join(folder, name + ".TVS"), g["source"])
    write(os.path.join(folder, name + ".IN"), g["input"])
    write(os.path.join(folder, name + ".EXP"), g["expected"])
    item = {"name": name, "folder": folder, "label": f"program {index} of seed {seed}", "index": index,
            "expected": None if screen else g["expected"], "past_end_reads": g["past_end_reads"],
            "rejected": g["rejected"], "case": None}
    item["problem"] = build_and_run(item, tools, screen)
    return item


def prepare_case(job):
    """Copies hand-written case `case` into the folder under a DOS name, builds and runs it."""
    number, case, cases, folder, tools, screen = job
    name = f"C{number:04d}"
    shutil.copyfile(os.path.join(cases, case + ".TVS"), os.path.join(folder, name + ".TVS"))
    input_path = os.path.join(cases, case + ".in")
    write(os.path.join(folder, name + ".IN"), read(input_path) if os.path.exists(input_path) else b"")
    item = {"name": name, "folder": folder, "label": f"case {case} ({os.path.join(cases, case)}.TVS)",
            "expected": read(os.path.join(cases, case + (".screen" if screen else ".out"))),
            "past_end_reads": [], "rejected": {}, "case": case}
    item["problem"] = build_and_run(item, tools, screen)
    return item


def first_difference(a, b):
    n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return n, a[max(0, n - 20):n + 30], b[max(0, n - 20):n + 30]


def screen_text(dump):
    """A SCRDUMP file as tavo-run --screen writes the screen: 25 lines of
    characters without trailing blanks, each ended by CR LF."""
    cells = dump[2:]
    return b"".join(cells[r * 160:(r + 1) * 160:2].rstrip(b" ") + b"\r\n" for r in range(25))


def judge(item, args, dosbox_out):
    """'equal', 'known' (a difference --expect-fail expects) or a problem description."""
    if item["problem"]:
        return item["problem"]
    if dosbox_out is None:
        return "DOSBox did not finish the program (hang, killed after the session's time bound)"
    if item["expected"] is not None and dosbox_out != item["expected"]:
        n, d, e = first_difference(dosbox_out, item["expected"])
        what = "the model" if item["case"] is None else "NAME.screen" if args.screen else "NAME.out"
        return f"DOSBox differs from {what} at byte {n}: DOSBox {d!r}, expected {e!r}"
    run_out = read(os.path.join(item["folder"], item["name"] + (".RSC" if args.screen else ".RUN")))
    if item["case"] in args.expect_fail:
        return "known" if run_out != dosbox_out else "equal-but-expected-to-fail"
    if run_out == dosbox_out:
        return "equal"
    n, d, r = first_difference(dosbox_out, run_out)
    return f"tavo-run differs from DOSBox at byte {n}: DOSBox {d!r}, tavo-run {r!r}"


def report(item, verdict, args):
    folder, name = item["folder"], item["name"]
    print(f"DIFFERENCE: {item['label']}: {verdict}")
    if args.screen:
        print(f"  program {os.path.join(folder, name)}.TVS, input {name}.IN, DOSBox screen {name}.SCR "
              f"(cursor, then character and attribute of each cell), tavo-run screen {name}.RSC")
    else:
        print(f"  program {os.path.join(folder, name)}.TVS, input {name}.IN, DOSBox output {name}.TXT, "
              f"tavo-run output {name}.RUN" + (f", model output {name}.EXP" if item["case"] is None else ""))
    if item["case"] is None:
        flags = " --screen" * args.screen
        print(f"  reproduce: {os.path.abspath(__file__)} --seed {args.seed} --only {item['index']}{flags} "
              f"--past-end-share {args.past_end_share} --tavo {args.tavo} --nasm {args.nasm} "
              f"--tavo-run {args.tavo_run} --work WORK")


def check_tools(args):
    for tool, path, package in (("DOSBox", args.dosbox, "dosbox"), ("nasm", args.nasm, "nasm"),
                                ("tavo", args.tavo, None), ("tavo-run", args.tavo_run, None)):
        if not path or shutil.which(path) is None:
            sys.exit(f"{tool} not found ({path!r})" + (f": install the Debian package {package}" if package else ""))
    return (os.path.abspath(args.tavo), os.path.abspath(args.nasm), os.path.abspath(args.tavo_run))


def plan(args, work, tools):
    """The jobs that make the generated programs (one folder per DOSBox
    session) and those that copy the hand-written cases (one folder)."""
    indexes = [args.only] if args.only is not None else list(range(args.programs))
    jobs = []
    for b in range(0, len(indexes), args.batch):
        folder = os.path.join(work, f"s{b // args.batch:03d}")
        os.makedirs(folder)
        jobs += [(i, args.seed, folder, args.past_end_share, tools, args.screen) for i in indexes[b:b + args.batch]]
    case_jobs = []
    if args.cases and args.only is None:
        cases = sorted(f[:-4] for f in os.listdir(args.cases) if f.endswith(".TVS"))
        missing = [c for c in args.expect_fail if c not in cases]
        if missing:
            sys.exit(f"--expect-fail names no case of {args.cases}: {missing}")
        folder = os.path.join(work, "cases")
        os.makedirs(folder)
        case_jobs = [(n, c, os.path.abspath(args.cases), folder, tools, args.screen) for n, c in enumerate(cases)]
    if args.screen:
        dump = os.path.join(work, "SCRDUMP.COM")
        if subprocess.run([tools[1], "-f", "bin", os.path.join(HERE, "screendump.asm"), "-o", dump]).returncode:
            sys.exit("nasm could not assemble screendump.asm")
        for folder in {j[2] for j in jobs} | {j[3] for j in case_jobs}:
            shutil.copyfile(dump, os.path.join(folder, "SCRDUMP.COM"))
    return jobs, case_jobs


def run_in_dosbox(args, items):
    """Runs every item in DOSBox, a session per folder, several at once.
    Returns DOSBox's output (or screen) of each item that finished, by (folder, name)."""
    by_folder = {}
    for item in items:
        by_folder.setdefault(item["folder"], []).append(item["name"])
    outputs, sessions = {}, 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        futures = {ex.submit(dosbox_batch.run_all, args.dosbox, folder, names, args.screen): folder
                   for folder, names in by_folder.items()}
        for f in concurrent.futures.as_completed(futures):
            folder = futures[f]
            done, _, count, _ = f.result()
            sessions += count
            for name in done:
                path = os.path.join(folder, name)
                outputs[(folder, name)] = screen_text(read(path + ".SCR")) if args.screen else read(path + ".TXT")
    return outputs, sessions


def evaluate(args, items, outputs):
    """Judges every item and reports the problems. Returns the counts."""
    counts = {"equal": 0, "known": 0, "failed": 0}
    for item in items:
        verdict = judge(item, args, outputs.get((item["folder"], item["name"])))
        if verdict == "equal-but-expected-to-fail":
            verdict = "equal in tavo-run and DOSBox, but listed by --expect-fail: the fault is fixed, drop the option"
        if verdict in ("equal", "known"):
            counts[verdict] += 1
        else:
            counts["failed"] += 1
            report(item, verdict, args)
    return counts


def summary(args, items, counts, times, sessions, work):
    generated = [i for i in items if i["case"] is None]
    past_end = sum(1 for i in generated if i["past_end_reads"])
    print(f"seed {args.seed}: {len(generated)} generated programs ({past_end} read past the end of their input), "
          f"{len(items) - len(generated)} hand-written cases, compared by their "
          + ("final screens" if args.screen else "standard output"))
    print(f"  prepared in {times[0]:.1f} s; {sessions} DOSBox sessions ({args.jobs} at once) in {times[1]:.1f} s; "
          f"{times[2]:.1f} s in all")
    print(f"  equal: {counts['equal']}; known faults, as expected: {counts['known']}; failures: {counts['failed']}")
    for case in args.expect_fail:
        print(f"  EXPECTED FAILURE, case {case}")
    rejected = {}
    for item in generated:
        for k, v in item["rejected"].items():
            rejected[k] = rejected.get(k, 0) + v
    if rejected:
        print("  generated programs discarded by the model: " +
              ", ".join(f"{k} {v}" for k, v in sorted(rejected.items())))
    print(f"  work folder: {work}")


def main():
    args = parse_args()
    start = time.monotonic()
    tools = check_tools(args)
    work = os.path.abspath(args.work)
    empty_work(work)
    jobs, case_jobs = plan(args, work, tools)
    with multiprocessing.Pool(args.jobs) as pool:
        items = pool.map(prepare_program, jobs, chunksize=4) + pool.map(prepare_case, case_jobs)
    prepared = time.monotonic()
    outputs, sessions = run_in_dosbox(args, items)
    ran = time.monotonic()
    counts = evaluate(args, items, outputs)
    summary(args, items, counts, (prepared - start, ran - prepared, time.monotonic() - start), sessions, work)
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
