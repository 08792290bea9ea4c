#!/usr/bin/env bash
# Measures by hand how long the program takes from its start to the login
# window on the screen: runs it a few times on a virtual X server (Xvfb), each
# time in a fresh program folder, and prints the times in milliseconds.
#   bash tools/bench-start.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
exe="$here/build-tests/src/app/vorqline"
[ -x "$exe" ] || { echo "build first: bash tools/setup.sh build" >&2; exit 2; }

if [ -z "${VQ_BENCH_INNER:-}" ]; then
  VQ_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$runs"
fi

for i in $(seq "$runs"); do
  root=$(mktemp -d)
  start=$(date +%s%N)
  "$exe" --root "$root" >/dev/null 2>&1 &
  pid=$!
  # The login window is up once the X server knows a window of its title.
  until xwininfo -root -tree 2>/dev/null | grep -q '用户登录'; do
    sleep 0.005
  done
  end=$(date +%s%N)
  echo "run $i: $(( (end - start) / 1000000 )) ms"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$root"
done
