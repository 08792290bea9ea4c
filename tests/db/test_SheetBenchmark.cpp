// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run timings of the workbook and text readers, off by default:
//   tests/db/db_tests --gtest_also_run_disabled_tests --gtest_filter='SheetSourceBenchmark.*'
#include "ContactWorkbook.h"
#include "SheetFixtures.h"

#include "SheetSource.h"
#include "TestProgramFolder.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using vq::db::SheetSource;

namespace {

// Times a workbook of this many contacts being read, its rows being written out as a text table,
// and that table being read back. The rows from the workbook feed the write and are then what the
// text must give back, so a failed step ends the run before any figure is printed.
constexpr int Rows = 100000;

} // namespace

TEST(SheetSourceBenchmark, DISABLED_Read100000RowWorkbookAndText)
{
    vq::test::TestProgramFolder folder;
    const QString book = folder.file(u"contacts.xlsx"_s);
    ASSERT_TRUE(vq::test::writeContactWorkbook(book, Rows));

    QElapsedTimer timer;
    // Started once the workbook is made, so the time covers opening and reading only.
    timer.start();
    QString error;
    auto source = SheetSource::open(book, &error);
    ASSERT_TRUE(source) << error.toStdString();
    QList<QStringList> rows;
    ASSERT_TRUE(source->readTable(u"Sheet1$"_s, &rows, &error)) << error.toStdString();
    const qint64 xlsxMs = timer.elapsed();
    // The header row comes on top of the contacts.
    ASSERT_EQ(rows.size(), Rows + 1);
    EXPECT_EQ(rows.at(1), (QStringList{u"客户1"_s, u"13800000001"_s, u"000001"_s, u"0.25"_s, u"2023-03-16"_s}));

    const QString text = folder.file(u"contacts.txt"_s);
    timer.restart();
    // Row 0 goes in as the column names, the rest as data.
    ASSERT_TRUE(vq::db::writeTextTable(text, rows.first(), rows.mid(1), &error)) << error.toStdString();
    const qint64 writeMs = timer.elapsed();

    timer.restart();
    auto textSource = SheetSource::open(text, &error);
    ASSERT_TRUE(textSource) << error.toStdString();
    QList<QStringList> back;
    ASSERT_TRUE(textSource->readTable(textSource->tableNames().value(0), &back, &error)) << error.toStdString();
    const qint64 textMs = timer.elapsed();
    // Compared after the clock is read; a mismatch fails the test but still lets the timings
    // print.
    EXPECT_EQ(back, rows);

    std::printf("%d rows x 5 columns: .xlsx (%lld KB) read in %lld ms; text table written in %lld ms, "
                "read back in %lld ms\n",
                Rows, QFileInfo(book).size() / 1024, xlsxMs, writeMs, textMs);
}
