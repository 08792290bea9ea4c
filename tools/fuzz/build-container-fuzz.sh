#!/usr/bin/env bash
# Builds the libFuzzer target of the one-file container reader with clang,
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer, outside the
# CMake build. Run by hand:
#   bash tools/fuzz/build-container-fuzz.sh
#   build-fuzz/fuzz_Container -max_total_time=600 -max_len=65536 build-fuzz/container-corpus
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out" "$out/container-corpus"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DQT_NO_CAST_FROM_ASCII $(pkg-config --cflags Qt6Core zlib)
       -DVQ_SOURCE_RESOURCES=\"$here/resources\" -I"$here/src/foundation" -I"$here/src/platform")
clang++ "${flags[@]}" -o "$out/fuzz_Container" \
  "$here/tools/fuzz/fuzz_Container.cpp" "$here/src/foundation/ZipOperate.cpp" "$here/src/foundation/Inflate.cpp" \
  "$here/src/platform/Gbk.cpp" "$here/src/platform/IniFile.cpp" "$here/src/platform/ProgramFolder.cpp" \
  $(pkg-config --libs Qt6Core zlib)
# Seeds: containers with and without a password, the long name cut inside a
# character, and a truncated one.
python3 - "$out/container-corpus" <<'PY'
import struct, sys, os, zlib
def container(payload, password, isjm):
    trailer = (b"[file1]\r\nfilename=data.mdb\r\npassword=" + password + b"\r\nfilesize=" +
               str(len(payload)).encode() + b"\r\nfileDate=2010-01-01 00:00:00\r\nisjm=" + isjm + b"\r\n")
    return zlib.compress(payload + trailer + struct.pack('<I', len(trailer)), 3)
d = sys.argv[1]
open(os.path.join(d, "locked"), "wb").write(container(b"SQLite format 3\0" + b"x" * 200, b"user", b"1"))
open(os.path.join(d, "open"), "wb").write(container(b"payload", b"", b"0"))
name = "a北京市海淀区测试有限公司".encode("gbk")[:20]
open(os.path.join(d, "halfchar"), "wb").write(container(b"payload", name, b"1"))
open(os.path.join(d, "truncated"), "wb").write(container(b"payload" * 50, b"user", b"1")[:-7])
# The same as plain content (odd first byte: the target packs it).
for f in ("locked", "open", "halfchar"):
    plain = zlib.decompress(open(os.path.join(d, f), "rb").read())
    open(os.path.join(d, f + "-plain"), "wb").write(b"\x01" + plain)
PY
echo "built $out/fuzz_Container"
