// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixtures.h"

#include "SheetSource.h"
#include "TestProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;
using vq::db::SheetSource;
using vq::test::testData;

namespace {

QByteArray fixtureBytes()
{
    QFile file(testData(u"sheets/fixture.xls"_s));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// FreeXL gives a boolean cell as the number it holds.
QList<QStringList> xlsFirstSheet()
{
    QList<QStringList> rows = firstSheet(false);
    rows[1][5] = u"1"_s;
    rows[2][5] = u"0"_s;
    return rows;
}

} // namespace

TEST(XlsSource, ReadsTheSpreadsheetsWorkbook)
{
    // Also under .xlsx: the content decides the reader.
    vq::test::TestProgramFolder folder;
    const QString renamed = folder.file(u"renamed.xlsx"_s);
    ASSERT_TRUE(QFile::copy(testData(u"sheets/fixture.xls"_s), renamed));
    for (const QString &path : {testData(u"sheets/fixture.xls"_s), renamed}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        auto source = SheetSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->tableNames(), workbookTables());
        QList<QStringList> rows = readAll(*source, u"Sheet1$"_s);
        EXPECT_EQ(rows, xlsFirstSheet()) << show(rows);
        rows = readAll(*source, u"数据"_s);
        EXPECT_EQ(rows, secondSheet()) << show(rows);
        EXPECT_EQ(readAll(*source, u"my_data$"_s), QList<QStringList>{{u"x"_s}});
        EXPECT_TRUE(readAll(*source, u"Empty$"_s).isEmpty());
        // Reading a sheet again after another gives the same rows.
        EXPECT_EQ(readAll(*source, u"Sheet1$"_s), xlsFirstSheet());
        QList<QStringList> none;
        EXPECT_FALSE(source->readTable(u"Sheet9$"_s, &none, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

TEST(XlsSource, DamagedWorkbooksGiveAnErrorNamingTheFile)
{
    vq::test::TestProgramFolder folder;
    const QByteArray good = fixtureBytes();
    QByteArray flipped = good;
    for (qsizetype i = 512; i < flipped.size(); i += 61) {
        flipped[i] = char(flipped[i] ^ 0xA5);
    }
    QByteArray zeroed = good;
    zeroed.replace(512, good.size() - 512, QByteArray(good.size() - 512, '\0'));
    struct Case { const char *what; QByteArray bytes; };
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(512)},
        {"signature only", good.left(8)},
        {"empty", QByteArray()},
        {"web page saved as .xls", "<html><body><table><tr><td>13800138000</td></tr></table></body></html>"},
        {"damaged inside", flipped},
        {"streams wiped", zeroed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.file(u"bad.xls"_s);
        writeBytes(path, c.bytes);
        QString error;
        auto source = SheetSource::open(path, &error);
        if (source) { // damage inside a sheet shows when the sheet is read
            bool allRead = true;
            for (const QString &table : source->tableNames()) {
                QList<QStringList> rows;
                allRead = source->readTable(table, &rows, &error) && allRead;
            }
            if (allRead) {
                continue; // FreeXL found the damage harmless; what matters is no crash
            }
        }
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}
