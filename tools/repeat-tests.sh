#!/usr/bin/env bash
# Runs the tests that aim faults at a send (a blip between the program and
# the service, a kill in the middle of a job, a resume after it, a stopped
# job's offer, a full or damaged disk, the folder's hold, the automatic
# sender and the background workers) and the tests driven by
# timers (the tree control's edit delay, auto scroll, hints, animation and
# drag-and-drop expand; the shell's dialogs) N times in a row, first on one
# core, then with every core it uses kept busy, and says which runs failed. A
# test that times its fault or its wait by the clock instead of by what the
# program has done fails here long before it fails on someone else's machine.
#
#   tools/repeat-tests.sh [--cores N | --cpus LIST] [--mode M] [--only R]
#                         [runs] [build folder]
#   tools/repeat-tests.sh --suite [--cores N | --cpus LIST] [--mode M]
#                         [runs] [build folder]
#       runs: 10 (1 with --suite), folder: build-tests
#       --suite: the whole suite of the build folder (ctest, every test)
#         instead of the list, by default in busy mode only: with every core
#         kept busy by a loop, ctest runs as many tests at once as there are
#         cores. Run it before each submission.
#       --cores N (or VQ_REPEAT_CORES=N): the runs use N cores, the first N
#         of those this shell may run on, so the script can run beside
#         other work; --cpus LIST (or VQ_REPEAT_CPUS=LIST) names them
#         instead, as taskset does ("7", "6,7", "4-7"). One-core mode runs
#         the tests on the first of them; busy mode keeps each of them busy
#         with a loop and runs the tests on them. Default: every core the
#         shell may run on.
#       --mode M (or VQ_REPEAT_MODE=M): one-core, busy or both (default;
#         busy with --suite).
#       --only R: only the entries of the list whose name (the test file's,
#         as test_ut_DBThread) matches the extended regular expression R
#         ("DBThread|MainFormBackground").
#
# Builds nothing: build the test programs first. An entry whose filter finds
# no test stops the script. Exits 1 when a run failed;
# the output of each failed run is kept in the folder it names.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cores=${VQ_REPEAT_CORES:-}
cpus=${VQ_REPEAT_CPUS:-}
mode=${VQ_REPEAT_MODE:-}
only=
suite=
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
    --suite) suite=1; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [ -n "$suite" ]; then
  runs=${1:-1}
  mode=${mode:-busy}
else
  runs=${1:-10}
  mode=${mode:-both}
fi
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

