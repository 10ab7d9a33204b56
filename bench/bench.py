#!/usr/bin/env python3
"""Compile-speed and memory benchmark of tavo against tcc, fpc and nasm.

Run through bench/run.sh, which installs the tools and builds tavo. For each
size it generates the program (bench/gen.py) in TAVO, Pascal and C, then
measures:
  * tavo: median of --runs runs (hyperfine), source and output MB/s, lines/s,
    peak RSS (/usr/bin/time -v), heap allocations (heaptrack; valgrind too
    up to --valgrind-max MB), and that the line counter does not wrap;
  * the I/O floor: `cat` of the source plus `dd` of a file as large as
    tavo's output, each a median of --runs runs;
  * tcc -c (median of --peer-runs), fpc -Cn (compile and assemble, no link),
    nasm -f bin on tavo's output (the next step of the user's pipeline) and
    nasm -O1, each with a time limit.
It prints the table and writes it with the machine to --results.
"""

import argparse
import datetime
import hashlib
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import one_step
import trace_cost

LSP_HEADING = "## Editor server (tavo-lsp)"  # bench/lsp/lsp_bench.py
PLAY_HEADING = "## Playground server (tavo-play)"  # bench/play/run_bench.py
RUNNER_SPEED_HEADING = "## tavo-run: characters, the terminal, variables beside code"  # bench/runner/speed_bench.py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MB = 1_000_000

GOAL_TCC = 10       # tavo at least this many times faster than tcc per line
GOAL_FPC = 100      # ... and than fpc
GOAL_MBS = 300      # MB/s of source on the largest program
GOAL_FLOOR = 10     # tavo within this factor of the I/O floor
GOAL_RSS_KB = 4096  # peak RSS below 4 MB


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=False, text=True, capture_output=True, **kw)


# ------------------------------------------------------------------ timing

