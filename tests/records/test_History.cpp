// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS and MMS statistics: the year/month/day tree and "sent.sum", the
// conditions of the tree, the type boxes and the date range, the lines with
// their totals, drill-down, group and batch deletes, archives.

#include "HistoryFixture.h"
#include "SentCauses.h"
#include "OutsideStarts.h"

#include "Screenshot.h"
#include "SheetSource.h"
#include "ui_Base.h"
#include "ui_CountBrowser.h"
#include "ui_History.h"
#include "ui_MmsHistory.h"
#include "ui_SentListBrowser.h"
#include "ui_ui_History.h"
#include "ui_ui_ListBrowser.h"
#include "ui_ui_SentListBrowser.h"
#include "ut_Consts.h"
#include "WindowHold.h"
#include "WorkerStop.h"

#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QUrl>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QScrollBar>
#include <QHeaderView>
#include <QTreeWidget>
#include <QtGlobal>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Runs the SMS and MMS sending statistics views against a log database and checks their filters,
// lines, captions, deletes, exports and number windows. A test writes its records first, because a
// view reads the start of its tree when it is built; it then loads the view, picks a tree node
// with choose() and waits for the load before reading rows. Clicks, menu actions and double clicks
// go through the widgets, while message boxes and file dialogs take answers queued before the
// action that asks. TUIHistory::Today is a static shared by every view, so a test that needs
// another day sets it before building its view.
class HistoryViewTest : public vq::test::HistoryTest
{
protected:
    // The base fixture goes first, then the clock is pinned to 2 January 2015. The last node of
    // the tree and the condition of today's sends both follow this date, so the expected texts can
    // be written out as constants.
    void SetUp() override
    {
        HistoryTest::SetUp();
        TUIHistory::Today = [] { return QDate(2015, 1, 2); };
    }
    // Today is static and outlives the fixture. The real clock is put back here, also after a test
    // that left its own date in place or stopped at a failed assertion.
    void TearDown() override
    {
        TUIHistory::Today = [] { return QDate::currentDate(); };
        HistoryTest::TearDown();
    }
    // Builds a view of the live log without loading it: the tree is there, but the filter is empty
    // until Load() is called. opened() adds that first load.
    std::unique_ptr<TUIHistory> live()
    {
        auto h = std::make_unique<TUIHistory>();
        h->DisplayFields() = {u"发送内容"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
        h->SpecifyFields = TUIHistory::LiveFields();
        return h;
    }
    // As the main window opens it: today's sends first.
    std::unique_ptr<TUIHistory> opened()
    {
        auto h = live();
        h->Load(TUIHistory::TodayCondition());
        EXPECT_TRUE(waitLoaded(*h));
        return h;
    }
    // December 2014 of a business: 8 lines a day of `perLine` messages
    // each, whose texts hold a quote and wildcards of their own, and five
    // messages of the next year; returns the month's messages.
    static constexpr int MonthLines = 31 * 8;
    int writeMonth(int perLine)
    {
        const QStringList columns{u"手机号码"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s, u"段数"_s};
        QList<QVariantList> rows;
        for (int d = 1; d <= 31; ++d) {
            for (int l = 0; l < 8; ++l) {
                const QString text = u"取件通知%1 '%2%' [驿站]"_s.arg(l).arg(d);
                const QString time = u"2014-12-%1 %2:00:00"_s.arg(d, 2, 10, QChar(u'0')).arg(8 + l, 2, 10, QChar(u'0'));
                for (int r = 0; r < perLine; ++r)
                    rows.append({u"139%1"_s.arg(d * 10000 + l * 1000 + r, 8, 10, QChar(u'0')), text, time,
                                 r % 7 ? u"发送短信成功"_s : u"发送失败:余额不足"_s, 1});
            }
        }
        for (int r = 0; r < 5; ++r)
            rows.append({u"1380000000%1"_s.arg(r), u"元旦"_s, u"2015-01-01 08:00:00"_s, u"发送短信成功"_s, 1});
        // All rows go in as one transaction; with 200 messages a line that is 49,605 rows, the
        // five of January included.
        logs->BeginTrans();
        logs->InsertRows(u"短信发送表"_s, columns, rows);
        logs->CommitTrans();
        return MonthLines * perLine;
    }
    // The match is exact because the texts are prefixes of each other: "2015-01" would otherwise
    // also find its days. The search covers nested nodes as well, and the result is null when no
    // node has the text.
    static QTreeWidgetItem *node(TUIHistory &h, const QString &text)
    {
        const auto found = h.hui->FTree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    // Selects a node as a user would and returns once its lines are loaded. Setting the item that
    // is already current emits no change, so the selection passes through the root first. A failed
    // assertion leaves this helper only, not the calling test, which then goes on with whatever
    // the view holds.
    static void choose(TUIHistory &h, const QString &text)
    {
        QTreeWidgetItem *n = node(h, text);
        ASSERT_TRUE(n) << text.toStdString();
        // the node may be the current one (today's after the first load)
        if (h.hui->FTree->currentItem() == n)
            h.hui->FTree->setCurrentItem(h.hui->FTree->topLevelItem(0));
        // Selecting the root can start a load of its own: the MMS view answers it with an empty
        // list. That load has to end before the wanted node is selected.
        ASSERT_TRUE(waitLoaded(h));
        h.hui->FTree->setCurrentItem(n);
        ASSERT_TRUE(waitLoaded(h));
    }
    // Returns the lines of the tree file, which end in CR LF. A file that cannot be opened gives
    // an empty list, so a comparison with the expected nodes fails instead of passing unnoticed.
    // Latin-1 is enough for digits and dashes.
    QStringList sentSum() const
    {
        QFile f(DataPath + u"sent.sum"_s);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    }
    // Finds a line by its text, so that a test need not know the sort order. It returns the first
    // match, or -1 when there is none; callers hand the result straight to GetItem() or
    // selectRow(), so the text must be on a loaded line.
    static int rowOf(TUIHistory &h, const QString &text)
    {
        for (int i = 0; i < h.RowCount(); ++i) {
            if (h.GetItem(i)->Value(u"发送内容"_s) == text)
                return i;
        }
        return -1;
    }
};

TEST_F(HistoryViewTest, TreeRunsFromTheFirstSendToTodayAndIsWrittenToSentSum)
{
    sms(u"新年快乐"_s, u"2014-12-30 09:15:00"_s, u"13900000001"_s, u"发送短信成功"_s);
    sms(u"元旦"_s, u"2015-01-01 08:00:00"_s, u"13900000001"_s, u"发送短信成功"_s);
    // A record without a submit time must neither become the start of the tree nor add a node to
    // it.
    sms(u"无时间"_s, QString(), u"13900000001"_s, u"发送短信成功"_s);
    auto h = live();
    // The tree runs day by day from the first send, 30 December, to the pinned today, 2 January:
    // four days under two months under two years, eight nodes. 31 December and 2 January are there
    // although nothing was sent on them.
    const QStringList expected{u"2014"_s,       u"2014-12"_s, u"2014-12-30"_s, u"2014-12-31"_s,
                               u"2015"_s,       u"2015-01"_s, u"2015-01-01"_s, u"2015-01-02"_s};
    EXPECT_EQ(h->TreeTexts(), expected);
    EXPECT_EQ(sentSum(), expected);
    ASSERT_TRUE(h->hui->FTree->currentItem());
    EXPECT_EQ(h->hui->FTree->currentItem()->text(0), u"2015-01-02"_s);
    EXPECT_EQ(h->hui->FTree->topLevelItem(0)->text(0), u"发送时间"_s);
    EXPECT_EQ(TUIHistory::ActiveSmsHistory(), h.get());
    // the tree's change event waits for the first load
    EXPECT_FALSE(h->IsLoading());
    EXPECT_TRUE(h->Filter().isEmpty());
}

// With no send to start from, the tree begins and ends at today. A live log may be empty; an
// archive in the same state is refused with an exception.
TEST_F(HistoryViewTest, AnEmptyLogGivesTodayOnly)
{
    auto h = live();
    EXPECT_EQ(h->TreeTexts(), (QStringList{u"2015"_s, u"2015-01"_s, u"2015-01-02"_s}));
}

TEST_F(HistoryViewTest, TreeNodesTypeBoxesAndDateRangeMakeTheirConditions)
{
    sms(u"a"_s, u"2014-12-30 09:15:00"_s, u"13900000001"_s, u"发送短信成功"_s);
    auto h = opened();
    h->Load(TUIHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*h));
    // Times are compared as text. "2015-01-02 10:00:00" is greater than "2015-01-02" because it is
    // the same text with more behind it, so the bare date admits every timed send of that day.
    EXPECT_EQ(h->Filter(), u"提交时间 > '2015-01-02'"_s);

    // Both boxes are set before the node is chosen, so the filter has to join three parts: the
    // period, the sending mode, and a scheduled time that is neither empty nor equal to the submit
    // time.
    h->hui->rb_OneToMore->click();
    h->hui->cb_AtTime->click();
    choose(*h, u"2015-01"_s);
    // The upper bound is the first day of the next month, and <= still keeps that day out:
    // "2015-01-31 23:59:59" sorts below "2015-02-01", while "2015-02-01 00:00:00" sorts above it.
    // The year and day nodes work the same way. The comparison is with the whole text, spaces
    // included.
    EXPECT_EQ(h->Filter(), u"提交时间 >= '2015-01' and 提交时间 <= '2015-02-01' and 短信模式=\"一对多\" and 定时时间<>\"\" "
                           "and 定时时间<>提交时间 "_s);
    choose(*h, u"2014"_s);
    EXPECT_TRUE(h->Filter().startsWith(u"提交时间 >= '2014' and 提交时间 <= '2015-01-01'"_s));
    h->hui->rb_OneToOne->click(); // the box reloads the selected node
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(h->Filter(), u"提交时间 >= '2014' and 提交时间 <= '2015-01-01' and 短信模式=\"一对一\"  and 定时时间<>\"\" "
                           "and 定时时间<>提交时间 "_s);
    // Clearing both boxes must leave the period alone in the filter, with no remainder of the mode
    // or schedule conditions.
    h->hui->cb_AtTime->click();
    h->hui->rb_All->click();
    ASSERT_TRUE(waitLoaded(*h));
    choose(*h, u"2014-12-31"_s);
    EXPECT_EQ(h->Filter(), u"提交时间 >= '2014-12-31' and 提交时间 <= '2015-01-01'"_s);

    // the root names no period: nothing changes
    const QString before = h->Filter();
    // In the SMS view the root neither starts a load nor touches the filter, unlike in the MMS
    // view, where it empties the list.
    h->hui->FTree->setCurrentItem(h->hui->FTree->topLevelItem(0));
    EXPECT_FALSE(h->IsLoading());
    EXPECT_EQ(h->Filter(), before);

    // Both pickers name 1 January, and the search must cover that whole day. The upper bound is
    // therefore the day after: "2015-01-01 23:59:59" lies below '2015-01-02', which a bound of
    // '2015-01-01' would have cut off.
    h->hui->start_datePic->setDate(QDate(2015, 1, 1));
    h->hui->end_datePic->setDate(QDate(2015, 1, 1));
    h->hui->search_Btn->click();
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(h->Filter(), u"提交时间 >='2015-01-01' and 提交时间<='2015-01-02'"_s);
}

TEST_F(HistoryViewTest, TypeBoxesFilterTheLines)
{
    sms(u"群发"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, u"发送短信成功"_s);
    sms(u"一对一"_s, u"2015-01-02 10:01:00"_s, u"13900000001"_s, u"发送短信成功"_s, 1, u"一对一"_s);
    // This message carries a scheduled time later than its submit time and counts as scheduled.
    // The next one has the two times equal and counts as an immediate send, so the box for
    // scheduled sends must drop it.
    sms(u"定时群发"_s, u"2015-01-02 10:02:00"_s, u"13900000001"_s, u"发送短信成功"_s, 1, u"一对多"_s,
        u"2015-01-02 18:00:00"_s);
    sms(u"立即"_s, u"2015-01-02 10:03:00"_s, u"13900000001"_s, u"发送短信成功"_s, 1, u"一对多"_s,
        u"2015-01-02 10:03:00"_s);
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    // Every click starts a reload, so the wait belongs in here, before the rows are read. The
    // texts are sorted because the comparisons are by position while the view orders its lines by
    // time.
    auto texts = [&] {
        EXPECT_TRUE(waitLoaded(*h));
        EXPECT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
        QStringList out;
        for (const TVqListItem &item : h->QueryResults())
            out.append(item.Value(u"发送内容"_s));
        out.sort();
        return out;
    };
    EXPECT_EQ(texts().size(), 4);
    h->hui->rb_OneToMore->click();
    EXPECT_EQ(texts(), (QStringList{u"定时群发"_s, u"立即"_s, u"群发"_s}));
    h->hui->cb_AtTime->click();
    EXPECT_EQ(texts(), QStringList{u"定时群发"_s});
    // The scheduled box is still checked here, and the single one-to-one message has no scheduled
    // time, so the two conditions together match nothing. Unchecking the box brings the message
    // back.
    h->hui->rb_OneToOne->click();
    EXPECT_TRUE(texts().isEmpty());
    h->hui->cb_AtTime->click();
    EXPECT_EQ(texts(), QStringList{u"一对一"_s});
}

TEST_F(HistoryViewTest, LinesCarryTotalsAndTheCaptionSumsThem)
{
    smsLine(u"会议通知"_s, u"2015-01-02 10:00:00"_s, 3, 3);
    smsLine(u"放假安排"_s, u"2015-01-02 11:00:00"_s, 5, 4);
    // A line of the day before, which must not enter the sums: the caption is to read 3 + 5 = 8
    // messages, 3 + 4 = 7 sent and 0 + 1 = 1 failed.
    smsLine(u"昨天的"_s, u"2015-01-01 11:00:00"_s, 2, 2);
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    ASSERT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
    ASSERT_EQ(h->RowCount(), 2);
    // newest first
    EXPECT_EQ(h->GetItem(0)->Value(u"发送内容"_s), u"放假安排"_s);
    EXPECT_EQ(h->GetItem(0)->Value(u"总数量"_s).toInt(), 5);
    EXPECT_EQ(h->GetItem(0)->Value(u"成功条数"_s).toInt(), 4);
    EXPECT_EQ(h->GetItem(0)->Value(u"失败条数"_s).toInt(), 1);
    EXPECT_EQ(h->CaptionText(), u"发送记录(共2条符合条件的记录,总条数：8,成功条数：7,失败条数：1)"_s);

    // a long message counts its parts
    smsLine(u"长短信"_s, u"2015-01-01 12:00:00"_s, 2, 1, 3);
    choose(*h, u"2015-01-01"_s);
    // Two messages of three parts, one of them sent, count as 6 in all, 3 sent and 3 failed. With
    // the day's other line of two sent messages the caption reads 8, 5 and 3. The long message was
    // written after the view was built, so its line comes from the new load and not from stored
    // totals.
    EXPECT_EQ(h->CaptionText(), u"发送记录(共2条符合条件的记录,总条数：8,成功条数：5,失败条数：3)"_s);
}

// Messages that may have arrived (a lost reply, a kill while the request was
// out) are counted apart from the failures in the caption, SMS and MMS.
TEST_F(HistoryViewTest, TheCaptionCountsMessagesThatMayHaveArrivedApart)
{
    smsLine(u"会议通知"_s, u"2015-01-02 10:00:00"_s, 4, 2);
    // The result begins like a failure, but the remark at its end says the message may have
    // arrived, and that remark decides: it is not counted as failed. This row and the next have
    // the text and time of the line above and so join it, giving 2 + 2 + 2 = 6.
    sms(u"会议通知"_s, u"2015-01-02 10:00:00"_s, u"13800000001"_s, u"发送失败:未收到应答:接收数据失败(可能已送达)"_s);
    sms(u"会议通知"_s, u"2015-01-02 10:00:00"_s, u"13800000002"_s, SSentMayHaveArrived);
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    ASSERT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
    EXPECT_EQ(h->CaptionText(), u"发送记录(共1条符合条件的记录,总条数：6,成功条数：2,失败条数：2,可能已送达条数：2)"_s);

    // The condition for today's MMS jobs is built from this date, so the clock moves to the day of
    // the records before the MMS view is built and loaded.
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    for (int i = 0; i < 3; ++i)
        mms(u"春"_s, u"20150320\\a.tms"_s, u"2015-03-20 10:00:00"_s, u"1390000000%1"_s.arg(i),
            i == 0 ? u"发送成功"_s : i == 1 ? SSentMayHaveArrived : u"发送失败:余额不足"_s);
    auto m = std::make_unique<TUIMmsHistory>();
    m->DisplayFields() = {u"彩信主题"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
    m->SpecifyFields = TUIMmsHistory::LiveFields();
    m->Load(TUIMmsHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*m));
    EXPECT_EQ(m->CaptionText(), u"彩信发送记录(共1条记录,总条数：3,成功条数：1,失败条数：1,可能已送达条数：1)"_s);
    TUIHistory::Today = [] { return QDate::currentDate(); };
}

// A title holding "%1" (a name a user gave, a path) is shown as written in
// every caption that counts the rows: the counts fill their own places only.
TEST_F(HistoryViewTest, ACaptionShowsAPercentOneOfItsTitleAsWritten)
{
    smsLine(u"会议通知"_s, u"2015-01-02 10:00:00"_s, 3, 2);
    mms(u"春"_s, u"20150102\\a.tms"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, u"发送成功"_s);
    // If the title were put into the pattern before the counts were filled in, its own %1 would be
    // the first place to be filled, and three records would turn it into "3号线路%2".
    const QString title = u"%1号线路%2"_s;
    const struct
    {
        const char *what;
        std::function<QString()> caption;
        // Each caption is produced by a function called in the loop below, so one view is built,
        // loaded and destroyed at a time, and a failed wait is reported under that view's name.
        QString expected;
    } rows[] = {
        {"list",
         [&] {
             TVqSentListBrowser b;
             b.SetTitle(title);
             b.Load(u"提交时间 like '2015-01-02%'"_s);
             EXPECT_TRUE(waitLoaded(b));
             return b.CaptionText();
         },
         title + u"(共3条符合条件的记录)"_s},
        {"history",
         [&] {
             auto h = opened();
             h->SetTitle(title);
             choose(*h, u"2015-01-02"_s);
             return h->CaptionText();
         },
         title + u"(共1条符合条件的记录,总条数：3,成功条数：2,失败条数：1)"_s},
        {"MMS history",
         [&] {
             auto h = std::make_unique<TUIMmsHistory>();
             h->SpecifyFields = TUIMmsHistory::LiveFields();
             h->SetTitle(title);
             h->Load(TUIMmsHistory::TodayCondition());
             EXPECT_TRUE(waitLoaded(*h));
             return h->CaptionText();
         },
         title + u"(共1条记录,总条数：1,成功条数：1,失败条数：0)"_s},
        {"count",
         [&] {
             // The statement returns two rows, one group and the sum row 合计, yet the caption
             // counts one: the sum is not a row of the result. Nothing waits after Load() here, so
             // the caption must be ready when it returns.
             TUICountBrowser b;
             b.Title = title;
             b.Load(u"select 发送内容, count(*) as 数量 from 短信发送表 group by 发送内容 "
                    u"union all select ' 合计 ', count(*) from 短信发送表"_s,
                    TVqDBHelper::Instance()->Logs());
             return b.CaptionText();
         },
         title + u"(共1行记录)"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.caption(), row.expected);
    }
}

// A row whose request was out when its job was cut off may have arrived, but
// it is not known to: each line counts it apart from the failures, by the
// caption's rule, so the lines add up to the caption, SMS and MMS.
TEST_F(HistoryViewTest, LinesCountAMessageThatMayHaveArrivedApartAsTheCaptionDoes)
{
    sms(u"取件码"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, SSentMayHaveArrived);
    // One result of each kind for a single line: sent, may have arrived, and cut off, which is a
    // plain failure. The line must read 3, 1, 1, 1, so its three parts add up to its total.
    const QStringList results{u"发送短信成功"_s, SSentMayHaveArrived, u"发送失败:发送中断"_s};
    for (int i = 0; i < results.size(); ++i)
        sms(u"会议通知"_s, u"2015-01-02 11:00:00"_s, u"1390000001%1"_s.arg(i), results[i]);
    mms(u"春"_s, u"20150320\\a.tms"_s, u"2015-03-20 10:00:00"_s, u"13900000001"_s, SSentMayHaveArrived);

    // 总数量, 成功条数, 失败条数, 可能已送达条数 of a line
    const auto counts = [](const TVqListItem &line) {
        QList<int> n;
        for (const QString &field : {u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"可能已送达条数"_s})
            n.append(line.Value(field).toInt());
        return n;
    };
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    ASSERT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
    ASSERT_EQ(h->RowCount(), 2);
    EXPECT_EQ(counts(*h->GetItem(rowOf(*h, u"取件码"_s))), (QList<int>{1, 0, 0, 1}));
    EXPECT_EQ(counts(*h->GetItem(rowOf(*h, u"会议通知"_s))), (QList<int>{3, 1, 1, 1}));
    // The caption is the sum of the two lines, 1,0,0,1 and 3,1,1,1, which makes 4, 1, 1 and 2.
    EXPECT_EQ(h->CaptionText(), u"发送记录(共2条符合条件的记录,总条数：4,成功条数：1,失败条数：1,可能已送达条数：2)"_s);

    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    auto m = std::make_unique<TUIMmsHistory>();
    m->SpecifyFields = TUIMmsHistory::LiveFields();
    m->Load(TUIMmsHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*m));
    ASSERT_EQ(m->RowCount(), 1);
    EXPECT_EQ(counts(*m->GetItem(0)), (QList<int>{1, 0, 0, 1}));
    EXPECT_EQ(m->CaptionText(), u"彩信发送记录(共1条记录,总条数：1,成功条数：0,失败条数：0,可能已送达条数：1)"_s);
    // the window shows the count beside the failures
    EXPECT_TRUE(m->DisplayFields().contains(u"可能已送达条数"_s));
    TUIHistory::Today = [] { return QDate::currentDate(); };
}

