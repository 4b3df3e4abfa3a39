#!/bin/sh
# What `make demo` shows: examples/demo.mml compiled by velmoc in BUILD/demo/
# (its track table and the first lines of each file written), rendered to a
# WAV file by velmoc-play, then examples/legacy_demo.mml compiled by
# velmoc-legacy in BUILD/demo-legacy/.
#   tools/demo.sh BUILD
set -u
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
lines=8
# The build folder as a user names it: from the top of the tree when inside it.
shown=${build#"$top"/}

echo "make demo: compiles the example song with velmoc, shows its track table and the"
echo "start of each file written, renders it to a WAV file you can listen to, then"
echo "compiles the legacy example with velmoc-legacy."
echo

# head_of FILE...: each file's first lines, under a line with its size.
head_of() {
  for f; do
    [ -f "$f" ] || continue
    echo "---- $f ($(wc -l <"$f") lines; the first $lines)"
    head -n "$lines" "$f"
  done
}

# fresh FOLDER: the folder emptied and given the examples (the scores name
# their sample relative to the folder they are compiled in).
fresh() {
  rm -rf "$1" && mkdir -p "$1" && cp "$top"/examples/* "$1"/
}

echo "== velmoc compiles examples/demo.mml in $shown/demo/:"
fresh "$build/demo"
cd "$build/demo" || exit 1
"$build/velmoc" demo.mml || exit 1
echo "== It wrote three files: the tones and envelopes, the song data and the driver"
echo "   configuration, which an assembler takes together with the sound driver."
head_of effect.h demo.h define.inc

echo
echo "== velmoc-play compiles the score again and renders what the driver would play:"
if ! "$build/velmoc-play" demo.mml -o demo.wav >play.log; then
  cat play.log
  exit 1
fi
grep '^velmoc-play:' play.log
rm -f play.log

echo
echo "== velmoc-legacy compiles examples/legacy_demo.mml in $shown/demo-legacy/:"
fresh "$build/demo-legacy"
cd "$build/demo-legacy" || exit 1
"$build/velmoc-legacy" legacy_demo.mml || exit 1
echo "== It wrote two files: the tones and envelopes, and the song data."
head_of effect.h legacy_demo.h

echo
echo "== Done. The demo song is $shown/demo/demo.wav; play it with any audio player:"
echo "   aplay $shown/demo/demo.wav"
