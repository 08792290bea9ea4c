// SPDX-License-Identifier: GPL-3.0-or-later
// What a list's rows cost: the values of a load held once each, read back
// as they were written and sorted as texts sort; a sent-record list of a
// business's month costs its rows a hundred-odd bytes each and gives them
// back when it closes. The million-row figures are a hand-run case:
//   records_tests --gtest_also_run_disabled_tests --gtest_filter='ListMemory*.DISABLED_*'

#include "HistoryFixture.h"

#include "HeapPolicy.h"
#include "ListRows.h"
#include "ReadWork.h"
#include "SentResult.h"
#include "WindowHold.h"
#include "ut_Base.h"
#include "ui_SentListBrowser.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QHash>
#include <QPointer>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM") in kB; -1 without it.
long statusKb(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

TEST(ListRowsTest, ValuesReadBackAsWrittenAndSortInCodeUnitOrder)
{
    const QString big(1100000, u'短'); // over a block of the store
    const QChar lone[] = {QChar(0xD83D), u'x'};
    const QStringList values{u""_s,
                             u"13900000001"_s,
                             u"发送失败:未收到应答(可能已送达)"_s,
                             u"a=b,c"_s,
                             u"😀 表情"_s,
                             QString(lone, 2),
                             u"\uFF21全角"_s,
                             u"é"_s,
                             big,
                             u"13900000001"_s};
    TVqRowReader reader;
    TVqListRows rows;
    for (const QString &v : values)
        rows.push_back(reader.Read({u"记录编号=1"_s, u"发送结果="_s + v}));
    reader.Finish();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Value(u"发送结果"_s), values[qsizetype(i)]) << i;
        EXPECT_EQ(rows[i].Value(u"发送结果"_s.toUpper()), values[qsizetype(i)]) << i;
        EXPECT_EQ(rows[i].Data(), QStringList({u"记录编号=1"_s, u"发送结果="_s + values[qsizetype(i)]})) << i;
        EXPECT_EQ(rows[i].Value(u"手机号码"_s), QString()) << i;
    }
    // rows of the reader share one store; a row of another shape has its own
    EXPECT_EQ(rows.front().Store(), rows.back().Store());
    const TVqListItem other = reader.Read({u"姓名=张三"_s});
    EXPECT_NE(other.Store(), rows.front().Store());
    EXPECT_EQ(other.Value(u"姓名"_s), u"张三"_s);

    // sorted as QString compares: a surrogate pair (U+1F600) before U+FF21
    TVqListModel model;
    model.SetRows(std::move(rows));
    model.SetDisplayFields({u"发送结果"_s});
    for (const bool descending : {false, true}) {
        model.Sort(u"发送结果"_s, descending);
        QStringList shown, expected = values;
        for (int r = 0; r < model.rowCount(); ++r)
            shown.append(model.Rows()[size_t(r)].Value(u"发送结果"_s));
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return descending ? QStringView(a).compare(b) > 0 : QStringView(a).compare(b) < 0;
        });
        EXPECT_TRUE(shown == expected) << descending;
    }

    // a row edited in place keeps its check mark and takes its new values
    TVqListItem edited = model.Rows().front();
    edited.SetChecked(true);
    edited.SetData({u"记录编号=7"_s, u"发送结果=发送短信成功"_s});
    EXPECT_TRUE(edited.Checked());
    EXPECT_EQ(edited.Value(u"记录编号"_s), u"7"_s);
    EXPECT_EQ(model.Rows().front().Value(u"记录编号"_s), u"1"_s);
}

// A sort in steps copies the rows with their marks: a picture set while
// the rows are being copied (as the address book marks every contact) makes
// the copy start again, and the rows end sorted, each with its picture.
TEST(ListRowsTest, APictureSetWhileASortCopiesTheRowsStartsTheCopyAgain)
{
    TVqRowReader reader;
    TVqListRows rows;
    for (const QString &number : {u"13900000004"_s, u"13900000002"_s, u"13900000003"_s, u"13900000001"_s})
        rows.push_back(reader.Read({u"手机号码="_s + number}));
    reader.Finish();
    TVqListModel model;
    model.SetRows(std::move(rows));
    model.SetDisplayFields({u"手机号码"_s});
    using Step = TVqListModel::SortStep;
    TVqSortKeys keys = model.SortKeysFor(u"手机号码"_s);
    ASSERT_EQ(model.TakeSortKeys(keys, 4), Step::Done);
    TVqSortedRows sorted = model.SortedRowsFor(keys.version, keys.Order(false));
    ASSERT_EQ(model.TakeSortedRows(sorted, 2), Step::More);
    model.SetAllImages(2);
    EXPECT_EQ(model.TakeSortedRows(sorted, 2), Step::Changed) << "the rows copied so far have no picture";

    // as the list starts it again
    sorted = model.SortedRows(u"手机号码"_s, false);
    model.ApplySortedRows(sorted);
    for (int r = 0; r < 4; ++r) {
        const TVqListItem &row = model.Rows()[size_t(r)];
        EXPECT_EQ(row.Value(u"手机号码"_s), u"1390000000%1"_s.arg(r + 1));
        EXPECT_EQ(row.ImageIndex(), 2) << r;
    }
}

