#!/usr/bin/env bash
# Compares what two builds make of the same inputs: the commit START and the
# working tree, each built RelWithDebInfo (targets velmoc and velmoc-legacy)
# in a temporary folder of its own. Every input runs through both builds, in
# the same folder one after the other, and the two runs must agree on every
# file left in the folder (names, kinds and bytes), on the standard output,
# the standard error and the exit status. The inputs:
#   - every end-to-end case (tests/cases/**/*.case), laid out by the working
#     tree's tests/case_file.h as the case runner lays it out (named pipes,
#     sparse files and the file-size limit included), run with the program
#     the case names;
#   - every example, as song.mml alone and as it is beside the other files of
#     examples/, and every file of a fuzz corpus folder under tests/fuzz, as
#     song.mml alone, through both programs;
#   - the random scores of the fuzz/scores test (the SEED and COUNT that
#     tests/CMakeLists.txt gives it), written by the working tree's
#     score_fuzz --write-only, through both programs;
#   - the "plain" and "long" scores of bench/gen_score.cpp, 1 MB each, through
#     both programs; velmoc's time on them is shown per build (best of three).
# Prints one line per mismatch (the input, the program, what differs, the
# first line that differs) and "compared N runs: M identical, K different";
# exits 0 only when every run is identical, 1 when one differs, 2 when the
# comparison cannot be made (a build fails, say).
#
#   bench/compare-builds.sh [OPTION...] START
#     START              any git revision of the repository
#     --one-at-a-time    also build START with VELMOC_TRACKS_ONE_AT_A_TIME (its
#                        tracks compiled one after the other): its runs are
#                        compared with the working tree's too, and timed
#     --bench-mb N       the size of each bench score in MB (default 1)
#     --jobs N           inputs run at once (default: the number of processors)
#     --keep             keep the temporary folder (builds, inputs, each run's
#                        folder, output and status) and print where it is
#     --repo DIR         the repository (default: the one holding this script)
# The working tree is built from its files as they are, wherever its sources
# stand: only the programs velmoc and velmoc-legacy at the root of the build
# folder are used. The helper compare_builds_inputs.cpp beside this script,
# and the working tree's score_fuzz.cpp and gen_score.cpp, are compiled beside
# the builds. Each run may take 120 s at most.
set -uo pipefail

usage() {
    sed -n '/^#   bench\/compare-builds.sh/,/^# The working tree/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}
die() {
    echo "compare-builds: $*" >&2
    exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
one_at_a_time=0
bench_mb=1
jobs=$(nproc)
keep=0
start=
while [ $# -gt 0 ]; do
    case $1 in
    --one-at-a-time) one_at_a_time=1 ;;
    --bench-mb) bench_mb=${2:-}; shift ;;
    --jobs) jobs=${2:-}; shift ;;
    --keep) keep=1 ;;
    --repo) repo=$(cd "${2:-}" 2>/dev/null && pwd) || die "no folder ${2:-}"; shift ;;
    -h | --help) usage ;;
    -*) die "unknown option $1" ;;
    *) [ -z "$start" ] || usage; start=$1 ;;
    esac
    shift
