"""velmoc-lsp in scripted protocol sessions: what a client such as Neovim
seldom or never sends, each reply compared whole with the one the protocol
and the checker give, worked out by hand.

    protocol_test.py VELMOC_LSP MML_DOC SCRATCH_BASE

Each case starts a server of its own, in a scratch folder that is not the
scores' folder, so that includes and samples are found beside the score.
"""
import json
import os
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_session import Session  # noqa: E402

SERVER = os.path.abspath(sys.argv[1])
DOC = os.path.realpath(sys.argv[2])
BASE = sys.argv[3]

CAPABILITIES = {
    "capabilities": {
        "textDocumentSync": {"openClose": True, "change": 1, "save": True},
        "hoverProvider": True,
        "completionProvider": {"triggerCharacters": ["@", "#"], "resolveProvider": False},
        "definitionProvider": True,
        "documentSymbolProvider": True,
    },
    "serverInfo": {"name": "velmoc-lsp", "version": "1.0.0"},
}


class Failure(Exception):
    pass


def expect(got, want, what):
    if got != want:
        raise Failure("%s:\n  got  %s\n  want %s" % (what, json.dumps(got, ensure_ascii=False),
                                                    json.dumps(want, ensure_ascii=False)))


def error(id, code, message):
    return {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}


def result(id, value):
    return {"jsonrpc": "2.0", "id": id, "result": value}


def rng(line, start, end, end_line=None):
    return {"start": {"line": line, "character": start},
            "end": {"line": line if end_line is None else end_line, "character": end}}


def diag(line, start, end, code, message, severity=1):
    return {"range": rng(line, start, end), "severity": severity, "code": code,
            "source": "velmoc", "message": message}


def published(uri, version, diagnostics):
    params = {"uri": uri, "diagnostics": diagnostics}
    if version is not None:
        params["version"] = version
    return {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": params}


CASES = []  # every case started, stopped and removed after its test


class Case:
    """A scratch folder with a folder of scores, and a server started elsewhere."""

    def __init__(self, args=()):
        CASES.append(self)
        os.makedirs(BASE, exist_ok=True)
        self.root = tempfile.mkdtemp(dir=BASE)
        self.songs = os.path.join(self.root, "songs")
        os.mkdir(self.songs)
        self.run = os.path.join(self.root, "run")
        os.mkdir(self.run)
        self.s = Session(SERVER, args, cwd=self.run)

    def uri(self, name):
        return "file://" + os.path.join(self.songs, name).replace(" ", "%20")

    def write(self, name, data):
        with open(os.path.join(self.songs, name), "wb") as f:
            f.write(data)

    def start(self, options=None):
        expect(self.s.initialize(options), result(1, CAPABILITIES), "initialize")
        expect(self.s.receive(), {"jsonrpc": "2.0", "method": "window/logMessage",
                                  "params": {"type": 3, "message":
                                             "velmoc-lsp: the language reference is " + DOC}},
               "the log message after initialized")

    def open(self, name, text, version=1):
        uri = self.uri(name)
        self.s.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "mml", "version": version, "text": text}})
        return uri

    def change(self, uri, version, changes):
        self.s.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": changes})

    def at(self, uri, line, character):
        return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}

    def finish(self):
        status = self.s.close()
        shutil.rmtree(self.root, ignore_errors=True)
        return status

    def remove(self):
        if self.s.proc.poll() is None:
            self.s.proc.kill()
            self.s.proc.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def reference_entry(name, section=None):
    """A row of docs/mml.md as the hover shows it, found in the file by hand:
    the heading above its table, the table's header and separator, the row."""
    lines = open(DOC, encoding="utf-8").read().split("\n")
    heading, inside = None, section is None
    for i, line in enumerate(lines):
        if line.startswith("```"):
            continue
        if line.startswith("#") and " " in line and line.split(" ")[0].strip("#") == "":
            heading = line.split(" ", 1)[1]
        if section is not None and line == "<!-- commands: %s -->" % section:
            inside = True
        if inside and line.startswith("| `%s` |" % name.replace("|", "\\|")):
            j = i
            while not lines[j].startswith("|---"):
                j -= 1
            return "**`%s`** (%s)\n\n%s\n%s\n%s" % (name, heading, lines[j - 1], lines[j], line)
    raise Failure("no row for %s in %s" % (name, DOC))


