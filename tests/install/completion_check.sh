#!/usr/bin/env bash
# Sources the bash completion and checks what it offers for partial switches
# and for partial file names in a scratch folder of its own; velmoc-check's
# -Wno-NAME switches are those of the kinds its document lists.
#   completion_check.sh COMPLETION_FILE SCRATCH_BASE CHECK_DOCUMENT
set -u
completion=$1
base=$2
check_document=$3
mkdir -p "$base" || exit 1
scratch=$(mktemp -d "$base/completion.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: cannot source $completion"; exit 1; }
failures=0

# complete_words WORD...: the offers for the last word, sorted, one line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _velmoc 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -s -d ' ' -
}

expect() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL: completing '$*' offers '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

for program in velmoc velmoc-legacy velmoc-play velmoc-check velmoc-lsp; do
    if [ "$(complete -p "$program" 2>/dev/null)" != "complete -F _velmoc $program" ]; then
        echo "FAIL: no completion registered for $program"
        failures=$((failures + 1))
    fi
done

expect '--help --version' velmoc --
expect '--version' velmoc-legacy --v
expect '-m0 -m1' velmoc -m
expect '-o' velmoc -w -o
expect '--help --version -h -i -m0 -m1 -n -o -w -x' velmoc -
# velmoc-play adds its own options to velmoc's switches, whatever path it is
# called by; its "-o" is the WAV option and takes a blank.
expect '--dump-writes --help --loops --nsf --seconds --tracks --version --wav -h -i -m0 -m1 -n -o -w -x' \
    velmoc-play -
expect '--dump-writes --help --loops --nsf --seconds --tracks --version --wav' velmoc-play --
expect '--wav' /usr/bin/velmoc-play --w
expect '-o' velmoc-play -w -o
expect '' velmoc-play --loops ''
expect '' velmoc-play --tracks A
expect '' velmoc-play --seconds=

# velmoc-check: its own switches, and -Wno- with every kind of finding of
# the table of its document but "error".
kinds=$(sed -n '/^## The kinds of finding/,/^## /p' "$check_document" |
    sed -n 's/^| `\([a-z-]*\)` |.*/\1/p' | grep -v '^error$')
[ "$(echo "$kinds" | wc -l)" -ge 15 ] || { echo "FAIL: no kinds read from $check_document"; exit 1; }
wno=$(for k in $kinds; do echo "-Wno-$k"; done | LC_ALL=C sort | paste -s -d ' ' -)
expect "$wno" velmoc-check -W
expect "--help --json --legacy $wno -m0 -m1" velmoc-check -
expect '--help --json --legacy' velmoc-check --
expect '-Wno-unused-definition' /usr/bin/velmoc-check -Wno-unu
expect '-m0 -m1' velmoc-check --json -m
# velmoc-lsp reads no file: its two switches, whatever the word.
expect '--help --legacy' velmoc-lsp ''
expect '--legacy' velmoc-lsp --l
expect '' velmoc-lsp so

# Scores in any case and folders are offered; other files are not.
cd "$scratch" || exit 1
mkdir songs old
touch song.mml song.h Song2.MML notes.txt "two words.mml" songs/inner.mml
touch song.wav Loud.WAV notes.wav.txt songs/inner.wav
expect 'song.mml songs' velmoc so
expect 'Song2.MML' velmoc S
expect 'two words.mml' velmoc-legacy tw
expect 'songs/inner.mml' velmoc songs/
expect 'Song2.MML old song.mml songs two words.mml' velmoc -i ''
expect '' velmoc n
expect '' velmoc L
# After "-o" and "--wav" velmoc-play offers WAV files in any case and folders;
# "--wav=" may reach the completion whole or split at the "=".
expect 'Loud.WAV old song.wav songs' velmoc-play -o ''
expect 'song.wav songs' velmoc-play --wav so
expect 'song.wav songs' velmoc-play --wav = so
expect '--wav=song.wav --wav=songs' velmoc-play --wav=so
expect 'songs/inner.wav' velmoc-play -o songs/
expect 'songs/inner.mml' velmoc-play songs/
expect 'song.mml songs' velmoc-play so
expect 'song.mml songs' velmoc-play -otones.h so
expect '' velmoc-play n
expect 'song.mml songs' velmoc-check so
expect 'Song2.MML old song.mml songs two words.mml' velmoc-check --legacy -Wno-warning ''
expect '' velmoc-check n
cd / || exit 1

[ $failures -eq 0 ] && echo "ok"
exit $((failures != 0))