TEST_F(HistoryViewTest, GroupDeleteRemovesTheLineWithItsRecordsOnly)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 3);
    // Same submit time as the first line, so the time alone cannot tell the two groups apart; the
    // delete has to go by the text as well.
    smsLine(u"乙"_s, u"2015-01-02 10:00:00"_s, 2, 1);
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    ASSERT_EQ(h->RowCount(), 2);
    h->ui->lv_List->selectRow(rowOf(*h, u"甲"_s));
    // Answered with No, the action must leave all 3 + 2 = 5 records. The shown box is then taken
    // off the list, so that the later check of exactly one question sees the second run alone.
    vq::PushMessageBoxAnswer(QMessageBox::No);
    h->hui->N1->trigger();
    EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), 5);
    vq::TakeShownMessageBoxes();

    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    h->hui->N1->trigger();
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.startsWith(u"真的要删除统计结果及其子记录[甲 "_s)) << shown.first().text.toStdString();
    EXPECT_EQ(shown.first().caption, u"删除记录"_s);
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(count(u"select count(*) from 短信发送表 where 发送内容='甲'"_s), 0);
    EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), 2);
    ASSERT_EQ(h->RowCount(), 1);
    EXPECT_EQ(h->GetItem(0)->Value(u"发送内容"_s), u"乙"_s);
}

