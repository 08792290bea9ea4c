#!/usr/bin/env bash
# Builds the libFuzzer target of the text-table reader (CSV and tab-separated
# text, tools/fuzz/fuzz_TextSource.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, outside the CMake build:
#   bash tools/fuzz/build-textsource-fuzz.sh            -> build-fuzz/fuzz_TextSource
#   bash tools/fuzz/build-textsource-fuzz.sh run [secs] -> also seeds a corpus and runs it
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out"
pkgs=(Qt6Core minizip pugixml)
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       $(pkg-config --cflags "${pkgs[@]}") -I"$here/src/db" -I"$here/src/platform")
clang++ "${flags[@]}" -o "$out/fuzz_TextSource" \
  "$here/tools/fuzz/fuzz_TextSource.cpp" "$here/src/db/SheetSource.cpp" "$here/src/db/TextSource.cpp" \
  "$here/src/db/XlsSource.cpp" "$here/src/db/XlsRecords.cpp" "$here/src/db/XlsxSource.cpp" \
  "$here/src/platform/Gbk.cpp" \
  $(pkg-config --libs "${pkgs[@]}")
echo "built $out/fuzz_TextSource"
if [ "${1:-}" = run ]; then
  corpus="$out/corpus-textsource"
  mkdir -p "$corpus"
  printf '\001%s' $'手机号码,姓名\r\n13800000001,"甲,乙"\r\n"x\r\ny",2\r\n' > "$corpus/seed-csv"
  printf '\000%s' $'13800000001\t张三\r\n\t\r\n' > "$corpus/seed-tab"
  printf '\001%s' $'a,"never closed\r\nb,c\r\n' > "$corpus/seed-open-quote"
  "$out/fuzz_TextSource" "$corpus" -max_total_time="${2:-300}" \
    -rss_limit_mb=2048 -timeout=10 -max_len=4096 -print_final_stats=1
fi