# The cases.

def test_messages_out_of_order():
    c = Case()
    s = c.s
    s.request("textDocument/hover", c.at(c.uri("x.mml"), 0, 0), id=1)
    expect(s.receive(), error(1, -32002, "the server is not initialized: "
                                         "textDocument/hover before initialize"),
           "a request before initialize")
    s.notify("textDocument/didOpen", {"textDocument": {"uri": c.uri("x.mml"), "version": 1,
                                                       "text": "A h\n"}})
    s.request("initialize", {"initializationOptions": {"profile": "nes"}}, id=2)
    expect(s.receive(), error(2, -32602, 'Invalid params: the profile "nes" is neither '
                                         'velmoc nor legacy'), "a profile of neither program")
    s.request("initialize", {"capabilities": {}}, id=3)
    expect(s.receive(), result(3, CAPABILITIES), "initialize")
    s.request("initialize", {"capabilities": {}}, id=4)
    expect(s.receive(), error(4, -32600, "Invalid request: the server is initialized"),
           "a second initialize")
    # The document opened before initialize was dropped: it has no hover.
    s.request("textDocument/hover", c.at(c.uri("x.mml"), 0, 2), id=5)
    expect(s.receive(), result(5, None), "a document opened before initialize")
    s.request("textDocument/formatting", {"textDocument": {"uri": c.uri("x.mml")}}, id="six")
    expect(s.receive(), error("six", -32601, "Method not found: textDocument/formatting"),
           "an unknown method")
    s.notify("$/cancelRequest", {"id": 5})
    s.notify("workspace/somethingNew", {})
    s.send({"jsonrpc": "2.0", "id": 99, "result": None})  # a response to nothing asked
    s.send({"jsonrpc": "2.0", "id": 7, "method": "shutdown", "params": None})
    expect(s.receive(), result(7, None), "shutdown (its params null), with nothing sent for "
                                         "the notifications")
    s.request("textDocument/hover", c.at(c.uri("x.mml"), 0, 0), id=8)
    expect(s.receive(), error(8, -32600, "Invalid request: textDocument/hover after shutdown"),
           "a request after shutdown")
    s.notify("exit")
    expect(s.wait(), 0, "the exit status after shutdown and exit")
    c.finish()


