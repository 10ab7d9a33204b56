"""Random TAVO programs that compile cleanly and end, with their input.

Every program uses the whole language: declarations of every kind in any
order, local names that hide global ones, all statements, arithmetic at the
edges of the 32-bit range, string literals with any byte, READLN of odd
lines, and GOTOXY, CLRSCR, WHEREX and WHEREY where the cursor does not
depend on whether output is redirected.

Programs end by construction: loops count with a variable of their own
that nothing else assigns, recursion is bounded by a depth counter. The model
(tavo_model) runs every program; one it rejects is made again from the next
seed, so the programs kept never divide by zero, run long or hang DOSBox.
"""

import random

import tavo_model
from tavo_model import MIN, Rejected
from tavo_program import KEYWORDS, TYPES, Program, Sym, render

EDGE_VALUES = [2147483647, 2147483646, 1073741824, 1000000000, 999999999, 65536, 65535, 46341, 46340,
               32768, 32767, 256, 255, 128, 100000, 1]
WORDS = [b"Hello", b"x = ", b", ", b" ", b"sum: ", b"-", b"|", b"Result", b"{braces}", b"(* *)", b"//",
         b"a\tb", b"end", b"  ", b"=", b"ok", b"A", b"z"]
# On the screen DOSBox's console returns to column 0 at a line feed and takes
# ESC as the start of an ANSI sequence: programs for a screen comparison
# write neither.
NOT_ON_SCREEN = (10, 27)
MAX_LITERALS = 90  # the compiler takes 100 string literals per program
MULT_CAP = 120  # how often one statement may run, counted over its loops
BUDGET = 2500  # statements run by the main block, estimated from the loop bounds


def lit(v):
    """The expression for any 32-bit value (there are no negative literals)."""
    if v >= 0:
        return ("num", v)
    if v == MIN:
        return ("bin", "-", ("sign", "-", ("num", 2147483647)), ("num", 1))
    return ("sign", "-", ("num", -v))


class Scope:
    """What the statements being made may use."""

    def __init__(self, gen, proc, names):
        self.gen = gen
        self.proc = proc
        self.names = names  # visible symbols, by upper-case name
        self.controls = set(gen.global_controls)  # variables only their own loop or counter assigns
        self.local_vars = []  # control variables made for this block, declared later
        self.cost = 0  # statements run, estimated

    def data_vars(self):
        return [s for s in self.names.values() if s.kind == "var" and s not in self.controls]

    def readable(self):
        return [s for s in self.names.values() if s.kind in ("var", "const")]

    def consts(self):
        return [s for s in self.names.values() if s.kind == "const"]

    def procs(self):
        return [s for s in self.names.values() if s.kind == "proc"]


