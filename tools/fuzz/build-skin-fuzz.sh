#!/usr/bin/env bash
# Builds the skin file fuzzer by hand (clang, libFuzzer, ASan, UBSan):
#   bash tools/fuzz/build-skin-fuzz.sh            -> build-fuzz/fuzz_skinfile
#   bash tools/fuzz/build-skin-fuzz.sh run [secs] -> also seeds a corpus and runs it
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
# shellcheck disable=SC2046
clang++ $flags -I"$here/src/skin" $(pkg-config --cflags Qt6Gui) \
  "$here"/src/skin/*.cpp "$here/tools/fuzz/fuzz_skinfile.cpp" \
  $(pkg-config --libs Qt6Gui) -o "$out/fuzz_skinfile"
echo "built $out/fuzz_skinfile"
if [ "${1:-}" = run ]; then
  corpus="$out/corpus-skinfile"
  mkdir -p "$corpus"
  # Seeds: the shipped skins as stored (first byte even), and a small
  # unpacked container image (odd): an INI naming two 4 x 2 bitmaps.
  for f in "$here"/resources/Skins/*.skn; do
    { printf '\x00'; cat "$f"; } > "$corpus/seed-$(basename "$f" | md5sum | cut -c1-8)"
  done
  python3 - "$corpus/seed-image" <<'PY'
import struct, sys
def bmp(w, h, rgb):
    row = (bytes(rgb[::-1]) * w).ljust((w * 3 + 3) // 4 * 4, b"\0")
    pixels = row * h
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + \
        struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels
ini = (b"[Personality]\r\nTop=top.bmp\r\nTopFrame=2\r\nLeft=top.bmp\r\n[Buttons]\r\nBitmap=b.bmp\r\n"
       b"[Colours]\r\nButtonFace=1,2,3\r\n[ComboButton]\r\nImage=b.bmp\r\n[SunkEdge]\r\nImage=top.bmp\r\n"
       b"[Button1]\r\nAction=1\r\nButtonImage=b.bmp\r\n")
entries = [(b"skin.ini", ini), (b"top.bmp", bmp(4, 2, (255, 0, 255))), (b"b.bmp", bmp(4, 2, (10, 20, 30)))]
directory = b"".join(n + b"\r\n" for n, _ in entries)
image = struct.pack("<iiii", 20000, len(directory), 0, 0) + directory
image += b"".join(struct.pack("<i", len(d)) for _, d in entries) + b"".join(d for _, d in entries)
open(sys.argv[1], "wb").write(b"\x01" + image)
PY
  QT_QPA_PLATFORM=offscreen "$out/fuzz_skinfile" "$corpus" -max_total_time="${2:-600}" \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -max_len=24000 -print_final_stats=1
fi
