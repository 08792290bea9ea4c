#!/usr/bin/env bash
# Runs the tests that aim faults at a send (a blip between the program and
# the service, a kill in the middle of a job, a resume after it, the
# automatic sender and the background workers) N times in a row, first on one
# core, then with every core it uses kept busy, and says which runs failed. A
# test that times its fault by the clock instead of by what the program has
# done fails here long before it fails on someone else's machine.
#
#   tools/repeat-tests.sh [--cores N | --cpus LIST] [--mode M] [--only R]
#                         [runs] [build folder]
#       runs: 10, folder: build-tests
#       --cores N (or VQ_REPEAT_CORES=N): the runs use N cores, the first N
#         of those this shell may run on, so the script can run beside
#         other work; --cpus LIST (or VQ_REPEAT_CPUS=LIST) names them
#         instead, as taskset does ("7", "6,7", "4-7"). One-core mode runs
#         the tests on the first of them; busy mode keeps each of them busy
#         with a loop and runs the tests on them. Default: every core the
#         shell may run on.
#       --mode M (or VQ_REPEAT_MODE=M): one-core, busy or both (default).
#       --only R: only the programs of the list whose name matches the
#         extended regular expression R ("DBThread|MainFormBackground").
#
# Builds nothing: build the test programs first. Exits 1 when a run failed;
# the output of each failed run is kept in the folder it names.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cores=${VQ_REPEAT_CORES:-}
cpus=${VQ_REPEAT_CPUS:-}
mode=${VQ_REPEAT_MODE:-both}
only=
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=${2:-}; shift 2 ;;
    --cores=*) cores=${1#--cores=}; shift ;;
    --cpus) cpus=${2:-}; shift 2 ;;
    --cpus=*) cpus=${1#--cpus=}; shift ;;
    --mode) mode=${2:-}; shift 2 ;;
    --mode=*) mode=${1#--mode=}; shift ;;
    --only) only=${2:-}; shift 2 ;;
    --only=*) only=${1#--only=}; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) break ;;
  esac
done
runs=${1:-10}
build=${2:-$here/build-tests}
case $mode in
  one-core|busy|both) ;;
  *) echo "repeat-tests: --mode is one-core, busy or both, not '$mode'" >&2; exit 2 ;;
esac

# "0-3,6" -> "0 1 2 3 6"
expand_cpus() {
  local part out=()
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part =~ ^([0-9]+)-([0-9]+)$ ]]; then
      out+=($(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"))
    elif [[ $part =~ ^[0-9]+$ ]]; then
      out+=("$part")
    else
      return 1
    fi
  done
  echo "${out[@]}"
}
allowed=($(expand_cpus "$(taskset -pc $$ | sed 's/.*: *//')"))
if [ -n "$cpus" ]; then
  if ! use=($(expand_cpus "$cpus")) || [ ${#use[@]} -eq 0 ]; then
    echo "repeat-tests: --cpus takes a list such as 7, 6,7 or 4-7, not '$cpus'" >&2
    exit 2
  fi
elif [ -z "$cores" ]; then
  use=("${allowed[@]}")
elif [[ $cores =~ ^[0-9]+$ ]] && [ "$cores" -ge 1 ] && [ "$cores" -le "${#allowed[@]}" ]; then
  use=("${allowed[@]:0:$cores}")
else
  echo "repeat-tests: --cores takes a count from 1 to ${#allowed[@]} (the cores this shell may run on: ${allowed[*]}), not '$cores'; --cpus names cores" >&2
  exit 2
fi
cpu_list=$(IFS=,; echo "${use[*]}")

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
  "tests/foundation/foundation_test_ForwardingProxy"
  "tests/foundation/foundation_test_Vorqnet *LateReply*:*TriesAgain*"
  "tests/foundation/foundation_test_SmsSender *Blip*:*EveryReceiverEndsAnsweredReportedOrKept*"
  "tests/records/records_test_FailedRows"
  "tests/db/db_test_ut_DBThread"
  "tests/shell/shell_test_MainFormBackground"
  "tests/compose/compose_test_OutageEndsJob"
  "tests/foundation/foundation_test_ServerErrorsMayHaveArrived"
  "tests/foundation/foundation_test_RetryWait"
  "tests/shell/shell_test_FetchesAfterAnOutage"
  "tests/app/app_test_OneCopyPerFolder"
)

if [ -n "$only" ]; then
  chosen=()
  for t in "${tests[@]}"; do
    basename "${t%% *}" | grep -Eq -- "$only" && chosen+=("$t")
  done
  if [ ${#chosen[@]} -eq 0 ]; then
    echo "repeat-tests: no program of the list matches '$only'" >&2
    exit 2
  fi
  tests=("${chosen[@]}")
fi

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
        cmd=(taskset -c "${use[0]}" "${cmd[@]}")
      else
        cmd=(taskset -c "$cpu_list" "${cmd[@]}")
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

if [ "$mode" != busy ]; then
  echo "== $runs runs each on one core (taskset -c ${use[0]})"
  run_all one-core
fi

if [ "$mode" != one-core ]; then
  echo "== $runs runs each with cores $cpu_list busy"
  for cpu in "${use[@]}"; do
    taskset -c "$cpu" bash -c 'while :; do :; done' &
    busy+=($!)
  done
  run_all busy
  stop_busy
fi

if [ "$failed" -ne 0 ]; then
  echo "repeat-tests: some runs failed; their output is in $logs"
  exit 1
fi
rmdir "$logs" 2>/dev/null
echo "repeat-tests: every run passed"
