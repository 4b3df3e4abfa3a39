#!/usr/bin/env bash
# Compiles one example score in a scratch folder of its own: it must succeed
# without a single warning or error.
#   compile_example.sh PROGRAM SCORE SCRATCH_DIR
set -u
program=$1
score=$2
scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
cp "$(dirname "$score")"/* "$scratch"/
cd "$scratch" || exit 1
output=$("$program" "$(basename "$score")" 2>&1)
status=$?
if [ $status -ne 0 ] || grep -q -E '^(Error|Warning)' <<<"$output"; then
    echo "$output"
    echo "FAIL: $(basename "$score") gave status $status or a message"
    exit 1
fi
cd / && rm -rf "$scratch"
echo "ok"
