#!/usr/bin/env python3
"""Writes student programs with one to three typical mistakes.

    students.py --count N --out DIR [--seed S]

writes DIR/S0001.TVS ... (DOS text, CR LF) and DIR/mistakes.json, which
names for every program its mistakes: the kind and the line it stands on.

Each program is a small correct TAVO program of the kind a course's first
weeks bring (a few variables, maybe a constant and a procedure, assignments,
WRITELN and READLN, IF with and without ELSE, WHILE, FOR and REPEAT loops),
into which one to three mistakes are put, each in a statement of its own:

  semicolon   the ';' at the end of a statement left out
  assign      ':=' for '=' (in an assignment or a FOR)
  equals      '=' for '==' in a condition
  not-equal   '<>' for the comparison of a condition
  quotes      a string in double quotes
  increment   'x++;' for 'INC(x);' or 'x += 1;'
  name        a variable's name misspelt (a letter left out, doubled or two swapped)
  statement   WRITELN, WRITE or READLN misspelt

With --other, the kinds are others that the presentation has no rule of
its own for, to see how the rounds do beyond the list above:

  paren       the ')' of WRITELN, WRITE or READLN left out
  then        THEN (or DO) of an IF, WHILE or FOR left out
  compare     '==' for '=' in an assignment
  keyword     BEGIN or END of a block misspelt

The line of a mistake is the line of the statement that holds it (every
statement stands on a line of its own; an IF, WHILE or FOR has its head on
one line and its body on the next; a CONST declaration counts as one).

Programs differ as students' programs do: keywords in capitals, in small
letters or capitalised, operators with or without blanks around them, a
comment at the end of some lines, loop bodies as one statement or as a
BEGIN ... END block.
"""

import argparse
import json
import os
import random

KEYWORDS = {"PROGRAM", "CONST", "VAR", "BEGIN", "END", "PROCEDURE", "LONGINT", "INTEGER", "SHORTINT", "WORD",
            "BYTE", "IF", "THEN", "ELSE", "REPEAT", "UNTIL", "WHILE", "DO", "FOR", "TO", "DOWNTO", "CLRSCR",
            "WRITE", "WRITELN", "READLN", "GOTOXY", "WHEREX", "WHEREY", "TRUE", "FALSE", "ADD", "SUB", "INC",
            "DEC"}
NAMES = ["total", "count", "number", "score", "guess", "answer", "value", "result", "steps", "width", "height",
         "age", "year", "points", "money", "speed", "sum", "rest", "first", "second", "maximum", "level"]
PROGRAMS = ["lesson", "hello", "sums", "guessing", "table", "loops", "counter", "quiz", "shop", "game"]
TEXTS = ["Hello", "Total: ", "Your guess: ", "Too small", "Too big", "Well done!", "Result: ", "Count: ",
         "Enter a number: ", "Done", "Score: ", "Try again"]
KINDS = ["semicolon", "assign", "equals", "not-equal", "quotes", "increment", "name", "statement"]
OTHER_KINDS = ["paren", "then", "compare", "keyword"]
STATEMENT_TYPOS = {"WRITELN": ["WRITLN", "WRTIELN", "WRITELM", "WIRTELN"], "WRITE": ["WRIET", "WRTE", "WRITTE"],
                   "READLN": ["REDLN", "READNL", "RAEDLN", "READLIN"]}


class Line:
    """One line of the program: its text and the mistakes that fit it."""

    def __init__(self, text, kinds=(), statement=True):
        self.text = text
        self.kinds = list(kinds)
        self.statement = statement


