#!/usr/bin/env bash
# Builds the libFuzzer target of the received-messages spool reader with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, outside the CMake build:
#   bash tools/fuzz/build-spool-fuzz.sh            -> build-fuzz/fuzz_ReceiveSpool
#   bash tools/fuzz/build-spool-fuzz.sh run [secs] -> also seeds a corpus and runs it
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       $(pkg-config --cflags Qt6Core) -I"$here/src/shell" -I"$here/src/foundation" -I"$here/src/platform")
clang++ "${flags[@]}" -o "$out/fuzz_ReceiveSpool" \
  "$here/tools/fuzz/fuzz_ReceiveSpool.cpp" "$here/src/shell/ReceiveSpool.cpp" \
  $(pkg-config --libs Qt6Core)
echo "built $out/fuzz_ReceiveSpool"
if [ "${1:-}" = run ]; then
  corpus="$out/corpus-spool"
  mkdir -p "$corpus"
  printf '%s' '[{"number":"13800000001","text":"一","time":"2026-12-01 10:00:00","automatic":true},{"number":"13800000002","text":"二","time":"2026-12-01 10:01:00","stored":true,"answerAt":"2026-12-01 11:00:00"}]' > "$corpus/seed-two"
  printf '%s' '[{"number":"1","text":"","time":"x"},3,null,{"number":5}]' > "$corpus/seed-odd"
  "$out/fuzz_ReceiveSpool" "$corpus" -max_total_time="${2:-300}" \
    -rss_limit_mb=2048 -timeout=10 -max_len=4096 -print_final_stats=1
fi
