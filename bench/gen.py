#!/usr/bin/env python3
"""Writes one benchmark program in three languages from one model.

    gen.py --bytes N --out DIR [--name NAME] [--seed S]

writes DIR/NAME.TVS (TAVO, CR LF), DIR/NAME.pas (Free Pascal) and DIR/NAME.c
(C for TinyCC). The TAVO text is grown until it holds about N bytes; the two
other texts are rendered from the same statements.

The model is a TAVO program within the language's limits: global constants
and variables, procedures with local constants and variables, nested IF,
WHILE, FOR and REPEAT, assignments with every operator, INC/DEC/ADD/SUB,
procedure calls and WRITE/WRITELN with numbers and string literals (at most
100 literals in the whole program, so only some WRITEs carry one).

All three programs compute and print the same thing:
  * integers are 32-bit and wrap. C keeps every value in `u32` (unsigned
    wrap-around is defined) and reads it as `int` where the sign matters:
    comparisons, division, remainder and printing. Free Pascal evaluates
    longint arithmetic in 64 bits on x86_64, so the Pascal text truncates
    with `longint(...)` at the same places; +, - and * need no care since
    their low 32 bits are the same either way.
  * division and remainder only by positive constants, so nothing traps.
  * a TAVO FOR steps its variable before the body (the body sees start+1 up
    to limit+1); Pascal and C spell that loop out with while/for.
  * TAVO locals are static cells, Pascal and C locals are not: every
    procedure sets all its locals first, so the difference never shows.
  * loop counters are reserved locals that no other statement assigns, so
    every loop ends; procedures call only earlier ones, outside loops.
"""

import argparse
import os
import random
import sys

MAX_GLOBALS = 200
MAX_LOCALS = 50
MAX_STRINGS = 100
MAX_DEPTH = 3            # nesting of compound statements inside a procedure
PASCAL_PART = 2000       # most lines of one Pascal procedure (see split_pascal_body)

GLOBAL_STEMS = ["total", "count", "level", "score", "width", "height", "speed", "offset",
                "weight", "amount", "carry", "limit", "delta", "factor", "stock", "price"]
LOCAL_STEMS = ["acc", "tmp", "val", "cur", "prev", "part", "rest", "item", "sum", "idx",
               "lo", "hi"]
PROC_STEMS = ["Compute", "Update", "Scan", "Report", "Adjust", "Balance", "Collect", "Reduce",
              "Mix", "Shift"]
WORDS = ["Total", "Count", "Level", "Result", "Value", "Step", "Round", "Check", "Sum",
         "Stage", "Pass", "Mark", "Point", "Score", "Line"]

CMP_TAVO = {"==": "==", "!=": "!=", "<": "<", ">": ">", "<=": "<=", ">=": ">="}
CMP_PAS = {"==": "=", "!=": "<>", "<": "<", ">": ">", "<=": "<=", ">=": ">="}
CMP_C = {"==": "==", "!=": "!=", "<": "<", ">": ">", "<=": "<=", ">=": ">="}


# ---------------------------------------------------------------- expressions
# An expression node is a tuple:
#   ("num", v)  ("const", name)  ("var", name)  ("bool", 0|1)
#   ("neg", node)  (op, left, right) with op in + - * / %
# Every binary node has a variable on at least one side, so no compiler can
# fold constants into something out of range; / and % take a positive
# constant on the right.

def has_var(e):
    k = e[0]
    if k == "var":
        return True
    if k in ("num", "const", "bool"):
        return False
    if k == "neg":
        return has_var(e[1])
    return has_var(e[1]) or has_var(e[2])


