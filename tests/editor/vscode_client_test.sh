#!/usr/bin/env bash
# The language client of the VS Code extension: `node --check` of
# contrib/vscode/extension.js and of the test's own scripts, then the Node
# test of vscode_client/ (a stand-in `vscode` module and a stand-in server;
# the real server too when VELMOC_LSP, the first argument, is built).
# Without node the test is skipped.
#   vscode_client_test.sh VELMOC_LSP
set -u
if ! command -v node >/dev/null 2>&1; then
    echo "node is not installed: skipped"
    exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here/../../contrib/vscode/extension.js" "$here"/vscode_client/*.js; do
    node --check "$script" || { echo "FAIL: node --check $script"; exit 1; }
done
if ! node -e 'require("node:test")' 2>/dev/null; then
    echo "node $(node --version) has no test runner: only the syntax was checked"
    exit 0
fi
VELMOC_LSP=${1:-} exec node --test "$here/vscode_client/client_test.js"
