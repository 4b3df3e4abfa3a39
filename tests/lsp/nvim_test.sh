#!/usr/bin/env bash
# velmoc-lsp with Neovim as its client (tests/lsp/nvim_client.lua): a score
# with mistakes in a scratch folder, Neovim headless with no user files and
# its XDG folders inside the scratch folder.
#   nvim_test.sh VELMOC_LSP MML_DOC
# Exits with 77 (skipped) where Neovim is not installed.
set -u
server=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
doc=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v nvim >/dev/null 2>&1; then
    echo "nvim is not installed: skipped"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmoc-lsp-nvim.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
for d in config data state cache run; do
    mkdir -p "$scratch/xdg/$d"
done
chmod 700 "$scratch/xdg/run"
mkdir "$scratch/songs"
# Line 4 uses an envelope never defined; line 6 holds a letter that starts
# no command after Japanese text of two and three bytes a character.
cat >"$scratch/songs/my song.mml" <<'EOF'
; 練習曲
@V0 = { 10 }
@V5 = { 15 14 13 12 }
A l8 o4 @v5 c d @v3 e
A @v0 @v
B l8 c あ d
A
EOF
printf 'A c h\n' >"$scratch/songs/other.mml"

export XDG_CONFIG_HOME=$scratch/xdg/config
export XDG_DATA_HOME=$scratch/xdg/data
export XDG_STATE_HOME=$scratch/xdg/state
export XDG_CACHE_HOME=$scratch/xdg/cache
export XDG_RUNTIME_DIR=$scratch/xdg/run
export VELMOC_LSP=$server
export VELMOC_DOC=$doc
export VELMOC_SCORE="$scratch/songs/my song.mml"
export VELMOC_LOG=$scratch/log
export VELMOC_CONTRIB=$(cd "$here/../../contrib" && pwd)
cd "$scratch" || exit 1
timeout 120 nvim --headless --clean -u NONE -i NONE -n \
    -c "luafile $here/nvim_client.lua" </dev/null >"$scratch/nvim.out" 2>&1
status=$?
cat "$scratch/log" 2>/dev/null
if [ $status -ne 0 ] || [ "$(tail -n 1 "$scratch/log" 2>/dev/null)" != ok ]; then
    echo "--- nvim said (status $status):"
    cat "$scratch/nvim.out"
    for f in "$scratch"/xdg/*/nvim/lsp.log "$scratch"/xdg/*/lsp.log; do
        [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
    done
    exit 1
fi
exit 0