def test_malformed_messages():
    c = Case()
    s = c.s
    c.start()
    s.send_body(b'{"jsonrpc": "2.0", "id": 1, "method": ')
    m = s.receive()
    expect((m["id"], m["error"]["code"], m["error"]["message"].startswith("Parse error: ")),
           (None, -32700, True), "JSON cut short")
    s.send_body(b"[1, 2]")
    expect(s.receive(), error(None, -32600, "Invalid request: a message is a JSON object"),
           "a JSON array")
    s.send({"jsonrpc": "2.0", "id": 2})
    expect(s.receive(), error(2, -32600, "Invalid request: a message without a method"),
           "no method")
    s.send({"jsonrpc": "2.0", "id": [2], "method": "shutdown"})
    expect(s.receive(), error(None, -32600, "Invalid request: an id is a number or a string"),
           "an id that is a list")
    s.send({"jsonrpc": "2.0", "id": 3, "method": 17})
    expect(s.receive(), error(3, -32600, "Invalid request: the method is not a string"),
           "a method that is a number")
    s.send({"jsonrpc": "2.0", "id": 4, "method": "textDocument/hover", "params": "x"})
    expect(s.receive(), error(4, -32600, "Invalid request: params are an object or an array"),
           "params that are a string")
    # A header without a length frames nothing: the server finds the next header.
    s.write(b"Content-Type: application/vscode-jsonrpc\r\n\r\n{}")
    expect(s.receive(), error(None, -32700, "Parse error: a header without Content-Length"),
           "a header without Content-Length")
    s.write(b"Content-Length: twelve\r\n\r\n")
    expect(s.receive(), error(None, -32700, "Parse error: a Content-Length that is no number"),
           "a length that is no number")
    # A message in pieces, and two messages in one piece.
    body = json.dumps({"jsonrpc": "2.0", "id": 5, "method": "textDocument/hover",
                       "params": c.at(c.uri("none.mml"), 0, 0)}).encode()
    whole = b"Content-Length: %d\r\n\r\n" % len(body) + body
    for piece in (whole[:7], whole[7:20], whole[20:40], whole[40:]):
        s.write(piece)
        time.sleep(0.05)
    expect(s.receive(), result(5, None), "a message written in four pieces")
    two = b"".join(b"Content-Length: %d\r\n\r\n%s" % (len(b), b) for b in (
        json.dumps({"jsonrpc": "2.0", "id": 6, "method": "shutdown"}).encode(),
        json.dumps({"jsonrpc": "2.0", "id": 7, "method": "textDocument/hover"}).encode()))
    s.write(two)
    expect(s.receive(), result(6, None), "the first of two messages in one piece")
    expect(s.receive(), error(7, -32600, "Invalid request: textDocument/hover after shutdown"),
           "the second")
    # The input ends after shutdown without exit: as after exit.
    expect(c.finish(), 0, "the exit status at the end of the input after shutdown")


def test_exit_without_shutdown():
    c = Case()
    c.start()
    c.s.notify("exit")
    expect(c.s.wait(), 1, "the exit status after exit without shutdown")
    c.finish()
    c = Case()
    c.start()
    expect(c.finish(), 1, "the exit status at the end of the input without shutdown")


def test_body_too_long():
    c = Case()
    c.start()
    c.s.write(b"Content-Length: 999999999999\r\n\r\n{}")
    expect(c.s.receive(), error(None, -32700, "Parse error: a body of 999999999999 bytes, more "
                                              "than 67108864"), "a body over the limit")
    expect(c.finish(), 1, "the exit status when the input ends inside it")


def test_invalid_params():
    c = Case()
    s = c.s
    c.start()
    uri = c.open("one.mml", "A c\n")
    expect(s.receive(), published(uri, 1, []), "a score without mistakes")
    i = s.request("textDocument/hover", {"textDocument": {"uri": uri}})
    m = s.receive()
    expect((m["id"], m["error"]["code"], m["error"]["message"].startswith("Invalid params: ")),
           (i, -32602, True), "a hover without a position")
    i = s.request("textDocument/definition", c.at(uri, -1, 0))
    expect(s.receive(), error(i, -32602, "Invalid params: a position's line and character are "
                                         "0 or more"), "a negative line")
    i = s.request("textDocument/completion", {"textDocument": {"uri": 5},
                                              "position": {"line": 0, "character": 0}})
    m = s.receive()
    expect((m["id"], m["error"]["code"]), (i, -32602), "a URI that is a number")
    c.change(c.uri("never.mml"), 2, [{"text": "A c\n"}])
    expect(s.receive(), {"jsonrpc": "2.0", "method": "window/logMessage", "params": {
        "type": 2, "message": "velmoc-lsp: textDocument/didChange ignored: a change of " +
        c.uri("never.mml") + ", which is not open"}}, "a change of a document not open")
    c.finish()