# name (the test file), program (its folder's), gtest filter (that file's
# tests, or some of them): the filter names the file's suites, or its tests
# one by one where a suite is shared with other files of the folder.
tests=(
  "test_SendAgain tests/compose/compose_tests */SendAgain.*:*/RetryWaitShown.*"
  "test_SendAgainHistory tests/compose/compose_tests SendAgainHistory.*"
  "test_SendAgainAfterRestart tests/app/app_tests SendAgainAfterRestart.*"
  "test_BlipsFailNothing tests/app/app_tests */BlipsFailNothing.*"
  "test_SendCrash tests/compose/compose_tests SendCrash.*"
  "test_SendResume tests/app/app_tests SendResumeTest.*"
  # a run starts from the settings files, not from what memory kept
  "test_ProgramRestart tests/app/app_tests ProgramRestart.*"
  "test_FakeService tests/foundation/foundation_tests FakeServiceTest.*Forwarder*:FakeServiceProgram.*Forwarder*:FakeServiceTest.AReleaseBeforeTheHoldBeginsEndsIt"
  "test_ServiceProxies tests/foundation/foundation_tests */TakenOnceTest.*:*/TunnelRefusedTest.*:*/ForwardedPostTest.*:SystemProxyTest.*ARefusal*:SystemProxyTest.*AProxysOwn*"
  "test_ForwardingProxy tests/foundation/foundation_tests */ForwardingProxyTest.*"
  "test_Vorqnet tests/foundation/foundation_tests Base64.*LateReply*:Base64.*TriesAgain*:TransportTest.*LateReply*:TransportTest.*TriesAgain*"
  "test_SmsSender tests/foundation/foundation_tests SmsSenderTest.*Blip*:SmsSenderTest.*EveryReceiverEndsAnsweredReportedOrKept*:SmsSenderTest.KilledJob*:SmsLogTest.*Blip*:SmsLogTest.*EveryReceiverEndsAnsweredReportedOrKept*:SmsLogTest.ARemovalTheDiskDoesNotSyncIsReported"
  "test_FailedRows tests/records/records_tests FailedRows.*"
  "test_ut_DBThread tests/db/db_tests SenderTest.*:*/SenderBlip.*"
  "test_MainFormBackground tests/shell/shell_tests BackgroundTest.*:*/TakenElsewhereTest.*:BirthdayRange.*:Screenshot.MainWindowWithAccountAndAnnouncement"
  "test_OutageEndsJob tests/compose/compose_tests */OutageEndsJob.*:*/RefusalEndsJob.*:PageFaults.*:*/AwayFromTheStart.*:*/CutAfterHeard.*:*/CutInATunnel.*:*/BadAnswerMayHaveArrived.*"
  "test_ServerErrorsMayHaveArrived tests/foundation/foundation_tests */ServiceAnswers.*:MayHaveArrivedCause.*"
  "test_RetryWait tests/foundation/foundation_tests RetryWait.*"
  "test_FetchesAfterAnOutage tests/shell/shell_tests FetchesAfterAnOutage.*"
  "test_OneCopyPerFolder tests/app/app_tests OneCopyPerFolder.*:*/LeftLocks.*"
  # the folder's hold: another process, a lock the file system refuses, a
  # holder on another machine, a child the holder started
  "test_FolderGuard tests/platform/platform_tests FolderGuardTest.*:*/FolderGuardWithoutLocks.*:*/FolderGuardChild.*"
  # stopped jobs keep their offer: an outage, a full disk mid-send, a second
  # press while the service is away, several stopped jobs, known answers
  # written once the disk has room
  "test_StoppedJobsKeepTheirOffer tests/app/app_tests StoppedJobs.*:*/FullDiskMidSend.*:EveryStoppedJob.*:*/OneToOneFromAWorkbook.*:*/KnownAnswers.*"
  # a sheet job stopped by an outage or a full disk, offered after a restart
  "test_SheetJobsKeepTheirOffer tests/app/app_tests */SheetJobs.*"
  # a sheet job killed while an answer is held, offered at the next start
  "test_SheetJobKilled tests/app/app_tests */KilledSheetJobs.*"
  # resume data let go whose removal the disk does not sync: a take-over
  # sends nothing meanwhile, an ended job says so
  "test_ResumeDataOnTheDisk tests/compose/compose_tests */ResumeDataOnTheDisk.*"
  # two accounts on one folder through every stop of a send job (an outage,
  # a second press while away, a full disk, a quit and a kill -9 with a batch
  # out, a sheet job killed, a proxy's cut, an MMS job stopped), a restart
  # after each
  "test_AcceptanceWalk tests/app/app_tests AcceptanceWalk.*"
  # stopped jobs of 1,000 and 800 receivers where a user meets the stop (the
  # service away after batch 2 and pressed again, away or a full disk after
  # message 300), a restart after each; a workbook over an offer of 600
  "test_NobodyLeftBehind tests/app/app_tests */StoppedWalks.*:NobodyLeftBehind.*"
  # the closing that joins a let-go post or leaves it named
  "test_MainForm tests/shell/shell_tests MainFormTest.TheClosingJoins*"
  # a proxy's refusal answered before the body was read, a closed kept connection
  "test_ServiceProxiesRaces tests/foundation/foundation_tests SystemProxyTest.ARefusalAnsweredBefore*:SystemProxyTest.APostWhoseConnection*:SystemProxyTest.AProxyThatWants*"
  # damaged database files said at the start (the check beside the window,
  # held while the window turns), a closing while it runs, a first start
  # killed while it made the files
  "test_DiskFailures tests/app/app_tests */DamagedFiles.*:EmptyFilesFixture.*"
  # the tests' main: what a test leaves behind (boxes shown, workers running)
  # reaches no other test, and a worker that never ends fails the run
  "test_TestMain tests/foundation/foundation_tests */TestMainLeftovers.*"
  # driven by timers: the tree control's edit delay, auto scroll, hints,
  # animation and drag-and-drop expand, the shell's dialogs
  "test_TreeMouseStates tests/treectl/treectl_tests ViewTest.DoubleClicksHoldTheirButtonsStateWhileHandled:ViewTest.ADoubleClickEndsAPanningLikeAClick:ViewTest.ARightClickKeepsTheSelectionForItsMenu:ViewTest.AGridEditsFromAClickAnywhereOnTheFocusedRow:MouseStates.*"
  "test_TreeWidget tests/treectl/treectl_tests ViewTest.RubberBandSelectsTheRowsItCrosses:ViewTest.RubberBandScrollsAtTheBottomEdgeAfterTheDelay:ViewTest.MiddleButtonPanning:ViewTest.HeaderSplitterResizesAndDragReorders:ViewTest.HeaderCheckBoxesToggleOnClick:ViewTest.SmoothScrollingMovesOnATimer:ViewTest.ScrollingIntoViewOpensAncestorsAndReachesColumns:ViewTest.WithoutColumnsTheRangeFollowsTheRowsInView:ViewTest.EndShowsALongLastRowAboveTheHorizontalBarThatItBrings:ViewTest.ScrollIntoViewAnswersWhetherItHadToScroll:ViewTest.PagesHomeAndEnd:ViewTest.KeysReachTheHandlersFirst:ViewTest.ASecondClickOnTheFocusedNodeAsksToEditAfterTheDelay:ViewTest.PopupMenusComeFromTheHandler:ViewTest.PopupMenusAreAskedUpTheAncestors:ViewTest.HelpContextComesFromTheNodeOrItsAncestors:ViewTest.AutoFitMeasuresTheWidestCellAndTellsTheHandlers:ViewTest.NodeHeightFollowsTheDraggedEdgeInAFixedColumn:ViewTest.ARowDeletedWhileItsEdgeIsDraggedIsLeftAlone:ViewTest.RowsHandedOverUnderTheMouseAreLeftAlone:ViewTest.ImagesFromTheExtendedEventWin:ViewTest.ExportHandlersMaySkipNodes:ViewTest.TooltipsShowCutOffLabelsAndHintsAskTheHandler:ViewTest.AWheelScrollEndsTheHintAndMovesTheHotNode:ViewTest.DropsAskTheHandlerAndReportWhere:ViewTest.TheNoticeIsPaintedOverTheRows:ViewTest.AccessibleRowsTellTextAndStates:ViewTest.TheWidgetFontIsTheMeasuringFont:ViewTest.ReceiverPageUse"
  "test_TreeEdit tests/treectl/treectl_tests EditTest.*"
  "test_TreeAnimation tests/treectl/treectl_tests ToggleAnimationPlan.*:AnimateTest.*:ToggleAnimation.*:ToggleScrolling.*"
  "test_TreeDragDrop tests/treectl/treectl_tests DragDrop.*"
  "test_TreeTriggers tests/treectl/treectl_tests Triggers.*:TreeChangeReasons.*:TreeOptionsWindow.*:AutoSort.*"
  "test_SkinWindows tests/skin/skin_tests SkinWindows.*Hint*:SkinHitTest.*Hint*"
  "test_LoginDialog tests/shell/shell_tests LoginDialogTest.*:Screenshot.LoginDialog"
  "test_AccountSettingForm tests/shell/shell_tests AccountSettingFormTest.*:Screenshot.NetworkSettings"
  "test_AccountDialogs tests/shell/shell_tests AccountDialogsTest.*:Screenshot.AccountDialogs"
  "test_NotifyPopUp tests/shell/shell_tests PopupGeometry.*:NotifyPopUpTest.*:Screenshot.NotifyPopUp"
  "test_LockAbout tests/shell/shell_tests LockTest.*:AboutBoxTest.*:Screenshot.Lock:Screenshot.AboutBox"
  # a worker the system makes no thread for: each window that starts one
  # says why and waits for nothing (a fault aimed at the next start; the
  # next try's worker runs)
  "test_ut_Base tests/foundation/foundation_tests WorkerTest.AWorkerTheSystemMakesNoThread*"
  "test_WorkerStartRefused.compose tests/compose/compose_tests SendWithoutAThread.*"
  "test_WorkerStartRefused.records tests/records/records_tests WorkerStartRefused.*:ImportWithoutAThread.*"
  "test_WorkerStartRefused.shell tests/shell/shell_tests WorkerStartRefused.*"
  # a picture of a window taken once its loads have ended (a list filled a
  # step per turn of the event loop; the main window's address book)
  "test_Screenshot tests/support/support_tests PictureTaking.*"
  "test_MainFormWindows tests/shell/shell_tests Screenshot.MainWindowOffline:Screenshot.MainWindowOnline"
  # an MMS job stopped by an outage, a quit, a full disk or a kill, offered
  # at the next start (another user's job between); one killed after its
  # last batch, ended unasked; a taken-over job's files gone; its task file
  "test_MmsJobsKeepTheirOffer tests/app/app_tests MmsJobsKeepTheirOffer.*:Offer/KilledMmsJob.*:Offer/SecondPageTakesTheJob.*"
  "test_MmsTaskFile tests/foundation/foundation_tests MmsTaskFile.*"
  # an SMS job killed after its last batch: ended unasked at the next page
  "test_SmsSender.compose tests/compose/compose_tests SmsPage.AJobKilledAfterItsLastBatchIsNotOffered"
  # a removal of never-posted rows meeting a send that took them over (the
  # take-over made between the check and the delete)
  "test_KeptAnswers tests/db/db_tests KeptChanges/RemovalMeetsATakeOver.*"
  # the address book's load of many numbers: the window answering, its stop,
  # a group removed while the counts come back, the memory given back; every
  # other road that reads the tree again, in a large book, and a duplicate
  # sweep ending inside a group command's box; a group chosen while a group's
  # contacts are deleted on a worker; a merge stopped in its sweep
  "test_CardListBrowser tests/records/records_tests CardListTest.ALargeLoad*:CardListTest.AGroupRemovedWhileALoadEnds*:CardLoadMemory.*:EveryCaller/GroupTreeReads.*:CardListTest.TheDuplicateSweepEndingInsideAGroupCommandsBox*:DeleteTheGroupsContacts/GroupChosenWhileItsContactsGo.*:CardListTest.AMergeShowsItsFigureAndItsStop*"
  # the group tree read on a worker at a login and after a restore, in a
  # large book, and a new group refused while that read is held
  "test_GroupTreeFirstReads tests/shell/shell_tests MainWindow/GroupTreeFirstReads.*"
  # a big result handed to the view in steps, sorted on a worker (also with
  # a large selection; started again when a picture changes under it),
  # freed on a worker when its window closes; a page emptied in one step
  # and freed on a worker before a re-send fills it
  "test_SentRecords tests/records/records_tests SentListAtScale.AResultIsShownInSteps*:SentListAtScale.ASortRunsOffTheWindowsThread*:SentListAtScale.ASortKeepsALargeSelection*:SentListAtScale.CtrlAAndTheScrollPosition*:*ReSendIntoTheRealPage.*"
  "test_ListMemory tests/records/records_tests ListMemoryTest.AMonthsListCostsItsRowsCompactly*:ListRowsTest.APictureSetWhileASortCopies*"
  "test_MmsSender tests/compose/compose_tests MmsPage.AReSendReplacingALargeList*"
  "test_TreeNodeOps tests/treectl/treectl_tests NodeOps.TakeAllNodes*:TakeAllNodes.*"
  # the sheet table's memory: mappings refused at chosen points, then
  # allocations too
  "test_SheetShapes tests/db/db_tests SheetTable.ATableWhoseMappingsAreRefused*"
)