class Generator:
    def __init__(self, rng, screen=False):
        self.rng = rng
        self.screen = screen
        self.taken_globals = set()
        self.literals = 0
        self.global_controls = set()  # depth counters of recursive procedures

    # Names ---------------------------------------------------------------

    def new_name(self, taken, avoid=()):
        """A name not in `taken` nor in `avoid` (upper case), added to `taken`."""
        rng = self.rng
        first = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_"
        rest = first + "0123456789"
        while True:
            n = rng.choice([1, 1, 2, 3, 4, 5, 6, 8, 10]) if rng.random() < 0.95 else rng.randint(20, 64)
            name = rng.choice(first) + "".join(rng.choice(rest) for _ in range(n - 1))
            if name.upper() not in KEYWORDS and name.upper() not in taken and name.upper() not in avoid:
                taken.add(name.upper())
                return name

    # Expressions ---------------------------------------------------------

    def literal_value(self):
        rng = self.rng
        r = rng.random()
        if r < 0.5:
            return rng.randint(0, 20)
        if r < 0.7:
            return rng.randint(0, 1000)
        if r < 0.88:
            return rng.choice(EDGE_VALUES)
        return rng.randint(0, 2147483647)

    def leaf(self, scope, clean):
        rng = self.rng
        r = rng.random()
        names = scope.readable()
        if r < 0.4 or not names:
            return ("num", self.literal_value())
        if r < 0.88:
            return ("name", rng.choice(names))
        if r < 0.94 or not clean:
            return ("true",) if rng.random() < 0.5 else ("false",)
        return ("wherex",) if rng.random() < 0.5 else ("wherey",)

    def expr(self, scope, depth=2, clean=False):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.3:
            e = self.leaf(scope, clean)
        else:
            r = rng.random()
            if r < 0.15:
                e = ("sign", rng.choice("-+-"), self.expr(scope, depth - 1, clean))
            elif r < 0.22:
                e = ("paren", self.expr(scope, depth - 1, clean))
            else:
                op = rng.choice("+-*+-*/%")
                left = self.expr(scope, depth - 1, clean)
                right = self.divisor(scope, depth - 1, clean) if op in "/%" else self.expr(scope, depth - 1, clean)
                e = ("bin", op, left, right)
        if rng.random() < 0.03:
            e = ("sign", "-", ("sign", "-", e))
        return e

    def divisor(self, scope, depth, clean):
        """Mostly never zero (a divide error hangs DOSBox); the model rejects the rest."""
        rng = self.rng
        r = rng.random()
        if r < 0.5:
            d = ("num", rng.choice([1, 2, 3, 7, 10, 16, 100, 65536, 2147483647, rng.randint(1, 1000)]))
            return ("sign", "-", d) if rng.random() < 0.4 else d
        if r < 0.93:
            k = rng.randint(2, 9)
            j = rng.randint(1, 5)
            e = ("paren", ("bin", "+", ("bin", "%", self.expr(scope, depth, clean), ("num", k)), ("num", k + j)))
            return ("sign", "-", e) if rng.random() < 0.4 else e
        return self.expr(scope, depth, clean)

    def bounded(self, scope, k):
        """An expression between -(k-1) and k-1."""
        return ("paren", ("bin", "%", self.expr(scope, 1), ("num", k)))

    def const_expr(self, scope, depth=2):
        """A constant expression and its value; divisors are never zero."""
        rng = self.rng
        consts = scope.consts()
        while True:
            if depth <= 0 or rng.random() < 0.35:
                if consts and rng.random() < 0.4:
                    e = ("name", rng.choice(consts))
                else:
                    e = ("num", self.literal_value())
            else:
                r = rng.random()
                if r < 0.2:
                    e = ("sign", "-", self.const_expr(scope, depth - 1)[0])
                elif r < 0.25:
                    e = ("paren", self.const_expr(scope, depth - 1)[0])
                else:
                    e = ("bin", rng.choice("+-*/%"), self.const_expr(scope, depth - 1)[0],
                         self.const_expr(scope, depth - 1)[0])
            try:
                return e, tavo_model.constant_value(e)
            except Rejected:
                continue

    def cond(self, scope, clean=False):
        return (self.expr(scope, 2, clean), self.rng.choice(["==", "!=", "<", ">", "<=", ">="]),
                self.expr(scope, 2, clean))

    # Strings ---------------------------------------------------------------

    def string(self):
        text = self.any_string()
        return bytes(c for c in text if c not in NOT_ON_SCREEN) if self.screen else text

    def any_string(self):
        rng = self.rng
        r = rng.random()
        if r < 0.45:
            return rng.choice(WORDS)
        if r < 0.65:
            return bytes(rng.choice([c for c in range(32, 127) if c != 39]) for _ in range(rng.randint(1, 30)))
        if r < 0.72:
            return b""
        if r < 0.86:
            return bytes(rng.choice([c for c in range(1, 256) if c not in (10, 13, 39)])
                         for _ in range(rng.randint(1, 20)))
        if r < 0.9:
            return b"before\0after"  # a byte 0 ends the printed text
        if r < 0.95:
            return b"line\nfeed"
        return bytes(rng.choice(b"abcdefghij ") for _ in range(rng.randint(200, 1024)))

    # Statements ------------------------------------------------------------

    def control_var(self, scope):
        """A fresh variable for one loop, declared where the block's variables are."""
        # a name no statement made so far can mean anything else
        sym = Sym(self.new_name(scope.gen_taken, scope.names), "var")
        sym.type = self.rng.choice(TYPES)
        scope.names[sym.name.upper()] = sym
        scope.controls.add(sym)
        scope.local_vars.append(sym)
        return sym

    def stmts(self, scope, n, depth, mult, clean):
        out = []
        for _ in range(n):
            s, clean = self.stmt(scope, depth, mult, clean)
            out.extend(s)
        return out, clean

    def stmt(self, scope, depth, mult, clean):
        """A few statements (a list) and whether the cursor is still clean after them."""
        rng = self.rng
        scope.cost += mult
        kinds = ["assign"] * 30 + ["write"] * 18 + ["inplace"] * 5 + ["readln"] * 5 + ["gotoxy"] * 5
        kinds += ["clrscr"]
        if clean:
            kinds += ["probe"] * 12
        if depth < 3:
            kinds += ["if"] * 9 + ["block"] * 2
            if mult * 6 <= MULT_CAP:
                kinds += ["for"] * 6 + ["while"] * 4 + ["repeat"] * 4
        callable_procs = [p for p in scope.procs() if scope.cost + mult * p.cost <= BUDGET and p is not scope.proc]
        if callable_procs:
            kinds += ["call"] * 6
        kind = rng.choice(kinds)
        data = scope.data_vars()
        if kind == "assign" and data:
            op = rng.choice(["=", "=", "=", "+=", "-=", "*=", "/=", "%="])
            e = self.divisor(scope, 2, clean) if op in ("/=", "%=") else self.expr(scope, rng.randint(0, 3), clean)
            return [("assign", rng.choice(data), op, e)], clean
        if kind == "inplace" and data:
            v = rng.choice(data)
            r = rng.random()
            if r < 0.5:
                return [(rng.choice(["add", "sub"]), v, self.const_expr(scope)[0])], clean
            return [(rng.choice(["inc", "dec"]), v)], clean
        if kind == "readln":
            target = rng.choice(data) if data and rng.random() < 0.85 else None
            return [("readln", target)], False
        if kind == "gotoxy":
            return [("gotoxy", self.expr(scope, 2, clean), self.expr(scope, 2, clean))], True
        if kind == "clrscr":
            return [("clrscr",)], True
        if kind == "probe":
            return self.probe(scope, data), False
        if kind == "if":
            c = self.cond(scope, clean)
            then, clean_then = self.branch(scope, depth, mult, clean)
            if rng.random() < 0.5:
                other, clean_other = self.branch(scope, depth, mult, clean)
                return [("if", c, then, other)], clean_then and clean_other
            return [("if", c, then, None)], clean and clean_then
        if kind == "block":
            body, clean = self.stmts(scope, rng.randint(0, 4), depth + 1, mult, clean)
            return [("block", body)], clean
        if kind in ("for", "while", "repeat"):
            return getattr(self, "loop_" + kind)(scope, depth, mult), False
        if kind == "call":
            p = rng.choice(callable_procs)
            scope.cost += mult * p.cost
            return [("call", p)], clean and p.quiet
        return self.write(scope, clean)

    def probe(self, scope, data):
        """Reads the cursor right after GOTOXY or CLRSCR."""
        rng = self.rng
        x, y = ("wherex",), ("wherey",)
        r = rng.random()
        if r < 0.4 or not data:
            return [("write", rng.random() < 0.5, [rng.choice([x, y]), b" "])]
        if r < 0.7:
            v = rng.choice(data)
            return [("assign", v, "=", ("bin", "+", ("bin", "*", x, ("num", 1000)), y)), ("write", True, [("name", v)])]
        return [("gotoxy", ("bin", "+", x, ("num", rng.randint(0, 90))), ("bin", "-", y, ("num", rng.randint(0, 3)))),
                ("write", False, [y])]

    def branch(self, scope, depth, mult, clean):
        body, clean = self.stmt(scope, depth + 1, mult, clean)
        if len(body) == 1 and self.rng.random() < 0.7:
            return body[0], clean
        return ("block", body), clean

    def write(self, scope, clean):
        rng = self.rng
        newline = rng.random() < 0.5
        if rng.random() < 0.1:
            return [("write", newline, None)], clean and not newline
        items = []
        for _ in range(rng.randint(1, 4)):
            if rng.random() < 0.45 and self.literals < MAX_LITERALS:
                self.literals += 1
                items.append(self.string())
            else:
                items.append(self.expr(scope, rng.randint(0, 3), False))
        # an expression is evaluated before anything of its statement is printed
        if clean and rng.random() < 0.3:
            items[0] = ("wherex",) if rng.random() < 0.5 else ("wherey",)
        prints = newline or any(not isinstance(i, bytes) or i.split(b"\0")[0] for i in items)
        return [("write", newline, items)], clean and not prints

    def loop_body(self, scope, depth, mult):
        body, _ = self.stmts(scope, self.rng.randint(1, 4), depth + 1, mult, False)
        return body

    def passes(self, mult):
        return self.rng.randint(0, max(0, min(6, MULT_CAP // mult - 1)))

    def loop_for(self, scope, depth, mult):
        rng = self.rng
        v = self.control_var(scope)
        n = self.passes(mult)
        r = rng.random()
        if r < 0.5:
            start = rng.randint(-10, 10)
        elif r < 0.65:
            start = 2147483647 - n - rng.randint(1, 3)
        elif r < 0.8:
            start = MIN + n + rng.randint(1, 3)
        else:
            start = None
        down = rng.random() < 0.4
        if start is None:
            # the start is computed: between -4 and 4
            start_e = self.bounded(scope, 5)
            limit_e = lit(rng.randint(-6, 4 + n) if not down else rng.randint(-4 - n, 6))
            passes = 9 + n
        else:
            start_e = lit(start)
            count = n if rng.random() < 0.9 else -rng.randint(0, 50)  # no pass at all
            limit = max(MIN, min(2147483647, start - (count - 1) if down else start + (count - 1)))
            # a limit at the end of the range is never passed: the variable wraps
            if down and limit == MIN:
                limit = MIN + 1
            if not down and limit == 2147483647:
                limit = 2147483646
            limit_e = lit(limit)
            passes = max(n, 0)
        body = self.loop_body(scope, depth, mult * max(1, passes))
        if rng.random() < 0.1:  # assigning the variable in the body ends the loop sooner
            body.append(("inc" if not down else "dec", v))
        body_stmt = body[0] if len(body) == 1 else ("block", body)
        return [("for", v, start_e, "DOWNTO" if down else "TO", limit_e, body_stmt)]

    def loop_while(self, scope, depth, mult):
        rng = self.rng
        c = self.control_var(scope)
        n = self.passes(mult)
        body = self.loop_body(scope, depth, mult * max(1, n))
        if rng.random() < 0.5:
            init = lit(n) if rng.random() < 0.7 else self.bounded(scope, n + 1)
            step = rng.choice([("dec", c), ("assign", c, "-=", ("num", 1)), ("sub", c, ("num", 1)),
                               ("assign", c, "=", ("bin", "-", ("name", c), ("num", 1)))])
            cond = rng.choice([(("name", c), ">", ("num", 0)), (("num", 0), "<", ("name", c)),
                               (("name", c), ">=", ("num", 1))])
        else:
            init = ("num", 0)
            step = rng.choice([("inc", c), ("assign", c, "+=", ("num", 1)), ("add", c, ("num", 1))])
            cond = rng.choice([(("name", c), "<", lit(n)), (("name", c), "!=", lit(n)), (lit(n), ">", ("name", c))])
        body = body + [step] if rng.random() < 0.6 else [step] + body
        return [("assign", c, "=", init), ("while", cond, ("block", body))]

    def loop_repeat(self, scope, depth, mult):
        rng = self.rng
        if rng.random() < 0.1:
            return [("repeat", [], (("true",), "==", ("true",)))]  # no statements, one pass
        c = self.control_var(scope)
        n = self.passes(mult)
        body = self.loop_body(scope, depth, mult * max(1, n))
        body.append(("inc", c) if rng.random() < 0.5 else ("assign", c, "+=", ("num", 1)))
        cond = rng.choice([(("name", c), ">=", lit(n)), (lit(n), "<=", ("name", c))])
        return [("assign", c, "=", ("num", 0)), ("repeat", body, cond)]

    # Declarations ----------------------------------------------------------

    def var_syms(self, taken, names, count, hide_from=None):
        syms = []
        for _ in range(count):
            if hide_from and self.rng.random() < 0.3:
                hidden = [s for s in hide_from.values()
                          if s.kind != "proc" and s not in self.global_controls and s.name.upper() not in taken]
                if hidden:
                    name = self.rng.choice(hidden).name
                    taken.add(name.upper())
                else:
                    name = self.new_name(taken)
            else:
                name = self.new_name(taken)
            s = Sym(name, "var")
            s.type = self.rng.choice(TYPES)
            names[name.upper()] = s
            syms.append(s)
        return syms

    def const_syms(self, scope, taken, count):
        syms = []
        for _ in range(count):
            s = Sym(self.new_name(taken), "const")
            s.expr, s.value = self.const_expr(scope)
            scope.names[s.name.upper()] = s
            syms.append(s)
        return syms

    def procedure(self, prog, globals_):
        rng = self.rng
        proc = Sym(self.new_name(self.taken_globals), "proc")
        proc.cost = 0
        proc.quiet = True  # its own call adds no output of its own
        recursive = rng.random() < 0.3
        if recursive:
            depth_var = Sym(self.new_name(self.taken_globals), "var")
            globals_[depth_var.name.upper()] = depth_var
            self.global_controls.add(depth_var)
            prog.sections.append(("var", [depth_var]))
        names = dict(globals_)
        scope = Scope(self, proc, names)
        # the body calls the procedure by its name and counts with depth_var
        scope.gen_taken = {proc.name.upper()} | ({depth_var.name.upper()} if recursive else set())
        for _ in range(rng.randint(0, 3)):
            if rng.random() < 0.6:
                proc.sections.append(("var", self.var_syms(scope.gen_taken, names, rng.randint(1, 3), globals_)))
            else:
                proc.sections.append(("const", self.const_syms(scope, scope.gen_taken, rng.randint(1, 2))))
        globals_[proc.name.upper()] = proc
        names[proc.name.upper()] = proc
        body, _ = self.stmts(scope, rng.randint(1, 7), 0, 1, False)
        if recursive:
            # the call may write: the statements after it start with an unknown cursor
            levels = rng.randint(1, 4)
            guard = ("if", (("name", depth_var), "<", ("num", levels)),
                     ("block", [("inc", depth_var), ("call", proc), ("dec", depth_var)]), None)
            after, _ = self.stmts(scope, rng.randint(0, 3), 0, 1, False)
            body += [guard] + after
            scope.cost *= levels + 1
        if scope.local_vars:
            proc.sections.append(("var", scope.local_vars))
        proc.body = body
        proc.cost = max(1, scope.cost)
        proc.quiet = not any(may_output(s) for s in body)
        prog.sections.append(("proc", proc))

    def program(self):
        rng = self.rng
        prog = Program(self.new_name(set()))
        globals_ = {}
        top = Scope(self, None, globals_)
        top.gen_taken = self.taken_globals
        if rng.random() < 0.1:  # the program's name is free for a variable
            same = Sym(prog.name, "var")
            self.taken_globals.add(prog.name.upper())
            globals_[prog.name.upper()] = same
            prog.sections.append(("var", [same]))
        else:
            self.taken_globals.add(prog.name.upper())
        for _ in range(rng.randint(1, 8)):
            r = rng.random()
            if r < 0.35:
                prog.sections.append(("var", self.var_syms(self.taken_globals, globals_, rng.randint(1, 5))))
            elif r < 0.55:
                prog.sections.append(("const", self.const_syms(top, self.taken_globals, rng.randint(1, 3))))
            else:
                self.procedure(prog, globals_)
        if not any(s.kind == "var" for s in globals_.values()):
            prog.sections.insert(0, ("var", self.var_syms(self.taken_globals, globals_, rng.randint(1, 4))))
        top.names = dict(globals_)
        top.controls = set(self.global_controls)
        prog.main, _ = self.stmts(top, rng.randint(5, 40), 0, 1, False)
        if top.local_vars:
            prog.sections.append(("var", top.local_vars))
        return prog


def may_output(s):
    """Whether running the statement can write to standard output."""
    tag = s[0]
    if tag in ("write", "readln"):
        return True
    if tag == "call":
        return not s[1].quiet
    if tag == "block":
        return any(may_output(t) for t in s[1])
    if tag == "repeat":
        return any(may_output(t) for t in s[1])
    if tag == "if":
        return may_output(s[2]) or (s[3] is not None and may_output(s[3]))
    if tag == "while":
        return may_output(s[2])
    if tag == "for":
        return may_output(s[5])
    return False


class InputSource:
    """Makes up the lines READLN reads; after `limit` lines the input ends."""

    def __init__(self, rng, limit, screen=False):
        self.rng = rng
        self.limit = limit
        self.screen = screen
        self.lines = []

    def __call__(self):
        if self.limit is not None and len(self.lines) >= self.limit:
            return None
        line = input_line(self.rng)
        if self.screen:
            line = bytes(c for c in line if c not in NOT_ON_SCREEN)
        self.lines.append(line)
        return line

    def data(self):
        # lines end with a lone CR, as the Enter key ends them
        return b"".join(line + b"\r" for line in self.lines)


def input_line(rng):
    r = rng.random()
    if r < 0.4:
        v = rng.choice([rng.randint(0, 100), rng.randint(0, 2147483647), rng.choice(EDGE_VALUES)])
        return (b"-" if rng.random() < 0.3 else b"") + str(v).encode()
    if r < 0.48:
        return (b"-" if rng.random() < 0.3 else b"") + b"".join(
            rng.choice(b"0123456789").to_bytes(1, "little") for _ in range(rng.randint(11, 40)))
    if r < 0.55:
        return b""
    if r < 0.58:
        return b"-"
    if r < 0.68:
        return rng.choice([b" 5", b"+5", b"12ab", b"5 ", b"--3", b"-a", b"2147483648", b"-2147483648",
                           b"4294967296", b"007", b"\t9", b"1 000"])
    if r < 0.78:
        return bytes(rng.choice([c for c in range(256) if c not in (8, 10, 13)]) for _ in range(rng.randint(1, 20)))
    if r < 0.88:
        text = bytearray()
        for _ in range(rng.randint(1, 8)):
            text += rng.choice([b"\b", b"1", b"2", b"-", b"9", b"x"])
        return bytes(text)
    if r < 0.93:
        return bytes(rng.choice(b"0123456789") for _ in range(rng.randint(200, 254)))
    return bytes(rng.choice(b"0123456789") for _ in range(rng.randint(1, 9)))


def generate(seed, index, past_end_share=0.15, screen=False, attempts=50):
    """Program number `index` of a run: its source, its input and what the
    model says it writes. Returns a dict; `rejected` counts the discarded tries.
    screen: for a comparison of screens (no line feed, no ESC, no row 25)."""
    rejected = {}
    for attempt in range(attempts):
        rng = random.Random(f"{seed}:{index}:{attempt}")
        gen = Generator(rng, screen)
        prog = gen.program()
        limit = rng.randint(1, 3) if rng.random() < past_end_share else None
        source = InputSource(rng, limit, screen)
        try:
            result = tavo_model.run(prog, source, no_row_25=screen)
        except Rejected as e:
            rejected[str(e)] = rejected.get(str(e), 0) + 1
            continue
        text, literals = render(prog, rng)
        if literals > 100:
            rejected["too many literals"] = rejected.get("too many literals", 0) + 1
            continue
        return {
            "source": text,
            "input": source.data(),
            "expected": bytes(result.out),
            "past_end_reads": list(result.past_end_reads),
            "steps": result.steps,
            "rejected": rejected,
        }
    raise RuntimeError(f"program {index} of seed {seed}: no usable program in {attempts} tries: {rejected}")