// A business's month of sends in the SMS records: jobs of a few hundred
// numbers, each job's text and time shared by its rows, one row in 22
// failed and a quarter of those may have arrived.
class ListMemoryTest : public vq::test::HistoryTest
{
protected:
    // The heap as the program's start-up sets it, before the first list:
    // what a list gives back is measured as the program gives it back.
    static void SetUpTestSuite() { vq::platform::GiveLargeBlocksBackAtOnce(); }

    // `rows` sends in `month` ("yyyy-MM").
    void write(const QString &month, int rows)
    {
        QHash<QString, int> &results = written[month];
        const QStringList columns{u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s, u"短信模式"_s,
                                  u"段数"_s};
        QList<QVariantList> batch;
        logs->BeginTrans();
        for (int r = 0; r < rows; ++r) {
            const int job = r / 380;
            const bool failed = r % 22 == 7;
            // as the list shows them
            ++results[failed && r / 22 % 4 == 0 ? u"未收到应答,可能已送达"_s : failed ? u"发送失败:余额不足"_s : u"发送短信成功"_s];
            batch.append({u"13%1"_s.arg(r % 400000, 9, 10, QChar(u'0')), u"客户%1"_s.arg(r % 1000),
                          u"【驿站】您的快递已到，取件码%1，请于今日前领取"_s.arg(job),
                          u"%1-%2 %3:00:00"_s.arg(month).arg(1 + job % 28, 2, 10, QChar(u'0')).arg(8 + job % 10, 2, 10, QChar(u'0')),
                          failed && r / 22 % 4 == 0 ? SSentMayHaveArrived : failed ? u"发送失败:余额不足"_s : u"发送短信成功"_s,
                          u"一对多"_s, 1});
            if (batch.size() == 10000) {
                logs->InsertRows(u"短信发送表"_s, columns, batch);
                batch.clear();
            }
        }
        logs->InsertRows(u"短信发送表"_s, columns, batch);
        logs->CommitTrans();
    }

    // The rows written of each result, by month.
    QHash<QString, QHash<QString, int>> written;

    struct Round
    {
        long before, open, closed; // VmRSS, kB
        qint64 loadMs;
        qint64 holdMs; // the window's thread's longest hold while the list loaded, its own time
        qint64 closeHoldMs; // and while its window closed
    };

    // Opens the SMS records of every row in a window, as the user does,
    // checks what they show, closes the window; the resident memory before,
    // while open and after.
    Round openAndClose(const QString &month, int rows)
    {
        Round round{};
        // what the test's own steps left in the heap (the rows the writer
        // took, the statements' texts) goes back first: only the list's counts
        QCoreApplication::processEvents();
        vq::db::GiveBackFreedMemory();
        round.before = statusKb("VmRSS");
        auto *holder = new QDialog;
        holder->resize(800, 500);
        auto *b = new TVqSentListBrowser(holder);
        b->resize(800, 500);
        holder->show();
        QElapsedTimer t;
        t.start();
        b->DisplayFields() = {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s};
        {
            vq::test::WindowHold hold;
            b->Load(u"提交时间 >= '%1' and 提交时间 < '%1-99'"_s.arg(month));
            // the load, then the rows shown to the view, a step a turn
            EXPECT_TRUE(waitFor([&] { return !b->IsLoading() && b->Model()->rowCount() == b->RowCount(); }));
            round.holdMs = hold.Longest();
        }
        round.loadMs = t.elapsed();
        round.open = statusKb("VmRSS");
        EXPECT_EQ(b->RowCount(), rows);
        EXPECT_EQ(b->CaptionText(), u"发送记录(共%1条符合条件的记录)"_s.arg(rows));
        const QAbstractItemModel *m = b->ui->lv_List->model();
        if (rows == 0) {
            delete holder;
            QCoreApplication::processEvents();
            round.closed = statusKb("VmRSS");
            return round;
        }
        // the newest row first, read as the user reads it
        EXPECT_EQ(m->index(0, 0).data().toString(), u"13%1"_s.arg((rows - 1) % 400000, 9, 10, QChar(u'0')));
        EXPECT_EQ(m->index(0, 2).data().toString(),
                  u"【驿站】您的快递已到，取件码%1，请于今日前领取"_s.arg((rows - 1) / 380));
        QHash<QString, int> results;
        for (int r = 0; r < m->rowCount(); ++r)
            ++results[m->index(r, 4).data().toString()];
        EXPECT_EQ(results, written.value(month));
        QPointer<TUIListBrowser> gone(b);
        {
            vq::test::WindowHold hold;
            delete holder;
            QCoreApplication::processEvents();
            round.closeHoldMs = hold.Longest();
        }
        EXPECT_TRUE(gone.isNull());
        // a worker frees the rows
        EXPECT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }, 60000));
        QCoreApplication::processEvents();
        round.closed = statusKb("VmRSS");
        return round;
    }

    // A month of no rows and one of `rows` opened and closed in turn, three
    // times; the rounds' figures printed (what a row costs: the month's
    // list over the empty one's, by its rows).
    std::vector<Round> threeRounds(const QString &month, int rows)
    {
        std::vector<Round> rounds;
        for (int i = 0; i < 3; ++i) {
            const long peakBefore = statusKb("VmHWM");
            const Round empty = openAndClose(u"2015-01"_s, 0);
            const Round large = openAndClose(month, rows);
            std::printf("round %d: load %lld ms, the window's thread held %lld ms at the most (%lld ms closing); VmRSS before %ld kB, "
                        "open +%ld kB (an empty list +%ld kB; %ld bytes a row), after closing %+ld kB; VmHWM %ld kB "
                        "(before the round %ld kB)\n",
                        i + 1, large.loadMs, large.holdMs, large.closeHoldMs, large.before, large.open - large.before,
                        empty.open - empty.before,
                        ((large.open - large.before) - (empty.open - empty.before)) * 1024 / rows,
                        large.closed - large.before, statusKb("VmHWM"), peakBefore);
            rounds.push_back(large);
        }
        return rounds;
    }
};