// Two messages submitted in the same second: deleting the checked line keeps
// the other one.
TEST_F(HistoryViewTest, BatchDeleteTakesTheCheckedLinesByTextAndTime)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 3);
    smsLine(u"乙"_s, u"2015-01-02 10:00:00"_s, 2, 1);
    smsLine(u"丙"_s, u"2015-01-02 11:00:00"_s, 1, 1);
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    ASSERT_EQ(h->RowCount(), 3);
    // The two checked lines differ in time, and the unchecked one shares its second with the
    // first. A delete by time alone would take all three.
    h->GetItem(rowOf(*h, u"甲"_s))->SetChecked(true);
    h->GetItem(rowOf(*h, u"丙"_s))->SetChecked(true);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    h->ui->mi_ListBatchDelete->trigger();
    vq::TakeShownMessageBoxes();
    EXPECT_EQ(column(*logs, u"select distinct 发送内容 from 短信发送表"_s), QStringList{u"乙"_s});
    // There is no wait before this check: the list and its caption have to be up to date when the
    // action returns.
    ASSERT_EQ(h->RowCount(), 1);
    EXPECT_EQ(h->CaptionText(), u"发送记录(共1条符合条件的记录,总条数：2,成功条数：1,失败条数：1)"_s);
}

// A month of a business's sends (31 days of 8 lines, 29,760 messages) as the
// statistics list it: every line checked and deleted in one go, the question
// counting the messages as well as the lines. The deletes are one
// transaction: a failure part-way keeps every line, and says why.
TEST_F(HistoryViewTest, BatchDeleteOfEveryLineOfAMonthGoesInOneGo)
{
    const int month = writeMonth(120);
    ASSERT_EQ(month, 29760);
    ASSERT_EQ(count(u"select count(*) from 短信发送表"_s), month + 5);

    auto h = opened();
    choose(*h, u"2014-12"_s);
    ASSERT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
    ASSERT_EQ(h->RowCount(), MonthLines);
    // Checks every line of the month. The delete further down runs on these checks twice, as they
    // are not set again after the refused attempt.
    h->ui->mi_ListSelectAll->trigger();

    // a delete refused by the file part-way, on a line of the 20th
    sqlite3 *raw = nullptr;
    // A second connection to the same file plants the trigger behind the view's back. The guard
    // below closes it also when an assertion ends the test early.
    ASSERT_EQ(sqlite3_open(userFile(u"logs.mdb"_s).toUtf8().constData(), &raw), SQLITE_OK);
    auto closeRaw = qScopeGuard([&] { sqlite3_close(raw); });
    // The refused line is the third of the 20th, 19 × 8 + 3 = 155th of 248 in order of time. Lines
    // come before it whichever end the delete starts from, so the abort hits a transaction that
    // already holds deletions.
    ASSERT_EQ(sqlite3_exec(raw,
                           "create trigger refuse before delete on 短信发送表 when old.提交时间 = "
                           "'2014-12-20 10:00:00' begin select raise(abort, '拒绝删除'); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    h->ui->mi_ListBatchDelete->trigger();
    auto shown = vq::TakeShownMessageBoxes();
    // The first box is the question, the second reports the failure and must carry the trigger's
    // own message, which shows that the database's reason reaches the user.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).text, u"即将删除248条记录(共29760条短信),是否继续?"_s);
    EXPECT_EQ(shown.at(0).caption, u"批量删除"_s);
    EXPECT_TRUE(shown.at(1).text.contains(u"拒绝删除"_s)) << shown.at(1).text.toStdString();
    // All 29,765 records are back: the lines deleted before the refusal were rolled back with it,
    // and the list has dropped none of them either.
    EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), month + 5);
    EXPECT_EQ(h->RowCount(), MonthLines);

    ASSERT_EQ(sqlite3_exec(raw, "drop trigger refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    h->ui->mi_ListBatchDelete->trigger();
    shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).text, u"即将删除248条记录(共29760条短信),是否继续?"_s);
    EXPECT_EQ(count(u"select count(*) from 短信发送表 where 提交时间 < '2015-01-01'"_s), 0);
    // The five messages of 1 January lie outside the chosen month and must survive, although the
    // delete took every line that was on view.
    EXPECT_EQ(count(u"select count(*) from 短信发送表 where 发送内容 = '元旦'"_s), 5);
    EXPECT_EQ(h->RowCount(), 0);
}

