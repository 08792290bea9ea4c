#!/usr/bin/env bash
# Runs the tests that aim faults at a send (a blip between the program and
# the service, a kill in the middle of a job, a resume after it, the
# automatic sender and the background workers) N times in a row, first on one
# core, then with every core kept busy, and says which runs failed. A test
# that times its fault by the clock instead of by what the program has done
# fails here long before it fails on someone else's machine.
#
#   tools/repeat-tests.sh [N] [build folder]     (N: 10, folder: build-tests)
#
# Builds nothing: build the test programs first. Exits 1 when a run failed;
# the output of each failed run is kept in the folder it names.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-$here/build-tests}

# program [gtest filter]
tests=(
  "tests/compose/compose_test_SendAgain"
  "tests/compose/compose_test_SendAgainHistory"
  "tests/app/app_test_SendAgainAfterRestart"
  "tests/app/app_test_BlipsFailNothing"
  "tests/compose/compose_test_SendCrash"
  "tests/app/app_test_SendResume"
  "tests/foundation/foundation_test_FakeService *Forwarder*"
  "tests/foundation/foundation_test_ServiceProxies *TakenOnce*:*TunnelRefused*:*ForwardedPost*:*ARefusal*:*AProxysOwn*"
  "tests/foundation/foundation_test_Vorqnet *LateReply*:*TriesAgain*"
  "tests/foundation/foundation_test_SmsSender *Blip*:*EveryReceiverEndsAnsweredReportedOrKept*"
  "tests/records/records_test_FailedRows"
  "tests/db/db_test_ut_DBThread"
  "tests/shell/shell_test_MainFormBackground"
)

for t in "${tests[@]}"; do
  program=${t%% *}
  if [ ! -x "$build/$program" ]; then
    echo "repeat-tests: $build/$program is not built" >&2
    exit 2
  fi
done

logs=$(mktemp -d "${TMPDIR:-/tmp}/repeat-tests-XXXXXX")
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  busy=()
}
trap stop_busy EXIT

failed=0
# mode: "one-core" or "busy"
run_all() {
  local mode=$1
  for t in "${tests[@]}"; do
    local program=${t%% *} filter=""
    [ "$program" != "$t" ] && filter=${t#* }
    local name
    name=$(basename "$program")
    local passed=0
    for i in $(seq "$runs"); do
      local log="$logs/$mode-$name-$i.log"
      local cmd=("$build/$program")
      [ -n "$filter" ] && cmd+=("--gtest_filter=$filter")
      if [ "$mode" = one-core ]; then
        cmd=(taskset -c 0 "${cmd[@]}")
      fi
      if QT_QPA_PLATFORM=offscreen "${cmd[@]}" >"$log" 2>&1; then
        passed=$((passed + 1))
        rm -f "$log"
      else
        failed=1
        echo "FAILED ($mode, run $i): $name — $log"
        grep -E '^\[  FAILED  \]' "$log" | sort -u | sed 's/^/    /'
      fi
    done
    echo "$mode: $name passed $passed of $runs"
  done
}

echo "== $runs runs each on one core (taskset -c 0)"
run_all one-core

echo "== $runs runs each with every core busy"
for _ in $(seq "$(nproc)"); do
  ( while :; do :; done ) &
  busy+=($!)
done
run_all busy
stop_busy

if [ "$failed" -ne 0 ]; then
  echo "repeat-tests: some runs failed; their output is in $logs"
  exit 1
fi
rmdir "$logs" 2>/dev/null
echo "repeat-tests: every run passed"
