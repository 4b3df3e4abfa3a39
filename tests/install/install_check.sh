#!/usr/bin/env bash
# Installs the build into a fresh scratch DESTDIR with the prefix /usr, checks
# that exactly the expected files are there, each equal to its source, and
# compiles installed examples with the installed programs and renders one with
# the installed preview.
#   install_check.sh CMAKE BUILD_DIR SOURCE_DIR SCRATCH_BASE DRIVER_SOURCES
# (DRIVER_SOURCES: the driver's .s files as the build links them, in order,
# joined with commas)
set -u
cmake=$1
build=$2
source=$3
base=$4
IFS=, read -ra driver_sources <<<"$5"
mkdir -p "$base" || exit 1
scratch=$(mktemp -d "$base/tree.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
dest=$scratch/dest
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi

# Every installed file and its source: "installed path<TAB>source path"; the
# programs, which the install may change (a run path), are tried out instead.
expected=$scratch/expected
{
    printf 'usr/bin/velmoc\t\n'
    printf 'usr/bin/velmoc-legacy\t\n'
    printf 'usr/bin/velmoc-play\t\n'
    printf 'usr/bin/velmoc-check\t\n'
    printf 'usr/bin/velmoc-lsp\t\n'
    printf 'usr/share/man/man1/velmoc.1\t%s\n' "$source/docs/velmoc.1"
    printf 'usr/share/man/man1/velmoc-legacy.1\t%s\n' "$source/docs/velmoc-legacy.1"
    printf 'usr/share/man/man1/velmoc-play.1\t%s\n' "$source/docs/velmoc-play.1"
    printf 'usr/share/man/man1/velmoc-check.1\t%s\n' "$source/docs/velmoc-check.1"
    printf 'usr/share/man/man1/velmoc-lsp.1\t%s\n' "$source/docs/velmoc-lsp.1"
    printf 'usr/share/doc/velmoc/README.md\t%s\n' "$source/README.md"
    for f in "$source"/docs/*.md; do
        [ -f "$f" ] && printf 'usr/share/doc/velmoc/%s\t%s\n' "${f##*/}" "$f"
    done
    (cd "$source/examples" && find . -type f) | while read -r f; do
        printf 'usr/share/doc/velmoc/examples/%s\t%s\n' "${f#./}" "$source/examples/${f#./}"
    done
    if [ -d "$source/contrib/vim" ]; then
        (cd "$source/contrib/vim" && find . -type f ! -name README.md) | while read -r f; do
            printf 'usr/share/vim/vimfiles/%s\t%s\n' "${f#./}" "$source/contrib/vim/${f#./}"
        done
        printf 'usr/share/doc/velmoc/contrib/vim/README.md\t%s\n' "$source/contrib/vim/README.md"
    fi
    if [ -d "$source/contrib/neovim" ]; then
        (cd "$source/contrib/neovim" && find . -type f) | while read -r f; do
            printf 'usr/share/doc/velmoc/contrib/neovim/%s\t%s\n' "${f#./}" \
                "$source/contrib/neovim/${f#./}"
        done
    fi
    if [ -d "$source/contrib/vscode" ]; then
        (cd "$source/contrib/vscode" && find . -type f) | while read -r f; do
            printf 'usr/share/doc/velmoc/contrib/vscode/%s\t%s\n' "${f#./}" \
                "$source/contrib/vscode/${f#./}"
        done
    fi
    for f in "$source"/driver/*.s "$source"/driver/*.inc "$source"/driver/*.cfg; do
        [ -f "$f" ] && printf 'usr/share/velmoc/driver/%s\t%s\n' "${f##*/}" "$f"
    done
    printf 'usr/share/bash-completion/completions/velmoc\t%s\n' \
        "$source/contrib/bash-completion/velmoc"
    printf 'usr/share/bash-completion/completions/velmoc-legacy\t%s\n' \
        "$source/contrib/bash-completion/velmoc"
    printf 'usr/share/bash-completion/completions/velmoc-play\t%s\n' \
        "$source/contrib/bash-completion/velmoc"
    printf 'usr/share/bash-completion/completions/velmoc-check\t%s\n' \
        "$source/contrib/bash-completion/velmoc"
    printf 'usr/share/bash-completion/completions/velmoc-lsp\t%s\n' \
        "$source/contrib/bash-completion/velmoc"
} | sort >"$expected"

