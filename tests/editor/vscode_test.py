#!/usr/bin/env python3
"""The VS Code extension of contrib/vscode: its JSON files parse and agree
with one another, the problem matcher reads the real messages of both
programs into the right file, line, severity and text, and the TextMate
grammar gives the expected scopes at chosen places of a score.

    vscode_test.py VELMOC VELMOC_LEGACY
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXTENSION = os.path.join(ROOT, "contrib", "vscode")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def load(name):
    with open(os.path.join(EXTENSION, name), encoding="utf-8") as f:
        return json.load(f)


# --- The JSON files and how they name one another ---------------------------

package = load("package.json")
configuration = load("language-configuration.json")
grammar = load(os.path.join("syntaxes", "velmoc.tmLanguage.json"))

contributes = package["contributes"]
(language,) = contributes["languages"]
check(language["id"] == "velmoc", "the language is velmoc")
check(language["extensions"] == [".mml"], "the language takes .mml files")
check(os.path.normpath(language["configuration"]) == "language-configuration.json",
      "the language names its configuration")
(grammar_entry,) = contributes["grammars"]
check(grammar_entry["language"] == "velmoc", "the grammar is for velmoc")
check(os.path.isfile(os.path.join(EXTENSION, grammar_entry["path"])), "the grammar file exists")
check(grammar_entry["scopeName"] == grammar["scopeName"] == "source.velmoc",
      "package and grammar name the same scope")
check(configuration["comments"] == {"lineComment": ";", "blockComment": ["/*", "*/"]},
      "line comments with ;, block comments with /* */")
check(configuration["brackets"] == [["{", "}"], ["[", "]"], ["(", ")"]], "the three brackets")
pairs = {(p["open"], p["close"]) for p in configuration["autoClosingPairs"]}
check({("{", "}"), ("[", "]"), ("(", ")"), ('"', '"')} <= pairs, "the auto-closing pairs")

# --- The language client: its entry point, activation and settings -----------

check(os.path.isfile(os.path.join(EXTENSION, package["main"])), "the client's script exists")
check(package["activationEvents"] == ["onLanguage:velmoc", "onCommand:velmoc.restartServer"],
      "activated by a velmoc score or the restart command")
settings = contributes["configuration"]["properties"]
check(settings["velmoc.serverPath"]["type"] == "string" and
      settings["velmoc.serverPath"]["default"] == "velmoc-lsp", "the server's path, velmoc-lsp")
check(settings["velmoc.legacy"] == {**settings["velmoc.legacy"], "type": "boolean", "default": False},
      "the legacy profile, off by default")
with open(os.path.join(EXTENSION, package["main"]), encoding="utf-8") as f:
    client = f.read()
for (command,) in [(c["command"],) for c in contributes["commands"]]:
    check("'%s'" % command in client, "the command %s is registered by the client" % command)
for name in settings:
    check("'%s'" % name.split(".", 1)[1] in client, "the setting %s is read by the client" % name)

# --- The problem matcher on real messages -----------------------------------

(matcher,) = contributes["problemMatchers"]
check(matcher["name"] == "velmoc", "the problem matcher is $velmoc")
pattern = matcher["pattern"]
# The pattern is plain enough to mean the same in JavaScript and Python.
regexp = re.compile(pattern["regexp"])


def problems(program, score_files, score):
    """Runs a program on a score in a scratch folder of its own and returns
    what the matcher takes from its output, line by line."""
    scratch = tempfile.mkdtemp(prefix="velmoc-editor-vscode.")
    try:
        for name, text in score_files.items():
            with open(os.path.join(scratch, name), "w", encoding="ascii") as f:
                f.write(text)
        run = subprocess.run([program, score], cwd=scratch, capture_output=True, timeout=60)
        found = []
        for line in run.stdout.decode("ascii", "replace").splitlines():
            m = regexp.match(line)
            if m:
                found.append((m.group(pattern["severity"]).lower(), m.group(pattern["file"]),
                              int(m.group(pattern["line"])), m.group(pattern["message"])))
        return run.returncode, found
    finally:
        shutil.rmtree(scratch)


velmoc, legacy = sys.argv[1], sys.argv[2]

# Read while line 2 is classified, the included file names its own line 1:
# "v+" there comes before any volume (but is analysed with track B, after
# track A). Line 3 uses track M before the VRC6 chip is enabled; on line 4
# the tone 16 is above 15; line 5 puts the FDS envelope EH on track A, which
# is only a warning. The unclosed block comment of the included file gives a
# message without file or line, which the matcher leaves alone.
status, found = problems(velmoc, {
    "tune.mml": "; tune\n#INCLUDE part two.mml\nM c\nA @16 c\nA EH1,2 c\n",
    "part two.mml": "B v+ c\n/* open\n",
}, "tune.mml")
check(status == 1, "velmoc fails on the score")
check(found == [
    ("error", "tune.mml", 3, "Invalid track header"),
    ("error", "tune.mml", 4, "Abnormal tone number"),
    ("warning", "tune.mml", 5, "Unuse command in this track"),
    ("error", "part two.mml", 1, "Relative volume was used without specifying volume"),
], "velmoc's messages: %r" % (found,))

# The legacy program: "z" is no command.
status, found = problems(legacy, {"old.mml": "A c\nA c z\n"}, "old.mml")
check(status == 1, "velmoc-legacy fails on the score")
check(found == [("error", "old.mml", 2, "Command not defined")],
      "velmoc-legacy's messages: %r" % (found,))

# --- The grammar ------------------------------------------------------------
# A small tokenizer with the rules of TextMate grammars as this one uses
# them: at each place the rule whose match starts first wins, the earlier
# rule on a tie, and an open rule's end before its inner rules.


class Rule:
    """A match rule, or a begin/end rule with its inner rules."""


class Frame:
    """An open begin/end rule (or the whole text): its end, the scopes of its
    begin and end matches, the scopes between them, and its inner rules."""

    def __init__(self, end, base, content, rules, end_captures):
        self.end, self.base, self.content = end, base, content
        self.rules, self.end_captures = rules, end_captures


def resolve(patterns, repository):
    rules = []
    for p in patterns:
        if "include" in p:
            rules.extend(resolve([repository[p["include"][1:]]], repository))
        elif "match" in p or "begin" in p:
            r = Rule()
            r.names = [p["name"]] if "name" in p else []
            r.content = [p["contentName"]] if "contentName" in p else []
            if "match" in p:
                r.regex, r.end = re.compile(p["match"]), None
                r.captures = p.get("captures", {})
            else:
                r.regex, r.end = re.compile(p["begin"]), re.compile(p["end"])
                r.captures = p.get("beginCaptures", {})
                r.end_captures = p.get("endCaptures", {})
                r.inner = p.get("patterns", [])
            rules.append(r)
        else:
            rules.extend(resolve(p["patterns"], repository))
    return rules


def tokenize(grammar, text):
    """Returns, for every line, the list of scopes of each of its characters."""
    repository = grammar["repository"]
    stack = [Frame(None, [], [], resolve(grammar["patterns"], repository), {})]
    result = []
    for line in text.split("\n"):
        subject = line + "\n"
        scopes = [[] for _ in line]

        def paint(begin, finish, names):
            for i in range(begin, min(finish, len(line))):
                scopes[i] = list(names)

        def paint_match(m, names, captures):
            paint(m.start(), m.end(), names)
            for group, capture in captures.items():
                if m.start(int(group)) >= 0:
                    paint(m.start(int(group)), m.end(int(group)), names + [capture["name"]])

        pos = 0
        while pos <= len(line):
            frame = stack[-1]
            best = None
            if frame.end is not None:
                m = frame.end.search(subject, pos)
                if m:
                    best = (m, None)
            for r in frame.rules:
                m = r.regex.search(subject, pos)
                if m and (best is None or m.start() < best[0].start()):
                    best = (m, r)
            if best is None:
                paint(pos, len(line), frame.content)
                break
            m, r = best
            paint(pos, m.start(), frame.content)
            if r is None:
                paint_match(m, frame.base, frame.end_captures)
                stack.pop()
            elif r.end is None:
                paint_match(m, frame.content + r.names, r.captures)
            else:
                base = frame.content + r.names
                paint_match(m, base, r.captures)
                stack.append(Frame(r.end, base, base + r.content, resolve(r.inner, repository),
                                   r.end_captures))
            if m.end() > pos:
                pos = m.end()
            elif r is not None:
                pos += 1  # an empty match moves on
            # (an empty end, such as "$", closes its rule and the outer rules go on)
        result.append(scopes)
    return result


score = """; a tune
#TITLE Tune ; kept
#EX-VRC6 ; chip
#BOGUS
@V0 = { 15 14 | 13 }
@DPCM1 = { "kick.dmc" 15
}
A t150 l8 o4 c+4. r [d e]2 MPOF ; end
/* two
lines */
"""
lines = tokenize(grammar, score)
if os.environ.get("VELMOC_SHOW_SCOPES"):
    for number, (text, scopes) in enumerate(zip(score.split("\n"), lines), 1):
        for col, (c, s) in enumerate(zip(text, scopes), 1):
            print(number, col, repr(c), " ".join(s))


def top(line, col):
    """The innermost scope at a line and column (both from 1)."""
    s = lines[line - 1][col - 1]
    return s[-1] if s else ""


for line, col, scope in [
    (1, 1, "comment.line.velmoc"),
    (2, 1, "keyword.control.directive.velmoc"),
    (2, 8, "string.unquoted.text.velmoc"),
    (2, 13, "string.unquoted.text.velmoc"),
    (3, 1, "keyword.control.directive.velmoc"),
    (3, 10, "comment.line.velmoc"),
    (4, 1, "invalid.illegal.directive.velmoc"),
    (5, 1, "storage.type.definition.velmoc"),
    (5, 2, "storage.type.definition.velmoc"),
    (5, 3, "constant.numeric.definition.velmoc"),
    (5, 7, "punctuation.section.braces.begin.velmoc"),
    (5, 9, "constant.numeric.velmoc"),
    (5, 15, "keyword.control.loop.velmoc"),
    (5, 20, "punctuation.section.braces.end.velmoc"),
    (6, 1, "storage.type.definition.velmoc"),
    (6, 12, "string.quoted.double.velmoc"),
    (6, 23, "constant.numeric.velmoc"),
    (7, 1, "punctuation.section.braces.end.velmoc"),
    (8, 1, "entity.name.tag.track.velmoc"),
    (8, 3, "keyword.other.command.velmoc"),
    (8, 4, "constant.numeric.velmoc"),
    (8, 14, "entity.name.function.note.velmoc"),
    (8, 15, "entity.name.function.note.velmoc"),
    (8, 16, "constant.numeric.velmoc"),
    (8, 17, "constant.numeric.velmoc"),
    (8, 19, "entity.name.function.rest.velmoc"),
    (8, 21, "keyword.control.repeat.velmoc"),
    (8, 22, "entity.name.function.note.velmoc"),
    (8, 26, "constant.numeric.velmoc"),
    (8, 28, "keyword.other.command.velmoc"),
    (8, 31, "keyword.other.command.velmoc"),
    (8, 33, "comment.line.velmoc"),
    (9, 1, "comment.block.velmoc"),
    (10, 3, "comment.block.velmoc"),
]:
    got = top(line, col)
    check(got == scope, "line %d column %d: %s, not %s" % (line, col, got or "no scope", scope))

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("ok")
