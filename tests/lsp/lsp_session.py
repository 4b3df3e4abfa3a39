"""A language-server session for the tests: starts velmoc-lsp, writes framed
messages to it and reads its framed replies, each within a time limit."""
import json
import os
import select
import subprocess
import time

TIMEOUT = 10.0  # seconds for any one reply


class Session:
    def __init__(self, server, args=(), cwd=None):
        self.proc = subprocess.Popen([server, *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd)
        self.pending = b""
        self.next_id = 1

    # Writing. While the server's input is full, what it writes is read
    # (and kept for receive), so that neither side waits on the other.
    def write(self, data):
        out, inp = self.proc.stdout.fileno(), self.proc.stdin.fileno()
        deadline = time.monotonic() + TIMEOUT
        while data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the server takes no input")
            readable, writable, _ = select.select([out], [inp], [], left)
            if readable:
                chunk = os.read(out, 1 << 16)
                if not chunk:
                    raise EOFError("the server closed its output")
                self.pending += chunk
            if writable:
                done = os.write(inp, data[:4096])  # PIPE_BUF: a write select allows
                data = data[done:]

    def send(self, message):
        body = json.dumps(message, ensure_ascii=False).encode()
        self.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def send_body(self, body):
        self.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def request(self, method, params=None, id=None):
        if id is None:
            id = self.next_id
            self.next_id += 1
        message = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return id

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    # Reading.
    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("no reply from the server in time")
        ready, _, _ = select.select([self.proc.stdout], [], [], left)
        if not ready:
            raise TimeoutError("no reply from the server in time")
        chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
        if not chunk:
            raise EOFError("the server closed its output")
        self.pending += chunk

    def receive(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\r\n\r\n" not in self.pending:
            self._fill(deadline)
        header, _, rest = self.pending.partition(b"\r\n\r\n")
        fields = dict(line.split(b": ", 1) for line in header.split(b"\r\n"))
        length = int(fields[b"Content-Length"])
        while len(rest) < length:
            self._fill(deadline)
            header, _, rest = self.pending.partition(b"\r\n\r\n")
        body, self.pending = rest[:length], rest[length:]
        return json.loads(body)

    def ready(self):
        """The messages that can be read without waiting."""
        messages = []
        while select.select([self.proc.stdout], [], [], 0)[0]:
            chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not chunk:
                break
            self.pending += chunk
        while b"\r\n\r\n" in self.pending:
            header, _, rest = self.pending.partition(b"\r\n\r\n")
            fields = dict(line.split(b": ", 1) for line in header.split(b"\r\n"))
            length = int(fields[b"Content-Length"])
            if len(rest) < length:
                break
            messages.append(json.loads(rest[:length]))
            self.pending = rest[length:]
        return messages

    def receive_for(self, id, timeout=TIMEOUT):
        """The reply to request `id`; notifications before it are kept."""
        kept = []
        while True:
            m = self.receive(timeout)
            if m.get("id") == id and "method" not in m:
                self.notifications = kept
                return m
            kept.append(m)

    def receive_method(self, method, timeout=TIMEOUT):
        while True:
            m = self.receive(timeout)
            if m.get("method") == method:
                return m

    def call(self, method, params=None):
        return self.receive_for(self.request(method, params))

    def initialize(self, options=None, root=None):
        params = {"processId": os.getpid(), "rootUri": None, "capabilities": {}}
        if options is not None:
            params["initializationOptions"] = options
        reply = self.call("initialize", params)
        self.notify("initialized", {})
        return reply

    def close(self, timeout=TIMEOUT):
        """Closes the server's input; its exit status."""
        try:
            self.proc.stdin.close()  # nothing is buffered: write() writes to the pipe itself
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout)
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()

    def wait(self, timeout=TIMEOUT):
        status = self.proc.wait(timeout)
        return status
