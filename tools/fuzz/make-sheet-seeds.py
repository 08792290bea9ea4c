#!/usr/bin/env python3
# Writes the seeds of the sheet fuzz targets that stand for workbooks made to
# cost a reader far more memory than the cells they hold: small files (under
# the targets' 32 KB inputs) that unpack to a sheet with a cell far to the
# right, a long text, deep nesting, a missing shared string (large unused
# parts and a large sheet not well-formed at its end are left to the unit
# tests: read under the sanitizers they outlast the fuzzer's time-out).
# Run by hand:  python3 tools/fuzz/make-sheet-seeds.py
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds", "fuzz_Sheet_xlsx")
NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def workbook(name, sheet, shared=None, styles=None, book=None):
    book = book or f'<workbook {NS}><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>'
    rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{REL}sharedStrings" Target="sharedStrings.xml"/>'
            f'<Relationship Id="rId3" Type="{REL}styles" Target="styles.xml"/></Relationships>')
    root = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="r1" Type="{REL}officeDocument" Target="xl/workbook.xml"/></Relationships>')
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("_rels/.rels", root)
        z.writestr("xl/workbook.xml", book)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared)
        if styles is not None:
            z.writestr("xl/styles.xml", styles)
    size = os.path.getsize(path)
    assert size <= 32768, (name, size)
    print(name, size)


head = f'<worksheet {NS}><sheetData>'
tail = '</sheetData></worksheet>'
one = head + '<row><c><v>1</v></c></row>' + tail
workbook("far-right-cell.xlsx", head + '<row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>2</v></c></row>'
         + '<row><c><v>2</v></c></row>' * 2000 + tail)
workbook("long-text.xlsx", head + '<row><c t="inlineStr"><is><t>' + "文本" * 300_000 + '</t></is></c></row>' + tail)
workbook("deep-nesting.xlsx", head + '<row><c t="inlineStr"><is><t>' + "<b>" * 1_000_000 + '</t></is></c></row>' + tail)
workbook("unknown-shared-string.xlsx", head + '<row><c t="s"><v>7</v></c></row>' + tail,
         shared=f'<sst {NS}><si><t>a</t></si></sst>')