def test_changes_and_encodings():
    c = Case()
    s = c.s
    c.start()
    text = "@V5 = { 15 14 }\nA l8 o4 @v5 c @v3 d\n"
    uri = c.open("my song.mml", text)
    undefined = diag(1, 14, 17, "undefined-envelope", "volume envelope @V3 is not defined\n"
                     "hint: define it, e.g. @V3 = { ... }")
    expect(s.receive(), published(uri, 1, [undefined]), "didOpen of a score with a mistake")
    # The whole text anew.
    c.change(uri, 2, [{"text": "@V5 = { 15 14 }\nA l8 o4 @v5 c @v5 d\n"}])
    expect(s.receive(), published(uri, 2, []), "didChange with the whole text")
    # A range: "@v5 d" of line 1 (columns 14 to 19) becomes "@v7 d".
    c.change(uri, 3, [{"range": rng(1, 14, 17), "text": "@v7"}])
    expect(s.receive(), published(uri, 3, [diag(1, 14, 17, "undefined-envelope",
                                                "volume envelope @V7 is not defined\n"
                                                "hint: define it, e.g. @V7 = { ... }")]),
           "didChange of a range")
    # "あ" is two bytes of Shift_JIS and one UTF-16 unit; "😀", which
    # Shift_JIS lacks, keeps its four bytes of UTF-8 and is two units. Each
    # byte is a letter of no command, every run one finding.
    c.change(uri, 4, [{"text": "A c あ d 😀 e\n"}])
    expect(s.receive(), published(uri, 4, [diag(0, 4, 5, "error", "Command not defined"),
                                           diag(0, 8, 10, "error", "Command not defined")]),
           "UTF-16 ranges of characters of two and four bytes")
    # A line after Japanese text of a directive (Shift_JIS, two bytes a
    # character) places its findings by its own bytes.
    c.change(uri, 5, [{"text": "#TITLE 曲名\nA c\tあい d h\n"}])
    expect(s.receive(), published(uri, 5, [diag(1, 4, 6, "error", "Command not defined"),
                                           diag(1, 9, 10, "error", "Command not defined")]),
           "a tab and two Japanese characters before a mistake")
    # A burst of changes that comes in one piece is checked once, in its
    # last state (the server checks once no more input waits).
    burst = b"".join(b"Content-Length: %d\r\n\r\n%s" % (len(b), b) for b in (
        json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": v},
            "contentChanges": [{"text": "A c h%d\n" % v}]}}).encode() for v in range(6, 11)))
    s.write(burst)
    # "h10" is three bytes of no command.
    expect(s.receive(), published(uri, 10, [diag(0, 4, 7, "error", "Command not defined")]),
           "five changes in one piece")
    c.change(uri, 11, [{"text": "#TITLE 曲名\nA c\tあい d h\n"}])
    expect(s.receive()["params"]["version"], 11, "the text before the refused changes")
    # Text that is not UTF-8 is no JSON: the message is refused, the
    # document stays as it was.
    s.send_body(b'{"jsonrpc": "2.0", "method": "textDocument/didChange", "params": '
                b'{"textDocument": {"uri": "' + uri.encode() + b'", "version": 6}, '
                b'"contentChanges": [{"text": "A c \xff\xfe d\\n"}]}}')
    m = s.receive()
    expect((m["id"], m["error"]["code"]), (None, -32700), "a text with bytes that are no UTF-8")
    s.send_body(b'{"jsonrpc": "2.0", "method": "textDocument/didChange", "params": '
                b'{"textDocument": {"uri": "' + uri.encode() + b'", "version": 6}, '
                b'"contentChanges": [{"text": "A c \\udc00 d\\n"}]}}')
    m = s.receive()
    expect((m["id"], m["error"]["code"]), (None, -32700), "a text with a lone surrogate")
    i = s.request("textDocument/hover", c.at(uri, 0, 0))
    expect(s.receive()["result"]["contents"]["value"], reference_entry("#TITLE"),
           "the document after the refused changes: its #TITLE")
    s.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    expect(s.receive(), published(uri, None, []), "didClose clears the diagnostics")
    i = s.request("textDocument/hover", c.at(uri, 0, 0))
    expect(s.receive(), result(i, None), "a closed document")
    c.finish()