class Program:
    def __init__(self, rng):
        self.rng = rng
        self.vars = rng.sample(NAMES, rng.randint(3, 5))
        self.loop = "i"
        self.lines = []
        self.case = rng.choice(["upper", "upper", "lower", "title"])
        self.tight = rng.random() < 0.3     # x=5 rather than x = 5
        self.comments = rng.random() < 0.3  # { ... } after some lines

    def kw(self, word):
        return {"upper": word, "lower": word.lower(), "title": word.capitalize()}[self.case]

    def op(self, text):
        return text if self.tight else " %s " % text

    def finish(self, line):
        """Some lines end with a comment."""
        if self.comments and self.rng.random() < 0.25 and line.statement:
            line.text += self.rng.choice(["  { next }", " { the count }", "   {again}"])
        return line

    def var(self):
        return self.rng.choice(self.vars)

    def expr(self):
        a, b = self.var(), self.var()
        o = self.op
        return self.rng.choice([str(self.rng.randint(0, 20)), a + o("+") + "1", a + o("*") + "2", a + o("-") + b,
                                a + o("+") + str(self.rng.randint(1, 9)), a + o("/") + "2", b + o("%") + "3"])

    def condition(self):
        op = self.rng.choice(["==", "==", "==", "!=", "<", ">", "<=", ">="])
        return "%s%s%d" % (self.var(), self.op(op), self.rng.randint(0, 20))

    def simple(self, indent):
        """A statement of one line, and the mistakes that fit it."""
        pad = " " * indent
        rng = self.rng
        kind = rng.choice(["assign", "assign", "add", "inc", "write", "write", "writeln", "read"])
        v = self.var()
        k = self.kw
        if kind == "assign":
            return Line("%s%s%s%s;" % (pad, v, self.op("="), self.expr()), ["semicolon", "assign", "name", "compare"])
        if kind == "add":
            return Line("%s%s%s1;" % (pad, v, self.op("+=")), ["semicolon", "increment", "name"])
        if kind == "inc":
            return Line("%s%s(%s);" % (pad, k("INC"), v), ["semicolon", "increment", "name"])
        if kind == "write":
            return Line("%s%s('%s', %s);" % (pad, k(rng.choice(["WRITELN", "WRITE"])), rng.choice(TEXTS), v),
                        ["semicolon", "quotes", "name", "statement", "paren"])
        if kind == "writeln":
            return Line("%s%s('%s');" % (pad, k("WRITELN"), rng.choice(TEXTS)),
                        ["semicolon", "quotes", "statement", "paren"])
        return Line("%s%s(%s);" % (pad, k("READLN"), v), ["semicolon", "name", "statement", "paren"])

    def body(self, indent):
        """A loop's or an IF's statement: one, or a block of two."""
        pad = " " * indent
        if self.rng.random() < 0.3:
            return [Line(pad + self.kw("BEGIN"), ["keyword"]), self.finish(self.simple(indent + 2)),
                    self.finish(self.simple(indent + 2)), Line(pad + self.kw("END") + ";", ["semicolon", "keyword"])]
        return [self.finish(self.simple(indent + 2))]

    def statement(self, indent):
        """The lines of one statement of the main block."""
        rng = self.rng
        pad = " " * indent
        k = self.kw
        shape = rng.choice(["simple"] * 5 + ["if", "ifelse", "while", "for", "repeat"])
        head = ["equals", "not-equal", "name", "then"]
        if shape == "simple":
            return [self.finish(self.simple(indent))]
        if shape == "if":
            return [Line("%s%s %s %s" % (pad, k("IF"), self.condition(), k("THEN")), head)] + self.body(indent)
        if shape == "ifelse":
            return ([Line("%s%s %s %s" % (pad, k("IF"), self.condition(), k("THEN")), head)] + self.body(indent) +
                    [Line(pad + k("ELSE"), statement=False)] + self.body(indent))
        if shape == "while":
            v = self.var()
            return [Line("%s%s %s%s%d %s" % (pad, k("WHILE"), v, self.op(rng.choice(["<", "!=", "<="])),
                                              rng.randint(5, 50), k("DO")), head),
                    Line(pad + k("BEGIN"), statement=False), self.finish(self.simple(indent + 2)),
                    Line("%s%s%s1;" % (pad + "  ", v, self.op("+=")), ["semicolon", "increment", "name"]),
                    Line(pad + k("END") + ";", ["semicolon"])]
        if shape == "for":
            return [Line("%s%s %s%s%d %s %d %s" % (pad, k("FOR"), self.loop, self.op("="), rng.randint(0, 1),
                                                   k("TO"), rng.randint(3, 10), k("DO")), ["assign", "then"])] + self.body(indent)
        v = self.var()
        return [Line(pad + k("REPEAT"), statement=False), self.finish(self.simple(indent + 2)),
                Line("%s%s%s1;" % (pad + "  ", v, self.op("-=")), ["semicolon", "name"]),
                Line("%s%s %s%s0;" % (pad, k("UNTIL"), v, self.op(rng.choice(["<=", "=="]))),
                     ["equals", "not-equal", "semicolon", "name"])]

    def build(self):
        rng = self.rng
        k = self.kw
        self.lines.append(Line("%s %s;" % (k("PROGRAM"), rng.choice(PROGRAMS)), statement=False))
        if rng.random() < 0.4:
            self.lines.append(Line("%s limit%s%d;" % (k("CONST"), self.op("="), rng.randint(5, 20)), ["assign"]))
        self.lines.append(Line("%s %s, %s: %s;" % (k("VAR"), ", ".join(self.vars), self.loop, k("INTEGER")),
                               statement=False))
        if rng.random() < 0.3:
            self.lines += [Line("%s show;" % k("PROCEDURE"), statement=False), Line(k("BEGIN"), statement=False),
                           self.simple(2), Line(k("END") + ";", statement=False)]
        self.lines.append(Line(k("BEGIN"), statement=False))
        for _ in range(rng.randint(6, 14)):
            self.lines += self.statement(2)
        self.lines.append(Line(k("END") + ".", statement=False))


def misspelt(rng, name, taken):
    for _ in range(50):
        i = rng.randrange(len(name))
        how = rng.choice(["drop", "double", "swap"])
        if how == "drop" and len(name) > 3:
            typo = name[:i] + name[i + 1:]
        elif how == "double":
            typo = name[:i] + name[i] + name[i:]
        elif i + 1 < len(name) and name[i] != name[i + 1]:
            typo = name[:i] + name[i + 1] + name[i] + name[i + 2:]
        else:
            continue
        if typo.upper() not in taken:
            return typo
    return None


