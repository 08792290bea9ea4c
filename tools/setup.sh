#!/usr/bin/env bash
# Installs what the program needs, builds it, then starts it ("run"), runs
# every test ("test"), or starts it against the fake service with a demo
# account ("demo"). Safe to repeat: it installs and rebuilds only what changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-test}
shift || true

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

install_packages() {
  mapfile -t pkgs < <(grep -v '^\s*#' "$here/tools/packages.txt" | sed '/^\s*$/d')
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure() { # configure <dir> [cmake options...]
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    local launcher=()
    # ccache, when installed, makes rebuilds of other checkouts quick.
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Line tables are all the backtraces and sanitizer reports need; full
    # debug information makes the objects four times larger and the links
    # of the test programs the slowest steps of the build.
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
      "${launcher[@]}" "$@"
  fi
}

build() { # build <dir> [cmake options...]
  configure "$@"
  cmake --build "$1" --parallel "$(nproc)"
}

# The program in a fresh temporary program folder, pointed at the fake
# service on 127.0.0.1 with the account demo / demo; both go away when the
# program ends.
demo() {
  local dir="$here/build-tests"
  configure "$dir"
  cmake --build "$dir" --parallel "$(nproc)" --target vorqline vorqline-fake-service
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display (DISPLAY or WAYLAND_DISPLAY) to show the program on" >&2
    exit 1
  fi
  # Global: the EXIT trap runs after this function has returned.
  demo_root=""
  demo_service=""
  local log root
  root=$(mktemp -d "${TMPDIR:-/tmp}/vorqline-demo-XXXXXX")
  log="$root/fake-service.log"
  "$dir/tests/support/vorqline-fake-service" --port 0 --user demo --password demo --balance 5000 >"$log" 2>&1 &
  demo_service=$!
  demo_root=$root
  trap 'kill "$demo_service" 2>/dev/null; wait "$demo_service" 2>/dev/null; rm -rf "$demo_root"' EXIT
  local port=""
  for _ in $(seq 50); do
    port=$(sed -n 's|^fake service on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "demo: the fake service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  printf '[SMS]\r\nHost=127.0.0.1\r\nPort=%s\r\nUSEIP=1\r\nWebHost=http://127.0.0.1:%s\r\nProxyMode=0\r\nUsername=demo\r\n[LOGIN]\r\nRecentUsers=demo\r\n[STYLE]\r\nLogoDelay=1500\r\n' \
    "$port" "$port" >"$root/vorqline.ini"
  # The network settings offer only the fake service, so that saving them
  # never points the program at a real one.
  printf '127.0.0.1:%s\r\n' "$port" >"$root/server.txt"
  printf '127.0.0.1\r\n' >"$root/IP.txt"
  echo "Fake service on 127.0.0.1:$port; program folder $root"
  echo "Log in as user demo with password demo, or choose 脱机使用."
  "$dir/src/app/vorqline" --root "$root" "$@"
}

# ccache caches the sources compiled with a library's precompiled headers
# only when told that the header's macros and time stamps may be ignored.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

# The tests of the sanitizer stages, by their suites (ctest names a test
# Suite.Name, a parametrised one Prefix/Suite.Name/Case).
reader_suites='XlsxSource|XlsxSourceTest|XlsSource|TextSource|TextSourceTest|SheetCells|SheetScanner|SheetShapes|ContainerTest|SmsLogTest'
reader_tests="^($reader_suites)\\."
# Left out there: the sheet scanner's comparisons with the XML parser over
# every split of their sheets (minutes each under the checkers; the
# sheet fuzz targets read the same bytes under the same checkers), and the
# hostile workbooks read under a cap of the address space, which
# AddressSanitizer's shadow memory cannot live in.
reader_tests_left_out='^SheetScanner\.Reads(Every|PlainForms|RowsCells)|^SheetShapes\.DamagedOrHostile'
# The threads: the workers and their stop, the senders and the hold on the
# closing, the sheet's unpacker beside its reader, the transport's waits, and
# the main window's own workers and the program's closing as the shell's tests
# drive them.
thread_suites='WorkerTest|SmsSenderTest|SmsLogTest|TransportTest|RetryWait|ServiceWaitTest|SenderTest|XlsxSource|XlsxSourceTest|SenderBlip|BackgroundTest|TakenElsewhereTest|FetchesAfterAnOutage|MainFormTest|DamagedDatabaseTest|WorkerStartRefused'
thread_tests="^($thread_suites)\\.|^[A-Za-z]+/(SenderBlip|TakenElsewhereTest)\\."

# configure_suites <dir> <suites> [cmake options...]: a sanitizer tree whose
# test programs have only the files of the suites its stage runs
# (VQ_TEST_SUITES, tests/CMakeLists.txt); a tree made before with another
# list is told the new one.
configure_suites() {
  local dir=$1 suites=$2; shift 2
  configure "$dir" -DVQ_TEST_SUITES="$suites" "$@"
  if ! grep -qxF "VQ_TEST_SUITES:STRING=$suites" "$dir/CMakeCache.txt"; then
    cmake "$dir" -DVQ_TEST_SUITES="$suites"
  fi
}

install_packages
case "$mode" in
  run)
    build "$here/build" -DVQ_BUILD_TESTS=OFF
    exec "$here/build/src/app/vorqline" "$@"
    ;;
  build)
    build "$here/build-tests"
    ;;
  test)
    # The layout rules first, in a second: no window's generated form header
    # included outside its library, no include circle.
    python3 "$here/tools/check-includes.py" "$here"
    build "$here/build-tests"
    cd "$here/build-tests"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
    # The tests of the threads (the workers and their stop, the senders and
    # the hold on the closing, the sheet's unpacker beside its reader, the
    # transport's waits, the main window's workers and the program's closing)
    # under ThreadSanitizer. Qt, libcurl and SQLite are
    # not instrumented: tools/tsan.supp names the reports that are theirs.
    # The libraries between the databases and the shell start none of those
    # threads: they are build-tests/'s, uninstrumented as Qt is
    # (VQ_TSAN_PLAIN_TREE, cmake/VqPlainLibraries.cmake).
    configure_suites "$here/build-tsan" "$thread_suites" -DVQ_TSAN=ON -DVQ_TSAN_PLAIN_TREE="$here/build-tests" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
    if ! grep -qxF "VQ_TSAN_PLAIN_TREE:PATH=$here/build-tests" "$here/build-tsan/CMakeCache.txt"; then
      cmake "$here/build-tsan" -DVQ_TSAN_PLAIN_TREE="$here/build-tests"
    fi
    cmake --build "$here/build-tsan" --parallel "$(nproc)" --target foundation_tests db_tests shell_tests
    cd "$here/build-tsan"
    # die_after_fork=0: a child a test starts (a proxy, a helper program)
    # runs a moment between its fork and its exec while the test's threads
    # run on; the checker would end it there.
    TSAN_OPTIONS="suppressions=$here/tools/tsan.supp second_deadlock_stack=1 die_after_fork=0" QT_QPA_PLATFORM=offscreen \
      ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=error -L '^(db|foundation|shell)$' \
      -R "$thread_tests"
    # One clang tree, every library built once with AddressSanitizer,
    # LeakSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage, for
    # two checks: the tree control's tests and the readers' tests of outside
    # bytes (the sheets, text files, task files and containers), then every
    # fuzz target. A test program compiled for the fuzzer's coverage needs no
    # fuzzer: the sanitizer runtime answers the coverage calls. Undefined
    # behaviour stops the program (-fno-sanitize-recover) and fails the test as
    # a bad access or a leak does.
    configure_suites "$here/build-fuzz" "$reader_suites" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVQ_FUZZ=ON
    # A tree made before the tests were built here (fuzz targets only).
    if grep -q '^VQ_BUILD_TESTS:BOOL=OFF' "$here/build-fuzz/CMakeCache.txt"; then
      cmake "$here/build-fuzz" -DVQ_BUILD_TESTS=ON
    fi
    cmake --build "$here/build-fuzz" --parallel "$(nproc)" --target treectl_tests db_tests foundation_tests fuzzers
    cd "$here/build-fuzz"
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    # --no-tests=error: a list that no longer names a suite fails the stage
    # instead of checking nothing.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=error -L treectl
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=error \
      -L '^(db|foundation)$' -R "$reader_tests" -E "$reader_tests_left_out"
    unset UBSAN_OPTIONS
    # Every fuzz target runs over its seeds for 15 seconds, as many at once as
    # there are cores; a target that no longer builds or finds a crash, a leak
    # or undefined behaviour fails the run.
    ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -L fuzz
    ;;
  demo)
    demo "$@"
    ;;
  *)
    echo "usage: $0 run|test|build|demo" >&2
    exit 2
    ;;
esac
