#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (by hand, not part of the tests):
#   bash tools/fuzz/build.sh && build-fuzz/fuzz_ecctl_text -max_total_time=300 build-fuzz/corpus-ecctl
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out/corpus-ecctl"
qt_flags=$(pkg-config --cflags --libs Qt6Core)
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
  -I"$here/src/ecctl" \
  "$here/tools/fuzz/fuzz_ecctl_text.cpp" \
  "$here/src/ecctl/EcNumberText.cpp" "$here/src/ecctl/EcIniStore.cpp" \
  $qt_flags -o "$out/fuzz_ecctl_text"
echo "built $out/fuzz_ecctl_text"
