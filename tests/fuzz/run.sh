#!/bin/sh
# Fuzzes both targets at once for SECONDS each with WORKERS workers apiece, in
# the fuzz build BUILD (configured with VELMOC_FUZZ): seeds from every case and
# example, the dictionary mml.dict, and per target a corpus that grows across
# runs. Prints each target's figures; fails when a target found anything (the
# inputs are kept in BUILD/fuzz/TARGET/artifacts). With TIMEOUTS "report",
# inputs that needed more than the 10 seconds allowed are listed but do not
# fail the run: the scores at the limits of the compiler (64 MB of included
# text, every track's list full) take a few seconds with the fuzzer's
# instrumentation, and a slow or busy machine may take more.
#   run.sh BUILD SECONDS WORKERS [TIMEOUTS]   (TIMEOUTS: fail, the default, or report)
set -u
build=$(cd "$1" && pwd)
seconds=$2
workers=$3
timeouts=${4:-fail}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$build/fuzz

rm -rf "$work/seeds" "$work/tmp"
mkdir -p "$work/tmp"
TMPDIR=$work/tmp "$build/tests/fuzz_replay_velmoc" --seeds "$work/seeds" \
  "$top/tests/cases" "$top/examples" >/dev/null || exit 1

for target in velmoc legacy; do
  dir=$work/$target
  rm -rf "$dir/logs" "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/logs" "$dir/artifacts"
  (cd "$dir/logs" && TMPDIR=$work/tmp "$build/tests/${target}_fuzz" \
    -workers="$workers" -jobs="$workers" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -dict="$here/mml.dict" -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "$work/seeds" >"$dir/logs/main.log" 2>&1) &
done
wait

status=0
for target in velmoc legacy; do
  dir=$work/$target
  awk -v target="$target" '
    /stat::number_of_executed_units:/ { runs += $2 }
    /stat::average_exec_per_sec:/ { rate += $2 }
    / cov: / { for (i = 1; i < NF; ++i) if ($i == "cov:" && $(i + 1) > cov) cov = $(i + 1) }
    END { printf "%s: %d runs, %d exec/s over all workers, cov: %d\n", target, runs, rate, cov }
  ' "$dir"/logs/fuzz-*.log
  for found in "$dir"/artifacts/*; do
    [ -e "$found" ] || continue
    case $(basename "$found") in
    slow-unit-*) echo "$target: slow input (not a failure): $found" ;;
    timeout-*)
      echo "$target: took more than 10 s: $found"
      [ "$timeouts" = report ] || status=1
      ;;
    *)
      echo "$target: found: $found"
      status=1
      ;;
    esac
  done
done
rm -rf "$work/tmp"
exit $status
