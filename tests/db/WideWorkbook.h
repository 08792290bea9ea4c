// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small workbooks whose rows reach the sheet's last column (XFD): a few
// cells a row, the rest of the width empty, for the readers and the windows
// that read a sheet.

#include "XlsxParts.h"

namespace vq::test::xlsx {

// The words the windows say of the empty columns of writeWideWorkbook's
// sheet: B (with `named`) or C to XFC hold no text.
inline QString WideWorkbookNote(bool named)
{
    return QStringLiteral("有 %1 列没有文字，未列出").arg(named ? 16381 : 16382);
}

// One sheet "Sheet1" of `rows` rows: a number in A (13800000000 + the row
// from 0), with `named` a name "甲" in B, and a text "远" in XFD. With
// `emptyBetween` every cell between them is written as an empty cell
// ("<c/>"), as some programs write a row.
inline void writeWideWorkbook(const QString &path, int rows, bool named, bool emptyBetween = false)
{
    const QByteArray workbook =
        "<workbook " + Ns + "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    QByteArray body;
    for (int i = 0; i < rows; ++i) {
        const QByteArray r = QByteArray::number(i + 1);
        body += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + QByteArray::number(13800000000LL + i) + "</v></c>";
        if (named)
            body += "<c r=\"B" + r + "\" t=\"inlineStr\"><is><t>甲</t></is></c>";
        if (emptyBetween)
            body += QByteArray("<c/>").repeated(named ? 16381 : 16382);
        body += "<c r=\"XFD" + r + "\" t=\"inlineStr\"><is><t>远</t></is></c></row>";
    }
    makeZip(path, workbookParts(workbook, {{"worksheet", "worksheets/sheet1.xml"}},
                                {{"xl/worksheets/sheet1.xml", sheetXml(body)}}));
}

// What 载入号码 says it left out of writeHeaderedWideWorkbook's sheet: the
// header's texts, the first ten named.
inline const QString HeaderedWideWorkbookLeftOut = QStringLiteral(
    ",16384个未载入:16384个不是手机号码\n"
    "“列1”(含有“列”,号码只能由数字写成)\n“列2”(含有“列”,号码只能由数字写成)\n"
    "“列3”(含有“列”,号码只能由数字写成)\n“列4”(含有“列”,号码只能由数字写成)\n"
    "“列5”(含有“列”,号码只能由数字写成)\n“列6”(含有“列”,号码只能由数字写成)\n"
    "“列7”(含有“列”,号码只能由数字写成)\n“列8”(含有“列”,号码只能由数字写成)\n"
    "“列9”(含有“列”,号码只能由数字写成)\n“列10”(含有“列”,号码只能由数字写成)等");

// A header across every column, then rows as writeWideWorkbook writes
// them without a name: row 1 "列1" to "列16384" (A to XFD), then `rows` rows
// of a number in A (13800000000 + the row from 0) and "远" in XFD.
inline void writeHeaderedWideWorkbook(const QString &path, int rows)
{
    const QByteArray workbook =
        "<workbook " + Ns + "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    QByteArray body = "<row r=\"1\">";
    for (int c = 1; c <= 16384; ++c)
        body += "<c t=\"inlineStr\"><is><t>列" + QByteArray::number(c) + "</t></is></c>";
    body += "</row>";
    for (int i = 0; i < rows; ++i) {
        const QByteArray r = QByteArray::number(i + 2);
        body += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + QByteArray::number(13800000000LL + i)
                + "</v></c><c r=\"XFD" + r + "\" t=\"inlineStr\"><is><t>远</t></is></c></row>";
    }
    makeZip(path, workbookParts(workbook, {{"worksheet", "worksheets/sheet1.xml"}},
                                {{"xl/worksheets/sheet1.xml", sheetXml(body)}}));
}

} // namespace vq::test::xlsx
