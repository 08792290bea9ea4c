#!/usr/bin/env bash
# Builds the tree control's stream fuzzer by hand (clang, libFuzzer, ASan, UBSan):
#   bash tools/fuzz/build-treectl-fuzz.sh            -> build-fuzz/fuzz_treestreams
#   bash tools/fuzz/build-treectl-fuzz.sh run [secs] -> also seeds a corpus and runs it
#     (an existing build is reused unless REBUILD=1)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
gen="$out/treectl-moc"
mkdir -p "$out" "$gen"
if [ "${1:-}" = run ] && [ -x "$out/fuzz_treestreams" ] && [ "${REBUILD:-0}" = 0 ]; then
  skip_build=1
else
  skip_build=0
fi
moc=/usr/lib/qt6/libexec/moc
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
qt_cflags=$(pkg-config --cflags Qt6Widgets)
if [ "$skip_build" = 0 ]; then
# The trees carry Q_OBJECT: their meta-objects come from moc.
for h in TreeControl StringTree TreeDataObject TreeEditLink; do
  # shellcheck disable=SC2086
  "$moc" $qt_cflags -I"$here/src/treectl" "$here/src/treectl/$h.h" -o "$gen/moc_$h.cpp"
done
# shellcheck disable=SC2046,SC2086
clang++ $flags -I"$here/src/treectl" $qt_cflags \
  "$here"/src/treectl/*.cpp "$gen"/moc_*.cpp "$here/tools/fuzz/fuzz_treestreams.cpp" \
  $(pkg-config --libs Qt6Widgets) -o "$out/fuzz_treestreams"
echo "built $out/fuzz_treestreams"
fi
if [ "${1:-}" = run ]; then
  corpus="$out/corpus-treestreams"
  mkdir -p "$corpus"
  # Seeds: a header with two columns (odd first byte) and a node stream of
  # three nodes (even), written by the control itself.
  VQ_WRITE_SEEDS="$corpus" "$out/fuzz_treestreams"
  # fontconfig keeps the fonts it found for new texts for the whole process.
  printf 'leak:libfontconfig\n' > "$out/treectl-lsan.supp"
  LSAN_OPTIONS="suppressions=$out/treectl-lsan.supp" QT_QPA_PLATFORM=offscreen \
    "$out/fuzz_treestreams" "$corpus" -max_total_time="${2:-600}" -artifact_prefix="$out/" \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -max_len=4096 -print_final_stats=1
fi