def test_includes_and_samples():
    c = Case()
    s = c.s
    c.start()
    uri = c.open("missing.mml", "#INCLUDE nothere.mml\nA c\n")
    expect(s.receive(), published(uri, 1, [diag(0, 9, 20, "error",
                                                "nothere.mml : Can't open file")]),
           "an include that is missing")
    # Once the file is there, a save checks the open scores again: its
    # mistake is shown on the line that includes it.
    c.write("nothere.mml", b"B l8 c\nB h c\n")
    s.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
    expect(s.receive(), published(uri, 1, [diag(0, 0, 20, "error",
                                                "nothere.mml:2:3: Command not defined")]),
           "a mistake in the included file, after didSave")
    # A sample beside the score: 17 bytes, a length of the form 16n + 1.
    c.write("kick.dmc", b"\x55" * 17)
    uri2 = c.open("drums.mml", "@DPCM0 = { kick.dmc 15 }\nE l4 o2 c\n")
    expect(s.receive(), published(uri2, 1, []), "a sample beside the score")
    c.change(uri2, 2, [{"text": "@DPCM0 = { snare.dmc 15 }\nE l4 o2 c\n"}])
    # A sample not found has the length 0, which is not of the form 16n + 1.
    expect(s.receive(), published(uri2, 2, [diag(0, 0, 1, "error", "DPCM file not found"),
                                            diag(0, 0, 1, "warning", "DPCM size mod 16 is not 1",
                                                 2)]),
           "a sample that is missing")
    c.finish()


def test_legacy_profile():
    # "K" is velmoc's transpose; the legacy program has none, and "K2" is two
    # bytes of no command there.
    for args, options in (((), {"profile": "legacy"}), (("--legacy",), None)):
        c = Case(args)
        c.start(options)
        uri = c.open("old.mml", "A l8 o4 K2 c\n")
        expect(c.s.receive(), published(uri, 1, [diag(0, 8, 10, "error",
                                                       "Command not defined")]),
               "a legacy score by %s" % (args or options))
        i = c.s.request("textDocument/hover", c.at(uri, 0, 9))
        expect(c.s.receive(), result(i, None), "no hover on a letter of no command")
        i = c.s.request("textDocument/hover", c.at(uri, 0, 2))
        expect(c.s.receive()["result"]["contents"]["value"],
               reference_entry("l", "velmoc-legacy"), "the legacy table's row of l")
        c.finish()
    c = Case()
    c.start()
    uri = c.open("new.mml", "A l8 o4 K2 c\n")
    expect(c.s.receive(), published(uri, 1, []), "the same score for velmoc")
    c.finish()


def test_reports_on_the_first_line():
    # The editor's text is read as a file of those bytes would be: velmoc
    # takes an empty score and refuses a NUL byte; velmoc-legacy refuses an
    # empty score, and a NUL byte ends its text. Such a message has no place:
    # it is shown on the first line.
    cases = (
        ((), "", []),
        ((), "A c\u0000d\n", [diag(0, 0, 5, "error", "z.mml : Illegal charcter '\\0' found "
                                                   "(file may be a binary file)")]),
        (("--legacy",), "", [diag(0, 0, 0, "error", "z.mml : No file or file is empty")]),
        (("--legacy",), "A c\u0000d\n", []),
        # A report that names the score alone (its end) is shown on the first line.
        ((), "A [ c d\nB c\n", [diag(0, 0, 7, "error", "Data ended by loop depth except 0\n"
                                   'hint: the "[" of z.mml:1:3 is never closed by "]"')]),
    )
    for args, text, want in cases:
        c = Case(args)
        c.start()
        uri = c.open("z.mml", text)
        expect(c.s.receive(), published(uri, 1, want), "%s %r" % (args, text))
        c.finish()


