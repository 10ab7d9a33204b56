#!/usr/bin/python3
"""Real editors with the configuration of editors/README.md, extracted from
it and run as written, on a broken .TVS file:

    editor_test.py SOURCE_DIR TAVO_LSP_DIR neovim    headless Neovim: the diagnostics
        (vim.diagnostic.get()), then a rename and a quick fix through LSP, shown in the
        buffer and saved
    editor_test.py SOURCE_DIR TAVO_LSP_DIR vim-ale   headless Vim with ALE: the messages

Expected values are written by hand from BROKEN.TVS.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EDITOR_SECONDS = 120  # the editor's whole session; its own waits for the server are shorter

# BROKEN.TVS: 'totl' is not declared (line 8; 'total' is), 'limit' is a constant (line 10).
TOTL = "Symbol not defined: 'totl'\ndid you mean 'total'?"
LIMIT = "Symbol is constant, =, +=, -=, *=, /= or %= not allowed: 'limit'"


def documented_block(source_dir, heading, language, after=""):
    """The first ```language block of editors/README.md below `heading` (and below `after` in it)."""
    with open(os.path.join(source_dir, "editors", "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split(heading, 1)[1]
    if after:
        section = section.split(after, 1)[1]
    return re.search(r"```%s\n(.*?)```" % language, section, re.S).group(1)


def run_bounded(command, seconds, **options):
    """Runs `command` in a session of its own: (what became of it, its output, its errors). One still
    running after `seconds` is ended with all it started (the editor's tavo-lsp among them)."""
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, start_new_session=True, **options)
    try:
        stdout, stderr = proc.communicate(timeout=seconds)
        return "status %d" % proc.returncode, stdout, stderr
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        try:
            stdout, stderr = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:  # something it started holds its output
            stdout, stderr = "", "(its output could not be read)"
        return "still running after %d s, ended" % seconds, stdout, stderr


def version_line(command):
    status, stdout, stderr = run_bounded(command, 30)
    return stdout.splitlines()[0] if stdout else "(%s: %s)" % (status, stderr.strip())


def run_editor(command, source_dir, server_dir, work, config_name, config, env_name):
    program = os.path.join(work, "BROKEN.TVS")
    shutil.copyfile(os.path.join(HERE, "BROKEN.TVS"), program)
    with open(os.path.join(work, config_name), "w", encoding="utf-8") as f:
        f.write(config)
    result = os.path.join(work, "result.json")
    env = dict(os.environ, PATH=server_dir + os.pathsep + os.environ.get("PATH", ""), HOME=work,
               XDG_CONFIG_HOME=work, XDG_DATA_HOME=work, XDG_STATE_HOME=work, XDG_CACHE_HOME=work)
    env[env_name] = result
    status, stdout, stderr = run_bounded(command, EDITOR_SECONDS, env=env, cwd=work)
    if not os.path.exists(result):
        sys.exit("the editor wrote no result (%s)\n%s\n%s" % (status, stdout, stderr))
    with open(result, encoding="utf-8") as f:
        seen = json.load(f)
    with open(program, "rb") as f:
        return seen, f.read()


def compare(seen, expected):
    failed = False
    for key, value in expected.items():
        ok = seen.get(key) == value
        failed |= not ok
        print("%s %s" % ("ok  " if ok else "FAIL", key))
        if not ok:
            print("  expected: %s\n  actual:   %s" % (json.dumps(value), json.dumps(seen.get(key))))
    return failed


def neovim(source_dir, server_dir, work):
    nvim = shutil.which("nvim")
    if nvim is None:
        sys.exit("nvim not found: install Debian's neovim (scripts/test.sh does)")
    print("editor:", version_line([nvim, "--version"]))
    # The repository's Vim files stand in for the installed ones.
    config = "vim.opt.runtimepath:prepend(%s)\n" % json.dumps(os.path.join(source_dir, "editors", "vim"))
    config += documented_block(source_dir, "## The language server in Neovim", "lua")
    seen, saved = run_editor([nvim, "--headless", "-n", "-i", "NONE", "-u", "init.lua", "BROKEN.TVS",
                              "-c", "luafile " + os.path.join(HERE, "neovim_check.lua")],
                             source_dir, server_dir, work, "init.lua", config, "TAVO_NVIM_OUT")
    messages = [{"lnum": 7, "col": 4, "end_col": 8, "code": "E266", "message": TOTL},
                {"lnum": 9, "col": 2, "end_col": 7, "code": "E566", "message": LIMIT}]
    lines = ["PROGRAM broken;", "CONST limit = 10;", "VAR n, total: INTEGER;", "BEGIN", "  n = 0;", "  REPEAT",
             "    n += 1;", "    total = total + n;", "  UNTIL n == limit;", "  limit = 5;", "  WRITELN(total);",
             "END."]
    failed = compare(seen, {
        "steps": [{"name": "diagnostics arrived", "ok": True}, {"name": "rename applied", "ok": True},
                  {"name": "diagnostics after the rename", "ok": True}, {"name": "quick fix applied", "ok": True},
                  {"name": "diagnostics after the quick fix", "ok": True}],
        "filetype": "tavo", "fileformat": "dos", "before": messages, "after": messages,
        "actions": [{"title": "change it to 'total'", "kind": "quickfix", "isPreferred": True}],
        "lines": lines, "after_fix": messages[1:]})
    crlf = saved == "".join(line + "\r\n" for line in lines).encode()
    print("%s the saved file has the new name and CR LF line ends" % ("ok  " if crlf else "FAIL"))
    return failed or not crlf


def vim_ale(source_dir, server_dir, work):
    vim = shutil.which("vim")
    if vim is None or not os.path.isdir("/usr/share/vim-ale"):
        sys.exit("vim or ALE not found: install Debian's vim and vim-ale (scripts/test.sh does)")
    print("editor:", version_line([vim, "--version"]))
    print("plugin: ALE", version_line(["dpkg-query", "-W", "-f=${Version}", "vim-ale"]))
    config = "set nocompatible\nset runtimepath^=%s\nfiletype plugin on\n" % os.path.join(source_dir, "editors",
                                                                                         "vim")
    config += documented_block(source_dir, "## The language server in Vim", "vim", "With ALE")
    seen, _ = run_editor([vim, "-N", "-u", "vimrc", "-i", "NONE", "--not-a-term", "-T", "dumb", "BROKEN.TVS",
                          "-S", os.path.join(HERE, "vim_ale_check.vim")],
                         source_dir, server_dir, work, "vimrc", config, "TAVO_VIM_OUT")
    # ALE counts lines and columns from 1 and joins a message's lines with a
    # blank (a location list entry is one line); no warning on line ends (the
    # option is off).
    return compare(seen, {"filetype": "tavo", "fileformat": "dos", "messages": [
        {"lnum": 8, "col": 5, "code": "E266", "text": TOTL.replace("\n", " "), "type": "E"},
        {"lnum": 10, "col": 3, "code": "E566", "text": LIMIT, "type": "E"}]})


def main():
    source_dir, server_dir, editor = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp(prefix="tavo-editor-")
    try:
        failed = {"neovim": neovim, "vim-ale": vim_ale}[editor](source_dir, server_dir, work)
    finally:
        shutil.rmtree(work)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