(cd "$dest" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$scratch/found"
if ! diff <(cut -f1 "$expected") "$scratch/found" >"$scratch/diff"; then
    cat "$scratch/diff"
    fail "the installed files differ from the expected list (< expected, > found)"
fi
while IFS=$'\t' read -r installed from; do
    if [ -n "$from" ] && [ -f "$dest/$installed" ] && ! cmp -s "$dest/$installed" "$from"; then
        fail "$installed differs from $from"
    fi
done <"$expected"
# The installed programs are the built ones: the same version lines (the
# preview shows those of velmoc, whose compiler it runs).
for program in velmoc velmoc-legacy velmoc-play velmoc-lsp; do
    version=$("$dest/usr/bin/$program" --version 2>&1)
    built=$("$build/$program" --version 2>&1)
    first=${program%-play}
    if [ "$version" != "$built" ] || [[ $version != "$first version "* ]]; then
        fail "usr/bin/$program --version shows '$version'"
    fi
done

# The installed language server reads the installed language reference,
# which it finds beside itself: it names it in its log message.
lsp_message() { # BODY (ASCII): the message with its header
    printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"
}
{
    lsp_message '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
    lsp_message '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    lsp_message '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    lsp_message '{"jsonrpc":"2.0","method":"exit"}'
} | "$dest/usr/bin/velmoc-lsp" >"$scratch/lsp.out" 2>&1
status=$?
reference="$(cd "$dest/usr/share/doc/velmoc" && pwd -P)/mml.md"
[ $status -eq 0 ] || fail "usr/bin/velmoc-lsp ended a session with status $status"
grep -q -F "the language reference is $reference\"" "$scratch/lsp.out" ||
    fail "usr/bin/velmoc-lsp does not read $reference: $(cat "$scratch/lsp.out")"

# The installed driver source assembles and links, as a game's build would,
# into the very bytes of the driver built into the programs.
driver=$dest/usr/share/velmoc/driver
if command -v ca65 >/dev/null && command -v ld65 >/dev/null; then
    # In the order the build links them: the track player, then the chip writers.
    objects=()
    for name in "${driver_sources[@]}"; do
        f=$driver/$name
        o=$scratch/$(basename "$f" .s).o
        ca65 --cpu 6502 -I "$driver" -o "$o" "$f" || fail "ca65 $f failed"
        objects+=("$o")
    done
    ld65 -C "$driver/velmoc.cfg" -o "$scratch/driver.bin" "${objects[@]}" ||
        fail "ld65 of the installed driver failed"
    cmp -s "$scratch/driver.bin" "$build/driver/velmoc_driver.bin" ||
        fail "the installed driver assembles into other bytes than the built one"
fi

# The installed programs compile installed examples in a folder of their own.
work=$scratch/work
mkdir "$work" && cp "$dest"/usr/share/doc/velmoc/examples/* "$work"/ || exit 1
cd "$work" || exit 1
"$dest/usr/bin/velmoc" all_chips.mml >"$scratch/velmoc.log" 2>&1
status=$?
[ $status -eq 0 ] || { cat "$scratch/velmoc.log"; fail "velmoc all_chips.mml gave status $status"; }
for f in effect.h all_chips.h define.inc; do
    [ -s "$f" ] || fail "velmoc all_chips.mml did not write $f"
done
rm -f effect.h
"$dest/usr/bin/velmoc-legacy" legacy_demo.mml >"$scratch/legacy.log" 2>&1
status=$?
[ $status -eq 0 ] || { cat "$scratch/legacy.log"; fail "velmoc-legacy legacy_demo.mml gave status $status"; }
for f in effect.h legacy_demo.h; do
    [ -s "$f" ] || fail "velmoc-legacy legacy_demo.mml did not write $f"
done
rm -f effect.h

# The installed preview renders an installed example: one second at 44100
# samples a second, two bytes a sample, is 88200 bytes of data after the
# 44-byte header; without -o the WAV file is named after the score.
byte_at() { # FILE OFFSET: the unsigned byte there, in decimal
    od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '
}
word_at() { # FILE OFFSET SIZE: the little-endian number of SIZE bytes there
    local value=0 k
    for ((k = $3 - 1; k >= 0; k--)); do
        value=$((value * 256 + $(byte_at "$1" $(($2 + k)))))
    done
    echo "$value"
}
text_at() { # FILE OFFSET SIZE: the bytes there as text, a blank shown as _
    dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr ' ' _
}
"$dest/usr/bin/velmoc-play" demo.mml --seconds 1 >"$scratch/play.log" 2>&1
status=$?
[ $status -eq 0 ] || { cat "$scratch/play.log"; fail "velmoc-play demo.mml gave status $status"; }
for f in effect.h demo.h define.inc; do
    [ -s "$f" ] || fail "velmoc-play demo.mml did not write $f"
done
wav=demo.wav
if [ ! -f "$wav" ]; then
    fail "velmoc-play demo.mml did not write $wav"
else
    size=$(wc -c <"$wav")
    [ "$size" -eq $((44 + 88200)) ] || fail "$wav has $size bytes, expected 88244"
    # name offset size value: the fields of a PCM RIFF/WAVE header.
    while read -r name offset width want; do
        if [ "$width" = text ]; then
            got=$(text_at "$wav" "$offset" 4)
        else
            got=$(word_at "$wav" "$offset" "$width")
        fi
        [ "$got" = "$want" ] || fail "$wav: $name is '$got', expected '$want'"
    done <<'FIELDS'
riff 0 text RIFF
riff-size 4 4 88236
wave 8 text WAVE
fmt 12 text fmt_
fmt-size 16 4 16
format-pcm 20 2 1
channels 22 2 1
sample-rate 24 4 44100
byte-rate 28 4 88200
block-align 32 2 2
bits 34 2 16
data 36 text data
data-size 40 4 88200
FIELDS
fi
cd / || exit 1

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "ok"
