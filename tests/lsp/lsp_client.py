"""A small scripted LSP client: starts tavo-lsp, sends framed JSON-RPC
messages and reads what comes back, with a time limit on every wait.

Used by the session tests (sessions.py) and the benchmark (bench/lsp)."""

import json
import os
import select
import subprocess
import time


class ServerGone(Exception):
    pass


class Client:
    """Every wait ends at a deadline with a TimeoutError that says what was
    awaited. The client reads the server's output (and its standard error)
    whenever it waits, also while it writes: a server may answer before it
    has read all it was sent, and a client that only wrote would then wait
    on the server while the server waits on it."""

    def __init__(self, server, timeout=30.0, capabilities=None, initialize=True, options=None):
        self.proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stdin.fileno(), False)
        self.timeout = timeout
        self.buffer = b""
        self.stderr = b""         # what the server wrote there (sanitizer reports)
        self.output_ended = False
        self.next_id = 1
        self.notifications = []   # (method, params) not yet taken
        self.responses = {}       # id -> message
        if initialize:
            self.initialize(capabilities, options)

    def late(self, what):
        """The error for a wait that reached its deadline: what was awaited, and the server's last words."""
        text = "tavo-lsp: " + what
        if self.stderr:
            text += "; its standard error ends: %r" % self.stderr[-2000:]
        return TimeoutError(text)

    # ------------------------------------------------------------ framing

    def _outputs(self):
        """The server's output streams not yet ended."""
        streams = [] if self.output_ended or self.proc.stdout.closed else [self.proc.stdout]
        if not self.proc.stderr.closed:
            streams.append(self.proc.stderr)
        return [stream.fileno() for stream in streams]

    def _wait(self, left, write_fd=None, reading=True):
        """Waits up to `left` s and takes the output that came; true if `write_fd` can take input."""
        readable, writable, _ = select.select(self._outputs() if reading else [],
                                              [] if write_fd is None else [write_fd], [], max(left, 0))
        stderr = self.proc.stderr.fileno() if not self.proc.stderr.closed else None
        for fd in readable:
            chunk = os.read(fd, 1 << 20)
            if fd == stderr:
                self.stderr = (self.stderr + chunk)[-(1 << 16):]
                if not chunk:
                    self.proc.stderr.close()
            elif chunk:
                self.buffer += chunk
            else:
                self.output_ended = True
        return bool(writable)

    def send_bytes(self, data, what="the bytes sent", reading=True):
        """Writes `data`, reading the output meanwhile (unless not asked, as a client that reads
        only once it has written all); fails once the server takes none for `timeout` s."""
        fd = self.proc.stdin.fileno()
        data = memoryview(data)
        deadline = time.monotonic() + self.timeout
        while data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise self.late("took nothing of %s for %g s" % (what, self.timeout))
            if self._wait(left, fd, reading):
                try:
                    data = data[os.write(fd, data[:1 << 16]):]
                except BlockingIOError:
                    continue
                deadline = time.monotonic() + self.timeout

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body) + body,
                        "the %s message" % message.get("method", "response"))

    def _read_message(self, deadline):
        """The next message from the server, or None at the deadline."""
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buffer[:end].decode("ascii")
                length = None
                for line in header.split("\r\n"):
                    name, _, value = line.partition(":")
                    if name.strip().lower() == "content-length":
                        length = int(value.strip())
                assert length is not None, "a header without Content-Length: %r" % header
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body.decode("utf-8"))
            if self.output_ended:
                raise ServerGone("tavo-lsp closed its output (standard error: %r)" % self.stderr[-2000:])
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self._wait(left)

    def _pump(self, deadline):
        message = self._read_message(deadline)
        if message is None:
            return False
        if "id" in message and "method" not in message:
            self.responses[json.dumps(message["id"])] = message
        else:
            self.notifications.append((message.get("method"), message.get("params")))
        return True

    # ----------------------------------------------------------- messages

    def request_raw(self, method, params=None, id=None):
        """Sends a request and returns the whole response message."""
        if id is None:
            id = self.next_id
            self.next_id += 1
        message = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.response(id, method)

    def response(self, id, method="a request"):
        key = json.dumps(id)
        deadline = time.monotonic() + self.timeout
        while key not in self.responses:
            if not self._pump(deadline):
                raise self.late("no response to %s (id %s) in %g s" % (method, key, self.timeout))
        return self.responses.pop(key)

    def request(self, method, params=None):
        """Sends a request and returns its result; an error response raises."""
        message = self.request_raw(method, params)
        if "error" in message:
            raise RuntimeError("%s: error %r" % (method, message["error"]))
        return message["result"]

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def wait_notification(self, method, match=lambda params: True, timeout=None, what=None):
        timeout = timeout or self.timeout
        deadline = time.monotonic() + timeout
        while True:
            for i, (m, params) in enumerate(self.notifications):
                if m == method and match(params):
                    del self.notifications[i]
                    return params
            if not self._pump(deadline):
                raise self.late("no %s notification%s in %g s" % (method, " " + what if what else "", timeout))

    def wait_null_response(self, timeout=None):
        """The next response with id null (the answer to a message that was no request)."""
        timeout = timeout or self.timeout
        deadline = time.monotonic() + timeout
        while "null" not in self.responses:
            if not self._pump(deadline):
                raise self.late("no response with id null in %g s" % timeout)
        return self.responses.pop("null")

    # ----------------------------------------------------------- sessions

    def initialize(self, capabilities=None, options=None):
        params = {"processId": os.getpid(), "rootUri": None, "capabilities": capabilities or {}}
        if options is not None:
            params["initializationOptions"] = options
        result = self.request("initialize", params)
        self.notify("initialized", {})
        self.capabilities = result["capabilities"]
        return result

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "tavo", "version": version, "text": text}})

    def change(self, uri, version, changes):
        self.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                               "contentChanges": changes})

    def diagnostics(self, uri, version=None, timeout=None):
        return self.wait_notification(
            "textDocument/publishDiagnostics",
            lambda p: p["uri"] == uri and (version is None or p.get("version") == version),
            timeout, "for %s%s" % (uri, "" if version is None else " version %d" % version))["diagnostics"]

    def shutdown(self):
        """shutdown and exit; returns the server's exit status."""
        self.request("shutdown")
        self.notify("exit")
        return self.wait_exit()

    def wait_exit(self, timeout=None, close_input=True):
        """The server's exit status, once its input is closed (unless not asked); what it still
        writes is read meanwhile."""
        timeout = timeout or self.timeout
        deadline = time.monotonic() + timeout
        if close_input:
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
        while self._outputs() and time.monotonic() < deadline:
            self._wait(deadline - time.monotonic())
        try:
            status = self.proc.wait(max(deadline - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            self.kill()
            raise self.late("did not end in %g s" % timeout) from None
        self.proc.stdout.close()
        self.proc.stderr.close()
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
