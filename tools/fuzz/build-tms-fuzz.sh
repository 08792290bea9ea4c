#!/usr/bin/env bash
# Builds the libFuzzer target of the MMS package reader with clang,
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer, outside the
# CMake build. Run by hand:
#   bash tools/fuzz/build-tms-fuzz.sh
#   build-fuzz/fuzz_TmsPackage -max_total_time=600 -max_len=65536 build-fuzz/tms-corpus
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out" "$out/tms-corpus"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DQT_NO_CAST_FROM_ASCII $(pkg-config --cflags Qt6Core)
       -I"$here/src/compose" -I"$here/src/platform")
clang++ "${flags[@]}" -o "$out/fuzz_TmsPackage" \
  "$here/tools/fuzz/fuzz_TmsPackage.cpp" "$here/src/compose/TmsPackage.cpp" \
  "$here/src/platform/Gbk.cpp" "$here/src/platform/IniFile.cpp" \
  $(pkg-config --libs Qt6Core)
# Seeds: a two-frame package and a truncated one.
python3 - "$out/tms-corpus" <<'PY'
import struct, sys, os
def entry(name, content):
    return name.ljust(11, b'\0')[:11] + struct.pack('<i', len(content)) + b'\0' * 8 + content
cfg = b"[PAGE0]\r\nPlaySenconds=5\r\nPIC=1.jpg\r\nTXT=1.txt\r\n[PAGE1]\r\nPlaySenconds=3\r\nPIC=\r\nTXT=2.txt\r\n"
pkg = entry(b"1.jpg", b"\xff\xd8\xff" + b"x" * 40) + entry(b"1.txt", b"hello") + entry(b"2.txt", b"two") + entry(b"Config.ini", cfg)
open(os.path.join(sys.argv[1], "two-frames.tms"), "wb").write(pkg)
open(os.path.join(sys.argv[1], "truncated.tms"), "wb").write(pkg[:-10])
PY
echo "built $out/fuzz_TmsPackage"
