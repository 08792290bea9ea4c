#!/usr/bin/env bash
# Runs one fuzz target over its seeds for a while (the fuzz tests call it):
#   run-fuzzer.sh <target> <seed folder> <work folder> <seconds> [libFuzzer flags...]
# New inputs go to <work folder>/corpus (the seeds stay as committed), a crash,
# leak or time-out to <work folder>/crash-… and fails the run.
# VQ_FUZZ_SECONDS in the environment overrides <seconds>.
set -euo pipefail
target=$1 seeds=$2 work=$3 seconds=${VQ_FUZZ_SECONDS:-$4}
shift 4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/corpus"
rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
export QT_QPA_PLATFORM=offscreen
# Leaks fail the run, except what the system libraries keep for the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
rc=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds" >"$work/log" 2>&1 || rc=$?
if [ "$rc" -ne 0 ]; then
  tail -n 80 "$work/log"
  echo "$(basename "$target"): failed ($rc); the input is in $work/:" >&2
  ls "$work" >&2
  exit 1
fi
grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$work/log" || true
