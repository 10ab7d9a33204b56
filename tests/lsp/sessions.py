#!/usr/bin/python3
"""Sessions with tavo-lsp: tables of requests and the answers they must get.

    sessions.py TAVO_LSP GROUP

runs one group of sessions (see GROUPS at the end) and exits 1 if any answer
differs. Every expected value is written by hand from the language reference,
the message list and the protocol. Positions are 0-based, as the protocol
counts; a range is written (line, first character, character after the end).
"""

import json
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, ServerGone  # noqa: E402

SERVER = None
FAILURES = []
LAST_CHECK = ["(none yet)"]  # the step a failed wait came after
URI = "file:///lessons/DEMO.TVS"


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines)


def rng(line, start, end, end_line=None):
    return {"start": {"line": line, "character": start},
            "end": {"line": line if end_line is None else end_line, "character": end}}


def at(line, character, uri=URI):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


def doc(uri=URI):
    return {"textDocument": {"uri": uri}}


def matches(actual, expected):
    """Expected dicts name only the members that must be there (and equal)."""
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(k in actual and matches(actual[k], v)
                                                for k, v in expected.items())
    if isinstance(expected, list):
        return isinstance(actual, list) and len(actual) == len(expected) and all(
            matches(a, e) for a, e in zip(actual, expected))
    return actual == expected


def check(what, actual, expected):
    LAST_CHECK[0] = what
    if not matches(actual, expected):
        FAILURES.append(what)
        print("FAIL %s\n  expected: %s\n  actual:   %s" % (
            what, json.dumps(expected, ensure_ascii=False), json.dumps(actual, ensure_ascii=False)))
    else:
        print("ok   %s" % what)


def check_true(what, condition, detail=""):
    LAST_CHECK[0] = what
    if not condition:
        FAILURES.append(what)
        print("FAIL %s %s" % (what, detail))
    else:
        print("ok   %s" % what)


def error_of(response):
    return response.get("error", {"code": None, "message": "(no error: %r)" % response.get("result")})


def client(**options):
    return Client(SERVER, **options)


# A client that can take every form of answer.
RICH = {"general": {"positionEncodings": ["utf-16"]},
        "textDocument": {
            "hover": {"contentFormat": ["markdown", "plaintext"]},
            "completion": {"completionItem": {"snippetSupport": True,
                                              "documentationFormat": ["markdown"]}},
            "documentSymbol": {"hierarchicalDocumentSymbolSupport": True},
            "rename": {"prepareSupport": True},
            "publishDiagnostics": {"relatedInformation": True}}}

DEMO = crlf(
    "PROGRAM demo;",                    # 0
    "CONST width = 80;",                # 1
    "VAR x, total: INTEGER;",           # 2
    "PROCEDURE show;",                  # 3
    "VAR x: INTEGER;",                  # 4
    "BEGIN",                            # 5
    "  x = total;",                     # 6
    "  WRITELN(x);",                    # 7
    "END;",                             # 8
    "BEGIN",                            # 9
    "  x = width;",                     # 10
    "  show;",                          # 11
    "  FOR x = 1 TO 3 DO total += x;",  # 12
    "END.")                             # 13


# The one message on DEMO: the warning on its FOR (line 12), whose body sees x.
DEMO_WARNING = {"range": {"start": {"line": 12, "character": 6}, "end": {"line": 12, "character": 7}},
                "severity": 2, "code": "W1", "source": "tavo",
                "message": "FOR steps x before the body: the body runs 3 times, with x = 2 to 4\n"
                           "TAVO's FOR steps x before every pass, the first one included: for x = 1 to 3 in the "
                           "body write FOR x = 0 TO 2"}


def demo_client(capabilities=None):
    c = client(capabilities=capabilities)
    c.open(URI, DEMO)
    check("the demo program has only the warning on its FOR", c.diagnostics(URI), [DEMO_WARNING])
    return c


def finish(c):
    check("shutdown and exit end the server with status 0", c.shutdown(), 0)


# ------------------------------------------------------------ diagnostics

def diag(line, start, end, code, message, end_line=None):
    return {"range": rng(line, start, end, end_line), "severity": 1, "code": code, "source": "tavo",
            "message": message}