def make_mistake(rng, line, kind, program):
    """The line's text with the mistake, or None when it cannot be made there."""
    text = line.text
    import re
    code, comment = (text.split("{", 1) + [""])[:2]
    comment = "{" + comment if comment else ""
    def with_comment(changed):
        return None if changed is None else changed + comment
    if kind == "semicolon":
        stripped = code.rstrip()
        return with_comment(stripped[:-1] + code[len(stripped):]) if stripped.endswith(";") else None
    if kind == "assign":
        match = re.search(r"(?<![=!<>+\-*/%:])=(?!=)", code)
        return with_comment(code[:match.start()] + ":=" + code[match.end():]) if match else None
    if kind == "equals":
        return with_comment(code.replace("==", "=", 1)) if "==" in code else None
    if kind == "not-equal":
        for op in ["!=", "==", "<=", ">=", "<", ">"]:
            if op in code:
                return with_comment(code.replace(op, "<>", 1))
        return None
    if kind == "quotes":
        if "'" not in text:
            return None
        first = text.index("'")
        last = text.index("'", first + 1)
        return text[:first] + '"' + text[first + 1:last] + '"' + text[last + 1:]
    if kind == "increment":
        stripped = code.strip()
        pad = code[:len(code) - len(code.lstrip())]
        if stripped.upper().startswith("INC(") and stripped.endswith(");"):
            return with_comment(pad + stripped[4:-2] + "++;")
        match = re.match(r"(\w+)\s*\+=\s*1;$", stripped)
        if match:
            return with_comment(pad + match.group(1) + "++;")
        return None
    if kind == "name":
        taken = KEYWORDS | {v.upper() for v in program.vars} | {"I", "LIMIT", "SHOW"}
        # Names outside string literals and comments only.
        parts = re.split(r"('[^']*'|\{[^}]*\})", text)
        places = [(n, v) for n, part in enumerate(parts) if n % 2 == 0 for v in program.vars
                  if re.search(r"\b%s\b" % v, part)]
        if not places:
            return None
        n, name = rng.choice(places)
        typo = misspelt(rng, name, taken)
        if typo is None:
            return None
        parts[n] = re.sub(r"\b%s\b" % name, typo, parts[n], count=1)
        return "".join(parts)
    if kind == "statement":
        for keyword, typos in STATEMENT_TYPOS.items():
            start = text.strip()[:len(keyword) + 1]
            if start.upper() == keyword + "(":
                typo = program.kw(rng.choice(typos))
                return text.replace(start[:-1], typo, 1)
        return None
    if kind == "paren":
        return with_comment(code.replace(");", ";", 1)) if code.rstrip().endswith(");") else None
    if kind == "then":
        for word in ("THEN", "DO"):
            for spelled in (word, word.lower(), word.capitalize()):
                if code.rstrip().endswith(" " + spelled):
                    return with_comment(code.rstrip()[:-len(spelled) - 1])
        return None
    if kind == "compare":
        match = re.search(r"(?<![=!<>+\-*/%:])=(?!=)", code)
        return with_comment(code[:match.start()] + "==" + code[match.end():]) if match else None
    if kind == "keyword":
        for word, typo in (("BEGIN", "BEGN"), ("END", "EDN")):
            for spelled, wrong in ((word, typo), (word.lower(), typo.lower()), (word.capitalize(), typo.capitalize())):
                if code.strip() in (spelled, spelled + ";"):
                    return with_comment(code.replace(spelled, wrong, 1))
        return None
    raise ValueError(kind)


def student_program(rng, kinds=None):
    kinds = kinds or KINDS
    while True:
        program = Program(rng)
        program.build()
        wanted = rng.randint(1, 3)
        chosen = []
        # Each kind as often as the others: the kind first, then a statement
        # where it can be made.
        for kind in rng.sample(kinds, len(kinds)):
            if len(chosen) == wanted:
                break
            free = [i for i, line in enumerate(program.lines)
                    if kind in line.kinds and all(c["line"] != i + 1 for c in chosen)]
            for i in rng.sample(free, len(free)):
                changed = make_mistake(rng, program.lines[i], kind, program)
                if changed is not None and changed != program.lines[i].text:
                    program.lines[i].text = changed
                    chosen.append({"kind": kind, "line": i + 1})
                    break
        if len(chosen) == wanted:
            text = "".join(line.text + "\r\n" for line in program.lines)
            return text, sorted(chosen, key=lambda m: m["line"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=20)
    parser.add_argument("--other", action="store_true", help="the other kinds of mistakes (see above)")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    index = {}
    for n in range(1, args.count + 1):
        text, mistakes = student_program(rng, OTHER_KINDS if args.other else KINDS)
        name = "S%04d" % n
        with open(os.path.join(args.out, name + ".TVS"), "wb") as f:
            f.write(text.encode("ascii"))
        index[name] = mistakes
    with open(os.path.join(args.out, "mistakes.json"), "w") as f:
        json.dump(index, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