def test_random_input():
    # Bounded random traffic of a fixed seed: broken frames and bodies,
    # scores of random pieces, every method at random places. The server
    # must still answer in order at the end, and leave with status 0.
    import random
    rnd = random.Random(20270104)
    pieces = ["A ", "B ", "P ", "#TITLE ", "#INCLUDE ", "#EX-NAMCO106 ", "@V", "@EP", "@N",
              "@DPCM", "{", "}", "=", "|", "|:", ":|", "[", "]", "@v", "@@", "EP", "MP", "@",
              "c", "d+", "r", "l8", "o4", "v15", "$1F", "%10", "#30", "12", "-3", ",", ";",
              "/*", "*/", " ", "\t", "\n", "\r\n", "\r", "あ", "😀", "é", "\u0000"]
    methods = ["textDocument/hover", "textDocument/completion", "textDocument/definition",
               "textDocument/documentSymbol", "textDocument/didOpen", "textDocument/didChange",
               "textDocument/didClose", "textDocument/didSave", "shutdown?", "$/cancelRequest"]
    c = Case()
    s = c.s
    c.start()
    uris = [c.uri("r%d.mml" % k) for k in range(3)]
    expected = []
    replies = []  # read as they come, so that neither side waits on a full pipe
    for n in range(400):
        replies += s.ready()
        kind = rnd.random()
        if kind < 0.05:
            s.write(bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 40))) +
                    b"\r\n\r\n")
            continue
        if kind < 0.1:
            body = bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 40)))
            s.send_body(body)
            continue
        method = rnd.choice(methods)
        text = "".join(rnd.choice(pieces) for _ in range(rnd.randrange(0, 60)))
        uri = rnd.choice(uris)
        position = {"line": rnd.randrange(0, 12), "character": rnd.randrange(0, 40)}
        params = {"textDocument": {"uri": uri, "version": n, "text": text},
                  "position": position,
                  "contentChanges": [rnd.choice([{"text": text}, {"range": {
                      "start": position, "end": {"line": rnd.randrange(0, 12),
                                                 "character": rnd.randrange(0, 40)}},
                      "text": text}])]}
        if method.endswith("?"):
            continue  # shutdown only at the end
        if method.startswith("textDocument/did") or method.startswith("$/"):
            s.notify(method, params)
        else:
            s.request(method, params, id=n)
            expected.append(n)
    s.request("shutdown", None, id="last")
    seen = []
    while True:
        m = replies.pop(0) if replies else s.receive(30)
        if "id" in m and "method" not in m and m["id"] is not None:
            seen.append(m["id"])
            if m["id"] == "last":
                expect(m, result("last", None), "shutdown after the random traffic")
                break
    # A reply may be a parse error (id null) where garbage ran into the next
    # header; every reply that has an id comes in order.
    expect(seen[-1], "last", "the last reply")
    expect(seen[:-1], [x for x in expected if x in seen[:-1]], "the replies in order")
    s.notify("exit")
    expect(s.wait(), 0, "the exit status")
    c.finish()


def test_other_options():
    c = Case()
    c.start({"language": "japanese", "disable": ["unused-definition"]})
    uri = c.open("ja.mml", "@V1 = { 1 }\nA c h\n")
    expect(c.s.receive(), published(uri, 1, [diag(1, 4, 5, "error", "指定のコマンドはありません")]),
           "Japanese messages, and no warning of the unused @V1")
    c.finish()
    c = Case()
    i = c.s.request("initialize", {"initializationOptions": {"disable": ["error"]}})
    expect(c.s.receive(), error(i, -32602, 'Invalid params: no kind of finding named "error" '
                                           'can be switched off'), "switching errors off")
    c.finish()


