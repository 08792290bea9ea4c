#!/usr/bin/env bash
# Remakes docs/screenshots/: builds the tests, then runs every test named
# *Screenshot* on a virtual X server (Xvfb) with VQ_SCREENSHOT_DIR set, so
# each such test saves the window it builds as a PNG.
#   bash tools/screenshots.sh            every screenshot
#   bash tools/screenshots.sh Login      only tests whose name matches *Login*
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ! command -v xvfb-run >/dev/null; then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends xvfb xauth
fi

bash "$here/tools/setup.sh" build
out="$here/docs/screenshots"
mkdir -p "$out"
mapfile -t exes < <(find "$here/build-tests/tests" -type f -executable -name '*_tests' | sort)
for exe in "${exes[@]}"; do
  "$exe" --gtest_list_tests 2>/dev/null | grep -q 'Screenshot' || continue
  echo "== $(basename "$exe")"
  (cd "$(mktemp -d)" && \
    VQ_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
      "$exe" --gtest_filter="*Screenshot*${filter:+${filter}*}" --gtest_brief=1) || echo "   (failed)"
done
ls -1 "$out"
