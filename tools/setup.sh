#!/usr/bin/env bash
# Installs what the program needs, builds it, then starts it ("run") or runs
# every test ("test"). Safe to repeat: it installs and rebuilds only what changed.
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

build() { # build <dir> [cmake options...]
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    local launcher=()
    # ccache, when installed, makes rebuilds of other checkouts quick.
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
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
    build "$here/build-tests"
    cd "$here/build-tests"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
    # The tree control's tests once more under AddressSanitizer and LeakSanitizer.
    if [ ! -f "$here/build-asan/build.ninja" ]; then
      cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON
    fi
    cmake --build "$here/build-asan" --parallel "$(nproc)" --target treectl_tests
    cd "$here/build-asan"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L treectl
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
