#!/usr/bin/env bash
# Builds the libFuzzer target of the statement shapes of the Access-dialect
# layer with clang, AddressSanitizer and UndefinedBehaviorSanitizer, outside
# the CMake build. Run by hand:
#   bash tools/fuzz/build-shape-fuzz.sh
#   build-fuzz/fuzz_AccessSqlShape -max_total_time=600 -max_len=512 -dict=build-fuzz/sql.dict build-fuzz/shape-corpus
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out="$here/build-fuzz"
mkdir -p "$out" "$out/shape-corpus"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DQT_NO_CAST_FROM_ASCII $(pkg-config --cflags Qt6Core) -I"$here/src/db" -I"$here/tests/db")
clang++ "${flags[@]}" -o "$out/fuzz_AccessSqlShape" \
  "$here/tools/fuzz/fuzz_AccessSqlShape.cpp" "$here/src/db/AccessSqlShape.cpp" \
  "$here/src/db/AccessSqlLexer.cpp" "$here/src/db/AccessSqlTranslator.cpp" \
  "$here/src/db/AccessSqlExpr.cpp" "$here/src/db/AccessSqlDdl.cpp" \
  $(pkg-config --libs Qt6Core)
# Seeds: the statement shapes of the SQL tests.
python3 - "$here/tests/db" "$out/shape-corpus" "$out/sql.dict" <<'PY'
import os, re, sys
src, corpus, dictfile = sys.argv[1:4]
n = 0
for name in ("test_SqlCorpus.cpp", "test_AccessSql.cpp", "test_AccessSqlShape.cpp"):
    text = open(os.path.join(src, name), encoding="utf-8").read()
    for m in re.finditer(r'u"((?:insert|select|update|delete|create|alter|drop)(?:[^"\\]|\\.)*)"', text, re.I):
        s = m.group(1).replace('\\"', '"').replace('\\\\', '\\')
        open(os.path.join(corpus, "seed%04d.sql" % n), "w", encoding="utf-8").write(s)
        n += 1
words = ["select", "from", "where", "insert into", "values", "update", "set", "delete", "in", "like", "between",
         "and", "or", "not", "top", "order by", "group by", "having", "iif(", "format(", "mid(", "'", '"', "#",
         "[", "]", "=", "<>", "<=", ">=", "&", "+", "-", "(", ")", ",", "1.5e3", "007"]
with open(dictfile, "w") as f:
    for w in words:
        f.write('"%s"\n' % w.replace('\\', '\\\\').replace('"', '\\"'))
print("seeds:", n)
PY
echo "built $out/fuzz_AccessSqlShape"