// A month of about 50,000 messages counted and deleted while the window
// keeps serving its events: its thread never works 100 ms in one stretch.
TEST_F(HistoryViewTest, BatchDeleteOfAMonthKeepsTheWindowAnswering)
{
    const int month = writeMonth(200);
    auto h = opened();
    choose(*h, u"2014-12"_s);
    ASSERT_EQ(h->RowCount(), MonthLines);
    h->ui->mi_ListSelectAll->trigger();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    // Created right before the action and read right after it, so the figure covers the counting,
    // the question and the delete, but not the 49,600 inserts or the first load.
    vq::test::WindowHold hold;
    h->ui->mi_ListBatchDelete->trigger();
    const qint64 longest = hold.Longest();
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).text, u"即将删除248条记录(共%1条短信),是否继续?"_s.arg(month));
    EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), 5);
    EXPECT_EQ(h->RowCount(), 0);
    EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
}

// 停止 in the box of either part: a stopped count asks nothing, a stopped
// delete rolls back the lines it had deleted; the list keeps every line.
TEST_F(HistoryViewTest, AStoppedBatchDeleteDeletesNothing)
{
    const int month = writeMonth(20);
    struct Case
    {
        const char *what;
        QString box;    // the box's object name
        // In the delete case the work is held at 100 of 248 lines, so there are real deletions to
        // roll back; in the count case it is held at 0, before any question could be asked.
        qint64 at;      // the figure the work waits at until stopped
        QString figure; // what the box says then
        int questions;  // the questions asked before the stop
    };
    const Case cases[] = {
        {"count", u"BatchDeleteCount"_s, 0, u"正在统计所选记录的短信条数"_s, 0},
        {"delete", u"BatchDelete"_s, 100, u"已删除100条,共248条"_s, 1},
    };
    auto h = opened();
    choose(*h, u"2014-12"_s);
    ASSERT_EQ(h->RowCount(), MonthLines);
    // Both cases use the same view and the same 4,965 records. That works because a stopped run
    // must leave everything as it was, which the end of each turn checks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h->ui->mi_ListSelectAll->trigger();
        // Must exist before the action is triggered: the action returns after its box is gone, so
        // the click on the stop button has to come from something already waiting for that box.
        vq::test::StopAtStep stop(c.box, c.at, c.figure);
        // An answer is queued for the case that gets as far as the question. In the count case no
        // question comes, and an answer queued there would stay behind for a later box.
        if (c.questions)
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
        h->ui->mi_ListBatchDelete->trigger();
        EXPECT_TRUE(stop.Clicked());
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), c.questions);
        if (c.questions)
            EXPECT_EQ(shown.at(0).text, u"即将删除248条记录(共%1条短信),是否继续?"_s.arg(month));
        EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), month + 5);
        EXPECT_EQ(h->RowCount(), MonthLines);
    }
}

