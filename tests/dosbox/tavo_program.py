"""A TAVO program as a tree, and its rendering as DOS source text.

The tree is made of tuples whose first element names the node:

expressions
    ("num", value)               a literal, value >= 0
    ("name", sym)                a variable or a constant
    ("true",) ("false",) ("wherex",) ("wherey",)
    ("sign", "+"|"-", expr)
    ("bin", op, left, right)     op in + - * / %
    ("paren", expr)              parentheses the program writes for their own sake
statements
    ("assign", sym, op, expr)    op in = += -= *= /= %=
    ("call", proc)
    ("block", [stmt])
    ("if", cond, then, else_or_None)
    ("while", cond, body)
    ("repeat", [stmt], cond)
    ("for", sym, start, "TO"|"DOWNTO", limit, body)
    ("write", newline, items_or_None)   items: bytes (a literal) or expr
    ("readln", sym_or_None)
    ("clrscr",) ("gotoxy", x, y)
    ("add"|"sub", sym, constexpr) ("inc"|"dec", sym)
conditions
    (left, op, right)            op in == != < > <= >=
"""

KEYWORDS = {
    "PROGRAM", "CONST", "VAR", "PROCEDURE", "BEGIN", "END", "LONGINT", "INTEGER", "SHORTINT", "WORD",
    "BYTE", "IF", "THEN", "ELSE", "REPEAT", "UNTIL", "WHILE", "DO", "FOR", "TO", "DOWNTO", "WRITE",
    "WRITELN", "READLN", "CLRSCR", "GOTOXY", "WHEREX", "WHEREY", "TRUE", "FALSE", "ADD", "SUB", "INC",
    "DEC",
}
TYPES = ["LONGINT", "INTEGER", "SHORTINT", "WORD", "BYTE"]


class Sym:
    """A declared name: a variable cell, a constant or a procedure."""

    def __init__(self, name, kind, value=0):
        self.name = name  # as declared; every use may spell it in another case
        self.kind = kind  # "var", "const" or "proc"
        self.value = value  # of a constant
        self.expr = None  # of a constant: its constant expression
        self.type = "LONGINT"
        self.body = None  # of a procedure: its statements
        self.sections = []  # of a procedure: its local VAR and CONST sections


class Program:
    def __init__(self, name):
        self.name = name
        self.sections = []  # ("var", [Sym]) ("const", [Sym]) ("proc", Sym), in source order
        self.main = []


PRECEDENCE = {"+": 1, "-": 1, "*": 2, "/": 2, "%": 2}


