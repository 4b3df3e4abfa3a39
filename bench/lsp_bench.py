"""Times velmoc-lsp on a large score: from the moment a didChange with the
whole text is written to the moment its diagnostics are read, through the
server's pipes, as an editor sees it. Each change alters one note, so that
every check is a fresh one; the best and the median of RUNS changes are
printed in milliseconds.

    lsp_bench.py VELMOC_LSP SCORE [RUNS]
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from lsp_session import Session  # noqa: E402


def main():
    server, score = sys.argv[1], os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    text = open(score, encoding="utf-8").read()
    uri = "file://" + score
    s = Session(server, cwd=os.path.dirname(score))
    s.initialize()
    s.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "mml",
                                                       "version": 1, "text": text}})
    s.receive_method("textDocument/publishDiagnostics")
    times = []
    for version in range(2, runs + 2):
        changed = text + ("A o4 c%d\n" % (version % 8 + 1))
        start = time.perf_counter()
        s.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                            "contentChanges": [{"text": changed}]})
        while True:
            m = s.receive_method("textDocument/publishDiagnostics")
            if m["params"].get("version") == version:
                break
        times.append((time.perf_counter() - start) * 1000)
    s.request("shutdown", None)
    s.notify("exit")
    s.close()
    times.sort()
    print("%.3f %.3f %d" % (times[0], times[len(times) // 2], len(text.encode())))


if __name__ == "__main__":
    main()
