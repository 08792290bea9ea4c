// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fixture workbooks of tests/data/sheets hold (made from
// source/fixture.fods by tools/make-sheet-fixtures.sh), shared by the tests of
// every reader.

#include "SheetSource.h"

#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vq::test::sheets {

using namespace Qt::StringLiterals;

// The first sheet; `shownDates` for the text exports, which hold the dates as
// the sheet shows them rather than in our ISO form.
inline QList<QStringList> firstSheet(bool shownDates)
{
    return {
        {u"姓名"_s, u"手机号码"_s, u"编号"_s, u"金额"_s, u"日期"_s, u"备注"_s},
        {u"张三"_s, u"13800138000"_s, u"007"_s, u"12.5"_s, u"2024-01-02"_s, u"TRUE"_s},
        {u"李四"_s, u"13900139000"_s, u"0123"_s, u"3"_s, u"2024-12-31 14:30:05"_s, u"FALSE"_s},
        {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"王五"_s, u""_s, u"00001"_s, u"-0.25"_s, u"08:05:00"_s, u"引号\"和,逗号"_s},
        {u"赵六"_s, u"1234567890123"_s, u"110101199001011234"_s, u"0.1"_s,
         shownDates ? u"2023年5月6日"_s : u"2023-05-06"_s, u"第一行\n第二行"_s},
    };
}

// The second sheet, "数据": a gap in the first row and a ragged end.
inline QList<QStringList> secondSheet()
{
    return {
        {u"a"_s, u""_s, u"c"_s},
        {u"1"_s, u""_s, u""_s},
        {u""_s, u""_s, u"末"_s},
    };
}

inline QStringList workbookTables()
{
    return {u"Sheet1$"_s, u"数据$"_s, u"My_Data$"_s, u"Empty$"_s};
}

inline std::string show(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        out += u'[' + row.join(u'|') + u"]\n"_s;
    }
    return out.toStdString();
}

// Reads one table, failing the test with the reader's message.
inline QList<QStringList> readAll(const vq::db::SheetSource &source, const QString &table)
{
    QList<QStringList> rows;
    QString error;
    EXPECT_TRUE(source.readTable(table, &rows, &error)) << error.toStdString();
    return rows;
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace vq::test::sheets