class Renderer:
    """Writes a program as source text in a varied but always valid style:
    keywords and names in mixed case, spacing, line breaks and comments."""

    def __init__(self, rng):
        self.rng = rng
        self.out = []
        self.literals = 0

    # Words ---------------------------------------------------------------

    def case(self, word):
        r = self.rng.random()
        if r < 0.55:
            return word.upper() if word.isupper() or word in KEYWORDS else word
        if r < 0.7:
            return word.lower()
        if r < 0.8:
            return word.upper()
        if r < 0.9:
            return word[:1].upper() + word[1:].lower()
        return "".join(c.upper() if self.rng.random() < 0.5 else c.lower() for c in word)

    def kw(self, word):
        return self.case(word).encode()

    def name(self, sym):
        return self.case(sym.name).encode()

    def gap(self):
        """What may stand between two words: blanks, tabs, a comment, a line end."""
        r = self.rng.random()
        if r < 0.85:
            return b" "
        if r < 0.92:
            return b"\t" if self.rng.random() < 0.5 else b"   "
        if r < 0.97:
            return b" " + self.comment() + b" "
        return b"\r\n      "

    def tight(self):
        """Between symbols, where no blank is needed."""
        return b"" if self.rng.random() < 0.4 else self.gap()

    def comment(self):
        texts = [b"{ note }", b"{}", b"{ { a brace opens, none nests }", b"{ 'quoted' text }",
                 b"{ over\r\n  two lines }", b"{ (* *) // }", b"{\t}"]
        return self.rng.choice(texts)

    # Expressions ---------------------------------------------------------

    def number(self, value):
        digits = str(value).encode()
        if self.rng.random() < 0.05:
            digits = b"0" * self.rng.randint(1, 5) + digits
        return digits

    def expr(self, e, min_prec=0):
        """min_prec: the precedence the context needs; 3 means a factor (after a sign)."""
        tag = e[0]
        if tag == "num":
            return self.number(e[1])
        if tag == "name":
            return self.name(e[1])
        if tag in ("true", "false", "wherex", "wherey"):
            return self.kw(tag.upper())
        if tag == "paren":
            return b"(" + self.tight() + self.expr(e[1]) + self.tight() + b")"
        if tag == "sign":
            inner = self.expr(e[2], 3)
            # a blank keeps "- -x" apart, and is allowed anyway
            return e[1].encode() + (b" " if inner[:1] in (b"-", b"+") else self.tight()) + inner
        if tag == "bin":
            prec = PRECEDENCE[e[1]]
            text = (self.expr(e[2], prec) + self.tight() + e[1].encode() + self.tight() +
                    self.expr(e[3], prec + 1))
            if prec < min_prec:
                return b"(" + text + b")"
            return text
        raise ValueError(tag)

    def cond(self, c):
        return self.expr(c[0]) + self.tight() + c[1].encode() + self.tight() + self.expr(c[2])

    # Statements ----------------------------------------------------------

    def line(self, depth, text):
        self.out.append(b"  " * depth + text + b"\r\n")

    def stmt_text(self, s, depth):
        """The statement as a list of lines (without indentation of the first)."""
        tag = s[0]
        k = self.kw
        if tag == "assign":
            return [self.name(s[1]) + self.tight() + s[2].encode() + self.tight() + self.expr(s[3]) + b";"]
        if tag == "call":
            return [self.name(s[1]) + b";"]
        if tag == "block":
            return self.block(s[1], depth) + [b";"]
        if tag == "if":
            if s[3] is not None and opens_else(s[2]):
                then = [b"  " + t for t in self.block([s[2]], depth + 1) + [b";"]]
            else:
                then = self.sub(s[2], depth)
            lines = [k("IF") + self.gap() + self.cond(s[1]) + self.gap() + k("THEN")] + then
            if s[3] is not None:
                lines += [k("ELSE")] + self.sub(s[3], depth)
            return lines
        if tag == "while":
            return [k("WHILE") + self.gap() + self.cond(s[1]) + self.gap() + k("DO")] + self.sub(s[2], depth)
        if tag == "repeat":
            lines = [k("REPEAT")]
            for inner in s[1]:
                lines += [b"  " + t for t in self.stmt_text(inner, depth + 1)]
            return lines + [k("UNTIL") + self.gap() + self.cond(s[2]) + b";"]
        if tag == "for":
            return [k("FOR") + self.gap() + self.name(s[1]) + self.tight() + b"=" + self.tight() +
                    self.expr(s[2]) + self.gap() + k(s[3]) + self.gap() + self.expr(s[4]) + self.gap() +
                    k("DO")] + self.sub(s[5], depth)
        if tag == "write":
            word = k("WRITELN" if s[1] else "WRITE")
            if s[2] is None:
                return [word + b";"]
            items = []
            for item in s[2]:
                if isinstance(item, bytes):
                    self.literals += 1
                    items.append(b"'" + item + b"'")
                else:
                    items.append(self.expr(item))
            sep = b"," + self.tight()
            return [word + self.tight() + b"(" + sep.join(items) + b");"]
        if tag == "readln":
            if s[1] is None:
                return [k("READLN") + b";"]
            return [k("READLN") + self.tight() + b"(" + self.name(s[1]) + b");"]
        if tag == "clrscr":
            return [k("CLRSCR") + b";"]
        if tag == "gotoxy":
            return [k("GOTOXY") + b"(" + self.expr(s[1]) + b"," + self.tight() + self.expr(s[2]) + b");"]
        if tag in ("add", "sub"):
            return [k(tag.upper()) + b"(" + self.name(s[1]) + b"," + self.tight() + self.expr(s[2]) + b");"]
        if tag in ("inc", "dec"):
            return [k(tag.upper()) + b"(" + self.name(s[1]) + b");"]
        raise ValueError(tag)

    def sub(self, s, depth):
        """A statement nested in IF, WHILE or FOR: on the same line or the next."""
        lines = self.stmt_text(s, depth + 1)
        return [b"  " + t for t in lines]

    def block(self, stmts, depth):
        lines = [self.kw("BEGIN")]
        for s in stmts:
            lines += [b"  " + t for t in self.stmt_text(s, depth + 1)]
        return lines + [self.kw("END")]

    def stmts(self, stmts, depth):
        for s in stmts:
            for t in self.stmt_text(s, depth):
                self.line(depth, t)

    # Declarations --------------------------------------------------------

    def var_section(self, syms, depth):
        self.line(depth, self.kw("VAR"))
        groups, i = [], 0
        while i < len(syms):
            n = self.rng.randint(1, 3)
            groups.append(syms[i:i + n])
            i += n
        for g in groups:
            names = (b"," + self.tight()).join(self.name(s) for s in g)
            self.line(depth + 1, names + self.tight() + b":" + self.tight() + self.kw(g[0].type) + b";")

    def const_section(self, syms, depth):
        self.line(depth, self.kw("CONST"))
        for i, s in enumerate(syms):
            last = i == len(syms) - 1
            end = b"" if last and self.rng.random() < 0.3 else b";"
            self.line(depth + 1, self.name(s) + self.tight() + b"=" + self.tight() + self.expr(s.expr) + end)

    def section(self, sec, depth):
        if sec[0] == "var":
            self.var_section(sec[1], depth)
        elif sec[0] == "const":
            self.const_section(sec[1], depth)
        else:
            proc = sec[1]
            self.line(depth, self.kw("PROCEDURE") + b" " + self.name(proc) + b";")
            for local in proc.sections:
                self.section(local, depth + 1)
            self.line(depth, self.kw("BEGIN"))
            self.stmts(proc.body, depth + 1)
            self.line(depth, self.kw("END") + b";")

    def program(self, prog):
        if self.rng.random() < 0.3:
            self.line(0, self.comment())
        self.line(0, self.kw("PROGRAM") + b" " + self.case(prog.name).encode() + b";")
        for sec in prog.sections:
            self.section(sec, 0)
        self.line(0, self.kw("BEGIN"))
        self.stmts(prog.main, 1)
        self.line(0, self.kw("END") + b".")
        return b"".join(self.out)


def opens_else(s):
    """True when an ELSE written after this statement would belong to an IF inside it."""
    tag = s[0]
    if tag == "if":
        return s[3] is None or opens_else(s[3])
    if tag == "while":
        return opens_else(s[2])
    if tag == "for":
        return opens_else(s[5])
    return False


def render(prog, rng):
    """The program's source text (CR LF line ends) and the number of its string literals."""
    r = Renderer(rng)
    text = r.program(prog)
    return text, r.literals
