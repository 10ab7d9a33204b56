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
    def __init__(self, server, timeout=10.0, capabilities=None, initialize=True, options=None):
        self.proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.timeout = timeout
        self.buffer = b""
        self.next_id = 1
        self.notifications = []   # (method, params) not yet taken
        self.responses = {}       # id -> message
        if initialize:
            self.initialize(capabilities, options)

    # ------------------------------------------------------------ framing

    def send_bytes(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def _read_message(self, deadline):
        """The next message from the server, or None at the deadline."""
        fd = self.proc.stdout.fileno()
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
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return None
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise ServerGone("tavo-lsp closed its output")
            self.buffer += chunk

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
        return self.response(id)

    def response(self, id):
        key = json.dumps(id)
        deadline = time.monotonic() + self.timeout
        while key not in self.responses:
            if not self._pump(deadline):
                raise TimeoutError("no response to request %r" % (id,))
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

    def wait_notification(self, method, match=lambda params: True, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            for i, (m, params) in enumerate(self.notifications):
                if m == method and match(params):
                    del self.notifications[i]
                    return params
            if not self._pump(deadline):
                raise TimeoutError("no %s notification" % method)

    def wait_null_response(self, timeout):
        """The next response with id null (the answer to a message that was no request)."""
        deadline = time.monotonic() + timeout
        while "null" not in self.responses:
            if not self._pump(deadline):
                raise TimeoutError("no response with id null")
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
            timeout)["diagnostics"]

    def shutdown(self):
        """shutdown and exit; returns the server's exit status."""
        self.request("shutdown")
        self.notify("exit")
        return self.wait_exit()

    def wait_exit(self, timeout=None):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        status = self.proc.wait(timeout or self.timeout)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
