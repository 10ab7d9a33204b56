"""What a TAVO program writes to standard output, computed from its tree by
the language's rules (docs/language.md) and the runtime's console behaviour
under DOS with redirected input and output.

The model also decides the program's input: every READLN asks for a line,
and the generator's input source makes one up or says the input has ended.
A program the comparison cannot use is rejected (Rejected): one that divides
by zero, runs too long, writes too much, or reads WHEREX/WHEREY where the
cursor depends on whether output is redirected.
"""

MIN = -(1 << 31)


def wrap(x):
    """x as a signed 32-bit number (two's complement)."""
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


class Rejected(Exception):
    pass


def divide(a, b, constant):
    """Quotient and remainder, truncated toward zero. At run time a zero
    divisor and MIN / -1 stop the program (IDIV raises a divide error); the
    compiler gives MIN and 0 for the latter (a zero divisor is never made)."""
    if b == 0 or (a == MIN and b == -1 and not constant):
        raise Rejected("divide error")
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return wrap(q), wrap(a - q * b)


def binary(op, a, b, constant=False):
    if op == "+":
        return wrap(a + b)
    if op == "-":
        return wrap(a - b)
    if op == "*":
        return wrap(a * b)
    q, r = divide(a, b, constant)
    return q if op == "/" else r


def constant_value(e):
    """The value of a constant expression, as the compiler computes it."""
    tag = e[0]
    if tag == "num":
        return wrap(e[1])
    if tag == "name":
        return e[1].value
    if tag == "paren":
        return constant_value(e[1])
    if tag == "sign":
        v = constant_value(e[2])
        return wrap(-v) if e[1] == "-" else v
    if tag == "bin":
        return binary(e[1], constant_value(e[2]), constant_value(e[3]), constant=True)
    raise ValueError(tag)


def line_value(buf):
    """The number the runtime makes of a line: an optional leading '-', every
    further character worth (code - 48) mod 256, combined with wrapping."""
    if not buf:
        return 0
    negative = buf[0] == ord("-")
    v = 0
    for c in buf[1:] if negative else buf:
        v = wrap(v * 10 + ((c - 48) & 0xFF))
    return wrap(-v) if negative else v


def edit_line(line):
    """DOS buffered input: a backspace removes the last character (echo BS,
    blank, BS) and does nothing on an empty line; CR ends the line."""
    buf, echo = bytearray(), bytearray()
    for c in line:
        if c == 8:
            if buf:
                buf.pop()
                echo += b"\b \b"
        else:
            buf.append(c)
            echo.append(c)
    return bytes(buf), bytes(echo) + b"\r"


COMPARE = {
    "==": lambda a, b: a == b,
    "!=": lambda a, b: a != b,
    "<": lambda a, b: a < b,
    ">": lambda a, b: a > b,
    "<=": lambda a, b: a <= b,
    ">=": lambda a, b: a >= b,
}


