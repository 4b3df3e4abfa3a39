#!/usr/bin/env bash
# Compiles one example score in a scratch folder of its own: it must succeed
# without a single warning or error. With --empty (the checker) the program
# must print nothing at all; the arguments after it go before the score.
#   compile_example.sh PROGRAM SCORE SCRATCH_DIR [--empty [SWITCH ...]]
set -u
program=$1
score=$2
scratch=$3
empty=0
if [ "${4:-}" = --empty ]; then
    empty=1
fi
switches=("${@:5}")
rm -rf "$scratch" && mkdir -p "$scratch"
cp "$(dirname "$score")"/* "$scratch"/
cd "$scratch" || exit 1
output=$("$program" "${switches[@]}" "$(basename "$score")" 2>&1)
status=$?
if [ $status -ne 0 ] || grep -q -E '^(Error|Warning)' <<<"$output" ||
    { [ $empty -eq 1 ] && [ -n "$output" ]; }; then
    echo "$output"
    echo "FAIL: $(basename "$score") gave status $status or a message"
    exit 1
fi
cd / && rm -rf "$scratch"
echo "ok"