TEST_F(HistoryViewTest, DoubleClickOpensTheNumbersOfOneLine)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 2);
    smsLine(u"乙"_s, u"2015-01-02 11:00:00"_s, 2, 1);
    auto h = opened();
    h->resize(600, 400);
    h->show();
    choose(*h, u"2015-01-02"_s);
    ASSERT_EQ(h->RowCount(), 2);
    QStringList numbers;
    QString title;
    bool seen = false;
    // The window blocks the call that opens it. The checks are therefore queued beforehand and run
    // inside the window's own event loop; reject() at their end lets the double click return. A
    // failed assertion in here leaves just this function, so the flag `seen` tells the test
    // whether it got past the window check.
    QTimer::singleShot(0, h.get(), [&] {
        auto *window = qobject_cast<QDialog *>(h->DrillDownWindow());
        ASSERT_TRUE(window);
        seen = true;
        title = window->windowTitle();
        auto *b = window->findChild<TVqSentListBrowser *>();
        ASSERT_TRUE(b);
        // The numbers of a sent line are looked at, not edited.
        EXPECT_FALSE(b->ui->mi_ListEdit->isVisible());
        ASSERT_TRUE(waitLoaded(*b));
        for (const TVqListItem &item : b->QueryResults())
            numbers.append(item.Value(u"发送内容"_s) + u'/' + item.Value(u"手机号码"_s));
        EXPECT_EQ(window->size(), SentRecordsWindowSize(500));
        window->reject();
    });
    const int row = rowOf(*h, u"甲"_s);
    const QPoint at = h->ui->lv_List->visualRect(h->Model()->index(row, 1)).center();
    QTest::mouseClick(h->ui->lv_List->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(h->ui->lv_List->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(h->ui->lv_List->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(seen);
    numbers.sort();
    // Exactly the three numbers of the chosen line, the failed one included and none of the other
    // line, which was sent an hour later.
    EXPECT_EQ(numbers, (QStringList{u"甲/13900000000"_s, u"甲/13900000001"_s, u"甲/13900000002"_s}));
    EXPECT_EQ(h->DrillDownWindow(), nullptr);
}

// The numbers of a line open in a window of their own: at its default size
// every column lies within it, its caption readable, without a scroll bar
// across, and the columns that tell the rows apart (the number, the name,
// the submit time and the result, however each send ended) show their rows
// whole, the long text giving way; in a wider window the columns take what
// their rows need again. The SMS lines, one-to-many and one-to-one, and the
// MMS jobs alike.
TEST_F(HistoryViewTest, TheDrillDownsColumnsFitItsWindow)
{
    const QString text = u"【物业】本周六上午9点至下午5点停水检修，请各位业主提前储水，给您带来不便敬请谅解，谢谢配合。"_s;
    const auto smsResults = vq::test::SentCauseResults(false), mmsResults = vq::test::SentCauseResults(true);
    // One record for every way a send can end, since the width the result column needs depends on
    // the longest wording. The two sending modes get different times and so form two lines, and
    // the mode button leaves one of them in the list.
    for (size_t i = 0; i < smsResults.size(); ++i) {
        sms(text, u"2015-01-02 10:00:00"_s, u"1390000%1"_s.arg(i, 4, 10, QChar(u'0')), smsResults[i].result, 2,
            u"一对多"_s, QString(), u"王小二"_s);
        sms(text, u"2015-01-02 11:00:00"_s, u"1390001%1"_s.arg(i, 4, 10, QChar(u'0')), smsResults[i].result, 2,
            u"一对一"_s, QString(), u"欧阳小明"_s);
    }
    for (size_t i = 0; i < mmsResults.size(); ++i)
        mms(u"新春贺卡"_s, u"20150102\\093012345.tms"_s, u"2015-01-02 09:30:12"_s,
            u"1390002%1"_s.arg(i, 4, 10, QChar(u'0')), mmsResults[i].result, u"王小二"_s);
    // Checks three things for every column: its right edge lies within the viewport, it is at
    // least as wide as its caption, and, for the columns named in `whole`, every row's text fits
    // with a margin, 40 pixels in the first column and 6 in the others. The demand for at least
    // five columns keeps an empty table from passing.
    auto columnsWithin = [](TUIListBrowser &b, const QStringList &whole) {
        QTableView *list = b.ui->lv_List;
        QHeaderView *header = list->horizontalHeader();
        const int room = list->viewport()->width();
        EXPECT_GE(header->count(), 5);
        for (int c = 0; c < header->count(); ++c) {
            const QString caption = b.Model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), room) << caption.toStdString();
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
            if (!whole.contains(caption))
                continue;
            for (int r = 0; r < b.RowCount(); ++r) {
                const QString shown = b.Model()->index(r, c).data().toString();
                EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(shown) + (c == 0 ? 40 : 6))
                    << caption.toStdString() << ": " << shown.toStdString();
            }
        }
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    };
    const struct
    {
        const char *what;
        bool mms, oneToOne;
        QString content; // the long column, which gives way
    } cases[] = {
        {"SMS, one-to-many", false, false, u"发送内容"_s},
        {"SMS, one-to-one", false, true, u"发送内容"_s},
        {"MMS", true, false, u"彩信主题"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TUIHistory> h;
        // The MMS view is kept through the pointer to its base class, so the steps after this
        // branch are the same for all three cases.
        if (c.mms) {
            auto m = std::make_unique<TUIMmsHistory>();
            m->DisplayFields() = {u"彩信主题"_s, u"彩信路径"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
            m->SpecifyFields = TUIMmsHistory::LiveFields();
            m->Load(TUIMmsHistory::TodayCondition());
            EXPECT_TRUE(waitLoaded(*m));
            h = std::move(m);
        } else {
            h = opened();
            (c.oneToOne ? h->hui->rb_OneToOne : h->hui->rb_OneToMore)->click();
        }
        choose(*h, u"2015-01-02"_s);
        ASSERT_EQ(h->RowCount(), 1);
        bool seen = false;
        QTimer::singleShot(0, h.get(), [&] {
            auto *window = qobject_cast<QDialog *>(h->DrillDownWindow());
            ASSERT_TRUE(window);
            auto *b = window->findChild<TVqSentListBrowser *>();
            ASSERT_TRUE(b);
            ASSERT_TRUE(waitLoaded(*b));
            // The MMS case is compared with the number of SMS results too, so both lists of
            // results must have the same length.
            ASSERT_EQ(b->RowCount(), int(smsResults.size()));
            // Pending layout and resize events have to be handled before any width is read;
            // otherwise the columns would be measured as they were before the window took its
            // size. The same holds after the window is widened below.
            QCoreApplication::processEvents();
            EXPECT_EQ(window->size(), SentRecordsWindowSize(500));
            seen = true;
            // All shown columns except the long text must show their rows in full. The text column
            // still has to fit its caption and stay inside the window.
            QStringList deciding = b->DisplayFields();
            deciding.removeAll(c.content);
            columnsWithin(*b, deciding);
            // the wider window: the text column takes what its rows need, up to 300
            window->resize(1600, 500);
            QCoreApplication::processEvents();
            columnsWithin(*b, deciding);
            const int content = int(b->DisplayFields().indexOf(c.content));
            ASSERT_GE(content, 0);
            // The long SMS text needs more than the limit and stops at it. The MMS subject is four
            // characters long, so that column is not held to 300.
            if (!c.mms) {
                EXPECT_EQ(b->ui->lv_List->columnWidth(content), 300);
            }
            window->reject();
        });
        h->Edit(0);
        EXPECT_TRUE(seen);
    }
}

TEST_F(HistoryViewTest, ARe_sendFromTheDrillDownClosesTheView)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 2);
    vq::test::SmsPageStandIn page;
    vq::SetVqSmsSenderPage(&page);
    // Ownership is given up here because the view goes by a deferred delete of its own after the
    // re-send; a unique_ptr would delete it a second time. The QPointer turns null when that
    // happens.
    auto *h = opened().release();
    QPointer<TUIHistory> alive(h);
    choose(*h, u"2015-01-02"_s);
    QTimer::singleShot(0, h, [&] {
        auto *b = h->DrillDownWindow()->findChild<TVqSentListBrowser *>();
        ASSERT_TRUE(waitLoaded(*b));
        b->SelectAll();
        // the rows that read sent are asked about: 是 sends them all
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        // Nothing in this function closes the window: the re-send itself must do so, or Edit()
        // below would not return.
        b->sui->r_Send->click();
    });
    h->Edit(0);
    EXPECT_EQ(page.fills, 1);
    // All three numbers are passed on, the two that had been sent and the one that failed, because
    // the question was answered with Yes.
    EXPECT_EQ(page.numbers.size(), 3);
    // the frame goes as a deferred delete, which only a running loop hands out
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The pointer to the active view must be cleared together with the view, or later users of it
    // would reach a deleted object.
    EXPECT_EQ(TUIHistory::ActiveSmsHistory(), nullptr);
}

TEST_F(HistoryViewTest, NumbersOfThePeriodExportToAWorkbook)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 2);
    smsLine(u"旧"_s, u"2014-12-31 10:00:00"_s, 1, 1);
    vq::test::OutsideStartRecorder outside;
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    // The name is given without an extension: the export adds .xls itself and must leave no .txt
    // beside the workbook.
    const QString name = TempPath + u"号码"_s;
    vq::PushFileDialogAnswer(name);
    h->hui->sb_DetailLog->click();
    ASSERT_TRUE(QFile::exists(name + u".xls"_s));
    EXPECT_FALSE(QFile::exists(name + u".txt"_s));
    auto c = open(userFile(u"logs.mdb"_s));
    // Counts the sheet's rows through a query on the workbook. HDR=YES takes the first row as
    // column names, so the count is 3, the numbers of the selected day; the message of 31 December
    // lies outside the period. No line was selected for this export.
    const QStringList rows = column(*c, u"select count(*) from [Excel 8.0;HDR=YES;Database="_s + name + u".xls].[sheet1$]"_s);
    EXPECT_EQ(rows.value(0), u"3"_s);
}