if [ -n "$suite" ] && [ -n "$only" ]; then
  echo "repeat-tests: --only picks entries of the list, not of the whole suite (--suite)" >&2
  exit 2
fi
if [ -n "$suite" ]; then
  if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "repeat-tests: $build holds no built suite" >&2
    exit 2
  fi
  tests=()
elif [ -n "$only" ]; then
  chosen=()
  for t in "${tests[@]}"; do
    grep -Eq -- "$only" <<<"${t%% *}" && chosen+=("$t")
  done
  if [ ${#chosen[@]} -eq 0 ]; then
    echo "repeat-tests: no entry of the list matches '$only'" >&2
    exit 2
  fi
  tests=("${chosen[@]}")
fi

for t in "${tests[@]}"; do
  read -r name program filter <<<"$t"
  if [ ! -x "$build/$program" ]; then
    echo "repeat-tests: $build/$program is not built" >&2
    exit 2
  fi
  # A filter that no longer names a test would pass every run unseen.
  # (The list is read whole first: grep -q leaving early would end the
  # program by SIGPIPE, and pipefail would take that for no match.)
  listed=$(QT_QPA_PLATFORM=offscreen "$build/$program" --gtest_list_tests "--gtest_filter=$filter" 2>/dev/null)
  if ! grep -q '^  ' <<<"$listed"; then
    echo "repeat-tests: $name: $program has no test matching '$filter'" >&2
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
# The whole suite once per run; mode: "one-core" or "busy".
run_suite() {
  local mode=$1 passed=0
  for i in $(seq "$runs"); do
    local log="$logs/$mode-suite-$i.log"
    local cmd=(ctest --output-on-failure --timeout 600)
    if [ "$mode" = one-core ]; then
      cmd=(taskset -c "${use[0]}" "${cmd[@]}" --parallel 1)
    else
      cmd=(taskset -c "$cpu_list" "${cmd[@]}" --parallel "${#use[@]}")
    fi
    if (cd "$build" && QT_QPA_PLATFORM=offscreen "${cmd[@]}") >"$log" 2>&1; then
      passed=$((passed + 1))
      grep -E 'tests passed|Total Test time' "$log" | sed "s/^/    run $i: /"
      rm -f "$log"
    else
      failed=1
      echo "FAILED ($mode, run $i): the suite — $log"
      sed -n '/The following tests FAILED/,$p' "$log" | sed 's/^/    /'
    fi
  done
  echo "$mode: the suite passed $passed of $runs"
}

# mode: "one-core" or "busy"
run_all() {
  local mode=$1
  if [ -n "$suite" ]; then
    run_suite "$mode"
    return
  fi
  for t in "${tests[@]}"; do
    local name program filter
    read -r name program filter <<<"$t"
    local passed=0
    for i in $(seq "$runs"); do
      local log="$logs/$mode-$name-$i.log"
      local cmd=("$build/$program" "--gtest_filter=$filter")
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
