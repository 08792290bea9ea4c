// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fixture workbooks of tests/data/sheets hold (made from
// source/fixture.fods by tools/make-sheet-fixtures.sh), shared by the tests of
// every reader.

#include "SheetSource.h"

#include "QtPrinters.h"
#include "TestProgramFolder.h"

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
        {}, // an empty row holds no cells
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
        {u"1"_s}, // rows end at their last cell that holds text
        {u""_s, u""_s, u"末"_s},
    };
}

inline QStringList workbookTables()
{
    return {u"Sheet1$"_s, u"数据$"_s, u"My_Data$"_s, u"Empty$"_s, u"公式$"_s};
}

// The last sheet: cached formula results (text, boolean, error, number) and
// a boolean constant.
inline QList<QStringList> formulaSheet()
{
    return {{u"张三先生"_s, u"TRUE"_s, u"#DIV/0!"_s, u"13800138000"_s, u"FALSE"_s}};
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

// The fixture workbook `fixture` (in tests/data/sheets) reads as made, also
// copied under the other workbook extension `otherName`: the content decides
// the reader. `formulas` is what its last sheet holds.
inline void expectFixtureWorkbook(const QString &fixture, const QString &otherName,
                                  const QList<QStringList> &formulas = formulaSheet())
{
    vq::test::TestProgramFolder folder;
    const QString renamed = folder.file(otherName);
    ASSERT_TRUE(QFile::copy(vq::test::testData(u"sheets/"_s + fixture), renamed));
    for (const QString &path : {vq::test::testData(u"sheets/"_s + fixture), renamed}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        auto source = vq::db::SheetSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->tableNames(), workbookTables());
        QList<QStringList> rows = readAll(*source, u"Sheet1$"_s);
        EXPECT_EQ(rows, firstSheet(false)) << show(rows);
        rows = readAll(*source, u"数据$"_s);
        EXPECT_EQ(rows, secondSheet()) << show(rows);
        EXPECT_EQ(readAll(*source, u"My_Data$"_s), QList<QStringList>{{u"x"_s}});
        EXPECT_TRUE(readAll(*source, u"Empty$"_s).isEmpty());
        rows = readAll(*source, u"公式$"_s);
        EXPECT_EQ(rows, formulas) << show(rows);
        // A sheet read again after others gives the same rows.
        EXPECT_EQ(readAll(*source, u"Sheet1$"_s), firstSheet(false));
    }
}

// Damaged copies of a workbook: opening fails, or reading one of its sheets
// does, with a message naming the file; never a crash. `mayPass` accepts
// damage that the reader finds harmless.
inline void expectDamagedFilesFail(const QString &name, const QList<std::pair<const char *, QByteArray>> &cases,
                                   bool mayPass = false)
{
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(name);
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeBytes(path, bytes);
        QString error;
        auto source = vq::db::SheetSource::open(path, &error);
        if (source) { // the damage may lie in a part that is read with its sheet
            bool allRead = true;
            for (const QString &table : source->tableNames()) {
                QList<QStringList> rows;
                allRead = source->readTable(table, &rows, &error) && allRead;
            }
            if (allRead) {
                EXPECT_TRUE(mayPass);
                continue;
            }
        }
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

// Copies of `good` with one byte inverted, at positions spread over the file.
inline QList<std::pair<const char *, QByteArray>> oneByteDamaged(const QByteArray &good, int count)
{
    QList<std::pair<const char *, QByteArray>> variants;
    for (int i = 0; i < count && !good.isEmpty(); ++i) {
        QByteArray bytes = good;
        const qsizetype at = qsizetype(i) * 7919 % bytes.size();
        bytes[at] = char(~bytes[at]);
        variants.append({"one byte inverted", bytes});
    }
    return variants;
}

inline QByteArray fixtureBytes(const QString &fixture)
{
    QFile file(vq::test::testData(u"sheets/"_s + fixture));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace vq::test::sheets