// A folder named with what a statement gives a meaning to ("]", "[", "'",
// ";") takes the export like any other; one that cannot be written says so
// in a box, and the window goes on.
TEST_F(HistoryViewTest, NumbersExportIntoAnyFolderOrSaysWhyNot)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 2);
    vq::test::OutsideStartRecorder outside;
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    for (const auto &c : vq::test::ExportFolders(TempPath)) {
        SCOPED_TRACE(c.path.toStdString());
        const QString &dir = c.path;
        // Clears any box left from the previous folder, so that the boxes counted after the click
        // belong to this export alone.
        vq::TakeShownMessageBoxes();
        vq::PushFileDialogAnswer(dir + u"/号码"_s);
        h->hui->sb_DetailLog->click();
        const auto boxes = vq::TakeShownMessageBoxes();
        if (!c.made) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_FALSE(boxes[0].text.isEmpty());
            continue;
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
        EXPECT_FALSE(QFile::exists(dir + u"/号码.txt"_s));
        QString error;
        auto book = SheetSource::open(dir + u"/号码.xls"_s, &error);
        ASSERT_TRUE(book) << error.toStdString();
        QList<QStringList> rows;
        ASSERT_TRUE(book->readTable(u"sheet1$"_s, &rows, &error)) << error.toStdString();
        EXPECT_EQ(rows.size(), 4); // the header and the line's three numbers
    }
    // A refused export must not leave the window disabled.
    EXPECT_TRUE(h->isEnabled());
}

TEST_F(HistoryViewTest, LinesExportToAWorkbookThatIsThenOpened)
{
    smsLine(u"甲"_s, u"2015-01-02 10:00:00"_s, 3, 2);
    smsLine(u"乙"_s, u"2015-01-02 11:00:00"_s, 2, 2);
    vq::test::OutsideStartRecorder outside;
    auto h = opened();
    choose(*h, u"2015-01-02"_s);
    // The export ends after the click has returned, so the test waits for this signal. The spy is
    // connected before the click in order not to miss it.
    QSignalSpy done(h.get(), &TUIListBrowser::ExportFinished);
    vq::PushFileDialogAnswer(TempPath + u"统计"_s); // no extension: the Excel filter shown first
    h->ui->tb_SaveAs->click();
    ASSERT_TRUE(waitFor([&] { return done.size() > 0; }));
    vq::TakeShownMessageBoxes();
    // The request to open the finished workbook is recorded, which lets the test check that
    // exactly one file, the one just written, was to be opened.
    const QList<QUrl> shown = outside.takeAddresses();
    const QString file = TempPath + u"统计.xls"_s;
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().toLocalFile(), file);
    QString error;
    auto source = SheetSource::open(file, &error);
    ASSERT_TRUE(source) << error.toStdString();
    QList<QStringList> rows;
    ASSERT_TRUE(source->readTable(u"sheet1$"_s, &rows, &error));
    ASSERT_EQ(rows.size(), 3);
    // The heading row repeats the displayed fields in their order, and the lines follow as on
    // screen, newest first, so the line of 11:00 comes before the one of 10:00.
    EXPECT_EQ(rows.at(0), (QStringList{u"发送内容"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s}));
    EXPECT_EQ(rows.at(1), (QStringList{u"乙"_s, u"2"_s, u"2"_s, u"0"_s, u"2015-01-02 11:00:00"_s}));
}

TEST_F(HistoryViewTest, ArchivesCountPartsByTheSendingRule)
{
    // an archive: a log file moved aside
    const QString archive = userFile(u"logs2014-12-31.mdb"_s);
    smsLine(QString(70, u'字'), u"2014-12-30 10:00:00"_s, 2, 2);
    smsLine(QString(71, u'长'), u"2014-12-30 11:00:00"_s, 2, 1);
    smsLine(QString(140, u'多'), u"2014-12-30 12:00:00"_s, 1, 1);
    // Closes the log before its file is copied. `logs` is null from here on, so the rest of the
    // test works through the archive view alone.
    logs.reset();
    ASSERT_TRUE(QFile::copy(userFile(u"logs.mdb"_s), archive));
    EXPECT_EQ(TUIHistory::ArchiveFiles(), QStringList{archive});

    // Opened without a parent, the view belongs to the test, which takes ownership of the plain
    // pointer.
    std::unique_ptr<TUIHistory> h(TUIHistory::OpenArchive(nullptr, archive));
    h->DisplayFields() = {u"发送内容"_s, u"总数量"_s};
    EXPECT_TRUE(h->IsArchive());
    EXPECT_EQ(h->TreeTexts().mid(0, 3), (QStringList{u"2014"_s, u"2014-12"_s, u"2014-12-30"_s}));
    // An archive opened beside the live statistics must not register itself as the active SMS
    // view.
    EXPECT_NE(TUIHistory::ActiveSmsHistory(), h.get());
    choose(*h, u"2014-12-30"_s);
    ASSERT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
    ASSERT_EQ(h->RowCount(), 3);
    QMap<int, int> totals; // text length → 总数量
    for (const TVqListItem &item : h->QueryResults())
        totals[item.Value(u"发送内容"_s).size()] = item.Value(u"总数量"_s).toInt();
    // Parts follow from the length of the text. Up to 70 characters a message is one part, so two
    // make 2; at 71 it needs two, so two make 4. A split message carries 67 characters a part, so
    // 140 characters take three parts and not two.
    EXPECT_EQ(totals, (QMap<int, int>{{70, 2}, {71, 4}, {140, 3}}));
}

TEST_F(HistoryViewTest, AnArchiveWithoutSendsIsRefused)
{
    logs.reset();
    const QString archive = userFile(u"logs2014-01-01.mdb"_s);
    ASSERT_TRUE(QFile::copy(userFile(u"logs.mdb"_s), archive));
    // The refusal comes from the constructor, so no view without a period is ever handed to a
    // caller.
    EXPECT_THROW(TUIHistory(nullptr, archive), EDBError);
}

// ---------------------------------------------------------------------------
// MMS

class MmsHistoryTest : public HistoryViewTest
{
protected:
    // The view loads today's jobs at once, and its tree is built up to today, so a test must set
    // TUIHistory::Today and write its jobs before calling this.
    std::unique_ptr<TUIMmsHistory> view()
    {
        auto h = std::make_unique<TUIMmsHistory>();
        h->DisplayFields() = {u"彩信主题"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
        h->SpecifyFields = TUIMmsHistory::LiveFields();
        h->Load(TUIMmsHistory::TodayCondition());
        EXPECT_TRUE(waitLoaded(*h));
        return h;
    }
    // Writes one job of n records, the first `ok` of them sent. The others get a result that
    // begins with the text for success but goes on, so a count that compares only the beginning
    // would take them for sent.
    void job(const QString &subject, const QString &path, const QString &time, int n, int ok)
    {
        for (int i = 0; i < n; ++i)
            mms(subject, path, time, u"1390000%1"_s.arg(i, 4, 10, QLatin1Char('0')),
                i < ok ? u"发送成功"_s : u"发送成功了一半"_s);
    }
};

TEST_F(MmsHistoryTest, TreeStartsAtTheFirstSubmitTimeAndMonthsGroupJobs)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    job(u"春"_s, u"20150301\\a.tms"_s, u"2015-03-01 10:00:00"_s, 10, 10);
    job(u"夏"_s, u"20150315\\b.tms"_s, u"2015-03-15 10:00:00"_s, 20, 15);
    // The earliest job is written last, so the tree's start has to come from the submit times and
    // not from the order of the records.
    job(u"冬"_s, u"20150228\\c.tms"_s, u"2015-02-28 10:00:00"_s, 4, 4);
    auto h = view();
    EXPECT_EQ(h->TreeTexts().first(), u"2015"_s);
    EXPECT_EQ(h->TreeTexts().at(2), u"2015-02-28"_s);
    EXPECT_EQ(h->hui->FTree->topLevelItem(0)->text(0), u"提交时间"_s);
    EXPECT_EQ(TUIMmsHistory::ActiveMmsHistory(), h.get());
    // An MMS job has no sending mode to filter by, so the panel is hidden. The view itself is not
    // shown in this test, hence the question whether the panel would be visible within it.
    EXPECT_FALSE(h->hui->p_Type->isVisibleTo(h.get()));

