#!/usr/bin/env bash
# velmoc-lsp through Vim's ALE with the linter file of contrib/vim
# (tests/lsp/ale_check.vim), in a bare Vim whose home is a scratch folder.
#   ale_test.sh VELMOC_LSP
# Exits with 77 (skipped) where Vim or ALE is not installed.
set -u
server=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v vim >/dev/null 2>&1; then
    echo "vim is not installed: skipped"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmoc-lsp-ale.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
printf '@V5 = { 15 }\nA @v5 c @v3 d\n' >song.mml
export HOME=$scratch
export VELMOC_LSP=$server
export VELMOC_CONTRIB=$(cd "$here/../../contrib" && pwd)
export VELMOC_LOG=$scratch/log
timeout 120 vim -N -u NONE -i NONE -n --not-a-term -S "$here/ale_check.vim" \
    </dev/null >"$scratch/vim.out" 2>&1
status=$?
cat "$scratch/log" 2>/dev/null
if [ "$(cat "$scratch/log" 2>/dev/null)" = skipped ]; then
    echo "ALE is not installed: skipped"
    exit 77
fi
if [ $status -ne 0 ] || [ "$(tail -n 1 "$scratch/log" 2>/dev/null)" != ok ]; then
    echo "--- vim ended with status $status"
    exit 1
fi
exit 0