def hyperfine(cmd, runs, warmup=1):
    """Median wall time in seconds of `cmd` (a list, run without a shell)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as tmp:
        args = ["hyperfine", "-N", "-i", "--style", "none", "--runs", str(runs),
                "--warmup", str(warmup), "--export-json", tmp.name,
                " ".join(shquote(c) for c in cmd)]
        p = run(args)
        if p.returncode != 0:
            raise RuntimeError(f"hyperfine failed: {p.stderr}")
        with open(tmp.name) as f:
            r = json.load(f)["results"][0]
    return r["median"], r["times"]


def shquote(s):
    return s if re.fullmatch(r"[\w./=:+-]+", s) else "'" + s.replace("'", "'\\''") + "'"


def time_v(cmd, timeout=None):
    """One run under /usr/bin/time -v: (seconds, peak RSS in KB, exit code),
    or (None, None, 'timeout')."""
    try:
        p = subprocess.run(["/usr/bin/time", "-v"] + cmd, text=True, timeout=timeout,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except subprocess.TimeoutExpired:
        return None, None, "timeout"
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", p.stderr).group(1)
    secs = 0.0
    for part in wall.split(":"):
        secs = secs * 60 + float(part)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr).group(1))
    status = re.search(r"Exit status: (\d+)", p.stderr)
    return secs, rss, int(status.group(1)) if status else p.returncode


def timed_runs(cmd, runs, timeout):
    """Median of up to `runs` runs under /usr/bin/time; stops at a time-out."""
    times, rss, code = [], 0, 0
    for _ in range(runs):
        t, r, code = time_v(cmd, timeout)
        if t is None:
            return None, None, "timeout"
        times.append(t)
        rss = max(rss, r)
    return statistics.median(times), rss, code


# --------------------------------------------------------------- programs

def gen_stamp(nbytes, seed):
    with open(os.path.join(HERE, "gen.py"), "rb") as f:
        h = hashlib.sha256(f.read()).hexdigest()[:16]
    return f"{h} {nbytes} {seed}"


def generate(size_mb, seed):
    d = os.path.join(HERE, "work", f"{size_mb}MB")
    name = "p" + str(size_mb).replace(".", "_") + "mb"
    nbytes = int(size_mb * MB)
    stamp = gen_stamp(nbytes, seed)
    stamp_file = os.path.join(d, "stamp")
    if not (os.path.exists(stamp_file) and open(stamp_file).read() == stamp):
        log(f"  generating {size_mb} MB program ...")
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), "--bytes", str(nbytes),
                        "--out", d, "--name", name, "--seed", str(seed)], check=True)
        with open(stamp_file, "w") as f:
            f.write(stamp)
    return d, name


def count_lines(path):
    n = 0
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                break
            n += b.count(b"\n")
    return n


def err_messages(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    return re.findall(r"(?:Error|Fatal)\((\w\d+)\)", text), text


def late_line_check(tavo, d, name):
    """Copies the source with an undefined name just before the final END.
    and checks that tavo reports it on the right (late) line."""
    src = os.path.join(d, name + ".TVS")
    late = os.path.join(d, "late")
    with open(src, "rb") as f:
        data = f.read()
    cut = data.rindex(b"END.")
    line = data.count(b"\r\n", 0, cut) + 1
    with open(late + ".TVS", "wb") as f:
        f.write(data[:cut] + b"  late_undefined_name = 1;\r\n" + data[cut:])
    run([tavo, late])
    msgs, text = err_messages(late + ".ERR")
    want = f"Error(E266) {late}.TVS {line}: Symbol not defined"
    ok = want in text
    for ext in (".TVS", ".NAS"):
        os.remove(late + ext)
    return ok, line


def heap_allocations(tavo, src_base):
    counts = {}
    if shutil.which("heaptrack") and shutil.which("heaptrack_print"):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "ht")
            run(["heaptrack", "-o", out, tavo, src_base])
            files = [f for f in os.listdir(tmp) if f.startswith("ht")]
            if files:
                p = run(["heaptrack_print", os.path.join(tmp, files[0])])
                m = re.search(r"calls to allocation functions: (\d+)", p.stdout)
                if m:
                    counts["heaptrack"] = int(m.group(1))
    return counts


def valgrind_allocations(tavo, src_base):
    p = run(["valgrind", "--tool=memcheck", tavo, src_base])
    m = re.search(r"total heap usage: ([\d,]+) allocs", p.stderr)
    return int(m.group(1).replace(",", "")) if m else None


# ---------------------------------------------------------------- measure

def measure(args, size_mb):
    tavo = args.tavo
    log(f"== {size_mb} MB")
    d, name = generate(size_mb, args.seed)
    base = os.path.join(d, name)
    r = {"size_mb": size_mb}
    r["src_bytes"] = os.path.getsize(base + ".TVS")
    r["lines"] = count_lines(base + ".TVS")
    r["pas_lines"] = count_lines(base + ".pas")
    r["c_lines"] = count_lines(base + ".c")
    r["pas_bytes"] = os.path.getsize(base + ".pas")
    r["c_bytes"] = os.path.getsize(base + ".c")

    log("  tavo ...")
    runs = args.runs
    r["tavo_s"], r["tavo_times"] = hyperfine([tavo, base], runs)
    r["out_bytes"] = os.path.getsize(base + ".NAS")
    msgs, _ = err_messages(base + ".ERR")
    r["messages"] = sorted(set(msgs))
    t, rss, code = time_v([tavo, base])
    r["tavo_rss_kb"], r["tavo_exit"] = rss, code

    log("  I/O floor ...")
    r["cat_s"], _ = hyperfine(["cat", base + ".TVS"], runs)
    floor_file = os.path.join(d, "floor.out")
    r["dd_s"], _ = hyperfine(["dd", "if=/dev/zero", f"of={floor_file}", "bs=128K",
                              f"count={r['out_bytes']}", "iflag=count_bytes", "status=none"], runs)
    os.remove(floor_file)
    r["floor_s"] = r["cat_s"] + r["dd_s"]

    log("  heap allocations ...")
    r["heap"] = heap_allocations(tavo, base)
    if size_mb <= args.valgrind_max:
        r["heap"]["valgrind"] = valgrind_allocations(tavo, base)

    log("  late line ...")
    r["late_ok"], r["late_line"] = late_line_check(tavo, d, name)

    log("  tcc ...")
    tcc_out = base + ".tcc.o"
    r["tcc_s"], _ = hyperfine(["tcc", "-c", base + ".c", "-o", tcc_out], args.peer_runs)
    _, r["tcc_rss_kb"], r["tcc_exit"] = time_v(["tcc", "-c", base + ".c", "-o", tcc_out])
    os.remove(tcc_out)

    if not args.skip_fpc:
        log("  fpc ...")
        fdir = os.path.join(d, "fpc")
        os.makedirs(fdir, exist_ok=True)
        fruns = args.peer_runs if size_mb < 100 else 1
        fpc = ["fpc", "-v0", "-Cn", "-FU" + fdir, "-FE" + fdir, base + ".pas"]
        r["fpc_s"], r["fpc_rss_kb"], r["fpc_exit"] = timed_runs(fpc, fruns, args.fpc_timeout)
        if r["fpc_exit"] not in (0, "timeout"):
            out = run(fpc).stdout
            fatal = re.search(r"(Fatal|Error): .*", out)
            r["fpc_error"] = fatal.group(0) if fatal else f"exit status {r['fpc_exit']}"
            r["fpc_s"] = None
        shutil.rmtree(fdir, ignore_errors=True)

    if not args.skip_nasm:
        for key, opts in (("nasm", []), ("nasm_o1", ["-O1"])):
            log(f"  nasm {' '.join(opts)} ...")
            cmd = ["nasm"] + opts + ["-f", "bin", base + ".NAS", "-o", base + ".COM"]
            if key in args.nasm_stopped:
                # A smaller output already took longer than the limit.
                r[key + "_s"], r[key + "_rss_kb"], r[key + "_exit"] = None, None, "skipped"
                continue
            r[key + "_s"], r[key + "_rss_kb"], r[key + "_exit"] = timed_runs(
                cmd, 1, args.nasm_timeout)
            if r[key + "_s"] is None:
                args.nasm_stopped.add(key)
            if os.path.exists(base + ".COM"):
                r[key + "_com_bytes"] = os.path.getsize(base + ".COM")
                os.remove(base + ".COM")
    log(f"  tavo {r['tavo_s'] * 1000:.1f} ms, {r['src_bytes'] / MB / r['tavo_s']:.0f} MB/s")
    return r


# ----------------------------------------------------------------- report

def fmt_s(t):
    if t is None:
        return "n/a"
    if t < 1:
        return f"{t * 1000:.1f} ms"
    return f"{t:.2f} s"


def exit_note(code):
    return f" (exit status {code})" if isinstance(code, int) and code != 0 else ""


def per_line_ratio(r, key, lines_key):
    """How many times faster tavo is than `key`, per source line."""
    t = r.get(key + "_s")
    if t is None:
        return None
    return (t / r[lines_key]) / (r["tavo_s"] / r["lines"])


def fmt_ratio(x, timeout=None):
    if x is None:
        return f"> {timeout}" if timeout else "n/a"
    return f"{x:,.1f}" if x < 100 else f"{x:,.0f}"


def machine():
    info = {}
    p = run(["lscpu"])
    m = re.search(r"Model name:\s*(.+)", p.stdout)
    info["cpu"] = m.group(1).strip() if m else platform.processor()
    info["cores"] = os.cpu_count()
    with open("/proc/meminfo") as f:
        kb = int(re.search(r"MemTotal:\s+(\d+)", f.read()).group(1))
    info["memory"] = f"{kb / 1024 / 1024:.1f} GiB"
    info["kernel"] = platform.release()
    try:
        info["os"] = open("/etc/debian_version").read().strip()
        info["os"] = "Debian " + info["os"]
    except OSError:
        info["os"] = platform.platform()
    with open("/proc/loadavg") as f:
        info["load"] = " ".join(f.read().split()[:3])
    info["disk"] = run(["df", "-h", "--output=fstype,size", HERE]).stdout.split("\n")[1].strip()
    return info


def versions(tavo):
    v = {}
    v["tcc"] = run(["tcc", "-v"]).stdout.strip()
    v["fpc"] = "Free Pascal " + run(["fpc", "-iV"]).stdout.strip()
    v["nasm"] = run(["nasm", "-v"]).stdout.strip()
    v["hyperfine"] = run(["hyperfine", "--version"]).stdout.strip()
    cxx = run(["c++", "--version"]).stdout.split("\n")[0]
    g = run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"]).stdout.strip()
    dirty = run(["git", "-C", ROOT, "status", "--porcelain", "--", "src"]).stdout.strip()
    v["tavo"] = f"{tavo} (commit {g}{', src modified' if dirty else ''}; built with {cxx}, Release)"
    return v


def table(results, args):
    rows = []
    h = ["", *[f"{r['size_mb']} MB" for r in results]]
    def row(label, f):
        rows.append([label] + [f(r) for r in results])
    row("TAVO source bytes", lambda r: f"{r['src_bytes']:,}")
    row("TAVO / Pascal / C lines", lambda r: f"{r['lines']:,} / {r['pas_lines']:,} / {r['c_lines']:,}")
    row("tavo output (.NAS) bytes", lambda r: f"{r['out_bytes']:,}")
    row("tavo messages", lambda r: ", ".join(r["messages"]) or "none")
    row(f"**tavo** (median of {args.runs})", lambda r: fmt_s(r["tavo_s"]))
    row("source MB/s", lambda r: f"{r['src_bytes'] / MB / r['tavo_s']:,.0f}")
    row("output MB/s", lambda r: f"{r['out_bytes'] / MB / r['tavo_s']:,.0f}")
    row("lines/s", lambda r: f"{r['lines'] / r['tavo_s']:,.0f}")
    row("peak RSS", lambda r: f"{r['tavo_rss_kb']:,} KB")
    row("heap allocations", lambda r: " / ".join(f"{v} ({k})" for k, v in r["heap"].items()))
    row("late error line reported right", lambda r: f"{'yes' if r['late_ok'] else 'NO'} (line {r['late_line']:,})")
    row("I/O floor: cat source + dd output", lambda r: f"{fmt_s(r['cat_s'])} + {fmt_s(r['dd_s'])} = {fmt_s(r['floor_s'])}")
    row("**tavo / floor** (time)", lambda r: f"{r['tavo_s'] / r['floor_s']:.1f}")
    row(f"tcc -c (median of {args.peer_runs})", lambda r: fmt_s(r["tcc_s"]) + exit_note(r["tcc_exit"]))
    row("tcc peak RSS", lambda r: f"{r['tcc_rss_kb']:,} KB")
    row("**tcc / tavo** per line", lambda r: fmt_ratio(per_line_ratio(r, "tcc", "c_lines")))
    if not args.skip_fpc:
        row("fpc -Cn", lambda r: fmt_s(r["fpc_s"]) if r.get("fpc_s") else
            f"failed: {r['fpc_error']}" if r.get("fpc_error") else f"> {args.fpc_timeout} s")
        row("fpc peak RSS", lambda r: f"{r['fpc_rss_kb']:,} KB" if r.get("fpc_rss_kb") else "n/a")
        row("**fpc / tavo** per line", lambda r: fmt_ratio(per_line_ratio(r, "fpc", "pas_lines")))
    if not args.skip_nasm:
        for key, label in (("nasm", "nasm -f bin"), ("nasm_o1", "nasm -O1 -f bin")):
            row(label, lambda r, k=key: fmt_s(r.get(k + "_s")) + exit_note(r.get(k + "_exit"))
                if r.get(k + "_s") is not None
                else f"> {args.nasm_timeout} s ({'stopped' if r.get(k + '_exit') == 'timeout' else 'not run'})")
            row(f"**{label} / tavo** (time)",
                lambda r, k=key: fmt_ratio(r[k + "_s"] / r["tavo_s"]) if r.get(k + "_s") is not None
                else f"> {args.nasm_timeout / r['tavo_s']:,.0f}")
    out = ["| " + " | ".join(h) + " |", "|" + "---|" * len(h)]
    out += ["| " + " | ".join(x) + " |" for x in rows]
    return "\n".join(out)


def goals(results, args):
    lines = []
    def verdict(ok):
        return "met" if ok else "**missed**"
    tcc = [per_line_ratio(r, "tcc", "c_lines") for r in results]
    lines.append(f"- tavo >= {GOAL_TCC}x faster than tcc per line: "
                 f"{', '.join(fmt_ratio(x) + 'x' for x in tcc)}: {verdict(min(tcc) >= GOAL_TCC)}")
    if not args.skip_fpc:
        fpc = [per_line_ratio(r, "fpc", "pas_lines") for r in results]
        known = [x for x in fpc if x is not None]
        lines.append(f"- tavo >= {GOAL_FPC}x faster than fpc per line: "
                     f"{', '.join(fmt_ratio(x) + 'x' for x in fpc)}: "
                     f"{verdict(bool(known) and min(known) >= GOAL_FPC)}")
    big = max(results, key=lambda r: r["size_mb"])
    mbs = big["src_bytes"] / MB / big["tavo_s"]
    lines.append(f"- >= {GOAL_MBS} MB/s of source on the {big['size_mb']} MB program: "
                 f"{mbs:,.0f} MB/s: {verdict(mbs >= GOAL_MBS)}")
    fl = [r["tavo_s"] / r["floor_s"] for r in results]
    lines.append(f"- within {GOAL_FLOOR}x of the I/O floor: "
                 f"{', '.join(f'{x:.1f}x' for x in fl)}: {verdict(max(fl) <= GOAL_FLOOR)}")
    rss = [r["tavo_rss_kb"] for r in results]
    lines.append(f"- peak RSS < 4 MB at every size: {', '.join(f'{x:,} KB' for x in rss)}: "
                 f"{verdict(max(rss) < GOAL_RSS_KB)}")
    heaps = [r["heap"].get("heaptrack", r["heap"].get("valgrind")) for r in results]
    lines.append(f"- heap allocations do not grow with the source: {', '.join(map(str, heaps))}: "
                 f"{verdict(len(set(heaps)) == 1)}")
    late = all(r["late_ok"] for r in results)
    lines.append(f"- line counter past 32767 lines: {verdict(late)}")
    return "\n".join(lines)


def profile(tavo, size_mb, seed):
    """Instructions of one tavo run on the program of `size_mb` under callgrind:
    the total, the functions that take most, and their share by part."""
    d, name = generate(size_mb, seed)
    base = os.path.join(d, name)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", tavo, base])
        text = run(["callgrind_annotate", out]).stdout
    total = int(re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", text).group(1).replace(",", ""))
    funcs = []
    for m in re.finditer(r"^\s*([\d,]+) \(\s*([\d.]+)%\)\s+(.+)$", text, re.M):
        if "PROGRAM TOTALS" in m.group(3):
            continue
        where = m.group(3)
        lib = re.search(r"\[(.*)\]\s*$", where)
        fname = re.sub(r"\s*\[.*\]\s*$", "", where)
        fname = re.sub(r"^.*?:(?=[A-Za-z_(])", "", fname, count=1) if fname.startswith(("???", ".", "/")) else fname
        funcs.append((int(m.group(1).replace(",", "")), fname,
                      os.path.basename(lib.group(1)) if lib else ""))
    parts = {}
    for n, fname, lib in funcs:
        if lib != os.path.basename(tavo):
            part = "C library and loader"
        elif "CTokenStream" in fname:
            part = "scanner (CTokenStream)"
        elif re.search(r"resolve_name|getidentnr|add_symbol|symbols|lookup", fname):
            part = "symbol tables"
        elif re.search(r"CAsmWriter|put_decimal|COutStream|CLine", fname):
            part = "code writer (CAsmWriter, put_decimal, output buffer)"
        elif "CParser" in fname:
            part = "parser rules (CParser)"
        else:
            part = "other"
        parts[part] = parts.get(part, 0) + n
    return {"size_mb": size_mb, "src_bytes": os.path.getsize(base + ".TVS"), "total": total,
            "top": funcs[:15], "parts": sorted(parts.items(), key=lambda kv: -kv[1])}


def profile_text(p):
    lines = [f"`valgrind --tool=callgrind` on the {p['size_mb']} MB program: "
             f"{p['total']:,} instructions, {p['total'] / p['src_bytes']:.1f} per source byte.", "",
             "| instructions | share | function |", "|---:|---:|---|"]
    for n, fname, lib in p["top"]:
        fname = fname.replace("std::basic_string_view<char, std::char_traits<char> >",
                              "std::string_view")
        lines.append(f"| {n:,} | {100 * n / p['total']:.1f}% | `{fname}`"
                     f"{'' if lib.startswith('tavo') or not lib else ' (' + lib + ')'} |")
    lines += ["", "| part | instructions | share |", "|---|---:|---:|"]
    for part, n in p["parts"]:
        lines.append(f"| {part} | {n:,} | {100 * n / p['total']:.1f}% |")
    return "\n".join(lines)


def write_results(args, data):
    results, m, v = data["results"], data["machine"], data["versions"]
    tab, gl = table(results, args), goals(results, args)
    print(tab)
    print()
    print(gl)
    if args.results == "-":
        return
    large = [r for r in results if "E151" in r["messages"]]
    # The sections that bench/one_step.py, bench/lsp/lsp_bench.py,
    # bench/play/run_bench.py, bench/trace_cost.py and
    # bench/runner/speed_bench.py write stay.
    kept = {heading: one_step.current_section(args.results, heading)
            for heading in (one_step.HEADING, LSP_HEADING, PLAY_HEADING, trace_cost.HEADING, RUNNER_SPEED_HEADING)}
    with open(args.results, "w") as f:
        f.write("# Compile-speed benchmark results\n\n")
        f.write(f"Run on {data['started']} UTC with `bench/run.sh"
                f"{'' if not data['argv'] else ' ' + ' '.join(data['argv'])}`.\n\n")
        f.write("## Machine\n\n")
        f.write(f"- CPU: {m['cpu']}, {m['cores']} cores visible\n- Memory: {m['memory']}\n"
                f"- OS: {m['os']}, kernel {m['kernel']}\n- File system of bench/work: {m['disk']}\n"
                f"- Load average (1, 5, 15 min) at the start: {m['load_start']}; at the end: "
                f"{m['load']}\n")
        for k in ("tavo", "tcc", "fpc", "nasm", "hyperfine"):
            f.write(f"- {k}: {v[k]}\n")
        f.write("\n## Results\n\n")
        f.write(tab + "\n\n")
        f.write("## Goals\n\n" + gl + "\n\n")
        if data.get("profile"):
            f.write("## Where tavo's time goes\n\n" + profile_text(data["profile"]) + "\n\n")
        f.write("## Notes\n\n")
        f.write("- The three programs are generated from one model by `bench/gen.py` and compute the "
                "same output (`bench/check.sh` runs small ones: TAVO through nasm and an emulator, "
                "Pascal and C natively, and compares).\n")
        f.write("- Free Pascal refuses procedures of tens of thousands of lines (\"Procedure too "
                "complex, it requires too many registers\"), so the Pascal text cuts long "
                "procedure bodies into nested procedures of at most 2000 lines; that is why it has "
                "a few more lines.\n")
        f.write("- Ratios `X / tavo` per line: (time of X / lines of its program) / (time of tavo / "
                "TAVO lines); above 1 means tavo is faster. `tavo / floor` is a time ratio: at most "
                "10 is the goal.\n")
        f.write("- I/O floor: `cat` of the TAVO source to /dev/null plus `dd` writing a file as large "
                "as tavo's output into bench/work, both from the page cache, each the median of "
                f"{args.runs} runs. Like tavo, `dd` empties the previous file of that name first; "
                "at 100 MB that truncation is about half of the write time (writing a new file "
                "measured about 0.19 s instead of 0.41 s on this machine).\n")
        f.write("- tcc: `tcc -c prog.c -o prog.o`. fpc: `fpc -v0 -Cn` (compiles and assembles to "
                "an object file with its internal assembler, no link), 1 run at 100 MB. nasm: "
                "`nasm -f bin` (its default multi-pass optimisation) and `nasm -O1 -f bin`, 1 run "
                f"each, stopped after {args.nasm_timeout} s; once stopped at one size it is not "
                "run at the larger ones.\n")
        if large:
            f.write(f"- At {', '.join(str(r['size_mb']) + ' MB' for r in large)} the program is "
                    "beyond the 65280 bytes of a .COM image: tavo reports message 151 (\"Program "
                    "too large for a .COM file\") as soon as the image passes that size, writes "
                    "nothing more to the output file and parses on to the end of the source, so "
                    "that every later message is still reported; it exits with status 1. The times "
                    "are therefore of scanning and parsing the whole source and writing the first "
                    "64 KB or so; the output MB/s and the floor's `dd` count that shorter output, "
                    "and nasm fails at once on the cut-off text.\n")
        f.write("- Late error line: a copy of each source gets an undefined name just before the "
                "final `END.`; tavo must report message 266 on that line.\n")
    for heading, section in kept.items():
        if section:
            one_step.write_section(args.results, section, heading)
    log(f"written {args.results}")


def main():
    ap = argparse.ArgumentParser(description="TAVO compile-speed benchmark")
    ap.add_argument("--tavo", default=os.path.join(ROOT, "build-bench", "src", "tavo"))
    ap.add_argument("--sizes", default="1,10,100", help="MB of TAVO source, comma-separated")
    ap.add_argument("--runs", type=int, default=10, help="runs of tavo and of the floor")
    ap.add_argument("--peer-runs", type=int, default=3, help="runs of tcc and fpc (fpc: 1 at 100 MB)")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--nasm-timeout", type=int, default=300)
    ap.add_argument("--fpc-timeout", type=int, default=1800)
    ap.add_argument("--valgrind-max", type=float, default=10,
                    help="largest size (MB) also counted with valgrind")
    ap.add_argument("--skip-fpc", action="store_true")
    ap.add_argument("--skip-nasm", action="store_true")
    ap.add_argument("--no-profile", action="store_true",
                    help="skip the callgrind profile of the smallest size")
    ap.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"),
                    help="where to write the table ('-' for nowhere)")
    ap.add_argument("--json", default=os.path.join(HERE, "work", "results.json"),
                    help="where the measurements are kept")
    ap.add_argument("--render", action="store_true",
                    help="measure nothing: write the table again from --json")
    args = ap.parse_args()
    args.tavo = os.path.abspath(args.tavo)
    args.nasm_stopped = set()
    if args.render:
        with open(args.json) as f:
            data = json.load(f)
        for k, val in data["args"].items():
            if k not in ("results", "json", "render"):
                setattr(args, k, val)
        write_results(args, data)
        return
    sizes = [float(s) if "." in s else int(s) for s in args.sizes.split(",")]
    started = datetime.datetime.now(datetime.timezone.utc)
    with open("/proc/loadavg") as f:
        load_start = " ".join(f.read().split()[:3])
    # What is measured is the build of now: name its commit before the tree moves on.
    v = versions(args.tavo)
    results = [measure(args, s) for s in sizes]
    prof = None
    if not args.no_profile:
        log("== profile ...")
        prof = profile(args.tavo, min(sizes), args.seed)
    m = machine()
    m["load_start"] = load_start
    keep = {k: val for k, val in vars(args).items() if k != "nasm_stopped"}
    data = {"started": f"{started:%Y-%m-%d %H:%M}", "argv": sys.argv[1:], "args": keep,
            "machine": m, "versions": v, "results": results, "profile": prof}
    os.makedirs(os.path.dirname(args.json), exist_ok=True)
    with open(args.json, "w") as f:
        json.dump(data, f, indent=1)
    write_results(args, data)


if __name__ == "__main__":
    main()
