#!/usr/bin/env bash
# Times the compiler on generated scores of both kinds ("plain": every track
# with repeats, tuplets and driver repeats; "long": the same with long notes,
# rests and waits) against the I/O floor measured in the same run: copying
# the score and writing as many bytes as the outputs hold. Each figure is the
# best of five runs, to the millisecond; the compiler's runs and the floor's
# alternate. Then plain scores of 1 KB and 10 KB, where starting the program
# is most of the time: the best of 30 runs each, to the microsecond. Then
# the language server's diagnostics after a change of a 100 KB score, the
# chips alone, and the whole preview of a song with every chip.
#   bench/run.sh BUILD_DIR [SIZE_IN_MB ...]
set -euo pipefail
examples=$(cd "$(dirname "$0")/../examples" && pwd)
build=$(cd "$1" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10)
work="$build/bench-run"
rm -rf "$work" && mkdir -p "$work"
cd "$work"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Milliseconds that the command in "$@" takes.
took_ms() {
    local start end
    start=$(now_ms)
    "$@"
    end=$(now_ms)
    echo $((end - start))
}

# Best of five of the compiler and of the floor, in milliseconds, into
# time_ms and floor_ms. Their runs alternate, so that both see the machine
# alike when other work shares it.
best_of_five() {
    time_ms=
    floor_ms=
    for _ in 1 2 3 4 5; do
        local t f
        t=$(took_ms compile)
        f=$(took_ms io_floor)
        if [ -z "$time_ms" ] || [ "$t" -lt "$time_ms" ]; then time_ms=$t; fi
        if [ -z "$floor_ms" ] || [ "$f" -lt "$floor_ms" ]; then floor_ms=$f; fi
    done
}

compile() { "$build/velmoc" score.mml >stdout.txt || true; }
check() { "$build/velmoc-check" score.mml >stdout.txt || true; }
io_floor() { cat score.mml >copy.mml; head -c "$out_bytes" /dev/zero >out.bin; }

printf '%-6s %6s %10s %10s %8s %10s %14s\n' kind MB "velmoc s" "floor s" ratio "peak MB" "output bytes"
for kind in plain long; do
    for mb in "${sizes[@]}"; do
        "$build/bench/gen_score" "$kind" $((mb * 1000000)) score.mml
        /usr/bin/time -f '%M' -o mem.txt "$build/velmoc" score.mml >/dev/null || true
        peak_kb=$(tail -n 1 mem.txt)
        out_bytes=$(cat effect.h score.h define.inc 2>/dev/null | wc -c)
        best_of_five
        awk -v k="$kind" -v mb="$mb" -v t="$time_ms" -v f="$floor_ms" -v kb="$peak_kb" -v out="$out_bytes" \
            'BEGIN { fl = f < 1 ? 1 : f; printf "%-6s %6s %10.3f %10.3f %8.1f %10.1f %14d\n", k, mb, t / 1000, f / 1000, t / fl, kb / 1024, out }'
        rm -f copy.mml out.bin
    done
done

# Microseconds of the best of 30 runs of the compiler (or of the command
# given, such as check), into best_us.
best_of_thirty_us() {
    best_us=
    local run=${1:-compile}
    for _ in $(seq 30); do
        local start end t
        start=${EPOCHREALTIME/[.,]/}
        $run
        end=${EPOCHREALTIME/[.,]/}
        t=$((end - start))
        if [ -z "$best_us" ] || [ "$t" -lt "$best_us" ]; then best_us=$t; fi
    done
}

echo
printf '%-6s %6s %10s %12s %12s\n' kind KB bytes "velmoc ms" "check ms"
for kb in 1 10; do
    "$build/bench/gen_score" plain $((kb * 1000)) score.mml
    best_of_thirty_us
    compiled_us=$best_us
    best_of_thirty_us check
    awk -v kb="$kb" -v bytes="$(wc -c <score.mml)" -v us="$compiled_us" -v cus="$best_us" \
        'BEGIN { printf "%-6s %6s %10d %12.3f %12.3f\n", "plain", kb, bytes, us / 1000, cus / 1000 }'
done

# The language server: a didChange of a 100 KB score, written to the
# server's input, to its diagnostics read from its output (best and median
# of 30 changes).
echo
"$build/bench/gen_score" plain 100000 lsp.mml
read -r lsp_best lsp_median lsp_bytes < <(python3 "$(dirname "$0")/lsp_bench.py" "$build/velmoc-lsp" lsp.mml 30)
printf '%-28s %10s %10s %10s\n' "velmoc-lsp" bytes "best ms" "median ms"
printf '%-28s %10d %10s %10s\n' "didChange to diagnostics" "$lsp_bytes" "$lsp_best" "$lsp_median"

# Scores that once made a run crawl: each must end within a second or a few
# (the include bound reads 64 MB), whatever its status.
echo
printf '%-12s %10s %10s %8s\n' input seconds "peak MB" status
for kind in definitions include repeats; do
    "$build/bench/gen_score" "$kind" 1000000 crawl.mml
    start=$(now_ms)
    status=0
    /usr/bin/time -f '%M' -o mem.txt "$build/velmoc" crawl.mml >/dev/null || status=$?
    end=$(now_ms)
    awk -v k="$kind" -v t=$((end - start)) -v kb="$(tail -n 1 mem.txt)" -v s="$status" \
        'BEGIN { printf "%-12s %10.3f %10.1f %8d\n", k, t / 1000, kb / 1024, s }'
done

# The chips' emulation: three minutes of busy writes to every chip, against real time.
echo
"$build/bench/chip_bench" 180

# The whole preview: velmoc-play compiles examples/all_chips.mml (every chip
# at once) and renders three minutes of it, its looped part over and over,
# through the driver model and the chips into a WAV file. Best of three
# runs, against real time.
echo
mkdir -p preview
cp "$examples/all_chips.mml" "$examples/kick.dmc" preview/
preview() { (cd preview && "$build/velmoc-play" --loops 1000 --seconds 180 all_chips.mml >play.txt); }
best_ms=
for _ in 1 2 3; do
    t=$(took_ms preview)
    if [ -z "$best_ms" ] || [ "$t" -lt "$best_ms" ]; then best_ms=$t; fi
done
samples=$(($(wc -c <preview/all_chips.wav) / 2 - 22))
printf '%-24s %10s %14s %10s\n' preview "sound s" "velmoc-play s" ratio
awk -v n="$samples" -v t="$best_ms" \
    'BEGIN { s = n / 44100; fl = t < 1 ? 1 : t; printf "%-24s %10.2f %14.3f %10.0f\n", "all_chips.mml", s, t / 1000, s / (fl / 1000) }'
