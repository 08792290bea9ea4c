// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run timings of the workbook and text readers, off by default:
//   tests/db/db_test_SheetBenchmark --gtest_also_run_disabled_tests
#include "SheetFixtures.h"

#include "SheetSource.h"
#include "TestProgramFolder.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using vq::db::SheetSource;

namespace {

constexpr int Rows = 100000;

// A contact list as users bring it: names, 11-digit numbers stored as
// numbers, codes with leading zeros as text, amounts, dates.
void makeWorkbook(const QString &path)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    ASSERT_TRUE(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *headers[] = {"姓名", "手机号码", "编号", "金额", "日期"};
    for (int c = 0; c < 5; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    }
    for (int r = 1; r <= Rows; ++r) {
        const QByteArray name = u"客户%1"_s.arg(r % 5000).toUtf8();
        const QByteArray code = QByteArray::number(r).rightJustified(6, '0');
        worksheet_write_string(sheet, lxw_row_t(r), 0, name.constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 1, 13800000000.0 + r, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 2, code.constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 3, r * 0.25, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 4, 45000 + r % 1000, date);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

} // namespace

TEST(SheetSourceBenchmark, DISABLED_Read100000RowWorkbookAndText)
{
    vq::test::TestProgramFolder folder;
    const QString book = folder.file(u"contacts.xlsx"_s);
    makeWorkbook(book);

    QElapsedTimer timer;
    timer.start();
    QString error;
    auto source = SheetSource::open(book, &error);
    ASSERT_TRUE(source) << error.toStdString();
    QList<QStringList> rows;
    ASSERT_TRUE(source->readTable(u"Sheet1$"_s, &rows, &error)) << error.toStdString();
    const qint64 xlsxMs = timer.elapsed();
    ASSERT_EQ(rows.size(), Rows + 1);
    EXPECT_EQ(rows.at(1), (QStringList{u"客户1"_s, u"13800000001"_s, u"000001"_s, u"0.25"_s, u"2023-03-16"_s}));

    const QString text = folder.file(u"contacts.txt"_s);
    timer.restart();
    ASSERT_TRUE(vq::db::writeTextTable(text, rows.first(), rows.mid(1), &error)) << error.toStdString();
    const qint64 writeMs = timer.elapsed();

    timer.restart();
    auto textSource = SheetSource::open(text, &error);
    ASSERT_TRUE(textSource) << error.toStdString();
    QList<QStringList> back;
    ASSERT_TRUE(textSource->readTable(textSource->tableNames().value(0), &back, &error)) << error.toStdString();
    const qint64 textMs = timer.elapsed();
    EXPECT_EQ(back, rows);

    std::printf("%d rows x 5 columns: .xlsx (%lld KB) read in %lld ms; text table written in %lld ms, "
                "read back in %lld ms\n",
                Rows, QFileInfo(book).size() / 1024, xlsxMs, writeMs, textMs);
}