class Run:
    def __init__(self, read_line, max_steps, max_output, no_row_25):
        self.read_line = read_line  # () -> bytes of the next line, or None past the end
        self.no_row_25 = no_row_25
        self.max_steps = max_steps
        self.max_output = max_output
        self.steps = 0
        self.cells = {}
        self.for_limits = {}  # one cell per FOR statement, as the compiler allocates it
        self.out = bytearray()
        self.past_end_reads = []  # output offsets of READLNs after the input's end
        self.clean = False  # no output since the last GOTOXY or CLRSCR
        self.cursor = (0, 0)
        self.depth = 0  # procedure calls under way

    def step(self):
        self.steps += 1
        if self.steps > self.max_steps:
            raise Rejected("runs too long")

    def emit(self, data):
        if data:
            self.out += data
            self.clean = False
            if len(self.out) > self.max_output:
                raise Rejected("writes too much")

    def value(self, e):
        tag = e[0]
        if tag == "num":
            return e[1]
        if tag == "name":
            sym = e[1]
            return sym.value if sym.kind == "const" else self.cells.get(sym, 0)
        if tag == "true":
            return 1
        if tag == "false":
            return 0
        if tag in ("wherex", "wherey"):
            if not self.clean:
                raise Rejected("cursor read after output")
            return self.cursor[0 if tag == "wherex" else 1]
        if tag == "paren":
            return self.value(e[1])
        if tag == "sign":
            v = self.value(e[2])
            return wrap(-v) if e[1] == "-" else v
        if tag == "bin":
            a = self.value(e[2])
            return binary(e[1], a, self.value(e[3]))
        raise ValueError(tag)

    def cond(self, c):
        a = self.value(c[0])
        return COMPARE[c[1]](a, self.value(c[2]))

    def readln(self, sym):
        line = self.read_line()
        if line is None:
            buf = b""
            self.past_end_reads.append(len(self.out))
        else:
            buf, echo = edit_line(line)
            self.emit(echo)
        self.emit(b"\r\n")
        if sym is not None:
            self.cells[sym] = line_value(buf)

    def block(self, stmts):
        for s in stmts:
            self.exec(s)

    def exec(self, s):
        self.step()
        tag = s[0]
        if tag == "assign":
            sym, op = s[1], s[2]
            v = self.value(s[3])
            self.cells[sym] = v if op == "=" else binary(op[0], self.cells.get(sym, 0), v)
        elif tag == "call":
            self.depth += 1
            if self.depth > 200:  # the model's own recursion stays bounded
                raise Rejected("calls too deep")
            self.block(s[1].body)
            self.depth -= 1
        elif tag == "block":
            self.block(s[1])
        elif tag == "if":
            if self.cond(s[1]):
                self.exec(s[2])
            elif s[3] is not None:
                self.exec(s[3])
        elif tag == "while":
            while self.cond(s[1]):
                self.step()
                self.exec(s[2])
        elif tag == "repeat":
            while True:
                self.step()
                self.block(s[1])
                if self.cond(s[2]):
                    break
        elif tag == "for":
            self.exec_for(s)
        elif tag == "write":
            for item in s[2] or []:
                if isinstance(item, bytes):
                    self.emit(item.split(b"\0")[0])
                else:
                    self.emit(str(self.value(item)).encode())
            if s[1]:
                self.emit(b"\r\n")
        elif tag == "readln":
            self.readln(s[1])
        elif tag == "clrscr":
            self.cursor, self.clean = (0, 0), True
        elif tag == "gotoxy":
            x = self.value(s[1])
            y = self.value(s[2])
            self.cursor, self.clean = (x & 0xFF, y & 0xFF), True
            if self.no_row_25 and self.cursor[1] == 25:
                raise Rejected("GOTOXY to row 25")
        elif tag in ("add", "sub"):
            c = constant_value(s[2])
            self.cells[s[1]] = wrap(self.cells.get(s[1], 0) + (c if tag == "add" else -c))
        elif tag in ("inc", "dec"):
            self.cells[s[1]] = wrap(self.cells.get(s[1], 0) + (1 if tag == "inc" else -1))
        else:
            raise ValueError(tag)

    def exec_for(self, s):
        """The variable is compared with the limit and stepped before the body."""
        _, sym, start, direction, limit, body = s
        self.cells[sym] = self.value(start)
        self.for_limits[id(s)] = self.value(limit)
        while True:
            self.step()
            v, lim = self.cells.get(sym, 0), self.for_limits[id(s)]
            if direction == "TO":
                if v > lim:
                    break
                self.cells[sym] = wrap(v + 1)
            else:
                if v < lim:
                    break
                self.cells[sym] = wrap(v - 1)
            self.exec(body)


def run(prog, read_line, max_steps=60000, max_output=32768, no_row_25=False):
    """Runs the program; returns the Run (its out, past_end_reads, steps).
    no_row_25: reject a GOTOXY to row 25, where DOSBox scrolls the screen at
    the next character and tavo-run does not (a screen comparison's concern)."""
    r = Run(read_line, max_steps, max_output, no_row_25)
    r.block(prog.main)
    return r