    h->Load(TUIMmsHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*h));
    // The MMS nodes filter by the beginning of the time text, where the SMS nodes compare bounds.
    // '2015-03%' takes the jobs of 1 and 15 March and leaves out the one of 28 February, so the
    // caption reads 10 + 20 = 30, 25 sent and 5 failed.
    EXPECT_EQ(h->Filter(), u"提交时间 like '2015-03-20%' "_s);
    choose(*h, u"2015-03"_s);
    EXPECT_EQ(h->Filter(), u"提交时间 like '2015-03%' "_s);
    ASSERT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
    EXPECT_EQ(h->CaptionText(), u"彩信发送记录(共2条记录,总条数：30,成功条数：25,失败条数：5)"_s);

    // the root: an empty view
    h->hui->FTree->setCurrentItem(h->hui->FTree->topLevelItem(0));
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(h->RowCount(), 0);

    h->hui->start_datePic->setDate(QDate(2015, 1, 1));
    h->hui->end_datePic->setDate(QDate(2015, 1, 1));
    h->hui->search_Btn->click();
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(h->Filter(), u"提交时间 >='2015-01-01' and 提交时间<='2015-01-02'"_s);
}

// The service's answer to an accepted package is "提交成功": a job it took
// is a success, whatever else the records say is a failure.
TEST_F(MmsHistoryTest, AnAcceptedPackageCountsAsSuccess)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    // The first three results are successes. Three are failures: one other text, one that merely
    // contains the words of acceptance, and an empty result. The last may have arrived, so 7 = 3 +
    // 3 + 1.
    const QStringList results{u"提交成功"_s, u"发送成功"_s, u"提交成功"_s, u"余额不足"_s,
                              u"发送失败:提交成功之前连接中断"_s, QString(), SSentMayHaveArrived};
    for (int i = 0; i < results.size(); ++i)
        mms(u"春"_s, u"20150320\\a.tms"_s, u"2015-03-20 10:00:00"_s, u"1390000000%1"_s.arg(i), results[i]);
    auto h = view();
    ASSERT_EQ(h->RowCount(), 1);
    EXPECT_EQ(h->GetItem(0)->Value(u"总数量"_s), u"7"_s);
    EXPECT_EQ(h->GetItem(0)->Value(u"成功条数"_s), u"3"_s);
    // the one that may have arrived is counted apart
    EXPECT_EQ(h->GetItem(0)->Value(u"失败条数"_s), u"3"_s);
    EXPECT_EQ(h->GetItem(0)->Value(u"可能已送达条数"_s), u"1"_s);
}

TEST_F(MmsHistoryTest, GroupDeleteTakesThePackageAndTime)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    job(u"春"_s, u"20150301\\a.tms"_s, u"2015-03-01 10:00:00"_s, 3, 3);
    // Same package and time as the job before, but another subject: the view lists it as a line of
    // its own, while the delete goes by package and time. Deleting the first line therefore
    // removes both, and one job remains of three.
    job(u"春改"_s, u"20150301\\a.tms"_s, u"2015-03-01 10:00:00"_s, 1, 1);
    job(u"夏"_s, u"20150315\\b.tms"_s, u"2015-03-15 10:00:00"_s, 2, 1);
    auto h = view();
    choose(*h, u"2015-03"_s);
    ASSERT_EQ(h->RowCount(), 3);
    for (int i = 0; i < h->RowCount(); ++i) {
        if (h->GetItem(i)->Value(u"彩信主题"_s) == u"春"_s)
            h->ui->lv_List->selectRow(i);
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    h->hui->N1->trigger();
    vq::TakeShownMessageBoxes();
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(column(*logs, u"select distinct 彩信主题 from 彩信发送表"_s), QStringList{u"夏"_s});
    EXPECT_EQ(h->RowCount(), 1);
}

// The batch delete and the selection items are in the list's menu but
// disabled, with a line selected or not; the SMS statistics enable them.
TEST_F(MmsHistoryTest, BatchDeleteAndSelectionItemsShowDisabled)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    job(u"春"_s, u"20150320\\a.tms"_s, u"2015-03-20 10:00:00"_s, 2, 2);
    smsLine(u"会议通知"_s, u"2015-03-20 10:00:00"_s, 2, 2);
    auto mms = view();
    auto sms = opened();
    ASSERT_EQ(mms->RowCount(), 1);
    ASSERT_EQ(sms->RowCount(), 1);
    struct Case { TUIHistory *view; bool enabled; };
    for (const Case &c : {Case{mms.get(), false}, Case{sms.get(), true}}) {
        TUIHistory *h = c.view;
        h->show();
        // The pass without a selection must come first, because nothing clears the selection
        // afterwards.
        for (int selected : {-1, 0}) {
            if (selected >= 0)
                h->ui->lv_List->selectRow(selected);
            const bool expectEnabled = c.enabled && selected >= 0;
            // The menu is asked for by its signal, without a real right click. It sets the state
            // of its items as it opens, so the states are read after this, and the menu can be
            // closed before the checks.
            Q_EMIT h->ui->lv_List->customContextMenuRequested(QPoint(30, 5));
            auto *menu = h->findChild<QMenu *>(u"pm_List"_s);
            ASSERT_TRUE(menu && menu->isVisible());
            menu->close();
            for (QAction *a : {h->ui->mi_ListBatchDelete, h->ui->mi_ListSelectAll, h->ui->mi_ListUnselectAll,
                               h->ui->mi_ListSelectInvert}) {
                EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
                EXPECT_EQ(a->isEnabled(), expectEnabled) << a->text().toStdString() << " selected " << selected;
            }
        }
    }
}

TEST_F(MmsHistoryTest, DoubleClickOpensTheJobsNumbers)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    job(u"春"_s, u"20150301\\a.tms"_s, u"2015-03-01 10:00:00"_s, 3, 3);
    job(u"夏"_s, u"20150315\\b.tms"_s, u"2015-03-15 10:00:00"_s, 2, 1);
    auto h = view();
    choose(*h, u"2015-03"_s);
    // Stays at -1 if the window never opens or its list fails to load, so the final check cannot
    // pass by accident.
    int rows = -1;
    QTimer::singleShot(0, h.get(), [&] {
        auto *b = h->DrillDownWindow()->findChild<TVqSentListBrowser *>();
        ASSERT_TRUE(b);
        ASSERT_TRUE(waitLoaded(*b));
        rows = b->RowCount();
        qobject_cast<QDialog *>(h->DrillDownWindow())->reject();
    });
    // The job is looked up by its subject. Exactly one line may match, as a second Edit() would
    // open a window with no queued function to close it.
    for (int i = 0; i < h->RowCount(); ++i) {
        if (h->GetItem(i)->Value(u"彩信主题"_s) == u"春"_s)
            h->Edit(i);
    }
    EXPECT_EQ(rows, 3);
}

// Records deleted in a job's numbers leave no stale count behind: the line
// and the caption's totals read what is left once the window closes.
TEST_F(MmsHistoryTest, RecordsDeletedInAJobsNumbersCountNoLonger)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    job(u"春"_s, u"20150301\\a.tms"_s, u"2015-03-01 10:00:00"_s, 3, 3);
    job(u"夏"_s, u"20150315\\b.tms"_s, u"2015-03-15 10:00:00"_s, 2, 1);
    auto h = view();
    choose(*h, u"2015-03"_s);
    ASSERT_EQ(h->CaptionText(), u"彩信发送记录(共2条记录,总条数：5,成功条数：4,失败条数：1)"_s);
    QTimer::singleShot(0, h.get(), [&] {
        auto *b = h->DrillDownWindow()->findChild<TVqSentListBrowser *>();
        ASSERT_TRUE(b);
        ASSERT_TRUE(waitLoaded(*b));
        b->GetItem(0)->SetChecked(true);
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // 即将删除1条记录,是否继续?
        b->ui->mi_ListBatchDelete->trigger();
        EXPECT_EQ(b->RowCount(), 2);
        qobject_cast<QDialog *>(h->DrillDownWindow())->reject();
    });
    for (int i = 0; i < h->RowCount(); ++i) {
        if (h->GetItem(i)->Value(u"彩信主题"_s) == u"春"_s)
            h->Edit(i);
    }
    // Closing the number window makes the view load again. One sent record of the first job is
    // gone, so the total falls from 5 to 4 and the sent ones from 4 to 3, while the failure of the
    // other job stays.
    ASSERT_TRUE(waitLoaded(*h));
    EXPECT_EQ(h->CaptionText(), u"彩信发送记录(共2条记录,总条数：4,成功条数：3,失败条数：1)"_s);
    vq::TakeShownMessageBoxes();
}

