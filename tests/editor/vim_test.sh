#!/usr/bin/env bash
# The Vim support in a bare Vim (no user settings): file-type detection, the
# compiler plugins of both programs filling the quickfix list, and the
# highlight groups of the syntax file at chosen places of the scores.
#   vim_test.sh VELMOC VELMOC_LEGACY
# Exits with 77 (skipped) where no vim is installed.
set -u
velmoc=$1
legacy=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if ! command -v vim >/dev/null 2>&1; then
    echo "vim is not installed: skipped"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmoc-editor-vim.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# A score of velmoc with four errors and a warning, and an included file
# (both names hold a blank, which the compiler plugin must pass on).
cat >'my song.mml' <<'EOF'
; a score with mistakes
#TITLE Broken ; kept
#INCLUDE inc part.mml
@V0 = { 15 14 | 13 }
A t150 l8 o4 c+ d e ; three notes
Z c d e
A v40 c
A @v0 q6 c4 h
A FS10 c MPOF
/* two
lines */
EOF
cat >'inc part.mml' <<'EOF'
B l8 c
B v+ c
/* left open
EOF
# A score of velmoc-legacy with two errors.
cat >old.mml <<'EOF'
#TITLE Old ; cut here
A l8 [c d]2 h
G c
EOF

# The quickfix entries in the order the messages are printed: the included
# file is read (and its open block comment reported, without file or line)
# while line 3 is classified; line 6 fails in the classifier (track Z needs
# the FME7 chip); then track A is analysed in text order (v40 is above 31,
# "h" is no command, FS is for track B only: a warning; MPOF is allowed),
# then track B, whose "v+" comes before any volume. The legacy program
# classifies first (G is no track of its own) and then analyses track A
# ("h"). The comment leader is ";". The syntax items: comments, directives
# and their texts (a ";" stays in a title for velmoc, but starts a comment
# for velmoc-legacy), a definition with its number, braces, values and loop
# mark, track letters, commands (MPOF whole, not M and P) and their numbers,
# notes with an accidental, repeats and a block comment.
cat >expected.txt <<'EOF'
velmoc filetype velmoc
velmoc commentstring ; %s
velmoc compiler velmoc
velmoc -:0:W:1:Reached EOF in comment
velmoc my song.mml:6:E:1:Invalid track header
velmoc my song.mml:7:E:1:Abnormal volume value
velmoc my song.mml:8:E:1:Command not defined
velmoc my song.mml:9:W:1:Unuse command in this track
velmoc inc part.mml:2:E:1:Relative volume was used without specifying volume
velmoc 1,1 velmocComment
velmoc 2,1 velmocDirective
velmoc 2,8 velmocText
velmoc 2,15 velmocText
velmoc 3,1 velmocDirective
velmoc 4,1 velmocDefinition
velmoc 4,2 velmocDefinition
velmoc 4,3 velmocDefNumber
velmoc 4,7 velmocDelimiter
velmoc 4,9 velmocValue
velmoc 4,15 velmocLoopMark
velmoc 5,1 velmocTrack
velmoc 5,3 velmocCommand
velmoc 5,4 velmocNumber
velmoc 5,14 velmocNote
velmoc 5,15 velmocNote
velmoc 5,21 velmocComment
velmoc 7,3 velmocCommand
velmoc 7,4 velmocNumber
velmoc 8,3 velmocCommand
velmoc 9,3 velmocCommand
velmoc 9,10 velmocCommand
velmoc 9,12 velmocCommand
velmoc 10,1 velmocBlockComment
velmoc 11,3 velmocBlockComment
legacy filetype velmoc
legacy compiler velmoc_legacy
legacy old.mml:3:E:1:Invalid track header
legacy old.mml:2:E:1:Command not defined
legacy 1,1 velmocDirective
legacy 1,8 velmocText
legacy 1,12 velmocComment
legacy 2,1 velmocTrack
legacy 2,6 velmocRepeat
legacy 2,7 velmocNote
legacy 2,10 velmocRepeat
legacy 3,1 velmocTrack
EOF

VELMOC_RTP="$root/contrib/vim" VELMOC_PROGRAM="$velmoc" VELMOC_LEGACY_PROGRAM="$legacy" \
    VELMOC_RESULT="$scratch/result.txt" \
    vim -es -N -u NONE -i NONE -S "$here/vim_check.vim" </dev/null >vim.log 2>&1
status=$?
if [ $status -ne 0 ] || [ ! -f result.txt ]; then
    cat vim.log
    echo "FAIL: vim ended with status $status"
    exit 1
fi
if ! diff -u expected.txt result.txt; then
    echo "FAIL: the quickfix list or the highlight groups differ (- expected, + got)"
    exit 1
fi
echo "ok"
