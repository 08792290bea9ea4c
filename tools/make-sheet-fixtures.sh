#!/usr/bin/env bash
# Regenerates the workbook and text fixtures of tests/data/sheets/ from
# tests/data/sheets/source/fixture.fods with a real spreadsheet program.
# Run by hand on a developer machine (needs libreoffice-calc-nogui, gnumeric
# and iconv);
# the generated files are committed, so the build never needs LibreOffice.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
data=$here/tests/data/sheets
src=$data/source/fixture.fods
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert() { # convert <filter> <output file>
  soffice --headless -env:UserInstallation=file://"$work"/profile \
    --convert-to "$1" --outdir "$work" "$src" >/dev/null 2>&1
  mv "$work"/fixture."${1%%:*}" "$2"
}

convert 'xlsx:Calc MS Excel 2007 XML' "$data/fixture.xlsx"
convert 'xls:MS Excel 97' "$data/fixture.xls"
# The same workbook written by Gnumeric (package gnumeric), which also keeps
# the text results of formulas in its .xls files.
ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$data/fixture.xlsx" "$data/fixture-gnumeric.xls" 2>/dev/null
# The first sheet as text, UTF-8, cells as shown; then the encodings a user's
# files come in.
convert 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' "$work/comma.txt"
convert 'csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true' "$work/tab.txt"
# Windows line ends for the GBK file, except inside a quoted cell.
awk '{ n += gsub(/"/, "\""); printf "%s%s", $0, (n % 2 ? "\n" : "\r\n") }' "$work/comma.txt" |
  iconv -f UTF-8 -t GBK > "$data/fixture-gbk.csv"
{ printf '\xEF\xBB\xBF'; cat "$work/comma.txt"; } > "$data/fixture-utf8bom.csv"
iconv -f UTF-8 -t GBK "$work/tab.txt" > "$data/fixture-tab.txt"
ls -l "$data"
