#!/usr/bin/env bash
# Times the compiler on generated scores of growing size, against copying the
# score and writing the output's size with cp and dd, in one run.
#   bench/run.sh BUILD_DIR [SIZE_IN_MB ...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 2 5 10)
work="$build/bench-run"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
printf '%8s %10s %10s %10s %10s %12s\n' "MB" "velmoc s" "peak MB" "cp s" "dd s" "output MB"
for mb in "${sizes[@]}"; do
    "$build/bench/gen_score" $((mb * 1000000)) score.mml
    /usr/bin/time -f '%e %M' -o time.txt "$build/velmoc" score.mml >stdout.txt || true
    read -r secs peak_kb <time.txt
    out_bytes=$(cat effect.h score.h define.inc 2>/dev/null | wc -c)
    cp_start=$(date +%s.%N); cp score.mml copy.mml; cp_end=$(date +%s.%N)
    dd_start=$(date +%s.%N)
    dd if=/dev/zero of=out.bin bs=1M count=$(( (out_bytes + 1048575) / 1048576 )) status=none
    dd_end=$(date +%s.%N)
    awk -v mb="$mb" -v s="$secs" -v kb="$peak_kb" -v c0="$cp_start" -v c1="$cp_end" \
        -v d0="$dd_start" -v d1="$dd_end" -v out="$out_bytes" \
        'BEGIN { printf "%8s %10s %10.1f %10.3f %10.3f %12.1f\n", mb, s, kb / 1024, c1 - c0, d1 - d0, out / 1e6 }'
    rm -f copy.mml out.bin
done
