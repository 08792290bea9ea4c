// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A workbook whose read the sheet reader has to say something of, for the
// windows that show what a read took other than the file holds.

#include "XlsxParts.h"

#include <QStringList>

namespace vq::test::xlsx {

// What the windows say of a read of writeNotedWorkbook's file.
inline const QString NotedWorkbookNotes = QStringLiteral(
    "1 个单元格的文字超过 32767 个字符，只读入了前 32767 个；1 个单元格引用的共享字符串不存在，读作空白");

// One sheet "Sheet1": a row per number (the number in column A, a shared
// string "客户" in B); the last row's C holds a text of 40,000 characters
// (cut to 32,767 when read) and its D names shared string 7 of a table of
// one (read empty).
inline void writeNotedWorkbook(const QString &path, const QStringList &numbers)
{
    const QByteArray workbook =
        "<workbook " + Ns + "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray shared = "<sst " + Ns + "><si><t>客户</t></si></sst>";
    QByteArray rows;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QByteArray r = QByteArray::number(i + 1);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + numbers.at(i).toUtf8() +
                "</t></is></c><c r=\"B" + r + "\" t=\"s\"><v>0</v></c>";
        if (i == numbers.size() - 1)
            rows += "<c r=\"C" + r + "\" t=\"inlineStr\"><is><t>" + QByteArray(40000, 'x') + "</t></is></c><c r=\"D" +
                    r + "\" t=\"s\"><v>7</v></c>";
        rows += "</row>";
    }
    makeZip(path, workbookParts(workbook, {{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}},
                                {{"xl/worksheets/sheet1.xml", sheetXml(rows)}, {"xl/sharedStrings.xml", shared}}));
}

} // namespace vq::test::xlsx