class Renderer:
    """Renders expressions, conditions and statements in the three languages."""

    # -- TAVO
    def t_expr(self, e, prec=0):
        k = e[0]
        if k == "num":
            return str(e[1])
        if k in ("const", "var"):
            return e[1]
        if k == "bool":
            return "TRUE" if e[1] else "FALSE"
        if k == "neg":
            return "-" + self.t_expr(e[1], 3)
        p = 1 if k in "+-" else 2
        s = self.t_expr(e[1], p) + " " + k + " " + self.t_expr(e[2], p + 1)
        return "(" + s + ")" if p < prec else s

    # -- Pascal: longint(...) wherever a 64-bit intermediate would show
    def p_expr(self, e, prec=0):
        k = e[0]
        if k == "num":
            return str(e[1])
        if k in ("const", "var"):
            return e[1]
        if k == "bool":
            return str(e[1])
        if k == "neg":
            return "(-" + self.p_expr(e[1], 3) + ")"
        p = 1 if k in "+-" else 2
        if k in "/%":
            left = self.p_narrow(e[1])
            s = left + (" div " if k == "/" else " mod ") + self.p_expr(e[2], 3)
        else:
            s = self.p_expr(e[1], p) + " " + k + " " + self.p_expr(e[2], p + 1)
        return "(" + s + ")" if p < prec else s

    def p_narrow(self, e):
        if e[0] in ("var", "num", "const", "bool"):
            return self.p_expr(e, 3)
        return "longint(" + self.p_expr(e) + ")"

    # -- C: u32 values, (int) where the sign matters
    def c_expr(self, e, prec=0):
        k = e[0]
        if k == "num":
            return str(e[1]) + "u"
        if k in ("const", "var"):
            return e[1]
        if k == "bool":
            return "1u" if e[1] else "0u"
        if k == "neg":
            return "-" + self.c_expr(e[1], 3)
        p = 1 if k in "+-" else 2
        if k in "/%":
            s = "(u32)(" + self.c_signed(e[1]) + " " + k + " " + self.c_signed(e[2]) + ")"
            return s
        s = self.c_expr(e[1], p) + " " + k + " " + self.c_expr(e[2], p + 1)
        return "(" + s + ")" if p < prec else s

    def c_signed(self, e):
        if e[0] == "const":
            return e[1]
        if e[0] == "num":
            return str(e[1])
        if e[0] == "var":
            return "(int)" + e[1]
        return "(int)(" + self.c_expr(e) + ")"

    def cond(self, c):
        op, l, r = c
        t = self.t_expr(l) + " " + CMP_TAVO[op] + " " + self.t_expr(r)
        p = self.p_narrow(l) + " " + CMP_PAS[op] + " " + self.p_narrow(r)
        cc = self.c_signed(l) + " " + CMP_C[op] + " " + self.c_signed(r)
        return t, p, cc


# ------------------------------------------------------------------- program

class Out:
    """The three texts, written line by line with the same indentation."""

    def __init__(self):
        self.t, self.p, self.c = [], [], []
        self.t_bytes = 0

    def line(self, ind, t, p, c):
        pad = "  " * ind
        if t is not None:
            s = pad + t
            self.t.append(s)
            self.t_bytes += len(s) + 2
        if p is not None:
            self.p.append(pad + p)
        if c is not None:
            self.c.append(pad + c)