done
[ -n "$start" ] || usage
[[ $bench_mb =~ ^[1-9][0-9]*$ ]] || die "--bench-mb takes a whole number of MB"
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die "--jobs takes a whole number"
start_hash=$(git -C "$repo" rev-parse --verify --quiet "$start^{commit}") || die "no commit $start"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX") || die "no temporary folder"
cleanup() {
    if [ "$keep" = 1 ]; then
        echo "kept $tmp"
    else
        rm -rf "$tmp"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$tmp/start" "$tmp/tools" "$tmp/logs" "$tmp/inputs" "$tmp/run" "$tmp/results"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
began=$(now_ms)

# The working tree's file at its usual place, or wherever the tree moved it.
tree_file() {
    local found
    if [ -f "$repo/$1" ]; then
        echo "$repo/$1"
        return
    fi
    found=$(git -C "$repo" ls-files --cached --others --exclude-standard -- "*/$(basename "$1")" |
        while read -r f; do [ -f "$repo/$f" ] && echo "$repo/$f"; done | head -n 1)
    [ -n "$found" ] || die "no $(basename "$1") in $repo"
    echo "$found"
}

# ---- Builds --------------------------------------------------------------

# build NAME SOURCE BUILD [CMAKE_OPTION...]
build() {
    local name=$1 src=$2 dir=$3
    shift 3
    {
        cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
            cmake --build "$dir" -j"$(nproc)" --target velmoc velmoc-legacy
    } >"$tmp/logs/$name.log" 2>&1 && [ -x "$dir/velmoc" ] && [ -x "$dir/velmoc-legacy" ]
}

git -C "$repo" archive "$start_hash" | tar -x -C "$tmp/start" || die "cannot export $start"
echo "building START ($start_hash) and the working tree ($repo)"
builds=(start work)
declare -A bin=([start]=$tmp/start/build [work]=$tmp/work-build)
declare -A title=([start]="START" [work]="working tree" [start-one]="START one at a time")
build start "$tmp/start" "${bin[start]}" &
pids=($!)
build work "$repo" "${bin[work]}" &
pids+=($!)
if [ "$one_at_a_time" = 1 ]; then
    builds+=(start-one)
    bin[start-one]=$tmp/start/build-one
    build start-one "$tmp/start" "${bin[start-one]}" -DCMAKE_CXX_FLAGS=-DVELMOC_TRACKS_ONE_AT_A_TIME &
    pids+=($!)
fi
case_file_h=$(tree_file tests/case_file.h)
tools_cxx=(c++ -std=c++20 -O2)
"${tools_cxx[@]}" -include "$case_file_h" "$here/compare_builds_inputs.cpp" \
    -o "$tmp/tools/inputs" >"$tmp/logs/inputs.log" 2>&1 &
pids+=($!)
"${tools_cxx[@]}" "$(tree_file tests/score_fuzz.cpp)" -o "$tmp/tools/score_fuzz" \
    >"$tmp/logs/score_fuzz.log" 2>&1 &
pids+=($!)
"${tools_cxx[@]}" "$(tree_file bench/gen_score.cpp)" -o "$tmp/tools/gen_score" \
    >"$tmp/logs/gen_score.log" 2>&1 &
pids+=($!)
names=("${builds[@]}" inputs score_fuzz gen_score)
failed=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "compare-builds: building ${names[$i]} failed:" >&2
        tail -n 20 "$tmp/logs/${names[$i]}.log" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 2
echo "built in $((($(now_ms) - began) / 1000)) s"

# ---- Inputs --------------------------------------------------------------
# One line per input: ID, label, programs ("case": the one the case names),
# source ("case:FILE" or "dir:FOLDER", copied), arguments.

list=$tmp/inputs.list
count=0
add_input() {
    count=$((count + 1))
    printf '%05d\t%s\t%s\t%s\t%s\n' "$count" "$1" "$2" "$3" "$4" >>"$list"
}
: >"$list"

cases_dir=$repo/tests/cases
[ -d "$cases_dir" ] || cases_dir=$(dirname "$(dirname "$case_file_h")")
while IFS= read -r f; do
    add_input "case ${f#"$repo"/}" case "case:$f" ""
done < <(find "$cases_dir" -name '*.case' -type f -not -path '*/build*/*' | LC_ALL=C sort)

examples=$repo/examples
for f in "$examples"/*.mml; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    dir=$tmp/inputs/example-alone-${name%.mml}
    mkdir -p "$dir" && cp "$f" "$dir/song.mml"
    add_input "example $name (alone)" "velmoc velmoc-legacy" "dir:$dir" song.mml
    dir=$tmp/inputs/example-${name%.mml}
    mkdir -p "$dir" && cp "$examples"/* "$dir/"
    add_input "example $name" "velmoc velmoc-legacy" "dir:$dir" "$name"
done

fuzz_dir=$(dirname "$(tree_file tests/fuzz/harness.h)")
n=0
while IFS= read -r f; do
    n=$((n + 1))
    dir=$tmp/inputs/corpus-$n
    mkdir -p "$dir" && cp "$f" "$dir/song.mml"
    add_input "corpus ${f#"$repo"/}" "velmoc velmoc-legacy" "dir:$dir" song.mml
done < <(find "$fuzz_dir" -type d -iname '*corpus*' -print0 |
    xargs -0 -r -I{} find {} -type f | LC_ALL=C sort)

# The SEED and COUNT of the random-score test.
seed_count=$(git -C "$repo" ls-files --cached --others --exclude-standard -- CMakeLists.txt '*/CMakeLists.txt' |
    while read -r f; do [ -f "$repo/$f" ] && cat "$repo/$f"; done |
    sed -nE 's/.*COMMAND score_fuzz .* ([0-9]+) ([0-9]+)\)?[[:space:]]*$/\1 \2/p' | head -n 1)