// A month of 50,000 rows opened and closed three times: while open the
// list costs under 15 MB (300 bytes a row, with what the window and the
// database's cache cost whatever the rows; the rows alone cost about 110
// bytes each, see the hand-run case below), and after the window closes
// the program is back within 3 MB of where it was.
TEST_F(ListMemoryTest, AMonthsListCostsItsRowsCompactlyAndGivesThemBackOnClose)
{
    constexpr int Rows = 50000;
    write(u"2014-12"_s, Rows);
    if (statusKb("VmRSS") < 0)
        GTEST_SKIP() << "no /proc/self/status";
    openAndClose(u"2014-12"_s, Rows); // what a first window loads once (fonts, styles)
    int i = 0;
    for (const Round &r : threeRounds(u"2014-12"_s, Rows)) {
        ++i;
        EXPECT_LT(r.open - r.before, 300L * Rows / 1024) << "round " << i << ": open";
        EXPECT_LT(r.closed - r.before, 3 * 1024) << "round " << i << ": after closing";
    }
}

// Hand-run: the million rows of a year opened and closed three times, with
// VmRSS/VmHWM before, while open and after closing.
TEST_F(ListMemoryTest, DISABLED_AYearsMillionRows)
{
    write(u"2014-12"_s, 1000000);
    openAndClose(u"2015-01"_s, 0);
    threeRounds(u"2014-12"_s, 1000000);
}

// Hand-run: a list of a million rows loaded again twice, as 刷新 does, then
// sorted by its numbers twice; the window's thread's longest hold while
// each load runs and hands its rows over (the old rows let go of, the new
// ones shown to the view step by step) and while each sort runs, in its
// own time.
TEST_F(ListMemoryTest, DISABLED_AMillionRowsLoadedAgain)
{
    write(u"2014-12"_s, 1000000);
    QDialog holder;
    holder.resize(800, 500);
    auto *b = new TVqSentListBrowser(&holder);
    b->resize(800, 500);
    holder.show();
    b->DisplayFields() = {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s};
    for (int i = 0; i < 3; ++i) {
        vq::test::WindowHold hold;
        b->Load(u"提交时间 >= '2014-12' and 提交时间 < '2014-12-99'"_s);
        ASSERT_TRUE(waitFor([&] { return !b->IsLoading() && b->Model()->rowCount() == b->RowCount(); }, 300000));
        EXPECT_EQ(b->RowCount(), 1000000);
        std::printf("load %d: the window's thread held %lld ms at the most\n", i + 1, hold.Longest());
    }
    // its numbers' column clicked twice: sorted up, then down
    QHeaderView *header = b->ui->lv_List->horizontalHeader();
    for (int i = 0; i < 2; ++i) {
        vq::test::WindowHold hold;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
        ASSERT_TRUE(waitFor([&] { return !b->IsBusy(); }, 300000));
        std::printf("sort %d: the window's thread held %lld ms at the most\n", i + 1, hold.Longest());
    }
}

} // namespace