class Generator:
    def __init__(self, target_bytes, seed, name, pascal_part=PASCAL_PART):
        self.pascal_part = pascal_part
        self.rnd = random.Random(seed)
        self.target = target_bytes
        self.name = name
        self.r = Renderer()
        self.o = Out()
        self.strings_used = 0
        # Globals: constants, variables, procedures, within 200 together.
        self.nconst = 24
        self.nvar = 40
        self.nproc = 120 if target_bytes >= 400_000 else max(4, target_bytes // 4000)
        assert self.nconst + self.nvar + self.nproc <= MAX_GLOBALS
        self.consts = {}      # name -> value (all positive)
        self.gconsts = []
        self.gvars = []
        self.procs = []
        self.leaf_procs = []

    # ---- leaves
    def rnd_num(self):
        x = self.rnd.random()
        if x < 0.6:
            return self.rnd.randint(0, 99)
        if x < 0.95:
            return self.rnd.randint(100, 99999)
        return self.rnd.randint(100000, 2147483647)

    def leaf(self, scope):
        x = self.rnd.random()
        if x < 0.55:
            return ("var", self.rnd.choice(scope["readable"]))
        if x < 0.8:
            return ("num", self.rnd_num())
        if x < 0.97:
            return ("const", self.rnd.choice(scope["consts"]))
        return ("bool", self.rnd.randint(0, 1))

    def var_leaf(self, scope):
        return ("var", self.rnd.choice(scope["readable"]))

    def divisor(self, scope):
        if self.rnd.random() < 0.6:
            return ("num", self.rnd.randint(2, 13))
        return ("const", self.rnd.choice(scope["consts"]))

    def expr(self, scope, depth):
        if depth <= 0 or self.rnd.random() < 0.3:
            e = self.leaf(scope)
            if e[0] in ("var", "num") and self.rnd.random() < 0.05:
                e = ("neg", e)
            return e
        op = self.rnd.choices("+-*/%", weights=[5, 4, 3, 1.5, 1])[0]
        if op in "/%":
            left = self.expr(scope, depth - 1)
            if not has_var(left):
                left = self.var_leaf(scope)
            return (op, left, self.divisor(scope))
        left = self.expr(scope, depth - 1)
        right = self.expr(scope, depth - 1)
        if not has_var(left) and not has_var(right):
            if self.rnd.random() < 0.5:
                left = self.var_leaf(scope)
            else:
                right = self.var_leaf(scope)
        return (op, left, right)

    def condition(self, scope):
        op = self.rnd.choice(list(CMP_TAVO))
        left = self.expr(scope, 1)
        if not has_var(left):
            left = self.var_leaf(scope)
        return (op, left, self.expr(scope, 1))

    # ---- statements
    def new_string(self):
        self.strings_used += 1
        assert self.strings_used <= MAX_STRINGS
        words = self.rnd.sample(WORDS, self.rnd.randint(1, 3))
        return " ".join(words) + ": "

    def assignment(self, scope, ind):
        o, r = self.o, self.r
        v = self.rnd.choice(scope["writable"])
        x = self.rnd.random()
        if x < 0.55:
            e = self.expr(scope, 3)
            o.line(ind, f"{v} = {r.t_expr(e)};", f"{v} := {r.p_expr(e)};", f"{v} = {r.c_expr(e)};")
        elif x < 0.85:
            op = self.rnd.choice("+-*")
            e = self.expr(scope, 2)
            o.line(ind, f"{v} {op}= {r.t_expr(e)};", f"{v} := {v} {op} {r.p_expr(e, 2 if op in '+-' else 3)};",
                   f"{v} {op}= {r.c_expr(e)};")
        else:
            op = self.rnd.choice("/%")
            d = self.divisor(scope)
            pas = "div" if op == "/" else "mod"
            o.line(ind, f"{v} {op}= {r.t_expr(d)};", f"{v} := {v} {pas} {r.p_expr(d)};",
                   f"{v} = (u32)((int){v} {op} {r.c_expr(d) if d[0] == 'const' else d[1]});")

    def inplace(self, scope, ind):
        o = self.o
        v = self.rnd.choice(scope["writable"])
        x = self.rnd.random()
        if x < 0.3:
            o.line(ind, f"INC({v});", f"inc({v});", f"{v}++;")
        elif x < 0.5:
            o.line(ind, f"DEC({v});", f"dec({v});", f"{v}--;")
        else:
            kw = "ADD" if x < 0.8 else "SUB"
            c = self.rnd.choice(scope["consts"])
            k = self.rnd.randint(1, 50)
            op = "+" if kw == "ADD" else "-"
            o.line(ind, f"{kw}({v}, {c} * {k});", f"{v} := {v} {op} {c} * {k};",
                   f"{v} {op}= {c} * {k}u;")

    def write(self, scope, ind, allow_string):
        o, r = self.o, self.r
        n = self.rnd.randint(1, 2)
        items = [self.expr(scope, 1) for _ in range(n)]
        newline = self.rnd.random() < 0.6
        text = self.new_string() if allow_string else None
        t_items = ([f"'{text}'"] if text else []) + [r.t_expr(e) for e in items]
        p_items = ([f"'{text}'"] if text else []) + [r.p_narrow(e) if e[0] != "var" else e[1]
                                                     for e in items]
        fmt = (text or "") + "%d" * n + ("\\n" if newline else "")
        c_args = ", ".join(r.c_signed(e) if e[0] != "var" else "(int)" + e[1] for e in items)
        kw_t = "WRITELN" if newline else "WRITE"
        kw_p = "writeln" if newline else "write"
        o.line(ind, f"{kw_t}({', '.join(t_items)});", f"{kw_p}({', '.join(p_items)});",
               f'printf("{fmt}", {c_args});')

    def simple(self, scope, ind):
        x = self.rnd.random()
        if x < 0.62:
            self.assignment(scope, ind)
        elif x < 0.82:
            self.inplace(scope, ind)
        else:
            self.write(scope, ind, False)

    def body(self, scope, ind, depth, lo, hi):
        """A BEGIN ... END block's statements."""
        for _ in range(self.rnd.randint(lo, hi)):
            self.statement(scope, ind, depth)

    def block(self, scope, ind, depth, tail=None):
        """BEGIN statements END; in TAVO, the same as a compound elsewhere.
        `tail` is one more line (t, p, c) closing the body, e.g. a counter step."""
        o = self.o
        o.line(ind, "BEGIN", "begin", "{")
        self.body(scope, ind + 1, depth, 1, 4)
        if tail:
            o.line(ind + 1, *tail)
        return ind

    def statement(self, scope, ind, depth):
        if depth >= MAX_DEPTH or self.rnd.random() < 0.55:
            self.simple(scope, ind)
            return
        kind = self.rnd.choices(["if", "while", "for", "repeat"], weights=[4, 2, 3, 2])[0]
        getattr(self, "st_" + kind)(scope, ind, depth)

    def st_if(self, scope, ind, depth):
        o, r = self.o, self.r
        t, p, c = r.cond(self.condition(scope))
        has_else = self.rnd.random() < 0.4
        if self.rnd.random() < 0.5:
            # IF ... THEN one statement
            o.line(ind, f"IF {t} THEN", f"if {p} then", f"if ({c})")
            if has_else:
                self.simple_no_semicolon_pascal(scope, ind + 1)
                o.line(ind, "ELSE", "else", "else")
                self.simple(scope, ind + 1)
            else:
                self.simple(scope, ind + 1)
            return
        o.line(ind, f"IF {t} THEN", f"if {p} then", f"if ({c})")
        self.block(scope, ind, depth + 1)
        if has_else:
            o.line(ind, "END;", "end", "}")
            o.line(ind, "ELSE", "else", "else")
            self.block(scope, ind, depth + 1)
        o.line(ind, "END;", "end;", "}")

    def simple_no_semicolon_pascal(self, scope, ind):
        """A simple statement before ELSE: Pascal takes no ';' there."""
        self.simple(scope, ind)
        p = self.o.p[-1]
        assert p.endswith(";")
        self.o.p[-1] = p[:-1]

    def st_while(self, scope, ind, depth):
        o = self.o
        w = f"w{depth}"
        n = self.rnd.randint(2, 4)
        o.line(ind, f"{w} = 0;", f"{w} := 0;", f"{w} = 0u;")
        o.line(ind, f"WHILE {w} < {n} DO", f"while {w} < {n} do", f"while ((int){w} < {n})")
        self.block(scope, ind, depth + 1, (f"{w} += 1;", f"{w} := {w} + 1;", f"{w} += 1u;"))
        o.line(ind, "END;", "end;", "}")

    def st_repeat(self, scope, ind, depth):
        o = self.o
        w = f"w{depth}"
        n = self.rnd.randint(2, 4)
        o.line(ind, f"{w} = 0;", f"{w} := 0;", f"{w} = 0u;")
        o.line(ind, "REPEAT", "repeat", "do {")
        self.body(scope, ind + 1, depth + 1, 1, 4)
        o.line(ind + 1, f"INC({w});", f"inc({w});", f"{w}++;")
        o.line(ind, f"UNTIL {w} >= {n};", f"until {w} >= {n};", f"}} while (!((int){w} >= {n}));")

    def st_for(self, scope, ind, depth):
        o, r = self.o, self.r
        i, f = f"i{depth}", f"f{depth}"
        down = self.rnd.random() < 0.3
        if self.rnd.random() < 0.7:
            start, limit = ("num", 1), ("num", self.rnd.randint(2, 4))
        else:
            v = self.var_leaf(scope)
            start, limit = ("num", 0), ("%", v, ("num", 4))
        if down:
            start, limit = (("num", limit[1] + 1), ("num", 1)) if limit[0] == "num" else \
                (("num", 4), ("%", limit[1], ("num", 3)))
        kw, cmp, step_p, step_c = ("DOWNTO", ">=", "dec", "--") if down else ("TO", "<=", "inc", "++")
        o.line(ind, f"FOR {i} = {r.t_expr(start)} {kw} {r.t_expr(limit)} DO",
               f"{i} := {r.p_expr(start)}; {f} := {r.p_expr(limit)};",
               f"for ({i} = {r.c_expr(start)}, {f} = {r.c_expr(limit)}; (int){i} {cmp} (int){f};) {{")
        o.line(ind, "BEGIN", f"while {i} {cmp} {f} do begin", None)
        o.line(ind + 1, None, f"{step_p}({i});", f"{i}{step_c};")
        self.body(scope, ind + 1, depth + 1, 1, 4)
        o.line(ind, "END;", "end;", "}")

    # ---- declarations
    def declare_globals(self):
        o, r = self.o, self.r
        names = []
        for k in range(self.nconst):
            names.append(f"{GLOBAL_STEMS[k % len(GLOBAL_STEMS)].upper()}_MAX{k}")
        self.gconsts = names
        o.line(0, "CONST", "const", None)
        for k, n in enumerate(names):
            a, b = self.rnd.sample(names[:k], 2) if k >= 4 else (None, None)
            m = self.rnd.randint(1, 5)
            if a and self.rnd.random() < 0.4 and self.consts[a] * m + self.consts[b] < 100000:
                val = self.consts[a] * m + self.consts[b]
                expr_t = f"{a} * {m} + {b}"
            else:
                val = self.rnd.randint(1, 500)
                expr_t = str(val)
            self.consts[n] = val
            o.line(1, f"{n} = {expr_t};", f"{n} = {expr_t};", f"enum {{ {n} = {expr_t} }};")
        self.gvars = [f"{GLOBAL_STEMS[k % len(GLOBAL_STEMS)]}{k}" for k in range(self.nvar)]
        o.line(0, "", "", "")
        o.line(0, "VAR", "var", None)
        for k in range(0, self.nvar, 5):
            group = self.gvars[k:k + 5]
            o.line(1, ", ".join(group) + ": LONGINT;", ", ".join(group) + ": longint;",
                   "static u32 " + ", ".join(group) + ";")
        o.line(0, "", "", "")

    def procedure(self, k, budget):
        o, r = self.o, self.r
        name = f"{PROC_STEMS[k % len(PROC_STEMS)]}Step{k}"
        nloc = self.rnd.randint(5, 12)
        stems = self.rnd.sample(LOCAL_STEMS, min(nloc, len(LOCAL_STEMS)))
        locals_ = [f"{s}{j}" for j, s in enumerate(stems)]
        counters = [f"w{d}" for d in range(MAX_DEPTH)] + [f"i{d}" for d in range(MAX_DEPTH)]
        limits = [f"f{d}" for d in range(MAX_DEPTH)]
        lconsts = [f"STEP{j}" for j in range(self.rnd.randint(1, 3))]
        assert len(locals_) + len(counters) + len(lconsts) <= MAX_LOCALS
        for c in lconsts:
            self.consts[c] = self.rnd.randint(1, 20)
        scope = {
            "writable": locals_ + self.rnd.sample(self.gvars, 6),
            "readable": locals_ + self.gvars + counters,
            "consts": lconsts + self.gconsts,
        }
        o.line(0, f"{{ {name}: part {k} of the work }}", f"{{ {name}: part {k} of the work }}",
               f"/* {name}: part {k} of the work */")
        o.line(0, f"PROCEDURE {name};", f"procedure {name};", f"static void {name}(void)")
        o.line(0, "CONST", "const", "{")
        for c in lconsts:
            o.line(1, f"{c} = {self.consts[c]};", f"{c} = {self.consts[c]};",
                   f"enum {{ {c} = {self.consts[c]} }};")
        o.line(0, "VAR", "var", None)
        all_vars = locals_ + counters
        for j in range(0, len(all_vars), 6):
            group = all_vars[j:j + 6]
            o.line(1, ", ".join(group) + ": LONGINT;", ", ".join(group) + ": longint;",
                   "u32 " + ", ".join(group) + ";")
        o.line(1, None, ", ".join(limits) + ": longint;", "u32 " + ", ".join(limits) + ";")
        o.line(0, "BEGIN", "begin", None)
        for v in all_vars:
            e = ("num", self.rnd.randint(0, 9)) if v in locals_ else ("num", 0)
            o.line(1, f"{v} = {e[1]};", f"{v} := {e[1]};", f"{v} = {e[1]}u;")
        if self.strings_used < MAX_STRINGS - 4:
            self.write(scope, 1, True)
        start = o.t_bytes
        ncalls = 0
        body = len(o.p)     # the Pascal body's first statement
        cuts = []           # Pascal line indexes between top-level statements
        while o.t_bytes - start < budget:
            if self.leaf_procs and ncalls < 2 and self.rnd.random() < 0.01:
                # Only procedures that call nothing, so a run stays short.
                callee = self.rnd.choice(self.leaf_procs)
                o.line(1, f"{callee};", f"{callee};", f"{callee}();")
                ncalls += 1
            self.statement(scope, 1, 0)
            cuts.append(len(o.p))
        self.split_pascal_body(name, body, cuts)
        o.line(0, "END;", "end;", "}")
        o.line(0, "", "", "")
        self.procs.append(name)
        if ncalls == 0:
            self.leaf_procs.append(name)

    def split_pascal_body(self, name, body, cuts):
        """Free Pascal gives up on very long procedures ("Procedure too
        complex, it requires too many registers"), so in Pascal a long body
        is cut, between top-level statements, into nested procedures of at
        most PASCAL_PART lines (--pascal-part) that the procedure calls in order. They see
        the procedure's locals, so the program means the same."""
        p = self.o.p
        if len(p) - body <= self.pascal_part:
            return
        parts, first = [], body
        for cut in cuts:
            if cut - first >= self.pascal_part:
                parts.append((first, cut))
                first = cut
        if first < len(p):
            parts.append((first, len(p)))
        # The locals' first values and the string WRITE stay in the body.
        begin = body - 1
        while p[begin] != "begin":
            begin -= 1
        init = p[begin + 1:body]
        out = []
        for j, (a, b) in enumerate(parts):
            out.append(f"  procedure {name}Part{j};")
            out.append("  begin")
            out.extend(p[a:b])
            out.append("  end;")
        out.append("begin")
        out.extend(init)
        out.extend(f"  {name}Part{j};" for j in range(len(parts)))
        p[begin:] = out

    def program(self):
        o = self.o
        o.line(0, f"PROGRAM {self.name};", f"program {self.name};", None)
        o.line(0, "{ Generated benchmark program }", "{ Generated benchmark program }",
               "/* Generated benchmark program */")
        o.line(0, None, None, "#include <stdio.h>")
        o.line(0, None, None, "typedef unsigned int u32;")
        self.declare_globals()
        # Each procedure gets an equal share of what is left; its head and the
        # main block take about 400 bytes.
        for k in range(self.nproc):
            left = self.target - o.t_bytes - 30 * self.nvar - 20 * (self.nproc - k)
            self.procedure(k, max(0, left // (self.nproc - k) - 400))
        o.line(0, None, None, "int main(void)")
        o.line(0, "BEGIN", "begin", "{")
        for v in self.gvars:
            val = self.rnd.randint(0, 999)
            o.line(1, f"{v} = {val};", f"{v} := {val};", f"{v} = {val}u;")
        for p in self.procs:
            o.line(1, f"{p};", f"{p};", f"{p}();")
        text = self.new_string()
        o.line(1, f"WRITELN('{text}', {self.gvars[0]}, {self.gvars[1]});",
               f"writeln('{text}', {self.gvars[0]}, {self.gvars[1]});",
               f'printf("{text}%d%d\\n", (int){self.gvars[0]}, (int){self.gvars[1]});')
        o.line(1, None, None, "return 0;")
        o.line(0, "END.", "end.", "}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bytes", type=int, required=True, help="size of the TAVO source")
    ap.add_argument("--out", required=True, help="folder for the three files")
    ap.add_argument("--name", default="prog", help="file and program name")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--pascal-part", type=int, default=PASCAL_PART,
                    help="most lines of one Pascal procedure")
    a = ap.parse_args()
    g = Generator(a.bytes, a.seed, a.name, a.pascal_part)
    g.program()
    os.makedirs(a.out, exist_ok=True)
    for ext, lines, nl in (("TVS", g.o.t, "\r\n"), ("pas", g.o.p, "\n"), ("c", g.o.c, "\n")):
        path = os.path.join(a.out, f"{a.name}.{ext}")
        with open(path, "w", encoding="ascii", newline="") as f:
            f.write(nl.join(lines))
            f.write(nl)
    print(f"{a.name}: {g.o.t_bytes} bytes of TAVO, {len(g.o.t)} lines; "
          f"{len(g.o.p)} Pascal and {len(g.o.c)} C lines; {g.strings_used} string literals",
          file=sys.stderr)


if __name__ == "__main__":
    main()