def note_of(title):
    """A habit's note, as docs/messages.md lists it."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "messages.md"),
              encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
            if len(cells) == 4 and cells[0] == title:
                return cells[3]
    raise KeyError(title)


ELSE_NOTE = note_of("no `;` before `ELSE`")
LINE_END_NOTE = note_of("no `;` at the end of a line")
QUOTES_NOTE = note_of("`\"` for strings")
LF_WARNING = ("the lines end with LF alone, and tavo reads only CR LF line ends: it would report every LF as E103 "
              "(here each LF was taken as CR LF)\nconvert the file with unix2dos (Debian package dos2unix) or let the "
              "editor write DOS line ends (Vim: ':set fileformat=dos'; VS Code: 'CRLF' in the status bar)")


# (what, source, the first diagnostics, whether these are all of them)
DIAGNOSTIC_CASES = [
    ("an undefined name is marked and named",
     crlf("PROGRAM p;", "BEGIN WRITELN(y); END."),
     [diag(1, 14, 15, "E266", "Symbol not defined: 'y'")], True),
    ("a missing ; at the end of the word it should follow, the note in the text and as related information",
     crlf("PROGRAM p; VAR x: INTEGER;", "BEGIN IF x == 0 THEN x = 1 ELSE x = 2; END."),
     [dict(diag(1, 26, 26, "E236", "; expected\n" + ELSE_NOTE),
           relatedInformation=[{"location": {"uri": "file:///lessons/CASE1.TVS", "range": rng(1, 26, 26)},
                                "message": ELSE_NOTE}])],
     True),
    ("a missing ; at the end of a line, with the messages that follow from it folded",
     crlf("PROGRAM t;", "VAR a: LONGINT;", "BEGIN", "  a = 1", "  WRITELN(a);", "END."),
     [diag(3, 7, 7, "E236", "; expected\n" + LINE_END_NOTE + "\n3 further messages follow from this one")], True),
    ("assigning a constant names it",
     crlf("PROGRAM p; CONST c = 1;", "BEGIN c = 2; END."),
     [diag(1, 6, 7, "E566", "Symbol is constant, =, +=, -=, *=, /= or %= not allowed: 'c'")], True),
    ("a name declared twice names the second",
     crlf("PROGRAM p;", "VAR x, X: INTEGER; BEGIN END."),
     [diag(1, 7, 8, "E134", "Identifier already declared: 'X'")], True),
    ("a string in double quotes is marked whole",
     crlf("PROGRAM p;", 'BEGIN WRITELN("Hi"); END.'),
     [diag(1, 14, 18, "E103", "Unknown character\n" + QUOTES_NOTE + "\n7 further messages follow from this one")],
     True),
    ("an unknown character alone is one character",
     crlf("PROGRAM p;", "BEGIN WRITELN(#); END."),
     [diag(1, 14, 15, "E103", "Unknown character\n1 further message follows from this one")], True),
    ("a string over the line end points at the line end",
     crlf("PROGRAM t;", "BEGIN", "  WRITELN('abc", "END."),
     [diag(2, 14, 14, "E130", "String over lineend is not allowed\n5 further messages follow from this one")],
     True),
    ("a comment never closed: one past the last character",
     "PROGRAM t; { abc",
     [diag(0, 16, 16, "E134", "Unecpected end of file, } forgotten\n3 further messages follow from this one")],
     True),
    ("the end of the file after a line end is the empty last line",
     crlf("PROGRAM t;", "BEGIN"),
     [diag(2, 0, 0, "E223", "END expected\n1 further message follows from this one")], True),
    ("a tab is one character",
     "PROGRAM t;\r\nBEGIN\r\n\tzz = 1;\r\nEND.\r\n",
     [diag(2, 1, 3, "E266", "Symbol not defined: 'zz'")], True),
    ("a fatal message has its F code",
     "PROGRAM t;\r\nVAR " + ", ".join("v%d" % i for i in range(201)) + ": LONGINT;\r\nBEGIN\r\nEND.\r\n",
     [{"severity": 1, "code": "F446", "source": "tavo", "message": "Too many global symbols, max 200",
       "range": {"start": {"line": 1}}}], True),
    ("an LF-only file is checked as CR LF, with a warning on its first line",
     "PROGRAM t;\nBEGIN\n  zz = 1;\nEND.\n",
     [{"range": rng(0, 0, 10), "severity": 2, "code": "W6", "source": "tavo", "message": LF_WARNING},
      diag(2, 2, 4, "E266", "Symbol not defined: 'zz'")], True),
    ("a file with mixed line ends: the warning is on the first line that ends with LF alone",
     "PROGRAM t;\r\nBEGIN\n  zz = 1;\r\nEND.\r\n",
     [{"range": rng(1, 0, 5), "severity": 2, "code": "W6", "source": "tavo"},
      diag(2, 2, 4, "E266", "Symbol not defined: 'zz'")], True),
    ("characters outside ASCII count in UTF-16 code units",
     crlf("PROGRAM t;", "BEGIN WRITELN('\u00e9\u20ac\U0001F600'); zz = 1; END."),
     [diag(1, 23, 25, "E266", "Symbol not defined: 'zz'")], True),
    ("the example of docs/editors.md: an emoji is two UTF-16 code units",
     crlf("PROGRAM t;", "BEGIN", "WRITELN('\U0001F600'); zz = 1;", "END."),
     [diag(2, 15, 17, "E266", "Symbol not defined: 'zz'")], True),
    ("a letter with an accent in a name is an unknown character",
     crlf("PROGRAM t;", "VAR caf\u00e9: INTEGER;", "BEGIN END."),
     [diag(1, 7, 8, "E103", "Unknown character\n7 further messages follow from this one")], True),
]


def group_diagnostics():
    c = client(capabilities=RICH)
    for i, (what, source, expected, complete) in enumerate(DIAGNOSTIC_CASES):
        uri = "file:///lessons/CASE%d.TVS" % i
        c.open(uri, source)
        got = c.diagnostics(uri)
        check(what, got if complete else got[:len(expected)], expected)
        c.notify("textDocument/didClose", doc(uri))
        check(what + ": closing clears", c.diagnostics(uri), [])

    # UTF-8, when the client prefers it, counts bytes.
    c8 = client(capabilities={"general": {"positionEncodings": ["utf-8", "utf-16"]}})
    c8.open(URI, crlf("PROGRAM t;", "BEGIN WRITELN('\u00e9\u20ac\U0001F600'); zz = 1; END."))
    check("characters outside ASCII count in UTF-8 bytes when negotiated", c8.diagnostics(URI),
          [diag(1, 28, 30, "E266", "Symbol not defined: 'zz'")])
    finish(c8)

    # A client that shows no related information gets the note in the message.
    plain_client = client()
    plain_client.open(URI, crlf("PROGRAM p; VAR x: INTEGER;", "BEGIN IF x == 0 THEN x = 1 ELSE x = 2; END."))
    got = plain_client.diagnostics(URI)
    check_true("without related information the note is the message's second line",
               len(got) == 1 and got[0]["message"].startswith("; expected\n") and "ELSE" in got[0]["message"]
               and "relatedInformation" not in got[0], json.dumps(got))
    finish(plain_client)

    # The codes link to their messages in docs/messages.md; a client may name another place.
    c.open(URI, crlf("PROGRAM p;", "BEGIN WRITELN(y); END."), 9)
    href = c.diagnostics(URI, 9)[0].get("codeDescription", {}).get("href", "")
    check_true("the code links to its message in the installed messages.md",
               href.startswith("file:///") and href.endswith("/doc/tavo/messages.md#e266-symbol-not-defined"), href)
    c.notify("textDocument/didClose", doc(URI))
    c.diagnostics(URI)
    linked = client(options={"messagesUrl": "https://example.org/messages.html"})
    linked.open(URI, crlf("PROGRAM p;", "BEGIN WRITELN(y); END."))
    check("messagesUrl names the page the codes link to", linked.diagnostics(URI),
          [dict(diag(1, 14, 15, "E266", "Symbol not defined: 'y'"),
                codeDescription={"href": "https://example.org/messages.html#e266-symbol-not-defined"})])
    finish(linked)
    unlinked = client(options={"messagesUrl": ""})
    unlinked.open(URI, crlf("PROGRAM p;", "BEGIN WRITELN(y); END."))
    check_true("an empty messagesUrl links nowhere", "codeDescription" not in unlinked.diagnostics(URI)[0])
    finish(unlinked)

    # allMessages: every message of the compiler, where it reports it.
    every = client(options={"allMessages": True})
    every.open(URI, crlf("PROGRAM t;", "VAR a: LONGINT;", "BEGIN", "  a = 1", "  WRITELN(a);", "END."))
    check("allMessages shows every message where the compiler reports it", every.diagnostics(URI),
          [diag(4, 2, 9, "E236", "; expected\n" + LINE_END_NOTE), diag(4, 9, 10, "E223", "END expected"),
           diag(4, 10, 11, "E123", "After final END is a '.' expected"),
           diag(4, 11, 12, "E874", "After END. must not stay anything")])
    finish(every)

    # warningsOff: no warnings of those names; a name that is none is said in the log.
    quiet_for = client(options={"warningsOff": ["for-step", "no-such-warning"]})
    quiet_for.open(URI, DEMO)
    check("warningsOff leaves the warning out", quiet_for.diagnostics(URI), [])
    logged = [p["message"] for m, p in quiet_for.notifications if m == "window/logMessage"]
    check_true("an unknown warning name is logged", any("no-such-warning" in text for text in logged), logged)
    finish(quiet_for)

    # Clients that always send LF (Vim's plugins) turn the line-end warning off.
    quiet = client(options={"lineEndNote": False})
    quiet.open(URI, "PROGRAM t;\nBEGIN\n  zz = 1;\nEND.\n")
    check("an LF-only text without the warning when the client asks so", quiet.diagnostics(URI),
          [diag(2, 2, 4, "E266", "Symbol not defined: 'zz'")])
    finish(quiet)

    # Fixing the source clears the diagnostics of the new version.
    c.open(URI, crlf("PROGRAM p;", "BEGIN WRITELN(y); END."))
    check("broken on open", c.diagnostics(URI, 1), [diag(1, 14, 15, "E266", "Symbol not defined: 'y'")])
    c.change(URI, 2, [{"range": rng(1, 14, 15), "text": "1"}])
    check("the fix clears them (version 2)", c.diagnostics(URI, 2), [])
    c.notify("textDocument/didSave", doc(URI))
    check("saving sends them again", c.diagnostics(URI, 2), [])
    finish(c)


# ------------------------------------------------------------------ hover

def plain(value):
    return {"contents": {"kind": "plaintext", "value": value}}


HOVER_CASES = [
    ("a global variable", at(10, 2),
     dict(plain("VAR x\nGlobal variable (32-bit integer), declared on line 3."), range=rng(10, 2, 3))),
    ("a local that hides a global", at(6, 2),
     plain("VAR x\nVariable of procedure show (32-bit integer), declared on line 5. "
           "It keeps its value from one call to the next.")),
    ("a constant and its value", at(10, 8), plain("CONST width = 80\nGlobal constant, declared on line 2.")),
    ("a procedure", at(11, 4), plain("PROCEDURE show\nProcedure, declared on line 4. Called by the statement show;")),
    ("just after a name's last character", at(12, 25),
     dict(plain("VAR total\nGlobal variable (32-bit integer), declared on line 3."), range=rng(12, 20, 25))),
    ("a keyword: its form and summary from the reference", at(12, 3),
     dict(plain("FOR variable = start TO limit DO statement\nCounts the variable up (TO) or down (DOWNTO), "
                "stepping it before the statement: the statement sees start + 1 to limit + 1."),
          range=rng(12, 2, 5))),
    ("the keyword of the main block", at(9, 0),
     plain("BEGIN statements END;\nGroups statements into one; also opens a procedure's body and the main "
           "block.")),
    ("a type name", at(2, 16), plain("VAR name: INTEGER;\nA type: the signed 32-bit integer, like all five "
                                     "type names.")),
    ("a number", at(12, 10), None),
    ("blanks", at(12, 0), None),
    ("the program's name names nothing", at(0, 9), None),
]


def group_hover():
    c = demo_client()
    for what, params, expected in HOVER_CASES:
        check("hover: " + what, c.request("textDocument/hover", params), expected)
    finish(c)
    c = demo_client(RICH)
    check("hover in Markdown for a client that takes it", c.request("textDocument/hover", at(7, 4)),
          {"contents": {"kind": "markdown", "value": "```tavo\nWRITELN(items);\n```\nPrints like `WRITE`, "
                        "then a line end; `WRITELN;` prints only the line end."}})
    check("hover in Markdown on a constant", c.request("textDocument/hover", at(1, 6)),
          {"contents": {"kind": "markdown", "value": "```tavo\nCONST width = 80\n```\nGlobal constant, "
                        "declared on line 2."}})
    finish(c)


# ------------------------------------------------------------- navigation

def loc(line, start, end):
    return {"uri": URI, "range": rng(line, start, end)}


NAVIGATION_CASES = [
    ("definition of a local from its use", "textDocument/definition", at(6, 2), loc(4, 4, 5)),
    ("definition of a local inside WRITELN", "textDocument/definition", at(7, 10), loc(4, 4, 5)),
    ("definition of the global outside the procedure", "textDocument/definition", at(12, 29), loc(2, 4, 5)),
    ("definition of a procedure from its call", "textDocument/definition", at(11, 3), loc(3, 10, 14)),
    ("definition of a declaration is itself", "textDocument/definition", at(1, 7), loc(1, 6, 11)),
    ("no definition of a keyword", "textDocument/definition", at(12, 2), None),
    ("references of the global x, declaration included", "textDocument/references",
     dict(at(10, 2), context={"includeDeclaration": True}),
     [loc(2, 4, 5), loc(10, 2, 3), loc(12, 6, 7), loc(12, 29, 30)]),
    ("references of the global x without the declaration", "textDocument/references",
     dict(at(2, 4), context={"includeDeclaration": False}),
     [loc(10, 2, 3), loc(12, 6, 7), loc(12, 29, 30)]),
    ("references of the local x", "textDocument/references",
     dict(at(7, 10), context={"includeDeclaration": True}), [loc(4, 4, 5), loc(6, 2, 3), loc(7, 10, 11)]),
    ("references of a global used inside the procedure", "textDocument/references",
     dict(at(6, 8), context={"includeDeclaration": True}), [loc(2, 7, 12), loc(6, 6, 11), loc(12, 20, 25)]),
    ("highlight of a constant", "textDocument/documentHighlight", at(1, 8),
     [{"range": rng(1, 6, 11), "kind": 1}, {"range": rng(10, 6, 11), "kind": 1}]),
    ("highlight of the procedure's name", "textDocument/documentHighlight", at(3, 12),
     [{"range": rng(3, 10, 14), "kind": 1}, {"range": rng(11, 2, 6), "kind": 1}]),
    ("no highlight on blanks", "textDocument/documentHighlight", at(5, 5), None),
]


def group_navigation():
    c = demo_client()
    for what, method, params, expected in NAVIGATION_CASES:
        check(what, c.request(method, params), expected)
    finish(c)


# ----------------------------------------------------------------- rename

def edits(new_text, *ranges):
    return {"changes": {URI: [{"range": r, "newText": new_text} for r in ranges]}}


CAPTURE = crlf(
    "PROGRAM p;",      # 0
    "VAR g: INTEGER;",  # 1
    "PROCEDURE q;",    # 2
    "VAR k: INTEGER;",  # 3
    "BEGIN",           # 4
    "  k = g;",        # 5
    "END;",            # 6
    "BEGIN",           # 7
    "  q;",            # 8
    "END.")            # 9

# A local constant is declared only after its value: the `k` on the right
# of line 3 is the global one (the program prints 6).
LOCAL_CONSTANT = crlf(
    "PROGRAM p;",           # 0
    "CONST k = 5;",         # 1
    "PROCEDURE q;",         # 2
    "CONST k = k + 1;",     # 3
    "BEGIN",                # 4
    "  WRITELN(k);",        # 5
    "END;",                 # 6
    "BEGIN",                # 7
    "  q;",                 # 8
    "END.")                 # 9

FAILED = -32803
# (what, program, where, new name, the edits or the refusal's message)
RENAME_CASES = [
    ("a global: its declaration and uses, not the local that hides it", DEMO, at(12, 6), "y",
     edits("y", rng(2, 4, 5), rng(10, 2, 3), rng(12, 6, 7), rng(12, 29, 30))),
    ("a local: only inside its procedure", DEMO, at(4, 4), "counter",
     edits("counter", rng(4, 4, 5), rng(6, 2, 3), rng(7, 10, 11))),
    ("a local to its procedure's name (a local may repeat it)", DEMO, at(6, 2), "show",
     edits("show", rng(4, 4, 5), rng(6, 2, 3), rng(7, 10, 11))),
    ("a change of case only", DEMO, at(1, 6), "WIDTH", edits("WIDTH", rng(1, 6, 11), rng(10, 6, 11))),
    ("the program's name, which nothing uses", DEMO, at(0, 10), "lesson", edits("lesson", rng(0, 8, 12))),
    ("a local to a global's name used in the procedure", DEMO, at(4, 4), "total",
     "In procedure show, the local variable 'total' would hide the global variable 'total' used on line 7."),
    ("a global to another global's name, in any case", DEMO, at(2, 4), "WIDTH",
     "'WIDTH' is already declared as a global name (the constant on line 2)."),
    ("a global to a procedure's name", DEMO, at(2, 8), "Show",
     "'Show' is already declared as a global name (the procedure on line 4)."),
    ("to a keyword", DEMO, at(2, 4), "while", "'while' is a keyword and cannot be a name."),
    ("to a number", DEMO, at(2, 4), "1abc",
     "'1abc' is not a name: a name starts with a letter or _ and goes on with letters, digits and _ "
     "(letters A to Z only)."),
    ("to a name with an accent", DEMO, at(2, 4), "caf\u00e9",
     "'caf\u00e9' is not a name: a name starts with a letter or _ and goes on with letters, digits and _ "
     "(letters A to Z only)."),
    ("to a name of 65 characters", DEMO, at(2, 4), "n" * 65,
     "'%s' is longer than the 64 characters of a name." % ("n" * 65)),
    ("a global to a local's name where the local would take its uses", CAPTURE, at(1, 4), "k",
     "In procedure q, the local variable 'k' would hide the global variable 'g' used on line 6."),
    ("a local to a global's name that the procedure uses", CAPTURE, at(3, 4), "g",
     "In procedure q, the local variable 'g' would hide the global variable 'g' used on line 6."),
    ("a global to a local's name of a procedure that does not use it", CAPTURE, at(8, 2), "k",
     edits("k", rng(2, 10, 11), rng(8, 2, 3))),
    ("a local constant: not the global in its own value", LOCAL_CONSTANT, at(3, 6), "m",
     edits("m", rng(3, 6, 7), rng(5, 10, 11))),
    ("a local constant, the case only", LOCAL_CONSTANT, at(3, 6), "K", edits("K", rng(3, 6, 7), rng(5, 10, 11))),
    ("the global that a local constant's value reads, the case only", LOCAL_CONSTANT, at(1, 6), "K",
     edits("K", rng(1, 6, 7), rng(3, 10, 11))),
    ("a global to a name a local constant takes only after the global's use", LOCAL_CONSTANT, at(8, 2), "k",
     "'k' is already declared as a global name (the constant on line 2)."),
    ("a keyword is no name", DEMO, at(12, 2), "z", "FOR is a keyword; only names can be renamed."),
    ("a number is no name", DEMO, at(12, 10), "z",
     "There is no name of a variable, constant or procedure here to rename."),
]


def group_rename():
    c = client(capabilities=RICH)
    check("rename is offered with its preparation", c.capabilities["renameProvider"], {"prepareProvider": True})
    opened, version = None, 0
    for what, program, params, name, expected in RENAME_CASES:
        if program != opened:
            version += 1
            c.open(URI, program, version)
            c.diagnostics(URI, version)
            opened = program
        response = c.request_raw("textDocument/rename", dict(params, newName=name))
        if isinstance(expected, str):
            check("rename refused: " + what, error_of(response), {"code": FAILED, "message": expected})
        else:
            check("rename: " + what, response.get("result"), expected)
    c.open(URI, DEMO, version + 1)
    c.diagnostics(URI, version + 1)
    check("prepare: the name and its range", c.request("textDocument/prepareRename", at(6, 3)),
          {"range": rng(6, 2, 3), "placeholder": "x"})
    check("prepare: the program's name as written", c.request("textDocument/prepareRename", at(0, 8)),
          {"range": rng(0, 8, 12), "placeholder": "demo"})
    check("prepare: a keyword is refused with a message",
          error_of(c.request_raw("textDocument/prepareRename", at(12, 2))),
          {"code": FAILED, "message": "FOR is a keyword; only names can be renamed."})
    # A compilation stopped by the 25th error does not know every place.
    stopped = crlf("PROGRAM p;", "VAR v: INTEGER;", "BEGIN", "  v = 1;", *(["  zz = 1;"] * 25), "END.")
    c.open(URI, stopped, version + 2)
    check("25 errors stop the compilation", len(c.diagnostics(URI, version + 2)), 25)
    check("rename refused after the compilation stopped",
          error_of(c.request_raw("textDocument/rename", dict(at(3, 2), newName="w")))["code"], FAILED)
    finish(c)


# ---------------------------------------------------------------- symbols

def sym(name, kind, r, selection=None, **more):
    node = {"name": name, "kind": kind, "range": r, "selectionRange": selection or r}
    node.update(more)
    return node


SMALL = crlf(
    "PROGRAM s;",                        # 0
    "CONST c = 1;",                      # 1
    "VAR v: INTEGER;",                   # 2
    "PROCEDURE p; BEGIN v = c; END;",    # 3
    "BEGIN",                             # 4
    "  p;",                              # 5
    "  WRITELN('hi', v + 2);",           # 6
    "END.")                              # 7

# (line, character, length, type, modifiers) with types namespace 0,
# variable 1, function 2, keyword 3, number 4, string 5 and modifiers
# declaration 1, readonly 2.
SMALL_TOKENS = [
    [0, 0, 7, 3, 0], [0, 8, 1, 0, 0],
    [1, 0, 5, 3, 0], [1, 6, 1, 1, 3], [1, 10, 1, 4, 0],
    [2, 0, 3, 3, 0], [2, 4, 1, 1, 1], [2, 7, 7, 3, 0],
    [3, 0, 9, 3, 0], [3, 10, 1, 2, 1], [3, 13, 5, 3, 0], [3, 19, 1, 1, 0], [3, 23, 1, 1, 2], [3, 26, 3, 3, 0],
    [4, 0, 5, 3, 0],
    [5, 2, 1, 2, 0],
    [6, 2, 7, 3, 0], [6, 10, 4, 5, 0], [6, 16, 1, 1, 0], [6, 20, 1, 4, 0],
    [7, 0, 3, 3, 0],
]


def decode(data):
    tokens, line, start = [], 0, 0
    for i in range(0, len(data), 5):
        line += data[i]
        start = start + data[i + 1] if data[i] == 0 else data[i + 1]
        tokens.append([line, start, data[i + 2], data[i + 3], data[i + 4]])
    return tokens


def group_symbols():
    c = demo_client(RICH)
    check("the outline: program, globals, procedure with its local",
          c.request("textDocument/documentSymbol", doc()),
          [sym("demo", 2, {"start": {"line": 0, "character": 0}, "end": {"line": 14, "character": 0}},
               rng(0, 8, 12), children=[
                   sym("width", 14, rng(1, 6, 11), detail="= 80"),
                   sym("x", 13, rng(2, 4, 5)),
                   sym("total", 13, rng(2, 7, 12)),
                   sym("show", 12, {"start": {"line": 3, "character": 0}, "end": {"line": 8, "character": 4}},
                       rng(3, 10, 14), children=[sym("x", 13, rng(4, 4, 5))])])])
    legend = c.capabilities["semanticTokensProvider"]["legend"]
    check("the semantic token legend",
          legend, {"tokenTypes": ["namespace", "variable", "function", "keyword", "number", "string"],
                   "tokenModifiers": ["declaration", "readonly"]})
    c.open(URI, SMALL, 2)
    check("no diagnostics for the small program", c.diagnostics(URI, 2), [])
    check("semantic tokens: names by kind, keywords, numbers, strings",
          decode(c.request("textDocument/semanticTokens/full", doc())["data"]), SMALL_TOKENS)
    finish(c)

    c = demo_client()
    flat = [{"name": n, "kind": k, "location": loc(*r), **({"containerName": p} if p else {})}
            for n, k, r, p in [("demo", 2, (0, 8, 12), None), ("width", 14, (1, 6, 11), "demo"),
                               ("x", 13, (2, 4, 5), "demo"), ("total", 13, (2, 7, 12), "demo"),
                               ("show", 12, (3, 10, 14), "demo"), ("x", 13, (4, 4, 5), "show")]]
    check("the flat outline for a client without the tree", c.request("textDocument/documentSymbol", doc()), flat)
    finish(c)


# ------------------------------------------------------------- completion

def labels(result):
    return sorted(item["label"] for item in result["items"])


PARTIAL = "file:///lessons/PART.TVS"
STATEMENTS = ["ADD", "BEGIN", "CLRSCR", "DEC", "FOR", "GOTOXY", "IF", "INC", "READLN", "REPEAT", "SUB", "WHILE",
              "WRITE", "WRITELN"]
# (what, source, position, the labels offered)
COMPLETION_CASES = [
    ("an empty document starts with PROGRAM", "", (0, 0), ["PROGRAM"]),
    ("after the program's heading: the sections", crlf("PROGRAM p;", ""), (1, 0),
     ["BEGIN", "CONST", "PROCEDURE", "VAR"]),
    ("in a procedure's declarations: no PROCEDURE", crlf("PROGRAM p;", "PROCEDURE q;", ""), (2, 0),
     ["BEGIN", "CONST", "VAR"]),
    ("after the colon of a variable: the types", crlf("PROGRAM p;", "VAR i: "), (1, 7),
     ["BYTE", "INTEGER", "LONGINT", "SHORTINT", "WORD"]),
    ("a FOR's start value is followed by TO or DOWNTO",
     crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", "  FOR i = 1 ", "END."), (3, 12), ["DOWNTO", "TO"]),
    ("a FOR's limit is followed by DO",
     crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", "  FOR i = 1 TO 5 ", "END."), (3, 17), ["DO"]),
    ("an IF's condition is followed by THEN",
     crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", "  IF i > 2 ", "END."), (3, 11), ["THEN"]),
    ("after IF ... THEN s; an ELSE may follow",
     crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", "  IF i > 2 THEN i = 1;", "  ", "END."), (4, 2),
     sorted(STATEMENTS + ["ELSE", "END", "i"])),
    ("inside REPEAT: UNTIL, not END",
     crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", "  REPEAT", "    i += 1;", "    ", "END."), (5, 4),
     sorted(STATEMENTS + ["UNTIL", "i"])),
    ("the constant of ADD: constants only",
     crlf("PROGRAM p;", "CONST k = 2;", "VAR i: INTEGER;", "BEGIN", "  ADD(i, ", "END."), (4, 9), ["k"]),
    ("READLN takes a variable",
     crlf("PROGRAM p;", "CONST k = 2;", "VAR i: INTEGER;", "BEGIN", "  READLN(", "END."), (4, 9), ["i"]),
    ("a name declared after the cursor is not offered",
     crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", "  i = ", "END.", ""), (3, 6),
     ["FALSE", "TRUE", "WHEREX", "WHEREY", "i"]),
    ("nothing inside a comment", crlf("PROGRAM p;", "BEGIN { note ", "END."), (1, 12), []),
    ("nothing inside a string literal", crlf("PROGRAM p;", "BEGIN WRITELN('ab cd'); END."), (1, 17), []),
    ("nothing where a new name is declared", crlf("PROGRAM p;", "VAR "), (1, 4), []),
    ("a local constant's value: the global of that name, not the local", LOCAL_CONSTANT, (3, 10), ["k"]),
]


def group_completion():
    c = demo_client(RICH)
    result = c.request("textDocument/completion", at(6, 2))
    check("in a procedure's body: its local first, globals, procedures and statements",
          labels(result), sorted(STATEMENTS + ["END", "show", "total", "x"]))
    items = {item["label"]: item for item in result["items"]}
    check("the local's item", items["x"], {"kind": 6, "detail": "variable, of show", "sortText": "1x"})
    check("a global's item sorts after the locals", items["total"], {"kind": 6, "sortText": "2total"})
    check("the procedure's item", items["show"], {"kind": 3, "detail": "procedure"})
    check("FOR as a snippet from its form", items["FOR"],
          {"kind": 15, "insertTextFormat": 2, "detail": "FOR variable = start TO limit DO statement",
           "insertText": "FOR ${1:variable} = ${2:start} TO ${3:limit} DO ${4:statement}"})
    check("IF as a snippet", items["IF"], {"insertText": "IF ${1:condition} THEN ${2:statement}"})
    check("GOTOXY as a snippet", items["GOTOXY"], {"insertText": "GOTOXY(${1:x}, ${2:y});",
                                                   "documentation": {"kind": "markdown", "value":
                                                                     "Puts the cursor at column x, row y, "
                                                                     "counted from 0."}})
    check("END is a plain keyword", items["END"], {"kind": 14})
    check_true("CLRSCR has nothing to fill in", "insertText" not in items["CLRSCR"])
    check("in an expression: variables, constants and values",
          labels(c.request("textDocument/completion", at(10, 6))),
          ["FALSE", "TRUE", "WHEREX", "WHEREY", "total", "width", "x"])
    for i, (what, source, (line, character), expected) in enumerate(COMPLETION_CASES):
        c.open(PARTIAL, source, i + 1)
        c.diagnostics(PARTIAL, i + 1)
        check("completion: " + what, labels(c.request("textDocument/completion", at(line, character, PARTIAL))),
              expected)
    c.open(PARTIAL, LOCAL_CONSTANT, len(COMPLETION_CASES) + 1)
    c.diagnostics(PARTIAL, len(COMPLETION_CASES) + 1)
    check("the global constant in the local one's value",
          c.request("textDocument/completion", at(3, 10, PARTIAL))["items"],
          [{"label": "k", "detail": "constant 5, global"}])
    # The same place asked for in a long program (completion replays only
    # the tokens near the cursor, whatever its line).
    long_text = crlf("PROGRAM p;", "VAR i: INTEGER;", "BEGIN", *(["  i = i + 1;"] * 3000), "  i = ", "END.")
    c.open(PARTIAL, long_text, len(COMPLETION_CASES) + 2)
    c.diagnostics(PARTIAL, len(COMPLETION_CASES) + 2)
    check("in an expression on line 3004 of a long program",
          labels(c.request("textDocument/completion", at(3003, 6, PARTIAL))), ["FALSE", "TRUE", "WHEREX", "WHEREY", "i"])
    check("at a statement's start on line 1500 of it",
          labels(c.request("textDocument/completion", at(1500, 2, PARTIAL))), sorted(STATEMENTS + ["END", "i"]))
    finish(c)
    c = demo_client()
    items = {i["label"]: i for i in c.request("textDocument/completion", at(6, 2))["items"]}
    check_true("no snippets for a client without them", "insertText" not in items["FOR"] and
               items["FOR"]["kind"] == 14 and isinstance(items["FOR"]["documentation"], str))
    finish(c)


# ------------------------------------------------------------ code actions

def actions_at(c, line, start, end, uri=URI, only=None):
    context = {"diagnostics": []}
    if only is not None:
        context["only"] = only
    return c.request("textDocument/codeAction",
                     {"textDocument": {"uri": uri}, "range": rng(line, start, end), "context": context})


def quick_fix(title, preferred, diagnostic, *text_edits, uri=URI):
    return {"title": title, "kind": "quickfix", "isPreferred": preferred, "diagnostics": [diagnostic],
            "edit": {"changes": {uri: [{"range": r, "newText": t} for r, t in text_edits]}}}


HABITS = crlf(
    "PROGRAM p; VAR x: INTEGER;",            # 0
    "BEGIN",                                 # 1
    "  x := 5;",                             # 2
    "  IF x <> 3 THEN WRITELN('three')",     # 3
    "  ELSE WRITELN(\"caf\u00e9\");",         # 4
    "  WHILE x DO x = 0;",                   # 5
    "END.")                                  # 6


def group_code_actions():
    c = client(capabilities=RICH)
    check("quick fixes are offered", c.capabilities["codeActionProvider"], {"codeActionKinds": ["quickfix"]})
    c.open(URI, HABITS)
    found = c.diagnostics(URI)
    check("one error at each of the five mistakes", [(d["code"], d["range"]) for d in found],
          [("E247", rng(2, 4, 6)), ("E245", rng(3, 7, 9)), ("E236", rng(3, 33, 33)), ("E103", rng(4, 15, 21)),
           ("E564", rng(5, 8, 9))])
    check(":= becomes =, the one obvious fix", actions_at(c, 2, 5, 5),
          [quick_fix("replace ':=' with '='", True, found[0], (rng(2, 4, 6), "="))])
    check("<> becomes !=", actions_at(c, 3, 7, 9), [quick_fix("replace '<>' with '!='", True, found[1],
                                                              (rng(3, 7, 9), "!="))])
    check("the missing ; goes after the word it should follow", actions_at(c, 3, 33, 33),
          [quick_fix("insert ';'", True, found[2], (rng(3, 33, 33), ";"))])
    check("double quotes become single ones, the text between left as it is (UTF-16 columns)",
          actions_at(c, 4, 18, 18),
          [quick_fix("write the string in single quotes", True, found[3], (rng(4, 15, 16), "'"), (rng(4, 20, 21), "'"))])
    check("a condition without a comparison: a fix, but not the one obvious one", actions_at(c, 5, 8, 9),
          [quick_fix("compare with 0", False, found[4], (rng(5, 9, 9), " != 0"))])
    check("a range over two lines gets the fixes of the messages on both",
          [a["title"] for a in c.request("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": rng(
              2, 0, 10, end_line=3), "context": {"diagnostics": []}})],
          ["replace ':=' with '='", "replace '<>' with '!='"])
    check("nothing where no message is", actions_at(c, 1, 0, 5), [])
    check("nothing when other kinds are asked for", actions_at(c, 2, 5, 5, only=["refactor"]), [])

    # The warning on a FOR offers bounds that give the body what it reads.
    c.open(URI, DEMO, 2)
    check("the FOR's warning", c.diagnostics(URI, 2), [DEMO_WARNING])
    check("the FOR's bounds moved down by one, not the preferred fix", actions_at(c, 12, 6, 6),
          [quick_fix("let the body see x = 1 to 3", False, dict(DEMO_WARNING, relatedInformation=[
              {"location": {"uri": URI, "range": rng(12, 6, 7)}, "message": DEMO_WARNING["message"].split("\n")[1]}]),
              (rng(12, 10, 11), "0"), (rng(12, 15, 16), "2"))])

    # LF line ends: the whole text with CR LF ones.
    lf = "PROGRAM t;\nBEGIN\nEND.\n"
    c.open(URI, lf, 3)
    warning = c.diagnostics(URI, 3)[0]
    check("the line-end fix replaces the whole text", actions_at(c, 0, 0, 0),
          [quick_fix("convert every line end to CR LF", True, warning,
                     ({"start": {"line": 0, "character": 0}, "end": {"line": 3, "character": 0}},
                      "PROGRAM t;\r\nBEGIN\r\nEND.\r\n"))])
    # Made, the fix leaves nothing to say.
    c.change(URI, 4, [{"range": {"start": {"line": 0, "character": 0}, "end": {"line": 3, "character": 0}},
                       "text": "PROGRAM t;\r\nBEGIN\r\nEND.\r\n"}])
    check("after the fix no message", c.diagnostics(URI, 4), [])
    finish(c)


# -------------------------------------------------------------- text sync

def group_sync():
    for encoding, columns in (("utf-16", (18, 20)), ("utf-8", (21, 23))):
        c = client(capabilities={"general": {"positionEncodings": [encoding]}})
        check("position encoding " + encoding + " negotiated", c.capabilities["positionEncoding"], encoding)
        c.open(URI, crlf("PROGRAM p;", "BEGIN", "END."))
        check(encoding + ": clean on open", c.diagnostics(URI, 1), [])
        c.change(URI, 2, [{"range": rng(1, 5, 5), "text": "\r\n  zz = 1;"}])
        check(encoding + ": an inserted line", c.diagnostics(URI, 2),
              [diag(2, 2, 4, "E266", "Symbol not defined: 'zz'")])
        c.change(URI, 3, [{"range": rng(2, 2, 4), "text": "WRITELN('\U0001F600\u00e9'); zz"}])
        check(encoding + ": after characters outside ASCII", c.diagnostics(URI, 3),
              [diag(2, columns[0], columns[1], "E266", "Symbol not defined: 'zz'")])
        c.change(URI, 4, [{"range": rng(2, columns[0], columns[1]), "text": "yy"}])
        check(encoding + ": a change placed after them", c.diagnostics(URI, 4),
              [diag(2, columns[0], columns[1], "E266", "Symbol not defined: 'yy'")])
        finish(c)

    c = client()
    check("UTF-16 when the client names none", c.capabilities["positionEncoding"], "utf-16")
    c.open(URI, crlf("PROGRAM p;", "BEGIN zz = 1; END."))
    check("one line", c.diagnostics(URI, 1), [diag(1, 6, 8, "E266", "Symbol not defined: 'zz'")])
    # A CR, then an LF just after it in the same notification: one line end.
    c.change(URI, 2, [{"range": rng(1, 5, 5), "text": "\r"}, {"range": rng(2, 0, 0), "text": "\n"}])
    check("CR and LF inserted apart make one line end", c.diagnostics(URI, 2),
          [diag(2, 1, 3, "E266", "Symbol not defined: 'zz'")])
    c.change(URI, 3, [{"range": {"start": {"line": 1, "character": 5}, "end": {"line": 2, "character": 0}},
                       "text": ""}])
    check("deleting the line end joins the lines again", c.diagnostics(URI, 3),
          [diag(1, 6, 8, "E266", "Symbol not defined: 'zz'")])
    c.change(URI, 4, [{"text": crlf("PROGRAM q;", "VAR a: INTEGER;", "BEGIN", "  a = 0;", "END.")}])
    check("a change of the whole text", c.diagnostics(URI, 4), [])
    for k in range(1000):
        c.change(URI, 5 + k, [{"range": rng(3, 7, 7), "text": "+1"}])
    c.change(URI, 1005, [{"range": rng(3, 2008, 2008), "text": " zz = 1;"}])
    check("1000 changes in a row, then one more: all applied", c.diagnostics(URI, 1005),
          [diag(3, 2009, 2011, "E266", "Symbol not defined: 'zz'")])
    check("a position past the end of a line means its end", c.request("textDocument/hover", at(3, 9999)), None)
    c.change(URI, 1006, [{"range": rng(3, 2008, 9999), "text": ""}])
    check("a range past the end of a line ends there", c.diagnostics(URI, 1006), [])
    c.notify("textDocument/didClose", doc())
    check("closing clears the diagnostics", c.diagnostics(URI), [])
    response = c.request_raw("textDocument/hover", at(0, 0))
    check("a request for a closed document is refused", error_of(response),
          {"code": -32602, "message": "the document %s is not open" % URI})
    finish(c)
    for offered, chosen in ((["utf-32"], "utf-32"), (["utf-7", "utf-8"], "utf-8"), (["koi8"], "utf-16")):
        c = client(capabilities={"general": {"positionEncodings": offered}})
        check("encodings %s give %s" % (offered, chosen), c.capabilities["positionEncoding"], chosen)
        finish(c)


# ------------------------------------------------------------- robustness

def rss_kb(pid, field="VmHWM"):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def alive(c, what):
    """The server still answers."""
    check(what + ": the server answers afterwards", c.request("shutdown"), None)
    c.notify("exit")
    check(what + ": and ends with status 0", c.wait_exit(), 0)


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def raw_case(what, data, code):
    c = client()
    c.send_bytes(data)
    check(what, error_of(c.wait_null_response())["code"], code)
    alive(c, what)


def group_robustness():
    raw_case("malformed JSON is a parse error", frame(b"{not json"), -32700)
    raw_case("a body that is not UTF-8 is a parse error",
             frame(b'{"jsonrpc":"2.0","id":5,"method":"\xff\xfe"}'), -32700)
    raw_case("a header without Content-Length is dropped", b"Content-Type: x\r\n\r\n", -32700)
    raw_case("bytes that are no header are dropped", bytes(range(1, 256)) * 80 + b"\r\n\r\n", -32700)
    raw_case("a message that is no object is an invalid request", frame(b"[1,2]"), -32600)
    raw_case("an id that is an object is an invalid request",
             frame(b'{"jsonrpc":"2.0","id":{"a":1},"method":"hover"}'), -32600)

    c = client(initialize=False)
    check("a request before initialize", error_of(c.request_raw("textDocument/hover", at(0, 0)))["code"], -32002)
    c.initialize()
    check("initialize twice", error_of(c.request_raw("initialize", {"capabilities": {}}))["code"], -32600)
    check("an unknown method", error_of(c.request_raw("tavo/frobnicate", {}))["code"], -32601)
    c.notify("tavo/somethingElse", {"x": 1})
    c.notify("$/cancelRequest", {"id": 99})
    c.notify("textDocument/didChange", {"textDocument": {"uri": "file:///never.TVS", "version": 2},
                                        "contentChanges": [{"text": "x"}]})
    check("a request for a document never opened", error_of(c.request_raw("textDocument/hover", at(0, 0))),
          {"code": -32602, "message": "the document %s is not open" % URI})
    c.open(URI, DEMO)
    c.diagnostics(URI)
    check("parameters without a position", error_of(c.request_raw("textDocument/hover", doc()))["code"],
          -32602)
    check("a position that is no number",
          error_of(c.request_raw("textDocument/hover", dict(doc(), position={"line": "a", "character": 0})))[
              "code"], -32602)
    check("a negative position", error_of(c.request_raw("textDocument/hover", at(-1, 0)))["code"], -32602)
    check("a request without parameters", error_of(c.request_raw("textDocument/hover"))["code"], -32602)

    # Binary content: every byte value as a character, NUL and lone CRs included.
    binary = "".join(chr(b) for b in range(256)) * 400
    c.open(URI, binary, 2)
    got = c.diagnostics(URI, 2)
    check_true("binary content gets diagnostics", len(got) > 0 and all(d["source"] == "tavo" for d in got))
    for method in ("textDocument/hover", "textDocument/completion", "textDocument/definition",
                   "textDocument/documentHighlight"):
        for line, character in ((0, 0), (1, 5), (3, 120), (50, 3)):
            check_true("%s on binary content at %d:%d" % (method, line, character),
                       "result" in c.request_raw(method, at(line, character)))
    check_true("outline and tokens of binary content",
               "result" in c.request_raw("textDocument/documentSymbol", doc()) and
               "result" in c.request_raw("textDocument/semanticTokens/full", doc()))

    # A 10 MB program: checked, answered, in bounded memory.
    big = "PROGRAM big;\r\nVAR x: INTEGER;\r\nBEGIN\r\n" + "  x = x + 1;\r\n" * 760000 + "END.\r\n"
    c.open(URI, big, 3)
    got = c.diagnostics(URI, 3, timeout=60)
    check("a 10 MB program is checked (too large for a .COM file)", [d["code"] for d in got], ["E151"])
    check("hover in a 10 MB program", c.request("textDocument/hover", at(700000, 3)),
          plain("VAR x\nGlobal variable (32-bit integer), declared on line 2."))
    peak = rss_kb(c.proc.pid)
    check_true("memory for a 10 MB program stays below 1 GB", peak < 1 << 20, "(peak %d kB)" % peak)

    # Above the limit: refused with a message, until a smaller text comes.
    c.open(URI, "{" + "x" * (17 << 20) + "}", 4)
    got = c.diagnostics(URI, 4, timeout=60)
    check_true("a 17 MB document is refused with a message",
               len(got) == 1 and "tavo-lsp checks documents of up to 16777216 bytes" in got[0]["message"],
               json.dumps(got)[:300])
    check("requests on it are refused", error_of(c.request_raw("textDocument/hover", at(0, 0)))["code"], FAILED)
    c.change(URI, 5, [{"range": rng(0, 0, 1), "text": ""}])
    check("an incremental change cannot bring it back", len(c.diagnostics(URI, 5)), 1)
    c.change(URI, 6, [{"text": DEMO}])
    check("a change of the whole text brings it back", c.diagnostics(URI, 6), [DEMO_WARNING])
    check("and it answers", c.request("textDocument/hover", at(1, 6)),
          plain("CONST width = 80\nGlobal constant, declared on line 2."))
    check_true("memory after it all stays below 1 GB", rss_kb(c.proc.pid) < 1 << 20)

    # A client may write all its requests before it reads any answer: the
    # server reads on while the answers wait for the client.
    eager = client()
    eager.open(URI, DEMO)
    eager.send_bytes(b"".join(frame(json.dumps({"jsonrpc": "2.0", "id": 1000 + k, "method": "textDocument/hover",
                                                 "params": at(1, 6)}).encode()) for k in range(2000)),
                     "2000 requests", reading=False)
    answers = [eager.response(1000 + k)["result"]["contents"]["value"] for k in range(2000)]
    check("2000 requests written before any answer is read: all answered",
          set(answers), {"CONST width = 80\nGlobal constant, declared on line 2."})
    check("and the document's diagnostics came", eager.diagnostics(URI), [DEMO_WARNING])
    finish(eager)

    # At most 1000 open documents: the 1001st is not kept, with a message.
    many = client()
    for k in range(1000):
        many.open("file:///many/P%d.TVS" % k, "PROGRAM p; BEGIN END.")
    many.open("file:///many/ONE_MORE.TVS", "PROGRAM p; BEGIN END.")
    check("the 1001st open document is refused",
          error_of(many.request_raw("textDocument/hover", at(0, 0, "file:///many/ONE_MORE.TVS")))["code"], -32602)
    check_true("and the client is told", any(m == "window/logMessage" and "1000 documents are open" in p["message"]
                                             for m, p in many.notifications))
    many.notify("textDocument/didClose", doc("file:///many/P0.TVS"))
    many.open("file:///many/ONE_MORE.TVS", "PROGRAM p; BEGIN END.", 2)
    check("after one is closed it opens", many.diagnostics("file:///many/ONE_MORE.TVS", 2), [])
    finish(many)

    check("a request after shutdown", c.request("shutdown"), None)
    check("is an invalid request", error_of(c.request_raw("textDocument/hover", at(0, 0)))["code"], -32600)
    c.notify("exit")
    check("exit after shutdown: status 0", c.wait_exit(), 0)

    c = client()
    c.notify("exit")
    check("exit without shutdown: status 1", c.wait_exit(), 1)

    c = client()
    c.send_bytes(b"Content-Length: 100000000\r\n\r\n{\"jsonrpc\": ")
    check("a client that dies in the middle of a message: status 1", c.wait_exit(), 1)

    c = client()
    c.open(URI, DEMO)
    c.proc.stdout.close()    # the client stops listening
    try:
        for _ in range(50):
            c.send({"jsonrpc": "2.0", "id": 1, "method": "textDocument/hover",
                                         "params": at(1, 6)})
    except BrokenPipeError:
        pass
    check("a client that stops reading: status 1, no signal", c.wait_exit(close_input=False), 1)


GROUPS = {
    "diagnostics": group_diagnostics,
    "hover": group_hover,
    "navigation": group_navigation,
    "rename": group_rename,
    "symbols": group_symbols,
    "completion": group_completion,
    "code_actions": group_code_actions,
    "sync": group_sync,
    "robustness": group_robustness,
}


def main():
    global SERVER
    if len(sys.argv) != 3 or sys.argv[2] not in GROUPS:
        sys.exit("usage: sessions.py TAVO_LSP {%s}" % "|".join(GROUPS))
    SERVER = sys.argv[1]
    try:
        GROUPS[sys.argv[2]]()
    except (TimeoutError, ServerGone, BrokenPipeError) as e:
        traceback.print_exc()
        FAILURES.append("the step after '%s'" % LAST_CHECK[0])
        print("FAIL the step after '%s': %s" % (LAST_CHECK[0], e))
    if FAILURES:
        print("%d failed: %s" % (len(FAILURES), "; ".join(FAILURES)))
        sys.exit(1)


if __name__ == "__main__":
    main()
