#!/usr/bin/python3
"""A real editor: headless Neovim with the configuration of editors/README.md
(extracted from it, run as written) opens a broken .TVS file, receives the
diagnostics of tavo-lsp, renames a variable through LSP and saves.

    neovim_test.py SOURCE_DIR TAVO_LSP_DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def documented_configuration(source_dir):
    with open(os.path.join(source_dir, "editors", "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## The language server in Neovim", 1)[1]
    return re.search(r"```lua\n(.*?)```", section, re.S).group(1)


def main():
    source_dir, server_dir = sys.argv[1], sys.argv[2]
    nvim = shutil.which("nvim")
    if nvim is None:
        sys.exit("nvim not found: install Debian's neovim (scripts/test.sh does)")
    version = subprocess.run([nvim, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    print("editor:", version)

    work = tempfile.mkdtemp(prefix="tavo-nvim-")
    try:
        config = os.path.join(work, "init.lua")
        with open(config, "w", encoding="utf-8") as f:
            # The repository's Vim files stand in for the installed ones.
            f.write("vim.opt.runtimepath:prepend(%s)\n" % json.dumps(os.path.join(source_dir, "editors", "vim")))
            f.write(documented_configuration(source_dir))
        program = os.path.join(work, "BROKEN.TVS")
        shutil.copyfile(os.path.join(HERE, "BROKEN.TVS"), program)
        result = os.path.join(work, "result.json")
        env = dict(os.environ, PATH=server_dir + os.pathsep + os.environ.get("PATH", ""),
                   TAVO_NVIM_OUT=result, XDG_CONFIG_HOME=work, XDG_DATA_HOME=work, XDG_STATE_HOME=work,
                   XDG_CACHE_HOME=work, HOME=work)
        run = subprocess.run([nvim, "--headless", "-n", "-i", "NONE", "-u", config, program,
                              "-c", "luafile " + os.path.join(HERE, "neovim_check.lua")],
                             env=env, cwd=work, capture_output=True, text=True, timeout=120)
        if not os.path.exists(result):
            sys.exit("Neovim wrote no result (status %d)\n%s\n%s" % (run.returncode, run.stdout, run.stderr))
        with open(result, encoding="utf-8") as f:
            seen = json.load(f)
        with open(program, "rb") as f:
            saved = f.read()
    finally:
        shutil.rmtree(work)

    # What Neovim must show, written from BROKEN.TVS by hand (lines from 0).
    expected = {
        "steps": [{"name": "diagnostics arrived", "ok": True}, {"name": "rename applied", "ok": True},
                  {"name": "diagnostics after the rename", "ok": True}],
        "filetype": "tavo",
        "fileformat": "dos",
        "before": [{"lnum": 7, "col": 4, "end_col": 8, "code": "E266", "message": "Symbol not defined: 'totl'"},
                   {"lnum": 9, "col": 2, "end_col": 7, "code": "E566",
                    "message": "Symbol is constant, =, +=, -=, *=, /= or %= not allowed: 'limit'"}],
        "lines": ["PROGRAM broken;", "CONST limit = 10;", "VAR n, total: INTEGER;", "BEGIN", "  n = 0;",
                  "  REPEAT", "    n += 1;", "    totl = total + n;", "  UNTIL n == limit;", "  limit = 5;",
                  "  WRITELN(total);", "END."],
        "after": [{"lnum": 7, "col": 4, "end_col": 8, "code": "E266", "message": "Symbol not defined: 'totl'"},
                  {"lnum": 9, "col": 2, "end_col": 7, "code": "E566",
                   "message": "Symbol is constant, =, +=, -=, *=, /= or %= not allowed: 'limit'"}],
    }
    failed = False
    for key, value in expected.items():
        ok = seen.get(key) == value
        failed |= not ok
        print("%s %s" % ("ok  " if ok else "FAIL", key))
        if not ok:
            print("  expected: %s\n  actual:   %s" % (json.dumps(value), json.dumps(seen.get(key))))
    crlf = saved == "".join(line + "\r\n" for line in expected["lines"]).encode()
    print("%s the saved file has the new name and CR LF line ends" % ("ok  " if crlf else "FAIL"))
    if failed or not crlf:
        sys.exit(1)


if __name__ == "__main__":
    main()