// The program records its package as "yyyymmdd\name.tms" below the send
// archive, but a record may name another path (a log of another install, a
// row edited by hand): one whose folder holds "%", "_", "[" and a quote
// opens the numbers of that package only, not those of a path the
// characters would match as wildcards, sent at the same time.
TEST_F(MmsHistoryTest, DoubleClickTakesThePackagePathAsWritten)
{
    TUIHistory::Today = [] { return QDate(2015, 3, 20); };
    const QString time = u"2015-03-20 10:00:00"_s;
    // Read as a pattern, this path would also match the two below: "%" could stand for "xy", "_"
    // for "Q" and, where brackets name a set of characters, "[ab]" for "b". File name and time are
    // the same in all three, so the folder alone decides.
    job(u"春"_s, u"D:\\短信 50%_[ab]'s\\senderLog\\20150320\\100000000.tms"_s, time, 3, 3);
    job(u"夏"_s, u"D:\\短信 50xyQb's\\senderLog\\20150320\\100000000.tms"_s, time, 2, 2);
    job(u"秋"_s, u"D:\\短信 50%_a's\\senderLog\\20150320\\100000000.tms"_s, time, 4, 4);
    auto h = view();
    ASSERT_EQ(h->RowCount(), 3);
    // the path reads with the system's separators, the row keeps its own
    h->DisplayFields() = {u"彩信主题"_s, u"彩信路径"_s, u"总数量"_s, u"提交时间"_s};
    // The same filter is loaded once more so that the list takes up the changed fields.
    h->Load(h->Filter());
    ASSERT_TRUE(waitLoaded(*h));
    const int path = int(h->Model()->DisplayFields().indexOf(u"彩信路径"_s));
    ASSERT_GE(path, 0);
    QStringList shown;
    for (int i = 0; i < h->RowCount(); ++i)
        shown.append(h->Model()->index(i, path).data().toString());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"D:/短信 50%_[ab]'s/senderLog/20150320/100000000.tms"_s,
                                  u"D:/短信 50%_a's/senderLog/20150320/100000000.tms"_s,
                                  u"D:/短信 50xyQb's/senderLog/20150320/100000000.tms"_s}));
    QMap<QString, int> rows;
    for (int i = 0; i < h->RowCount(); ++i) {
        const QString subject = h->GetItem(i)->Value(u"彩信主题"_s);
        // The subject is copied into the function, while the view and the result map are reached
        // by reference. Each function is queued just before the Edit() in whose window it runs, so
        // every job gets its own count.
        QTimer::singleShot(0, h.get(), [&, subject] {
            auto *b = h->DrillDownWindow()->findChild<TVqSentListBrowser *>();
            ASSERT_TRUE(b);
            ASSERT_TRUE(waitLoaded(*b));
            ASSERT_TRUE(b->LoadError().isEmpty()) << b->LoadError().toStdString();
            rows[subject] = b->RowCount();
            qobject_cast<QDialog *>(h->DrillDownWindow())->reject();
        });
        h->Edit(i);
    }
    // 3, 2 and 4 are the sizes of the jobs as written; any path read as a pattern would raise one
    // of them.
    EXPECT_EQ(rows, (QMap<QString, int>{{u"春"_s, 3}, {u"夏"_s, 2}, {u"秋"_s, 4}}));
}

using HistoryScreenshot = MmsHistoryTest;

VQ_SCREENSHOT_TEST(HistoryScreenshot, MmsHistory)
{
    TUIHistory::Today = [] { return QDate(2015, 1, 6); };
    job(u"新春贺卡"_s, u"20150106\\093012345.tms"_s, u"2015-01-06 09:30:12"_s, 60, 57);
    job(u"店庆优惠活动"_s, u"20150105\\150000120.tms"_s, u"2015-01-05 15:00:00"_s, 25, 25);
    job(u"元旦祝福"_s, u"20150101\\080000001.tms"_s, u"2015-01-01 08:00:00"_s, 40, 38);
    QWidget window;
    window.resize(860, 420);
    // The parent window owns the view, so there is no delete. The navigation bar with the tree is
    // a separate widget and has to be placed in the layout next to the list.
    auto *h = new TUIMmsHistory(&window);
    h->DisplayFields() = {u"彩信主题"_s, u"彩信路径"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
    h->SpecifyFields = TUIMmsHistory::LiveFields();
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    h->NavigateBar->setFixedWidth(190);
    row->addWidget(h->NavigateBar);
    row->addWidget(h, 1);
    h->Load(TUIMmsHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*h));
    choose(*h, u"2015-01"_s);
    QCoreApplication::processEvents();
    vq::test::screenshot(&window, u"mms-history"_s);
    // the list's own widths: the path and the times whole, the counts of a
    // few digits narrower than twice their captions
    QTableView *list = h->ui->lv_List;
    // The column number is the field's position in the model's displayed fields. A column passes
    // when it holds each row's text plus 40 pixels in the first column or 6 in another.
    for (const QString &field : {u"彩信主题"_s, u"彩信路径"_s, u"提交时间"_s}) {
        const int c = int(h->Model()->DisplayFields().indexOf(field));
        for (int r = 0; r < h->RowCount(); ++r) {
            const QString shown = h->Model()->index(r, c).data().toString();
            EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(shown) + (c == 0 ? 40 : 6))
                << field.toStdString() << ": " << shown.toStdString();
        }
    }
    for (const QString &field : {u"成功条数"_s, u"失败条数"_s}) {
        const int c = int(h->Model()->DisplayFields().indexOf(field));
        // Guards against the opposite fault of a too generous column: room given to short counts
        // would be missing for the path and the times.
        EXPECT_LT(list->columnWidth(c), 2 * list->fontMetrics().horizontalAdvance(field)) << field.toStdString();
    }
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

VQ_SCREENSHOT_TEST(HistoryScreenshot, SmsHistoryWithTreeAndTotals)
{
    TUIHistory::Today = [] { return QDate(2015, 1, 6); };
    smsLine(u"【物业】本周六上午9点停水检修，请提前储水，谢谢配合。"_s, u"2015-01-06 09:30:12"_s, 120, 118);
    smsLine(u"元旦假期安排：1月1日至3日放假，4日正常上班。"_s, u"2015-01-06 10:02:45"_s, 86, 80);
    smsLine(u"会议通知：明天下午两点在三楼会议室召开部门例会。"_s, u"2015-01-06 14:18:03"_s, 35, 35);
    smsLine(u"您的快递已到达小区驿站，请凭取件码领取。"_s, u"2015-01-06 16:40:59"_s, 12, 9);
    // Not part of the selected day, but the first send of the log, so the tree in the picture
    // reaches back to December 2014.
    smsLine(u"新年快乐"_s, u"2014-12-30 08:00:00"_s, 1, 1);
    QWidget window;
    window.resize(900, 460);
    auto *h = new TUIHistory(&window);
    h->DisplayFields() = {u"发送内容"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
    h->SpecifyFields = TUIHistory::LiveFields();
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    h->NavigateBar->setFixedWidth(190);
    row->addWidget(h->NavigateBar);
    row->addWidget(h, 1);
    h->Load(TUIHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*h));
    choose(*h, u"2015-01-06"_s);
    h->ui->lv_List->setColumnWidth(0, 340);
    h->ui->lv_List->setColumnWidth(1, 60);
    h->ui->lv_List->setColumnWidth(2, 70);
    h->ui->lv_List->setColumnWidth(3, 70);
    // With the newest line on top, the second row is the one sent at 14:18. It is selected so that
    // the picture shows a highlighted line.
    h->ui->lv_List->selectRow(1);
    vq::test::screenshot(&window, u"sms-history"_s);
}

} // namespace