def test_hover_completion_symbols():
    c = Case()
    s = c.s
    c.start()
    text = ("#TITLE Song\n"
            "@V5 = { 15 14\n"
            "  13 }\n"
            "@EP2 = { 1 0 }\n"
            "A l8 @v5 EP2 c\n"
            "#\n"
            "B @\n")
    uri = c.open("h.mml", text)
    # "#" alone is no directive, and "@" needs its number.
    expect(s.receive(), published(uri, 1, [diag(5, 0, 1, "error", "Command not defined"),
                                           diag(6, 2, 3, "error", "Abnormal tone number")]),
           "the score")
    i = s.request("textDocument/hover", c.at(uri, 1, 1))
    expect(s.receive(), result(i, {"contents": {"kind": "markdown",
                                                "value": reference_entry("@Vn")},
                                   "range": rng(1, 0, 3)}), "hover on a definition")
    i = s.request("textDocument/hover", c.at(uri, 4, 10))
    expect(s.receive(), result(i, {"contents": {"kind": "markdown", "value":
                                                reference_entry("EP", "velmoc") +
                                                "\n\n**`@EP2`** (pitch envelope, line 4)\n\n"
                                                "```mml\n@EP2 = { 1 0 }\n```"},
                                   "range": rng(4, 9, 12)}), "hover on a use")
    i = s.request("textDocument/definition", c.at(uri, 4, 6))
    expect(s.receive(), result(i, {"uri": uri, "range": rng(1, 0, 3)}), "the definition of @v5")
    i = s.request("textDocument/definition", c.at(uri, 4, 13))
    expect(s.receive(), result(i, None), "no definition for a note")
    # The first word of a line: every directive of the keyword table.
    i = s.request("textDocument/completion", c.at(uri, 5, 1))
    items = s.receive()["result"]["items"]
    expect([x["label"] for x in items],
           ["#TITLE", "#COMPOSER", "#MAKER", "#PROGRAMER", "#OCTAVE-REV", "#INCLUDE",
            "#EX-DISKFM", "#EX-NAMCO106", "#EX-VRC7", "#EX-VRC6", "#EX-FME7", "#EX-MMC5",
            "#NO-BANKSWITCH", "#SETBANK", "#EFFECT-INCLUDE", "#DPCM-RESTSTOP"],
           "the directives")
    expect(items[0]["textEdit"], {"range": rng(5, 0, 1), "newText": "#TITLE"},
           "a directive replaces what was typed")
    # After "@" on track B (a pulse channel): no wave, but the commands
    # starting with "@".
    i = s.request("textDocument/completion", c.at(uri, 6, 3))
    expect(sorted(x["label"] for x in s.receive()["result"]["items"]),
           sorted(["@n", "@t", "@q", "@v", "@vr", "@", "@@", "@@r"]), "commands after @")
    i = s.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
    expect(s.receive(), result(i, [
        {"name": "@V5", "detail": "volume envelope", "kind": 14, "range": rng(1, 0, 6, 2),
         "selectionRange": rng(1, 0, 3)},
        {"name": "@EP2", "detail": "pitch envelope", "kind": 14, "range": rng(3, 0, 14),
         "selectionRange": rng(3, 0, 4)},
        {"name": "A", "detail": "track", "kind": 12, "range": rng(4, 0, 14),
         "selectionRange": rng(4, 0, 1)},
        {"name": "B", "detail": "track", "kind": 12, "range": rng(6, 0, 3),
         "selectionRange": rng(6, 0, 1)}]), "the symbols")
    c.finish()


def main():
    tests = [v for k, v in sorted(globals().items()) if k.startswith("test_")]
    passed = failed = 0
    for t in tests:
        try:
            t()
            passed += 1
            print("ok:", t.__name__)
        except Exception as e:  # noqa: BLE001 - every failure is reported
            failed += 1
            print("FAIL:", t.__name__)
            if isinstance(e, Failure):
                print(" ", e)
            else:
                traceback.print_exc()
        for c in CASES:
            c.remove()
        CASES.clear()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