[ -n "$seed_count" ] || die "no call of score_fuzz with a SEED and a COUNT in the CMakeLists.txt files"
read -r seed score_count <<<"$seed_count"
"$tmp/tools/score_fuzz" --write-only "$tmp/inputs/scores" "$seed" "$score_count" >/dev/null ||
    die "score_fuzz --write-only failed"
for ((i = 0; i < score_count; ++i)); do
    add_input "random score $i of seed $seed" "velmoc velmoc-legacy" "dir:$tmp/inputs/scores/$i" song.mml
done

for kind in plain long; do
    dir=$tmp/inputs/bench-$kind
    mkdir -p "$dir"
    "$tmp/tools/gen_score" "$kind" $((bench_mb * 1000000)) "$dir/score.mml" || die "gen_score failed"
    add_input "bench $kind score of $bench_mb MB" "velmoc velmoc-legacy" "dir:$dir" score.mml
done

# ---- Runs ----------------------------------------------------------------

export tmp keep builds_list="${builds[*]}"
for b in "${builds[@]}"; do
    export "bin_${b//-/_}=${bin[$b]}" "title_${b//-/_}=${title[$b]}"
done

# run_input LINE: runs one input through each of its programs with every
# build, each run in the same folder afresh, and compares each build's run
# with the working tree's. Writes the mismatches into results/ID.report and
# one word per comparison (same or different) into results/ID.count.
run_input() {
    local id label programs source arguments
    IFS=$'\t' read -r id label programs source arguments <<<"$1"
    local place=$tmp/run/$id res=$tmp/results/$id
    local report=$tmp/results/$id.report counts=$tmp/results/$id.count
    : >"$report"
    : >"$counts"
    local prog b r limit status rc binvar
    local -a args
    for prog in $programs; do
        for b in $builds_list; do
            rm -rf "$place"
            limit=-1
            if [ "${source%%:*}" = case ]; then
                # The case gives the program, the file-size limit and the arguments.
                mapfile -t args < <("$tmp/tools/inputs" prepare "${source#case:}" "$place")
                if [ ${#args[@]} -lt 2 ]; then
                    echo "DIFF $label: the case cannot be laid out" >>"$report"
                    echo different >>"$counts"
                    rm -rf "$place"
                    return
                fi
                prog=${args[0]}
                limit=${args[1]}
                args=("${args[@]:2}")
            else
                mkdir -p "$place" && cp -a "${source#dir:}/." "$place/"
                read -r -a args <<<"$arguments"
            fi
            r=$res/$prog/$b
            mkdir -p "$r"
            binvar=bin_${b//-/_}
            status=$(timeout -k 5 120 "$tmp/tools/inputs" run "$limit" "$place" "${!binvar}" \
                "$prog" "$r/stdout" "$r/stderr" "${args[@]}")
            rc=$?
            if [ $rc = 124 ] || [ $rc = 137 ]; then
                status="none: no end within 120 s"
            elif [ $rc != 0 ]; then
                status="none: not run (helper status $rc)"
            fi
            touch "$r/stdout" "$r/stderr"
            echo "$status" >"$r/status"
            mv "$place" "$r/dir"
            (cd "$r/dir" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort) >"$r/listing"
        done
        for b in $builds_list; do
            [ "$b" = work ] || compare_runs "$label" "$prog" "$b" "$res/$prog/$b" "$res/$prog/work"
        done
    done
    [ "$keep" = 1 ] || [ -s "$report" ] || rm -rf "$res"
}

# compare_runs LABEL PROGRAM BUILD A B: the run of BUILD (in A) against the
# working tree's (in B).
compare_runs() {
    local label=$1 prog=$2 b=$3 a=$4 w=$5 before line name
    local titlevar=title_${b//-/_}
    local ta=${!titlevar} tw="working tree"
    before=$(wc -l <"$report")
    local run=$prog
    [ "$b" = start ] || run="$prog, $ta"
    mismatch() { echo "DIFF $label [$run]: $1" >>"$report"; }
    cmp -s "$a/status" "$w/status" ||
        mismatch "exit status: $ta $(cat "$a/status") | $tw $(cat "$w/status")"
    for name in stdout stderr; do
        cmp -s "$a/$name" "$w/$name" ||
            mismatch "$name: $("$tmp/tools/inputs" difference "$a/$name" "$w/$name" "$ta" "$tw")"
    done
    if ! cmp -s "$a/listing" "$w/listing"; then
        local only_a only_w
        only_a=$(LC_ALL=C comm -23 "$a/listing" "$w/listing" | sed 's/^. //' | paste -sd ' ')
        only_w=$(LC_ALL=C comm -13 "$a/listing" "$w/listing" | sed 's/^. //' | paste -sd ' ')
        mismatch "files: only after $ta: ${only_a:-none} | only after $tw: ${only_w:-none}"
    fi
    while IFS= read -r line; do
        name=${line#f }
        cmp -s "$a/dir/$name" "$w/dir/$name" ||
            mismatch "file $name: $("$tmp/tools/inputs" difference "$a/dir/$name" "$w/dir/$name" "$ta" "$tw")"
    done < <(LC_ALL=C comm -12 "$a/listing" "$w/listing" | grep '^f ')
    if [ "$(wc -l <"$report")" = "$before" ]; then echo same; else echo different; fi >>"$counts"
}
export -f run_input compare_runs

echo "running $count inputs through ${#builds[@]} builds, $jobs at a time"
# shellcheck disable=SC2016 # expanded by the shell that xargs starts
tr '\n' '\0' <"$list" | xargs -0 -P "$jobs" -n 1 bash -c 'run_input "$1"' _

# ---- Timing --------------------------------------------------------------

echo
echo "velmoc on the bench scores, seconds (best of three):"
printf '  %-12s' kind
for b in "${builds[@]}"; do printf ' %20s' "${title[$b]}"; done
echo
for kind in plain long; do
    printf '  %-12s' "$kind $bench_mb MB"
    for b in "${builds[@]}"; do
        place=$tmp/run/timing
        best=
        for _ in 1 2 3; do
            rm -rf "$place" && cp -a "$tmp/inputs/bench-$kind" "$place"
            t0=$(now_ms)
            (cd "$place" && "${bin[$b]}/velmoc" score.mml >/dev/null 2>&1)
            t=$(($(now_ms) - t0))
            if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        done
        rm -rf "$place"
        printf ' %20s' "$(awk -v t="$best" 'BEGIN { printf "%.3f", t / 1000 }')"
    done
    echo
done

# ---- Summary -------------------------------------------------------------

echo
find "$tmp/results" -name '*.report' | LC_ALL=C sort | xargs -r cat
runs=$(find "$tmp/results" -name '*.count' -print0 | xargs -0 -r cat | wc -l)
different=$(find "$tmp/results" -name '*.count' -print0 | xargs -0 -r cat | grep -c '^different$')
expected=0
while IFS=$'\t' read -r _ _ programs _ _; do
    if [ "$programs" = case ]; then n=1; else n=$(wc -w <<<"$programs"); fi
    expected=$((expected + n * (${#builds[@]} - 1)))
done <"$list"
if [ "$runs" != "$expected" ]; then
    echo "compare-builds: $((expected - runs)) of $expected runs were not compared" >&2
    different=$((different + expected - runs))
    runs=$expected
fi
echo "took $((($(now_ms) - began) / 1000)) s"
echo "compared $runs runs: $((runs - different)) identical, $different different"
[ "$different" = 0 ]
