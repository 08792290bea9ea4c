// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS and MMS sent-record browsers (check bar, detail, re-send, deletes)
// and the received-message box (filter, mark as read, reply).

#include "HistoryFixture.h"
#include "InboxFixture.h"
#include "OutsideSql.h"
#include "QueryStop.h"

#include "CrashPoints.h"
#include "FakeService.h"
#include "Gbk.h"
#include "MmsFolders.h"
#include "ProgramFolder.h"
#include "ReSendQuestion.h"
#include "ReceiveHistory.h"
#include "db_Vorqline.h"
#include "Screenshot.h"
#include "SentResult.h"
#include "SheetSource.h"
#include "ui_Base.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_MmsSentSearchHelper.h"
#include "ui_ReceiveHistory.h"
#include "ui_SentListBrowser.h"
#include "ui_SentSearchHelper.h"
#include "ReceiverTree.h"
#include "StringTree.h"
#include "ui_SmsSender.h"
#include "ui_ui_SearchHelper.h"
#include "ui_ui_ListBrowser.h"
#include "SentCauses.h"
#include "ui_ui_SentListBrowser.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_SmsClient.h"
#include "WaitUntil.h"
#include "WholeMessageBox.h"
#include "WindowHold.h"
#include "WorkerStop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

class SentRecordsTest : public vq::test::HistoryTest
{
protected:
    void TearDown() override
    {
        vq::mms::ClearMmsPackageTarget(vq::mms::MmsPackageTarget());
        HistoryTest::TearDown();
    }
    template<class B>
    void load(B &b, const QString &filter)
    {
        b.DisplayFields() = {u"手机号码"_s, u"机主姓名"_s, u"发送结果"_s};
        b.Load(filter);
        ASSERT_TRUE(waitLoaded(b));
        ASSERT_TRUE(b.LoadError().isEmpty()) << b.LoadError().toStdString();
    }
    static QStringList checkedNumbers(const TUIListBrowser &b)
    {
        QStringList out;
        for (const TVqListItem &item : b.QueryResults()) {
            if (item.Checked())
                out.append(item.Value(u"手机号码"_s));
        }
        out.sort();
        return out;
    }
    // One row of `day` per cause, numbered 13900000000 on in their order
    // (the numbers, in that order).
    QStringList writeCauses(bool mms, const std::vector<vq::test::SentCause> &causes, const QString &day)
    {
        QStringList numbers;
        for (size_t i = 0; i < causes.size(); ++i) {
            numbers.append(u"1390000%1"_s.arg(i, 4, 10, QChar(u'0')));
            if (mms)
                this->mms(u"贺卡"_s, u"20150103\\a.tms"_s, day + u" 10:00:00"_s, numbers.last(), causes[i].result);
            else
                sms(u"t"_s, day + u" 10:00:00"_s, numbers.last(), causes[i].result, 1, u"一对一"_s);
        }
        return numbers;
    }
    // One SMS and one MMS job, a row of each to 13900000001, …02, … with
    // these results (the MMS's first row sent).
    void rowsOfOneJob(const QStringList &results)
    {
        for (int i = 0; i < results.size(); ++i) {
            sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"1390000000%1"_s.arg(i + 1), results[i], 1, u"一对一"_s);
            mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"1390000000%1"_s.arg(i + 1),
                i == 0 ? u"提交成功"_s : results[i]);
        }
    }
    void touchSentSum() { SaveTextToFile(u"2015\r\n"_s, DataPath + u"sent.sum"_s); }
    // Runs SQLite's own `sql` on the logs file (what the dialect has no words for).
    void onLogsFile(const char *sql) { vq::test::execSql(userFile(u"logs.mdb"_s), QString::fromUtf8(sql)); }
    // The three re-sends of sent rows: the SMS and MMS records' "重发" and
    // the list's "一对一重发" (over the SMS records).
    enum class Road { Sms, Mms, List };
    static TUIListBrowser *reSendBrowser(Road road, QDialog &holder)
    {
        TUIListBrowser *b = nullptr;
        switch (road) {
        case Road::Sms:
            b = new TVqSentListBrowser(&holder);
            break;
        case Road::Mms:
            b = new TVqMmsSentListBrowser(&holder);
            break;
        case Road::List:
            b = new TUIListBrowser(&holder);
            b->Database = TVqDBHelper::Instance()->Logs();
            b->SetTable(&LogTables(LT_SMSSENT));
            b->ShowOneToOneReSend(true);
            break;
        }
        (new QVBoxLayout(&holder))->addWidget(b);
        return b;
    }
    // reSendBrowser loaded with the rows of 2015-01-02 on, `rows` of them.
    TUIListBrowser *loadedReSendBrowser(Road road, QDialog &holder, int rows)
    {
        TUIListBrowser *b = reSendBrowser(road, holder);
        load(*b, u"提交时间 >= '2015-01-02'"_s);
        EXPECT_EQ(b->RowCount(), rows);
        return b;
    }
    static void clickReSend(Road road, TUIListBrowser &b)
    {
        if (road == Road::List)
            b.ui->tb_Buttons2->click();
        else
            static_cast<TVqSentListBrowser &>(b).sui->r_Send->click();
    }
    // "重发" of all `rows` that `filter` loads into the SMS records, shown in
    // a window of their own; the question (it must read whole) is pictured
    // as `shot` and answered `answer`. The boxes shown.
    QList<vq::ShownMessageBox> reSendPictured(const QString &filter, int rows, const QString &shot,
                                              QMessageBox::StandardButton answer)
    {
        QDialog holder;
        holder.resize(700, 420);
        auto *b = new TVqSentListBrowser(&holder);
        (new QVBoxLayout(&holder))->addWidget(b);
        holder.show();
        load(*b, filter);
        EXPECT_EQ(b->RowCount(), rows);
        b->SelectAll();
        vq::TakeShownMessageBoxes();
        vq::SetMessageBoxWatcher([&](QMessageBox &box) {
            vq::test::ExpectReadsWhole(box);
            vq::test::screenshot(&box, shot);
            return answer;
        });
        b->sui->r_Send->click();
        vq::SetMessageBoxWatcher({});
        return vq::TakeShownMessageBoxes();
    }
};

// The "成功" and "失败" boxes of the SMS and MMS records and of the
// one-to-one list go by what the send statistics count as sent: of a row for
// every way a send ends, and a refusal whose reason holds "成功", only the
// message the service took.
TEST_F(SentRecordsTest, SuccessAndFailureBoxesCheckTheirRowsOnly)
{
    for (const bool mms : {false, true}) {
        SCOPED_TRACE(mms ? "MMS" : "SMS");
        auto causes = vq::test::SentCauseResults(mms);
        causes.push_back({"a refusal naming success",
                          vq::SentResult(vq::NameValueList{{u"result"_s, u"2"_s},
                                                           {u"description"_s, u"今日成功发送条数已达上限"_s}})});
        const QString day = mms ? u"2015-01-03"_s : u"2015-01-02"_s;
        const QStringList failed = writeCauses(mms, causes, day).mid(1);
        const QStringList accepted{u"13900000000"_s};
        std::unique_ptr<TVqSentListBrowser> b(mms ? new TVqMmsSentListBrowser : new TVqSentListBrowser);
        load(*b, u"提交时间 >= '"_s + day + u"' and 提交时间 < '"_s + day + u" 23:59:59'"_s);
        ASSERT_EQ(b->RowCount(), int(causes.size()));
        b->sui->cb_sucuess->click();
        EXPECT_EQ(checkedNumbers(*b), accepted);
        b->sui->cb_failure->click();
        EXPECT_EQ(checkedNumbers(*b), failed);
        b->sui->cb_failure->click(); // unchecked again: nothing stays checked
        EXPECT_TRUE(checkedNumbers(*b).isEmpty());
        b->sui->st_SelectAll->linkActivated(u"#"_s);
        EXPECT_EQ(checkedNumbers(*b).size(), causes.size());
        b->sui->st_UnselectAll->linkActivated(u"#"_s);
        EXPECT_TRUE(checkedNumbers(*b).isEmpty());
        if (mms)
            continue;
        // the one-to-one list's time range
        TUIListBrowser list;
        list.Database = TVqDBHelper::Instance()->Logs();
        list.SetTable(&LogTables(LT_SMSSENT));
        list.LoadMode = u"OneToOne"_s;
        list.ui->dBeginDate->setDate(QDate(2015, 1, 2));
        list.ui->dBeginTime->setTime(QTime(0, 0, 0));
        list.ui->dEndDate->setDate(QDate(2015, 1, 2));
        list.ui->dEndTime->setTime(QTime(23, 59, 59));
        for (const bool success : {true, false}) {
            list.ui->cb_Success->setChecked(success);
            list.ui->cb_Fail->setChecked(!success);
            list.ui->b_Refresh->click();
            ASSERT_TRUE(waitLoaded(list));
            QStringList shown;
            for (const TVqListItem &item : list.QueryResults())
                shown.append(item.Value(u"手机号码"_s));
            shown.sort();
            EXPECT_EQ(shown, success ? accepted : failed);
        }
    }
}

// A row that may have arrived reads in the list as the end boxes and
// strips name its fault, without the request's address or bare code; its
// stored result stays as the client wrote it (re-sends read it).
TEST_F(SentRecordsTest, RowsThatMayHaveArrivedReadAsTheirFault)
{
    const std::map<std::string, QString> shownAs{
        {"reply lost", u"未收到应答,可能已送达"_s},
        {"time-out", u"未收到应答,可能已送达"_s},
        {"HTTP error", u"服务返回错误(HTTP 500),可能已送达"_s},
        {"cut off", u"未收到应答,可能已送达"_s},
    };
    for (const bool mms : {false, true}) {
        SCOPED_TRACE(mms ? "MMS" : "SMS");
        const auto causes = vq::test::SentCauseResults(mms);
        const QString day = mms ? u"2015-01-03"_s : u"2015-01-02"_s;
        writeCauses(mms, causes, day);
        std::unique_ptr<TVqSentListBrowser> b(mms ? new TVqMmsSentListBrowser : new TVqSentListBrowser);
        load(*b, u"提交时间 >= '"_s + day + u"' and 提交时间 < '"_s + day + u" 23:59:59'"_s);
        ASSERT_EQ(b->RowCount(), int(causes.size()));
        const QAbstractItemModel *cells = b->ui->lv_List->model();
        const int column = int(b->DisplayFields().indexOf(u"发送结果"_s));
        for (int r = 0; r < b->RowCount(); ++r) {
            const size_t i = size_t(b->GetItem(r)->Value(u"手机号码"_s).right(4).toInt());
            SCOPED_TRACE(causes[i].name);
            const auto named = shownAs.find(causes[i].name);
            const QString expected = named != shownAs.end() ? named->second : causes[i].result;
            EXPECT_EQ(cells->index(r, column).data(Qt::DisplayRole).toString(), expected);
            EXPECT_EQ(cells->index(r, column).data(Qt::ToolTipRole).toString(), expected);
            EXPECT_EQ(b->GetItem(r)->Value(u"发送结果"_s), causes[i].result);
        }
    }
}

// A search for a result finds its rows by the words the list shows them
// in (a fault by its one name) as well as by the stored words; an export
// writes what the list shows.
TEST_F(SentRecordsTest, SearchesAndExportsGoByTheResultsTheListShows)
{
    const std::vector<std::string> mayHaveArrived{"reply lost", "time-out", "HTTP error", "cut off"};
    struct Case
    {
        QString typed;
        bool exact;
        std::vector<std::string> found;
    } cases[] = {
        {u"服务返回错误"_s, false, {"HTTP error"}},
        {u"服务返回错误(http 500),可能已送达"_s, true, {"HTTP error"}},
        {u"HTTP 50"_s, false, {"HTTP error"}},
        {u"HTTP 502"_s, false, {}},
        {u"未收到应答,可能已送达"_s, true, {"reply lost", "time-out", "cut off"}},
        {u",可能已送达"_s, false, mayHaveArrived},
        {u"应答无法读取"_s, false, {}},
        // the stored words still find their rows
        {u"服务不可用状态码"_s, false, {"HTTP error"}},
        {u"余额不足"_s, false, {"error reply"}},
    };
    for (const bool mms : {false, true}) {
        SCOPED_TRACE(mms ? "MMS" : "SMS");
        const auto causes = vq::test::SentCauseResults(mms);
        const QStringList numbers = writeCauses(mms, causes, mms ? u"2015-01-03"_s : u"2015-01-02"_s);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            std::unique_ptr<TUISearchHelper> helper(mms ? static_cast<TUISearchHelper *>(new TVqMmsSentSearchHelper)
                                                        : new TVqSentSearchHelper);
            for (const auto &[name, box] : helper->Options())
                box->setChecked(name == u"发送结果"_s);
            helper->findChild<QComboBox *>(u"e_发送结果"_s)->setCurrentText(c.typed);
            helper->ui->rb_Exact->setChecked(c.exact);
            helper->ui->rb_Fuzzy->setChecked(!c.exact);
            helper->ui->st_Start->click();
            TUIListBrowser *found = helper->Browser();
            ASSERT_NE(found, nullptr);
            ASSERT_TRUE(waitLoaded(*found));
            ASSERT_EQ(found->LoadError(), QString());
            QStringList expected;
            for (size_t i = 0; i < causes.size(); ++i)
                if (std::find(c.found.begin(), c.found.end(), causes[i].name) != c.found.end())
                    expected.append(numbers[qsizetype(i)]);
            QStringList shown;
            for (const TVqListItem &item : found->QueryResults())
                shown.append(item.Value(u"手机号码"_s));
            shown.sort();
            EXPECT_EQ(shown, expected);
        }

        // the export of these rows
        std::unique_ptr<TVqSentListBrowser> b(mms ? new TVqMmsSentListBrowser : new TVqSentListBrowser);
        load(*b, u"手机号码 like '1390000%'"_s);
        ASSERT_EQ(b->RowCount(), int(causes.size()));
        QStringList written;
        const QString xls = TempPath + (mms ? u"彩信记录.xls"_s : u"短信记录.xls"_s);
        QSignalSpy done(b.get(), &TUIListBrowser::ExportFinished);
        vq::PushFileDialogAnswer(xls);
        b->ui->tb_SaveAs->click();
        ASSERT_TRUE(waitFor([&] { return done.size() > 0; }));
        vq::TakeShownMessageBoxes();
        QString error;
        auto sheet = SheetSource::open(xls, &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        QList<QStringList> rows;
        ASSERT_TRUE(sheet->readTable(u"sheet1$"_s, &rows, &error)) << error.toStdString();
        ASSERT_EQ(rows.size(), qsizetype(causes.size()) + 1);
        for (qsizetype r = 1; r < rows.size(); ++r)
            written.append(rows[r].value(2));
        written.sort();
        EXPECT_TRUE(written.contains(u"服务返回错误(HTTP 500),可能已送达"_s)) << written.join(u" | "_s).toStdString();
        EXPECT_EQ(written.count(u"未收到应答,可能已送达"_s), 3) << written.join(u" | "_s).toStdString();
        for (const QString &cell : std::as_const(written))
            EXPECT_FALSE(cell.contains(u"服务不可用状态码"_s) || cell.contains(u"(可能已送达)"_s)) << cell.toStdString();

        const QString html = TempPath + (mms ? u"彩信记录.html"_s : u"短信记录.html"_s);
        vq::PushFileDialogAnswer(html);
        b->ui->tb_SaveAs->click();
        ASSERT_TRUE(waitFor([&] { return done.size() > 1; }));
        vq::TakeShownMessageBoxes();
        QFile page(html);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString words = vq::gbk::decode(page.readAll());
        EXPECT_TRUE(words.contains(u"<td>服务返回错误(HTTP 500),可能已送达</td>"_s)) << words.toStdString();
        EXPECT_FALSE(words.contains(u"服务不可用状态码"_s));
    }
}

TEST_F(SentRecordsTest, DetailShowsTheTextWithItsLength)
{
    const QString text = QString(74, u'字') + u"😀"_s; // 75 characters, 76 code units
    sms(text, u"2015-01-02 10:00:00"_s, u"13900000001"_s, u"发送短信成功"_s);
    sms(QString(75, u'a'), u"2015-01-02 10:00:01"_s, u"13900000002"_s, u"发送短信成功"_s);
    TVqSentListBrowser b;
    load(b, u"提交时间 >= '2015-01-02'"_s);
    EXPECT_EQ(b.sui->FDetailGroup->title(), u"详细内容"_s);
    for (int i = 0; i < b.RowCount(); ++i) {
        if (b.GetItem(i)->Value(u"手机号码"_s) == u"13900000002"_s)
            b.ui->lv_List->selectRow(i);
    }
    EXPECT_EQ(b.sui->FDetailGroup->title(), u"详细内容(共75字)"_s);
    EXPECT_EQ(b.sui->FDetailMemo->toPlainText(), QString(75, u'a'));
}

// "重发": rows of one text go one-to-many, each number once; rows of
// different texts one-to-one, each message with its own text (a number and
// text checked twice once), never one row's text to another's number.
TEST_F(SentRecordsTest, ReSendOfOneTextGoesToEachNumberOnceAndOfManyTextsEachWithItsOwn)
{
    sms(u"第一条"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, u"发送短信成功"_s, 1, u"一对多"_s, {}, u"张三"_s);
    sms(u"第一条"_s, u"2015-01-02 10:00:00"_s, u"13900000002"_s, u"失败"_s, 1, u"一对多"_s, {}, u"李四"_s);
    sms(u"第二条"_s, u"2015-01-02 10:05:00"_s, u"13900000001"_s, u"失败"_s, 1, u"一对多"_s, {}, u"张三"_s);
    sms(u"第二条"_s, u"2015-01-02 10:05:00"_s, u"13900000001"_s, u"失败"_s, 1, u"一对多"_s, {}, u"张三"_s);
    vq::test::SmsPageStandIn page;
    QDialog holder;
    auto *b = new TVqSentListBrowser(&holder);
    (new QVBoxLayout(&holder))->addWidget(b);

    // without a page nothing happens
    load(*b, u"提交时间 >= '2015-01-02'"_s);
    b->SelectAll();
    b->sui->r_Send->click();
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    vq::SetVqSmsSenderPage(&page);
    b->UnselectAll();
    b->sui->r_Send->click();
    auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, u"没有选择任何要发送的记录!"_s);
    EXPECT_EQ(page.fills, 0) << "the page keeps what it holds";
    EXPECT_EQ(holder.result(), 0);

    // each receiver with the text it is to get, in any order
    auto filled = [&page] {
        QStringList rows;
        for (qsizetype i = 0; i < page.numbers.size(); ++i)
            rows << page.numbers[i] + u' ' + page.names.value(i) + u' '
                        + (page.texts.isEmpty() ? page.text : page.texts.value(i));
        rows.sort();
        return rows;
    };
    auto checkText = [b](const QString &text) {
        for (int i = 0; i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(b->GetItem(i)->Value(u"发送内容"_s) == text);
    };
    checkText(u"第一条"_s);
    // a row that reads sent is asked about: 是 sends it too
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->sui->r_Send->click();
    EXPECT_EQ(filled(), (QStringList{u"13900000001 张三 第一条"_s, u"13900000002 李四 第一条"_s}));
    EXPECT_EQ(page.text, u"第一条"_s) << "one text: one-to-many";
    EXPECT_EQ(holder.result(), int(QDialog::Accepted));

    holder.setResult(0);
    b->SelectAll();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->sui->r_Send->click();
    EXPECT_EQ(filled(), (QStringList{u"13900000001 张三 第一条"_s, u"13900000001 张三 第二条"_s,
                                     u"13900000002 李四 第一条"_s}));
    EXPECT_TRUE(page.text.isEmpty()) << "many texts: one-to-one";
    EXPECT_EQ(holder.result(), int(QDialog::Accepted));
}

// A page that does not take a re-send (the user kept the draft it holds)
// leaves the browser open with its rows checked, on every road.
TEST_F(SentRecordsTest, AReSendThePageDoesNotTakeLeavesTheBrowserOpen)
{
    sms(u"第一条"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, vq::FailedResult(u"余额不足"_s), 1, u"一对一"_s);
    sms(u"第二条"_s, u"2015-01-02 10:00:00"_s, u"13900000002"_s, vq::FailedResult(u"余额不足"_s), 1, u"一对一"_s);
    vq::test::SmsPageStandIn page;
    page.takes = false;
    vq::SetVqSmsSenderPage(&page);
    const struct
    {
        const char *name;
        Road road;
        bool oneText;
    } cases[] = {{"重发 of one text", Road::Sms, true},
                 {"重发 of two texts", Road::Sms, false},
                 {"一对一重发", Road::List, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog holder;
        TUIListBrowser *b = loadedReSendBrowser(c.road, holder, 2);
        QPointer<TUIListBrowser> alive(b);
        for (int i = 0; i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(!c.oneText || b->GetItem(i)->Value(u"发送内容"_s) == u"第一条"_s);
        page.fills = 0;
        clickReSend(c.road, *b);
        EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(page.fills, 1) << "offered to the page";
        EXPECT_EQ(holder.result(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(alive.isNull());
        EXPECT_EQ(checkedNumbers(*b).size(), c.oneText ? 1 : 2);
    }
}

TEST_F(SentRecordsTest, DeletesRemoveSentSum)
{
    for (int i = 1; i <= 3; ++i)
        sms(u"t"_s, u"2015-01-02 10:00:00"_s, u"1390000000%1"_s.arg(i), u"发送短信成功"_s);
    TVqSentListBrowser b;
    load(b, u"提交时间 >= '2015-01-02'"_s);
    touchSentSum();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b.Delete(0);
    EXPECT_FALSE(QFile::exists(DataPath + u"sent.sum"_s));
    EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), 2);
    touchSentSum();
    b.SelectAll();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b.ui->mi_ListBatchDelete->trigger();
    vq::TakeShownMessageBoxes();
    EXPECT_FALSE(QFile::exists(DataPath + u"sent.sum"_s));
    EXPECT_EQ(count(u"select count(*) from 短信发送表"_s), 0);
}

TEST_F(SentRecordsTest, MmsReSendTakesTheArchivedPackageOfOneJob)
{
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"13900000001"_s, u"发送成功"_s, u"张三"_s);
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"13900000002"_s, u"失败"_s, u"李四"_s);
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"13900000001"_s, u"失败"_s, u"张三"_s);
    mms(u"元宵"_s, u"20150305\\090000000.tms"_s, u"2015-03-05 09:00:00"_s, u"13900000003"_s, u"发送成功"_s);
    vq::test::MmsPageStandIn page;
    vq::mms::SetMmsPackageTarget(&page);
    QDialog holder;
    auto *b = new TVqMmsSentListBrowser(&holder);
    (new QVBoxLayout(&holder))->addWidget(b);
    load(*b, u"提交时间 >= '2015-01-01'"_s);
    ASSERT_EQ(b->RowCount(), 4);
    EXPECT_EQ(b->Table()->Name, u"彩信发送表"_s);

    // rows of two jobs: a word, nothing sent
    b->SelectAll();
    b->sui->r_Send->click();
    auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.contains(u"不同的彩信"_s)) << shown.first().text.toStdString();
    EXPECT_EQ(page.fills, 0);

    b->UnselectAll();
    for (int i = 0; i < b->RowCount(); ++i)
        b->GetItem(i)->SetChecked(b->GetItem(i)->Value(u"彩信主题"_s) == u"春节"_s);
    // its row that reads sent is asked about: 是 sends it too
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->sui->r_Send->click();
    EXPECT_EQ(page.fills, 1);
    EXPECT_EQ(page.title, u"春节"_s);
    // where the job archived it: the program folder's send archive
    EXPECT_EQ(page.path, vq::platform::programFolder() + u"senderLog/20150102/101010123.tms"_s);
    EXPECT_EQ(page.numbers, (QStringList{u"13900000001"_s, u"13900000002"_s}));
    EXPECT_EQ(holder.result(), int(QDialog::Accepted));
}

// Rows whose job was cut off while their request was out may have reached
// their receivers: "重发" of checked rows among them (the SMS and MMS records
// and the list's "一对一重发") names how many and lets the user send to all
// (是), leave them out (否) or send nothing (取消). Rows that only failed are
// sent again without a question.
TEST_F(SentRecordsTest, ReSendAsksBeforeRowsThatMayHaveArrived)
{
    const QStringList results{u"发送短信成功"_s, SSentMayHaveArrived, u"发送失败:发送中断"_s, u"发送失败:余额不足"_s};
    rowsOfOneJob(results);
    vq::test::SmsPageStandIn smsPage;
    vq::test::MmsPageStandIn mmsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    vq::mms::SetMmsPackageTarget(&mmsPage);
    const QString question = u"选中的记录中有1个号码的%1已提交而未收到应答(发送中断或应答丢失),可能已经送达,重发时会再收到一次。\r\r"
                             "“是”全部重发,“否”不重发这1个号码,“取消”不重发。"_s;
    struct Case
    {
        const char *name;
        Road road;
        QMessageBox::StandardButton answer; // NoButton: the failed rows without the one in flight
        QStringList filled;                 // empty: nothing filled
    };
    const QStringList all{u"13900000002"_s, u"13900000003"_s, u"13900000004"_s};
    const QStringList without{u"13900000003"_s, u"13900000004"_s};
    const QList<Case> cases{
        {"SMS 是", Road::Sms, QMessageBox::Yes, all},
        {"SMS 否", Road::Sms, QMessageBox::No, without},
        {"SMS 取消", Road::Sms, QMessageBox::Cancel, {}},
        {"SMS none may have arrived", Road::Sms, QMessageBox::NoButton, without},
        {"MMS 是", Road::Mms, QMessageBox::Yes, all},
        {"MMS 否", Road::Mms, QMessageBox::No, without},
        {"MMS 取消", Road::Mms, QMessageBox::Cancel, {}},
        {"MMS none may have arrived", Road::Mms, QMessageBox::NoButton, without},
        {"一对一重发 是", Road::List, QMessageBox::Yes, all},
        {"一对一重发 否", Road::List, QMessageBox::No, without},
        {"一对一重发 取消", Road::List, QMessageBox::Cancel, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog holder;
        TUIListBrowser *b = loadedReSendBrowser(c.road, holder, 4);
        QPointer<TUIListBrowser> alive(b);
        ASSERT_EQ(b->RowCount(), 4);
        // the failed rows, or those that only failed
        for (int i = 0; i < b->RowCount(); ++i) {
            const QString result = b->GetItem(i)->Value(u"发送结果"_s);
            b->GetItem(i)->SetChecked(!result.contains(u"成功"_s)
                                      && (c.answer != QMessageBox::NoButton || result != SSentMayHaveArrived));
        }
        if (c.answer != QMessageBox::NoButton)
            vq::PushMessageBoxAnswer(c.answer);
        auto fills = [&] { return c.road == Road::Mms ? mmsPage.fills : smsPage.fills; };
        const int fillsBefore = fills();
        clickReSend(c.road, *b);
        const auto shown = vq::TakeShownMessageBoxes();
        if (c.answer == QMessageBox::NoButton) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first().text, question.arg(c.road == Road::Mms ? u"彩信"_s : u"短信"_s));
            EXPECT_EQ(shown.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }
        if (c.filled.isEmpty()) {
            EXPECT_EQ(fills(), fillsBefore) << "取消 fills nothing";
            EXPECT_EQ(holder.result(), 0) << "and leaves the browser open";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(alive.isNull());
            continue;
        }
        QStringList numbers = c.road == Road::Mms ? mmsPage.numbers : smsPage.numbers;
        if (c.road != Road::List) {
            EXPECT_EQ(fills(), fillsBefore + 1);
            EXPECT_EQ(holder.result(), int(QDialog::Accepted));
        }
        numbers.sort();
        EXPECT_EQ(numbers, c.filled);
        smsPage.numbers.clear();
    }
}

// A number of the address book's "黑名单" reaches the page by no re-send and
// no reply unasked: the SMS and MMS records' "重发", the list's "一对一重发"
// and the inbox's "回复选中用户" leave it out and count it; when nothing else
// is left the page is not filled and the browser stays open.
TEST_F(SentRecordsTest, ReSendsAndRepliesLeaveTheBlacklistOut)
{
    vq::test::execSql(userFile(u"data.mdb"_s),
                      u"insert into 名片信息表(姓名, 手机号码, 类别) values('黑', '139-0000-0002', '黑名单')"_s);
    for (const QString n : {u"13900000001"_s, u"13900000002"_s}) {
        sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, n, u"发送失败:余额不足"_s, 1, u"一对一"_s);
        mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, n, u"发送失败:余额不足"_s);
        received(n, u"好"_s, u"2015-01-02 11:00:00"_s);
    }
    vq::test::SmsPageStandIn smsPage;
    vq::test::MmsPageStandIn mmsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    vq::mms::SetMmsPackageTarget(&mmsPage);
    enum Kind { Sms, Mms, List, Reply };
    const struct
    {
        const char *name;
        Kind kind;
        bool onlyTheBlacklisted;
        QString said;
        QStringList filled; // empty: nothing filled
    } cases[] = {
        {"SMS 重发", Sms, false, u"已载入1个号码,1个未载入:1个在黑名单中"_s, {u"13900000001"_s}},
        {"MMS 重发", Mms, false, u"已载入1个号码,1个未载入:1个在黑名单中"_s, {u"13900000001"_s}},
        {"一对一重发", List, false, u"已载入1个号码,1个未载入:1个在黑名单中"_s, {u"13900000001"_s}},
        {"回复选中用户", Reply, false, u"已载入1个号码,1个未载入:1个在黑名单中"_s, {u"13900000001"_s}},
        {"SMS 重发 of the blacklisted only", Sms, true, u"已载入0个号码,1个未载入:1个在黑名单中"_s, {}},
        {"回复选中用户 of the blacklisted only", Reply, true, u"已载入0个号码,1个未载入:1个在黑名单中"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        smsPage = {};
        mmsPage = {};
        QDialog holder;
        TUIListBrowser *b = nullptr;
        if (c.kind == Reply) {
            b = vq::test::InboxOfDay(holder, QDate(2015, 1, 2));
            ASSERT_TRUE(b);
        } else {
            b = loadedReSendBrowser(c.kind == Sms ? Road::Sms : c.kind == Mms ? Road::Mms : Road::List, holder, 2);
        }
        for (int i = 0; i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(!c.onlyTheBlacklisted || b->GetItem(i)->Value(u"手机号码"_s) == u"13900000002"_s);
        vq::TakeShownMessageBoxes();
        if (c.kind == Reply)
            vq::test::named<QPushButton>(b, "r_Send")->click();
        else
            clickReSend(c.kind == List ? Road::List : Road::Sms, *b);
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, c.said);
        const vq::test::SmsPageStandIn &sms = smsPage;
        const QStringList numbers = c.kind == Mms ? mmsPage.numbers : sms.numbers;
        EXPECT_EQ(numbers, c.filled);
        if (c.filled.isEmpty())
            EXPECT_EQ(smsPage.fills + mmsPage.fills, 0);
    }
}

// A box ticked while the list loads checks its rows once they are there;
// the boxes then say what is checked.
TEST_F(SentRecordsTest, AResultBoxTickedWhileTheListLoadsChecksItsRows)
{
    const QStringList results{u"发送短信成功"_s, u"发送失败:余额不足"_s, SSentMayHaveArrived, u"发送短信成功"_s};
    for (int i = 0; i < results.size(); ++i)
        sms(u"t"_s, u"2015-01-02 10:00:00"_s, u"1390000000%1"_s.arg(i), results[i]);
    struct Case
    {
        const char *name;
        bool sent, failed;
        QStringList checked;
    };
    const Case cases[] = {
        {"成功", true, false, {u"13900000000"_s, u"13900000003"_s}},
        {"失败", false, true, {u"13900000001"_s, u"13900000002"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVqSentListBrowser b;
        b.DisplayFields() = {u"手机号码"_s, u"发送结果"_s};
        b.Load(u"提交时间 >= '2015-01-02'"_s);
        // the load ends on this thread's next turn: the box is ticked before
        ASSERT_TRUE(b.IsLoading());
        if (c.sent)
            b.sui->cb_sucuess->click();
        if (c.failed)
            b.sui->cb_failure->click();
        ASSERT_TRUE(waitLoaded(b));
        ASSERT_EQ(b.RowCount(), 4);
        EXPECT_EQ(checkedNumbers(b), c.checked);
    }
}

// A business's sends written as the client writes them, in one transaction,
// 10,000 rows a statement: a third of the rows of `result` failed, every
// ninth from the fourth with no answer (may have arrived).
class SendsAtScale : public SentRecordsTest
{
protected:
    // Row r of `count`: its number, text and submit time, its result and 1 part.
    void writeSends(int count, const std::function<QVariantList(int r)> &row)
    {
        const QStringList columns{u"手机号码"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s, u"段数"_s};
        QList<QVariantList> rows;
        logs->BeginTrans();
        for (int r = 0; r < count; ++r) {
            rows.append(row(r) << 1);
            if (rows.size() == 10000) {
                logs->InsertRows(u"短信发送表"_s, columns, rows);
                rows.clear();
            }
        }
        logs->InsertRows(u"短信发送表"_s, columns, rows);
        logs->CommitTrans();
    }
    static QString result(int r)
    {
        return r % 3 ? u"发送短信成功"_s : r % 9 == 3 ? SSentMayHaveArrived : u"发送失败:余额不足"_s;
    }
};

// A re-send of every failed row of a business's month (50,000 rows, 16,667
// of them failed, in a year of 200,000): the lookup behind the question runs on a worker, so the
// window's thread never works 100 ms at a time; "停止" in its box sends and
// fills nothing.
class ReSendAtScale : public SendsAtScale
{
protected:
    void SetUp() override
    {
        SendsAtScale::SetUp();
        writeSends(Rows, [](int r) {
            return QVariantList{u"139%1"_s.arg(r, 8, 10, QChar(u'0')), u"取件通知%1"_s.arg(r / 1250),
                                u"2015-01-%1 10:00:00"_s.arg(1 + r / 2000, 2, 10, QChar(u'0')), result(r)};
        });
        // the rest of the year, not listed, which the lookup reads through
        writeSends(3 * Rows, [](int r) {
            return QVariantList{u"137%1"_s.arg(r, 8, 10, QChar(u'0')), u"会员通知%1"_s.arg(r / 1250),
                                u"2015-%1-01 10:00:00"_s.arg(2 + r / 15000, 2, 10, QChar(u'0')), u"发送短信成功"_s};
        });
        vq::SetVqSmsSenderPage(&page);
    }
    void TearDown() override
    {
        SetReSendLookupStep({});
        SentRecordsTest::TearDown();
    }
    // The SMS records of every row, the failed ones checked.
    TVqSentListBrowser *failedChecked(QDialog &holder)
    {
        auto *b = new TVqSentListBrowser(&holder);
        load(*b, u"提交时间 >= '2015-01-01' and 提交时间 < '2015-02-01'"_s);
        EXPECT_EQ(b->RowCount(), Rows);
        for (int i = 0; i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(!vq::SmsSucceeded(b->GetItem(i)->Value(u"发送结果"_s)));
        return b;
    }
    // 重发 of the checked rows answered 是: the window's thread never held
    // over 100 ms, in its own time, and the page was filled once; the text
    // of the one box shown.
    QString reSendAnsweredYes(TVqSentListBrowser *b)
    {
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        vq::test::WindowHold hold;
        b->sui->r_Send->click();
        const qint64 longest = hold.Longest();
        EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
        const auto shown = vq::TakeShownMessageBoxes();
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(page.fills, 1);
        return shown.value(0).text;
    }
    static constexpr int Rows = 50000;
    static constexpr int Failed = (Rows + 2) / 3;
    vq::test::SmsPageStandIn page;
};

// The failed rows checked, then every row of the list, 50,000 of them, those
// sent with those that failed: each row's message, the lookup and the
// counted sets are weighed off the window's thread; the question names the
// rows that may have arrived, or the numbers sent since.
TEST_F(ReSendAtScale, TheWindowAnswersThroughout)
{
    struct Case
    {
        const char *name;
        bool everyRow;
        QString asked; // in the question
        qsizetype filled;
        bool textsToo; // filled counts each receiver's own text too (one-to-one)
    };
    const Case cases[] = {
        {"the failed rows", false, u"可能已经送达"_s, 2 * Failed, true},
        {"every row", true, u"已发送成功同一内容的短信"_s, Rows, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page = {};
        QDialog holder;
        TVqSentListBrowser *b = failedChecked(holder);
        for (int i = 0; c.everyRow && i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(true);
        const QString asked = reSendAnsweredYes(b);
        EXPECT_TRUE(asked.contains(c.asked)) << asked.toStdString();
        EXPECT_EQ(page.numbers.size() + (c.textsToo ? page.texts.size() : 0), c.filled);
    }
}

TEST_F(ReSendAtScale, StopSendsNothing)
{
    QDialog holder;
    TVqSentListBrowser *b = failedChecked(holder);
    // the worker waits before its second statement until the test has stopped it
    QSemaphore stopped;
    SetReSendLookupStep([&](qsizetype done) {
        // bounded: a lookup run on the window's thread would wait for ever
        if (done > 0)
            stopped.tryAcquire(1, 20000);
    });
    bool clicked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"ReSendLookup"_s && w->isVisible())
                box = qobject_cast<QProgressDialog *>(w);
        }
        // the figure of the first statement's numbers, which the worker waits after
        if (clicked || !box || !box->isVisible()
            || !box->labelText().contains(u"已查10000个号码,共%1个"_s.arg(Failed)))
            return;
        for (QPushButton *button : box->findChildren<QPushButton *>()) {
            if (button->text() == u"停止"_s) {
                clicked = true;
                button->click();
            }
        }
        if (clicked)
            stopped.release();
    });
    watch.start();
    b->sui->r_Send->click();
    watch.stop();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty()) << "no question after a stop";
    EXPECT_EQ(page.fills, 0);
    EXPECT_EQ(holder.result(), 0);
}

// While the lookup runs the window keeps painting, but the user's clicks
// reach only its box: a second click on "重发" made while the worker reads
// starts no second lookup, question or fill under the one that waits.
TEST_F(ReSendAtScale, AClickDuringTheLookupStartsNoSecondReSend)
{
    QDialog holder;
    TVqSentListBrowser *b = failedChecked(holder);
    holder.show();
    // the first lookup waits before its first statement until the test has clicked
    std::atomic<int> entered{0};
    QSemaphore clickedAgain;
    SetReSendLookupStep([&](qsizetype done) {
        if (done == 0 && entered.fetch_add(1) == 0)
            clickedAgain.tryAcquire(1, 20000); // bounded: a lost click must not hang the run
    });
    bool clicked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clicked || entered.load() == 0)
            return;
        clicked = true;
        QTest::mouseClick(b->sui->r_Send, Qt::LeftButton);
        clickedAgain.release();
    });
    watch.start();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->sui->r_Send->click();
    watch.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(entered.load(), 1) << "lookups started";
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.contains(u"可能已经送达"_s)) << shown.first().text.toStdString();
    EXPECT_EQ(page.fills, 1);
    EXPECT_EQ(page.numbers.size(), Failed);
}

// A year's sent records listed whole (a third of them failed, written as the
// client writes them): the "成功" and "失败" boxes read every row's result on
// a worker, the window's thread only applies the marks at once; "停止" in
// their box leaves every mark and unticks the box; and the list's own
// "停止" ends a load with the rows read so far, its caption saying the list
// shows only those.
class SentListAtScale : public SendsAtScale
{
protected:
    void SetUp() override
    {
        SendsAtScale::SetUp();
        const int rows = Rows();
        writeSends(rows, [rows](int r) {
            return QVariantList{u"139%1"_s.arg(r, 8, 10, QChar(u'0')), u"会员通知%1"_s.arg(r / 1250),
                                u"2015-%1-01 10:00:00"_s.arg(1 + r * 12 / rows, 2, 10, QChar(u'0')), result(r)};
        });
    }
    virtual int Rows() const { return 200000; }
    int Failed() const { return (Rows() + 2) / 3; }
    int MayHaveArrived() const { return Rows() / 9; }
    QString wholeCaption() const { return u"发送记录(共%1条符合条件的记录)"_s.arg(Rows()); }
    // Starts the load of every row into a browser of `holder`, shown.
    TVqSentListBrowser *startLoad(QDialog &holder)
    {
        auto *b = new TVqSentListBrowser(&holder);
        (new QVBoxLayout(&holder))->addWidget(b);
        holder.resize(SentRecordsWindowSize(500));
        holder.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&holder));
        b->DisplayFields() = {u"手机号码"_s, u"发送内容"_s, u"发送结果"_s};
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        return b;
    }
    // The load of every row ended and the view shown every row.
    TVqSentListBrowser *loaded(QDialog &holder)
    {
        TVqSentListBrowser *b = startLoad(holder);
        // a bound, not a wait: a million rows on one busy core take a while
        EXPECT_TRUE(waitFor([&] { return !b->IsLoading() && b->Model()->rowCount() == b->RowCount(); }, 300000));
        EXPECT_EQ(b->CaptionText(), wholeCaption());
        return b;
    }
    // `b` shown alone in `holder` with the columns `fields`: its "停止"
    // (none when the window could not be shown).
    static QToolButton *shownAlone(QDialog &holder, TUIListBrowser *b, const QStringList &fields)
    {
        (new QVBoxLayout(&holder))->addWidget(b);
        holder.show();
        if (!QTest::qWaitForWindowExposed(&holder))
            return nullptr;
        b->DisplayFields() = fields;
        return holder.findChild<QToolButton *>(u"tb_StopLoad"_s);
    }
    // The checked rows of each result, as the list shows them.
    static std::map<QString, int> checkedByShownResult(TVqSentListBrowser &b)
    {
        std::map<QString, int> out;
        const int column = int(b.DisplayFields().indexOf(u"发送结果"_s));
        for (int i = 0; i < b.RowCount(); ++i) {
            if (b.GetItem(i)->Checked())
                ++out[b.Model()->index(i, column).data().toString()];
        }
        return out;
    }
};

// A year of a business's sends, a million rows: reading each row's result
// takes the window's thread a fifth of a second.
class SentListOfAYear : public SentListAtScale
{
protected:
    int Rows() const override { return 1000000; }
};

// One box ticked, then the other, then unticked: each checks its rows (only
// those), the other box unticks, and the window's thread never holds.
TEST_F(SentListOfAYear, ResultBoxesCheckTheirRowsOffTheWindowsThread)
{
    const std::map<QString, int> sent{{u"发送短信成功"_s, Rows() - Failed()}};
    const std::map<QString, int> failed{{u"发送失败:余额不足"_s, Failed() - MayHaveArrived()},
                                        {u"未收到应答,可能已送达"_s, MayHaveArrived()}};
    QDialog holder;
    TVqSentListBrowser *b = loaded(holder);
    QCheckBox *sentBox = b->sui->cb_sucuess, *failedBox = b->sui->cb_failure;
    struct Step
    {
        const char *name;
        QCheckBox *clicked;
        std::map<QString, int> checked;
        bool sentTicked, failedTicked;
    };
    const Step steps[] = {
        {"失败", failedBox, failed, false, true},
        {"成功", sentBox, sent, true, false},
        {"成功 unticked", sentBox, {}, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        vq::test::WindowHold hold;
        QTest::mouseClick(step.clicked, Qt::LeftButton);
        const qint64 longest = hold.Longest();
        EXPECT_EQ(checkedByShownResult(*b), step.checked);
        EXPECT_EQ(sentBox->isChecked(), step.sentTicked);
        EXPECT_EQ(failedBox->isChecked(), step.failedTicked);
        EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
    }
}

// "停止" in the box of the rows' results: no row is checked, and the box
// unticks, so that it says what is checked.
TEST_F(SentListAtScale, AStoppedResultBoxChecksNothing)
{
    QDialog holder;
    TVqSentListBrowser *b = loaded(holder);
    vq::test::StopAtStep stop(u"CheckByResult"_s, 100000, u"已查看100000条,共200000条"_s);
    QTest::mouseClick(b->sui->cb_failure, Qt::LeftButton);
    EXPECT_TRUE(stop.Clicked());
    EXPECT_TRUE(checkedByShownResult(*b).empty());
    EXPECT_FALSE(b->sui->cb_failure->isChecked());
}

// Every row of a load handed to the list: the view, which keeps an entry of
// its own for each row it is shown, is shown them in steps from the event
// loop, so the window's thread never holds 100 ms, however many rows came;
// what goes by the result goes by every row meanwhile: 全选 clicked as the
// load ends, while the view shows only the first rows, checks all of them,
// the rows shown later too, and Ctrl+End pressed then goes on to the oldest
// row as the rest are shown; the scroll bar spans every row. A sort clicked as 刷新 ends orders every
// row, those shown later too.
TEST_F(SentListAtScale, AResultIsShownInStepsAndSelectAllChecksEveryRow)
{
    QDialog holder;
    auto *b = new TVqSentListBrowser(&holder);
    QAbstractItemModel *m = b->Model();
    // the most rows the view was handed in one change of the model
    int mostAtOnce = 0;
    QObject::connect(m, &QAbstractItemModel::modelReset, b, [&] { mostAtOnce = std::max(mostAtOnce, m->rowCount()); });
    QObject::connect(m, &QAbstractItemModel::rowsInserted, b,
                     [&](const QModelIndex &, int first, int last) { mostAtOnce = std::max(mostAtOnce, last - first + 1); });
    QTableView *view = b->ui->lv_List;
    int shownAtTheEnd = -1;
    QObject::connect(b, &TUIListBrowser::LoadFinished, b, [&] {
        shownAtTheEnd = m->rowCount();
        b->sui->st_SelectAll->linkActivated(u"#"_s);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    });
    vq::test::WindowHold hold;
    auto *stop = shownAlone(holder, b, {u"手机号码"_s, u"发送内容"_s, u"发送结果"_s});
    ASSERT_NE(stop, nullptr);
    b->Load(u"提交时间 >= '2015-01-01'"_s);
    ASSERT_TRUE(waitFor([&] { return !b->IsLoading() && m->rowCount() == Rows(); }, 300000));
    const qint64 longest = hold.Longest();
    EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
    EXPECT_LE(mostAtOnce, Rows() / 2) << "the view was handed " << mostAtOnce << " rows at once";
    EXPECT_GT(shownAtTheEnd, 0);
    EXPECT_LT(shownAtTheEnd, Rows());
    EXPECT_EQ(b->CaptionText(), wholeCaption());
    EXPECT_EQ(checkedNumbers(*b).size(), Rows());
    // Ctrl+End, pressed then, went on to the oldest row, shown last, which
    // reads checked
    const QModelIndex last = view->currentIndex();
    EXPECT_EQ(last.row(), Rows() - 1);
    EXPECT_EQ(m->index(last.row(), 0).data().toString(), u"13900000000"_s);
    EXPECT_EQ(m->index(last.row(), 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QScrollBar *bar = view->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // a step a row: the bar's range and its page, every row
    EXPECT_EQ(bar->maximum() + bar->pageStep(), Rows());

    // 刷新, the list sorted by its number as the load ends (the sort itself
    // is not timed here): every row in order, those shown later too, and
    // none checked
    QObject::disconnect(b, &TUIListBrowser::LoadFinished, b, nullptr);
    QHeaderView *header = view->horizontalHeader();
    QObject::connect(b, &TUIListBrowser::LoadFinished, b, [&] {
        shownAtTheEnd = m->rowCount();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
    });
    mostAtOnce = 0;
    b->Load(u"提交时间 >= '2015-01-01'"_s);
    ASSERT_TRUE(waitFor([&] { return !b->IsBusy() && m->rowCount() == Rows(); }, 300000));
    EXPECT_LE(mostAtOnce, Rows() / 2) << "the view was handed " << mostAtOnce << " rows at once";
    EXPECT_LT(shownAtTheEnd, Rows());
    EXPECT_EQ(b->CaptionText(), wholeCaption());
    EXPECT_TRUE(checkedNumbers(*b).isEmpty());
    EXPECT_EQ(m->index(0, 0).data().toString(), u"13900000000"_s);
    // the first row clicked beside its check box, then Ctrl+End
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(m->index(0, 1)).center());
    EXPECT_EQ(view->currentIndex().row(), 0);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), Rows() - 1);
    EXPECT_EQ(view->currentIndex().siblingAtColumn(0).data().toString(), u"139%1"_s.arg(Rows() - 1, 8, 10, QChar(u'0')));
}

// A click on a column's caption of a large list: the rows' order is found on
// a worker while the window answers, the caption saying the list is being
// sorted, and the rows take it in one step; a second click at once replaces
// the first sort (its order is never shown), and a click while 刷新 runs
// sorts the rows that load brings. The rows are listed newest first: the
// numbers from 13900199999 down.
TEST_F(SentListAtScale, ASortRunsOffTheWindowsThreadAndALaterClickReplacesIt)
{
    const QString sorting = u"发送记录(正在排序, 请稍候...)"_s;
    struct Case
    {
        const char *name;
        std::vector<int> columns; // clicked in turn, at once
        bool whileLoading;
        QString first, firstText, last; // the numbers of the first and the last row, and the first row's text
    };
    const Case cases[] = {
        {"手机号码", {0}, false, u"13900000000"_s, u"会员通知0"_s, u"13900199999"_s},
        // 发送内容, the second click, sorts downwards: "会员通知99" (rows
        // 123750 to 124999) first, in the order listed before
        {"手机号码 then 发送内容", {0, 1}, false, u"13900124999"_s, u"会员通知99"_s, u"13900000000"_s},
        {"手机号码 while 刷新 runs", {0}, true, u"13900000000"_s, u"会员通知0"_s, u"13900199999"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog holder;
        TVqSentListBrowser *b = loaded(holder);
        QTableView *view = b->ui->lv_List;
        QHeaderView *header = view->horizontalHeader();
        QAbstractItemModel *m = b->Model();
        ASSERT_EQ(m->index(0, 0).data().toString(), u"13900199999"_s);
        if (c.whileLoading)
            b->Load(u"提交时间 >= '2015-01-01'"_s);
        vq::test::WindowHold hold;
        for (const int column : c.columns) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                     header->height() / 2));
        }
        if (!c.whileLoading) {
            EXPECT_TRUE(b->IsSorting());
            EXPECT_EQ(b->CaptionText(), sorting);
        }
        ASSERT_TRUE(waitFor([&] { return !b->IsBusy() && m->rowCount() == Rows(); }, 300000));
        const qint64 longest = hold.Longest();
        EXPECT_EQ(b->CaptionText(), wholeCaption());
        EXPECT_EQ(m->index(0, 0).data().toString(), c.first);
        EXPECT_EQ(m->index(0, 1).data().toString(), c.firstText);
        EXPECT_EQ(m->index(Rows() - 1, 0).data().toString(), c.last);
        EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
    }
}

// The rows a big result shows the view after its first step are reached by
// what the user did before they came: Ctrl+A pressed as the load ends,
// while the view is shown only the first rows, selects every row
// ("选择选中列" then checks all of them); and 批量删除 of a row with the list
// scrolled far past the first step, which shows the view the rows again
// from the first step, leaves the list where it was once they are shown.
TEST_F(SentListAtScale, CtrlAAndTheScrollPositionReachTheRowsShownLater)
{
    QDialog holder;
    auto *b = new TVqSentListBrowser(&holder);
    QAbstractItemModel *m = b->Model();
    QTableView *view = b->ui->lv_List;
    int shownAtTheEnd = -1;
    QObject::connect(b, &TUIListBrowser::LoadFinished, b, [&] {
        shownAtTheEnd = m->rowCount();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    });
    ASSERT_NE(shownAlone(holder, b, {u"手机号码"_s, u"发送内容"_s, u"发送结果"_s}), nullptr);
    b->Load(u"提交时间 >= '2015-01-01'"_s);
    ASSERT_TRUE(waitFor([&] { return !b->IsBusy() && m->rowCount() == Rows(); }, 300000));
    QObject::disconnect(b, &TUIListBrowser::LoadFinished, b, nullptr);
    EXPECT_LT(shownAtTheEnd, Rows());
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), Rows());
    b->ui->mi_MultiSelect->trigger();
    EXPECT_EQ(checkedNumbers(*b).size(), Rows());

    // only the first row ticked, beside its check box; the list scrolled to
    // its 150,001st row
    b->ui->mi_ListUnselectAll->trigger();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->visualRect(m->index(0, 0)).center().y()));
    ASSERT_EQ(checkedNumbers(*b), QStringList{u"13900199999"_s});
    QScrollBar *bar = view->verticalScrollBar();
    constexpr int Scrolled = 150000;
    bar->setValue(Scrolled);
    ASSERT_EQ(bar->value(), Scrolled);
    vq::TakeShownMessageBoxes();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListBatchDelete->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    // every row shown again, the scroll bar spanning them
    ASSERT_TRUE(waitFor([&] { return m->rowCount() == Rows() - 1 && bar->maximum() + bar->pageStep() == Rows() - 1; }));
    EXPECT_EQ(b->CaptionText(), u"发送记录(共199999条符合条件的记录)"_s);
    EXPECT_EQ(bar->value(), Scrolled);
}

// A sort of a large list with most of its rows selected, as the user
// selects them: Ctrl+A pressed as the load ends (while the view is shown
// only the first rows), or Ctrl+A and two rows Ctrl+clicked out. The selected
// rows stay selected in their new places, the current row stays the same
// row, and moving the selection does not hold the window's thread (the
// selection model moving an index a selected row held it 800 ms).
TEST_F(SentListAtScale, ASortKeepsALargeSelectionWithoutHoldingTheWindow)
{
    struct Case
    {
        const char *name;
        bool ctrlAOnLoadEnd;
        QStringList unselected; // the numbers of the rows left out, in their sorted order
        QString current;
    };
    const Case cases[] = {
        {"Ctrl+A as the load ends", true, {}, u"13900199999"_s},
        // the list is newest first: the first two rows go to the end
        {"Ctrl+A, then the first two rows Ctrl+clicked out", false, {u"13900199998"_s, u"13900199999"_s},
         u"13900199998"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog holder;
        auto *b = new TVqSentListBrowser(&holder);
        QAbstractItemModel *m = b->Model();
        QTableView *view = b->ui->lv_List;
        if (c.ctrlAOnLoadEnd) {
            QObject::connect(b, &TUIListBrowser::LoadFinished, b, [&] {
                view->setFocus();
                QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            });
        }
        ASSERT_NE(shownAlone(holder, b, {u"手机号码"_s, u"发送内容"_s, u"发送结果"_s}), nullptr);
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        ASSERT_TRUE(waitFor([&] { return !b->IsBusy() && m->rowCount() == Rows(); }, 300000));
        if (!c.ctrlAOnLoadEnd) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            for (const int row : {0, 1})
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  view->visualRect(m->index(row, 1)).center());
        }
        ASSERT_EQ(view->selectionModel()->selectedRows().size(), Rows() - c.unselected.size());
        QHeaderView *header = view->horizontalHeader();
        vq::test::WindowHold hold;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
        ASSERT_TRUE(waitFor([&] { return !b->IsBusy(); }, 300000));
        const qint64 longest = hold.Longest();
        EXPECT_EQ(m->index(0, 0).data().toString(), u"13900000000"_s);
        EXPECT_EQ(view->selectionModel()->selectedRows().size(), Rows() - c.unselected.size());
        QStringList unselected;
        for (int r = 0; r < Rows(); ++r) {
            if (!view->selectionModel()->isRowSelected(r))
                unselected.append(m->index(r, 0).data().toString());
        }
        EXPECT_EQ(unselected, c.unselected);
        EXPECT_EQ(view->currentIndex().siblingAtColumn(0).data().toString(), c.current);
        EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
    }
}

// The list's "停止" while it loads: the read ends where the user stopped it,
// the rows read so far stay listed and the caption says that they are only
// those; the window goes on answering, and the next load lists every row.
TEST_F(SentListAtScale, AStoppedLoadListsWhatItReadAndSaysSo)
{
    struct Case
    {
        const char *name;
        QString stopAt; // the caption when "停止" is clicked
        int listed;
        QString caption;
    };
    const Case cases[] = {
        {"before the first row", u"正在加载数据(0%)..."_s, 0, u"发送记录(已停止加载,没有列出任何记录)"_s},
        {"at 30%", u"正在加载数据(30%)..."_s, 60000, u"发送记录(已停止加载,只列出已读取的60000条记录)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog holder;
        auto *b = new TVqSentListBrowser(&holder);
        auto *stop = shownAlone(holder, b, {u"手机号码"_s, u"发送结果"_s});
        ASSERT_NE(stop, nullptr);
        EXPECT_FALSE(stop->isVisible());
        // the load's worker waits while its figure is shown: the click lands
        // at that row
        bool clicked = false;
        QObject::connect(b, &TUIListBrowser::CaptionChanged, b, [&](const QString &caption) {
            if (caption == c.stopAt && !clicked) {
                clicked = true;
                EXPECT_TRUE(stop->isVisible());
                QTest::mouseClick(stop, Qt::LeftButton);
            }
        });
        vq::test::WindowHold hold;
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        ASSERT_TRUE(waitLoaded(*b));
        EXPECT_TRUE(clicked);
        EXPECT_LT(hold.Longest(), 100) << "the window's thread held for " << hold.Longest() << " ms";
        EXPECT_EQ(b->RowCount(), c.listed);
        EXPECT_EQ(b->CaptionText(), c.caption);
        EXPECT_FALSE(stop->isVisible());
        if (c.listed > 0) {
            // the newest rows, as read
            EXPECT_EQ(b->GetItem(0)->Value(u"手机号码"_s), u"139%1"_s.arg(Rows() - 1, 8, 10, QChar(u'0')));
            b->sui->st_SelectAll->linkActivated(u"#"_s);
            EXPECT_EQ(checkedNumbers(*b).size(), c.listed);
        }
        QObject::disconnect(b, &TUIListBrowser::CaptionChanged, b, nullptr);
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        ASSERT_TRUE(waitLoaded(*b));
        EXPECT_EQ(b->RowCount(), Rows());
        EXPECT_EQ(b->CaptionText(), wholeCaption());
    }
}

// "停止" while the engine still counts the rows or sorts them, before the
// first row comes: the statement ends at its next step (the engine takes no
// step after the click, and runs no other statement), the list shows no row
// and says so, its export asks first (the statistics' own export too), and
// the next load lists everything again.
TEST_F(SentListAtScale, AStopCutsACountOrASortUnderWay)
{
    struct Case
    {
        const char *name;
        bool statistics;       // the statistics' lines, grouped and sorted before the first
        QLatin1StringView cut; // in the statement the stop lands in
    };
    const Case cases[] = {
        {"the sent records' count", false, "count("_L1},
        {"the statistics' sort", true, "order by"_L1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog holder;
        TUIListBrowser *b = nullptr;
        if (c.statistics) {
            auto *h = new TUIHistory(&holder);
            h->SpecifyFields = TUIHistory::LiveFields();
            b = h;
        } else {
            b = new TVqSentListBrowser(&holder);
        }
        auto *stop = shownAlone(holder, b,
                                c.statistics ? QStringList{u"发送内容"_s, u"总数量"_s}
                                             : QStringList{u"手机号码"_s, u"发送结果"_s});
        ASSERT_NE(stop, nullptr);
        // the engine's tenth check inside the statement clicks "停止" on the
        // window's thread while the worker waits, deep in a statement that
        // reads 200,000 rows before its first
        std::atomic<int> checks{0}, stepsAfter{0};
        std::atomic<bool> clicked{false};
        TDBQueryStop::SetCheckHook([&](const QString &sql) {
            if (clicked.load()) {
                ++stepsAfter;
                return;
            }
            if (!sql.contains(c.cut, Qt::CaseInsensitive) || ++checks < 10)
                return;
            vq::SyncToMainThread([&] { QTest::mouseClick(stop, Qt::LeftButton); });
            clicked = true;
        });
        auto unhook = qScopeGuard([] { TDBQueryStop::SetCheckHook({}); });
        vq::test::WindowHold hold;
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        ASSERT_TRUE(waitLoaded(*b));
        EXPECT_TRUE(clicked.load());
        EXPECT_EQ(stepsAfter.load(), 0) << "the engine's steps after 停止";
        EXPECT_LT(hold.Longest(), 100) << "the window's thread held for " << hold.Longest() << " ms";
        EXPECT_EQ(b->RowCount(), 0);
        EXPECT_EQ(b->CaptionText(), u"发送记录(已停止加载,没有列出任何记录)"_s);
        EXPECT_TRUE(b->LoadError().isEmpty()) << b->LoadError().toStdString();
        EXPECT_FALSE(stop->isVisible());
        // its export (the statistics' lines have their own) asks first; 否
        // asks for no file
        vq::TakeShownMessageBoxes();
        vq::TakeQueuedFileDialogAnswers();
        vq::PushMessageBoxAnswer(QMessageBox::No);
        vq::PushFileDialogAnswer(TempPath + u"停止后导出.txt"_s);
        b->ui->tb_SaveAs->click();
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().text, u"列表已停止加载,只列出了0条记录,导出的文件将只包含这0条记录,是否继续?"_s);
        EXPECT_EQ(shown.first().defaultButton, QMessageBox::No);
        EXPECT_EQ(vq::TakeQueuedFileDialogAnswers().size(), 1) << "the file asked for";
        TDBQueryStop::SetCheckHook({});
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        ASSERT_TRUE(waitLoaded(*b));
        EXPECT_FALSE(b->LoadStopped());
        if (!c.statistics) {
            EXPECT_EQ(b->RowCount(), Rows());
            EXPECT_EQ(b->CaptionText(), wholeCaption());
        } else {
            EXPECT_GT(b->RowCount(), 0);
        }
    }
}

// An export of a list whose load was stopped asks first, naming the rows
// listed, 否 by default: 否 writes nothing and asks for no file; 是 writes
// the rows listed. A list loaded whole exports without the question.
TEST_F(SentListAtScale, AnExportOfAStoppedListAsksFirst)
{
    QDialog holder;
    auto *b = new TVqSentListBrowser(&holder);
    auto *stop = shownAlone(holder, b, {u"手机号码"_s, u"发送结果"_s});
    ASSERT_NE(stop, nullptr);
    bool clicked = false;
    QObject::connect(b, &TUIListBrowser::CaptionChanged, b, [&](const QString &caption) {
        if (caption == u"正在加载数据(30%)..."_s && !clicked) {
            clicked = true;
            QTest::mouseClick(stop, Qt::LeftButton);
        }
    });
    b->Load(u"提交时间 >= '2015-01-01'"_s);
    ASSERT_TRUE(waitLoaded(*b));
    ASSERT_TRUE(clicked);
    ASSERT_EQ(b->RowCount(), 60000);
    QObject::disconnect(b, &TUIListBrowser::CaptionChanged, b, nullptr);
    vq::TakeShownMessageBoxes();
    vq::TakeShownFileDialogs();
    const QString asked = u"列表已停止加载,只列出了60000条记录,导出的文件将只包含这60000条记录,是否继续?"_s;
    struct Case
    {
        const char *name;
        bool wholeList;
        QMessageBox::StandardButton answer;
        qsizetype lines; // -1: no file
        QString endBox;
    };
    const Case cases[] = {
        {"stopped, 否", false, QMessageBox::No, -1, {}},
        {"stopped, 是", false, QMessageBox::Yes, 60001, u"已导出60000条记录"_s},
        {"whole", true, QMessageBox::NoButton, 200001, u"已导出200000条记录"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wholeList) {
            b->Load(u"提交时间 >= '2015-01-01'"_s);
            ASSERT_TRUE(waitLoaded(*b));
            ASSERT_EQ(b->RowCount(), Rows());
            vq::TakeShownMessageBoxes();
        }
        if (c.answer != QMessageBox::NoButton)
            vq::PushMessageBoxAnswer(c.answer);
        const QString name = u"发送记录%1.txt"_s.arg(int(&c - cases));
        QSignalSpy done(b, &TUIListBrowser::ExportFinished);
        vq::PushFileDialogAnswer(TempPath + name);
        b->ui->tb_SaveAs->click();
        if (c.lines >= 0) {
            ASSERT_TRUE(waitFor([&] { return done.size() > 0; }));
        }
        const auto shown = vq::TakeShownMessageBoxes();
        QStringList texts;
        for (const auto &box : shown)
            texts << box.text;
        if (c.wholeList) {
            EXPECT_FALSE(texts.join(u'\n').contains(u"停止"_s)) << texts.join(u'\n').toStdString();
        } else {
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.first().text, asked);
            EXPECT_EQ(shown.first().defaultButton, QMessageBox::No);
        }
        const QStringList left = vq::TakeQueuedFileDialogAnswers();
        EXPECT_EQ(left.size(), c.lines < 0 ? 1 : 0) << "the file asked for";
        QFile file(TempPath + name);
        if (c.lines < 0) {
            EXPECT_FALSE(file.exists());
            EXPECT_EQ(shown.size(), 1);
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().count('\n'), c.lines);
        EXPECT_TRUE(texts.last().contains(c.endBox)) << texts.last().toStdString();
    }
}

// "重发" of every row of the list (全选): finding the checked rows, the
// question's lookup and what the answer and the blacklist leave out (also
// which rows an answer of 否 leaves out) run on workers; the window's thread
// only asks and fills. "停止" in any of their
// boxes fills nothing, also after the user has said 是. Each step the
// window's thread takes here (the boxes, the question and its count of
// causes, the fill, the stop) held it at most 26 ms, also with three copies
// of this test running at once on a machine whose cores were all busy.
TEST_F(SentListAtScale, AReSendOfEveryRowKeepsTheWindowAnsweringAndAStopFillsNothing)
{
    struct Case
    {
        const char *name;
        QString box;    // the box stopped (none: the re-send runs to its end)
        qint64 at;      // at that figure
        QString figure; // as the box shows it then
        int questions;
        QMessageBox::StandardButton answer = QMessageBox::Yes;
    };
    const Case cases[] = {
        {"whole", {}, 0, {}, 1},
        {"stopped finding the checked rows", u"ReSendRows"_s, 100000, u"正在查找勾选的记录,已查看100000条,共200000条..."_s, 0},
        {"stopped after 是", u"ReSendFill"_s, 0, u"正在准备重发的号码,已查看0个,共200000个..."_s, 1},
        // the rows sent and those that may have arrived stay out
        {"whole, answered 否", {}, 0, {}, 1, QMessageBox::No},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vq::test::SmsPageStandIn page;
        vq::SetVqSmsSenderPage(&page);
        QDialog holder;
        TVqSentListBrowser *b = loaded(holder);
        b->sui->st_SelectAll->linkActivated(u"#"_s);
        std::optional<vq::test::StopAtStep> stop;
        if (!c.box.isEmpty())
            stop.emplace(c.box, c.at, c.figure);
        vq::TakeShownMessageBoxes();
        if (c.questions > 0)
            vq::PushMessageBoxAnswer(c.answer);
        vq::test::WindowHold hold;
        QTest::mouseClick(b->sui->r_Send, Qt::LeftButton);
        const qint64 longest = hold.Longest();
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_TRUE(shown.first().text.contains(u"可能已经送达"_s)) << shown.first().text.toStdString();
        }
        if (stop) {
            EXPECT_TRUE(stop->Clicked());
            EXPECT_EQ(page.fills, 0) << "a stopped 重发 fills nothing";
            EXPECT_TRUE(page.numbers.isEmpty());
            EXPECT_TRUE(holder.isVisible()) << "the records stay open";
        } else if (c.answer == QMessageBox::No) {
            EXPECT_EQ(page.fills, 1);
            EXPECT_EQ(page.numbers.size(), Failed() - MayHaveArrived());
            for (const QString &number : std::as_const(page.numbers)) {
                const int r = number.mid(3).toInt();
                if (r % 3 != 0 || r % 9 == 3) {
                    ADD_FAILURE() << "row " << r << " is filled";
                    break;
                }
            }
        } else {
            EXPECT_EQ(page.fills, 1);
            EXPECT_EQ(page.numbers.size(), Rows());
            EXPECT_EQ(page.numbers.constFirst(), u"139%1"_s.arg(Rows() - 1, 8, 10, QChar(u'0')));
        }
        EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
        vq::SetVqSmsSenderPage(nullptr);
    }
}

// The program's SMS page behind the records' "重发", as the main window
// links it.
// The real SMS page, shown, and the page the records fill while it lives.
struct SmsPageLinked : vq::ISmsSenderPage
{
    TVqSmsSender page;
    SmsPageLinked()
    {
        page.resize(760, 400);
        page.show();
        vq::SetVqSmsSenderPage(this);
    }
    ~SmsPageLinked() { vq::SetVqSmsSenderPage(nullptr); }
    bool FillOneToOneReSend(const QStringList &n, const QStringList &m, const QStringList &t) override
    {
        return page.FillOneToOneReSend(n, m, t);
    }
    bool FillReSend(const QStringList &n, const QStringList &m, const QString &t) override
    {
        return page.FillReSend(n, m, t);
    }
    bool TakeReSend(vq::ReSendFill &fill) override { return page.TakeReSend(fill); }
};

// "重发" of every row into the real SMS page, from the sent records and from
// the list's "一对一重发": the page's rows (each row a receiver with its own
// text) are made ready on a worker, and the page takes them in one short
// step; "停止" while they are made ready fills nothing and leaves the page
// empty, the records open. A page that already holds a large list (200,000
// receivers of their own texts, as an earlier re-send left them) lets go of
// it in that step too, after the user agreed to replace it: what it held is
// freed on a worker (freeing it on the window's thread held it over a tenth
// of a second).
// 50,000 rows: a fill on the window's thread held it 400 ms and more there,
// while the page's own step stays far under 100 ms also when every core is
// busy (the thread's own time grows with the rows it touches).
class ReSendIntoTheRealPage : public SentListAtScale
{
protected:
    int Rows() const override { return 50000; }
};

TEST_F(ReSendIntoTheRealPage, KeepsTheWindowAnsweringAndAStopFillsNothing)
{
    struct Case
    {
        const char *name;
        Road road;
        bool stopped; // 停止 while the page's rows are made ready
        int held;     // receivers the page holds before
    };
    const Case cases[] = {
        {"重发", Road::Sms, false, 0},
        {"重发 stopped", Road::Sms, true, 0},
        {"一对一重发", Road::List, false, 0},
        {"一对一重发 stopped", Road::List, true, 0},
        {"重发 into a page holding 200,000", Road::Sms, false, 200000},
        {"一对一重发 into a page holding 200,000", Road::List, false, 200000},
    };
    const QString newest = u"139%1"_s.arg(Rows() - 1, 8, 10, QChar(u'0'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmsPageLinked link;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&link.page));
        if (c.held > 0) {
            // what an earlier re-send of texts of their own left on the page
            QStringList numbers, names, texts;
            for (int i = 0; i < c.held; ++i) {
                numbers.append(u"137%1"_s.arg(i, 8, 10, QChar(u'0')));
                names.append(u"客户%1"_s.arg(i));
                texts.append(u"旧通知%1"_s.arg(i));
            }
            ASSERT_TRUE(link.page.FillOneToOneReSend(numbers, names, texts));
            ASSERT_EQ(link.page.PanelText(3), QString::number(c.held));
        }
        QDialog holder;
        TUIListBrowser *b = reSendBrowser(c.road, holder);
        holder.resize(SentRecordsWindowSize(500));
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        b->DisplayFields() = {u"手机号码"_s, u"发送内容"_s, u"发送结果"_s};
        b->Load(u"提交时间 >= '2015-01-01'"_s);
        ASSERT_TRUE(waitFor([&] { return !b->IsLoading(); }, 300000));
        ASSERT_EQ(b->RowCount(), Rows());
        QPointer<TUIListBrowser> alive(b);
        b->SelectAll();
        std::optional<vq::test::StopAtStep> stop;
        if (c.stopped)
            stop.emplace(u"ReSendFill"_s, Rows() * 4 / 5, u"正在准备重发的号码,已查看40000个,共50000个..."_s);
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        if (c.held > 0)
            vq::PushMessageBoxAnswer(QMessageBox::Yes); // the list held is replaced
        vq::test::WindowHold hold;
        clickReSend(c.road, *b);
        const qint64 longest = hold.Longest();
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), c.held > 0 ? 2 : 1);
        EXPECT_TRUE(shown.first().text.contains(u"可能已经送达"_s)) << shown.first().text.toStdString();
        if (c.held > 0) {
            EXPECT_TRUE(shown.last().text.startsWith(u"短信页中已有200000个接收号码，重发将替换它们。"_s))
                << shown.last().text.toStdString();
        }
        const QStringList numbers = *link.page.MsgSender()->GetSection(SSmsMobiles);
        const vq::PNode first = link.page.rcvtree->GetFirst();
        if (c.stopped) {
            EXPECT_TRUE(stop->Clicked());
            EXPECT_TRUE(numbers.isEmpty()) << "a stopped 重发 fills nothing";
            EXPECT_EQ(first, nullptr);
            EXPECT_TRUE(link.page.findChild<QPlainTextEdit *>(u"m_Content"_s)->toPlainText().isEmpty());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(holder.isVisible() && !alive.isNull()) << "the records stay open";
        } else {
            // every row a receiver with its own text, the newest first; none
            // of what the page held before
            EXPECT_EQ(numbers.size(), Rows());
            EXPECT_EQ(link.page.rcvtree->ChildCount(link.page.rcvtree->RootNode()), uint32_t(Rows()));
            EXPECT_EQ(link.page.MsgSender()->GetSection(SSmsContents)->size(), Rows());
            EXPECT_FALSE(numbers.contains(u"13700000000"_s));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(link.page.rcvtree->GetNodeData<TMyRec>(first)->Text, newest + u"：会员通知39"_s);
            EXPECT_EQ(link.page.findChild<QPlainTextEdit *>(u"m_Content"_s)->toPlainText(), u"{多内容发送}"_s);
            EXPECT_TRUE(link.page.findChild<QRadioButton *>(u"rb_OneToOne"_s)->isChecked());
            EXPECT_EQ(link.page.PanelText(3), QString::number(Rows()));
        }
        EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
        // what the page let go of is freed meanwhile
        EXPECT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    }
}

// By hand: the window's longest hold of a whole "重发" of every row into the
// real page, at a year's failed rows (44,288) and at 200,000, the rows of
// texts of their own (one-to-one) and then of one text (one-to-many):
//   QT_QPA_PLATFORM=offscreen records_tests --gtest_also_run_disabled_tests
//       --gtest_filter='Sizes/ReSendIntoThePage.*'
class ReSendIntoThePage : public SentListAtScale, public testing::WithParamInterface<int>
{
protected:
    int Rows() const override { return GetParam(); }
};

TEST_P(ReSendIntoThePage, DISABLED_LongestHoldOfTheWindow)
{
    for (const bool oneText : {false, true}) {
        if (oneText)
            execute(*logs, u"update 短信发送表 set 发送内容 = '会员通知'"_s);
        SmsPageLinked link;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&link.page));
        QDialog holder;
        TVqSentListBrowser *b = loaded(holder);
        b->SelectAll();
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        vq::test::WindowHold hold;
        QTest::mouseClick(b->sui->r_Send, Qt::LeftButton);
        const qint64 longest = hold.Longest();
        vq::TakeShownMessageBoxes();
        EXPECT_EQ(link.page.MsgSender()->GetSection(SSmsMobiles)->size(), Rows());
        std::printf("%d rows, %s: the window's thread held for %lld ms at most\n", Rows(),
                    oneText ? "one text" : "texts of their own", static_cast<long long>(longest));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReSendIntoThePage, testing::Values(44288, 200000));

// "否" to that question with only such rows checked leaves nothing to send:
// the user is told so, nothing is filled and the browser stays open.
TEST_F(SentRecordsTest, AReSendWhoseNoLeavesEveryRowOutSaysSo)
{
    const QStringList results{u"发送短信成功"_s, SSentMayHaveArrived};
    rowsOfOneJob(results);
    vq::test::SmsPageStandIn smsPage;
    vq::test::MmsPageStandIn mmsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    vq::mms::SetMmsPackageTarget(&mmsPage);
    const QString said = u"选中的2条记录都已留下不发(可能已送达或之后已发送成功),没有重发任何记录。"_s;
    for (const Road road : {Road::Sms, Road::Mms, Road::List}) {
        SCOPED_TRACE(int(road));
        QDialog holder;
        TUIListBrowser *b = loadedReSendBrowser(road, holder, 2);
        QPointer<TUIListBrowser> alive(b);
        ASSERT_EQ(b->RowCount(), 2);
        // the row sent and the one that may have arrived: 否 leaves both out
        for (int i = 0; i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(true);
        vq::PushMessageBoxAnswer(QMessageBox::No);
        const int fillsBefore = smsPage.fills + mmsPage.fills;
        clickReSend(road, *b);
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown.at(0).buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(shown.at(1).text, said);
        EXPECT_EQ(smsPage.fills + mmsPage.fills, fillsBefore);
        EXPECT_EQ(holder.result(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive.isNull());
    }
}

// A row whose request went out whole and whose answer never came, or was
// the service's server error, may have arrived as much as one of a killed
// job: "重发" asks about it on both records, and 否 leaves it out.
TEST_F(SentRecordsTest, ReSendAsksBeforeRowsWhoseAnswerNeverCame)
{
    // What the clients write for a server error after the whole request.
    auto serverError = [](const QString &description) {
        return vq::SentResult({{u"result"_s, u"-1"_s},
                               {u"description"_s, description},
                               {vq::ReplyLostName, u"1"_s},
                               {vq::ReplyAnsweredName, u"1"_s}});
    };
    const QString lost = u"发送失败:未收到应答:协议错误状态码：-1(可能已送达)"_s;
    sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, lost, 1, u"一对一"_s);
    sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"13900000002"_s, u"发送失败:余额不足"_s, 1, u"一对一"_s);
    sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"13900000003"_s, serverError(u"服务不可用状态码：500"_s), 1,
        u"一对一"_s);
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"13900000001"_s,
        u"发送失败:未收到应答:HTTP 504状态码:-1002(可能已送达)"_s);
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"13900000002"_s,
        u"发送失败:余额不足"_s);
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:10:10"_s, u"13900000003"_s,
        serverError(u"HTTP 500状态码:-1002"_s));
    vq::test::SmsPageStandIn smsPage;
    vq::test::MmsPageStandIn mmsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    vq::mms::SetMmsPackageTarget(&mmsPage);
    for (const bool isMms : {false, true}) {
        SCOPED_TRACE(isMms ? "MMS" : "SMS");
        QDialog holder;
        TVqSentListBrowser *b = isMms ? new TVqMmsSentListBrowser(&holder) : new TVqSentListBrowser(&holder);
        (new QVBoxLayout(&holder))->addWidget(b);
        load(*b, u"提交时间 >= '2015-01-02'"_s);
        ASSERT_EQ(b->RowCount(), 3);
        b->SelectAll();
        vq::PushMessageBoxAnswer(QMessageBox::No);
        b->sui->r_Send->click();
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        // each named as what happened, an MMS row written before its
        // server error read as the SMS one's too
        EXPECT_EQ(shown.first().text,
                  u"选中的记录中有1个号码的%1已提交而未收到应答(发送中断或应答丢失)、1个号码的%1已提交而服务返回错误"
                  u"(HTTP 500),可能已经送达,重发时会再收到一次。\r\r“是”全部重发,“否”不重发这2个号码,“取消”不重发。"_s
                      .arg(isMms ? u"彩信"_s : u"短信"_s));
        EXPECT_EQ(isMms ? mmsPage.numbers : smsPage.numbers, QStringList{u"13900000002"_s});
        smsPage.numbers.clear();
    }
}


// A failed row searched and re-sent once still reads failed: "重发" of it
// again (the SMS and MMS records and the list's "一对一重发") asks first when
// its number has, since that row, a successful row of the same message —
// the same text, or for MMS a package of the same bytes (every job archives
// its own copy) — and names the rows that may have arrived in the same box.
// The later rows are not in the list, as after a search for 失败.
TEST_F(SentRecordsTest, ReSendAsksBeforeNumbersSentTheSameMessageSince)
{
    const QString package = u"20150102\\101010123.tms"_s;
    auto archive = [&](const QString &path, const QByteArray &bytes) {
        const QString file = vq::mms::ArchivedPackagePath(path);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    archive(package, "package one");
    archive(u"20150102\\120000000.tms"_s, "package one"); // the same package sent again
    archive(u"20150102\\120000001.tms"_s, "package two");

    enum class Later { None, SuccessSame, SuccessOther, FailureSame, InFlightAndSuccessSame };
    const QString checked = u"2015-01-02 10:00:00"_s;
    auto write = [&](Road road, Later later) {
        vq::test::execute(*logs, u"delete from 短信发送表"_s);
        vq::test::execute(*logs, u"delete from 彩信发送表"_s);
        auto row = [&](const QString &time, const QString &number, const QString &result, bool other = false) {
            if (road == Road::Mms)
                mms(u"春节"_s, other ? u"20150102\\120000001.tms"_s
                                     : time == checked ? package : u"20150102\\120000000.tms"_s,
                    time, number, result);
            else
                sms(other ? u"另一条"_s : u"取件码 1234"_s, time, number, result, 1, u"一对一"_s);
        };
        // 13900000001 had the message before: that does not count
        row(u"2015-01-02 09:00:00"_s, u"13900000001"_s, road == Road::Mms ? u"提交成功"_s : u"发送短信成功"_s);
        row(checked, u"13900000001"_s, u"发送失败:发送中断"_s);
        row(checked, u"13900000002"_s, u"发送失败:发送中断"_s);
        if (later == Later::InFlightAndSuccessSame)
            row(checked, u"13900000003"_s, SSentMayHaveArrived);
        const QString success = road == Road::Mms ? u"发送成功"_s : u"发送短信成功"_s;
        switch (later) {
        case Later::None:
            break;
        case Later::SuccessSame:
        case Later::InFlightAndSuccessSame:
            row(u"2015-01-02 12:00:00"_s, u"13900000001"_s, success);
            break;
        case Later::SuccessOther:
            row(u"2015-01-02 12:00:00"_s, u"13900000001"_s, success, true);
            break;
        case Later::FailureSame:
            row(u"2015-01-02 12:00:00"_s, u"13900000001"_s, u"发送失败:余额不足"_s);
            break;
        }
    };

    vq::test::SmsPageStandIn smsPage;
    vq::test::MmsPageStandIn mmsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    vq::mms::SetMmsPackageTarget(&mmsPage);
    const QString sentSince = u"选中的记录中有1个号码之后已发送成功同一内容的%1,重发时会再收到一次。\r\r"
                              "“是”全部重发,“否”不重发这1个号码,“取消”不重发。"_s;
    const QString both = u"选中的记录中有1个号码的%1已提交而未收到应答(发送中断或应答丢失),可能已经送达;"
                         "1个号码之后已发送成功同一内容的%1。重发时这些号码会再收到一次。\r\r"
                         "“是”全部重发,“否”不重发这2个号码,“取消”不重发。"_s;
    const QStringList two{u"13900000001"_s, u"13900000002"_s};
    const QStringList second{u"13900000002"_s};
    const QStringList three{u"13900000001"_s, u"13900000002"_s, u"13900000003"_s};
    struct Case
    {
        Later later;
        QMessageBox::StandardButton answer; // NoButton: no question
        QString question;                    // %1: 短信, 彩信
        QStringList filled;                  // empty: nothing filled
    };
    const QList<Case> cases{
        {Later::None, QMessageBox::NoButton, {}, two},
        {Later::SuccessSame, QMessageBox::Yes, sentSince, two},
        {Later::SuccessSame, QMessageBox::No, sentSince, second},
        {Later::SuccessSame, QMessageBox::Cancel, sentSince, {}},
        {Later::SuccessOther, QMessageBox::NoButton, {}, two},
        {Later::FailureSame, QMessageBox::NoButton, {}, two},
        {Later::InFlightAndSuccessSame, QMessageBox::Yes, both, three},
        {Later::InFlightAndSuccessSame, QMessageBox::No, both, second},
        {Later::InFlightAndSuccessSame, QMessageBox::Cancel, both, {}},
    };
    for (const Road road : {Road::Sms, Road::Mms, Road::List}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "road " << int(road) << ", later " << int(c.later) << ", answer "
                                            << int(c.answer));
            write(road, c.later);
            QDialog holder;
            TUIListBrowser *b = reSendBrowser(road, holder);
            load(*b, u"提交时间 = "_s + QuotedStr(checked));
            b->SelectAll();
            if (c.answer != QMessageBox::NoButton)
                vq::PushMessageBoxAnswer(c.answer);
            smsPage.numbers.clear();
            smsPage.fills = 0;
            mmsPage.numbers.clear();
            mmsPage.fills = 0;
            clickReSend(road, *b);
            const auto shown = vq::TakeShownMessageBoxes();
            if (c.question.isEmpty()) {
                EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
            } else {
                ASSERT_EQ(shown.size(), 1);
                EXPECT_EQ(shown.first().text, c.question.arg(road == Road::Mms ? u"彩信"_s : u"短信"_s));
                EXPECT_EQ(shown.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            }
            const int fills = road == Road::Mms ? mmsPage.fills : smsPage.fills;
            QStringList numbers = road == Road::Mms ? mmsPage.numbers : smsPage.numbers;
            numbers.sort();
            EXPECT_EQ(fills, c.filled.isEmpty() ? 0 : 1);
            EXPECT_EQ(numbers, c.filled);
        }
    }
}

// The issue's own case at the size of a large search: 3,000 failed rows of
// one text, 357 of whose numbers were re-sent it with success since; the
// question counts those 357 and 否 sends to the other 2,643.
TEST_F(SentRecordsTest, ReSendOfThousandsOfRowsFindsTheNumbersSentSince)
{
    onLogsFile(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO 短信发送表(手机号码, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
        "SELECT printf('139%08d', i), '取件码 1234', '2015-01-02 10:00:00', '发送失败:发送中断', '一对多', 1 FROM n "
        "UNION ALL SELECT printf('139%08d', i * 8), '取件码 1234', '2015-01-02 12:00:00', '发送短信成功', '一对多', 1 "
        "FROM n WHERE i < 357");
    vq::test::SmsPageStandIn page;
    vq::SetVqSmsSenderPage(&page);
    QDialog holder;
    auto *b = new TVqSentListBrowser(&holder);
    (new QVBoxLayout(&holder))->addWidget(b);
    load(*b, u"发送结果 like '%失败%'"_s);
    ASSERT_EQ(b->RowCount(), 3000);
    b->sui->cb_failure->click();
    vq::PushMessageBoxAnswer(QMessageBox::No);
    b->sui->r_Send->click();
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.startsWith(u"选中的记录中有357个号码之后已发送成功"_s)) << shown.first().text.toStdString();
    ASSERT_EQ(page.numbers.size(), 3000 - 357);
    for (const QString &number : std::as_const(page.numbers))
        EXPECT_TRUE(number.right(8).toInt() % 8 != 0 || number.right(8).toInt() >= 357 * 8) << number.toStdString();
}

// A log that cannot be read while the re-send looks for later rows: the
// error is shown and nothing is filled, on every road.
TEST_F(SentRecordsTest, AReSendWhoseLogCannotBeReadFillsNothing)
{
    sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, u"发送失败:发送中断"_s);
    mms(u"春节"_s, u"20150102\\101010123.tms"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, u"发送失败:发送中断"_s);
    vq::test::SmsPageStandIn smsPage;
    vq::test::MmsPageStandIn mmsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    vq::mms::SetMmsPackageTarget(&mmsPage);
    for (const Road road : {Road::Sms, Road::Mms, Road::List}) {
        SCOPED_TRACE(int(road));
        QDialog holder;
        TUIListBrowser *b = reSendBrowser(road, holder);
        load(*b, u"提交时间 >= '2015-01-02'"_s);
        ASSERT_EQ(b->RowCount(), 1);
        b->SelectAll();
        const bool mmsRows = road == Road::Mms;
        onLogsFile(mmsRows ? "ALTER TABLE 彩信发送表 RENAME TO 别的表" : "ALTER TABLE 短信发送表 RENAME TO 别的表");
        clickReSend(road, *b);
        onLogsFile(mmsRows ? "ALTER TABLE 别的表 RENAME TO 彩信发送表" : "ALTER TABLE 别的表 RENAME TO 短信发送表");
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().icon, QMessageBox::Critical) << shown.first().text.toStdString();
        EXPECT_EQ(smsPage.fills + mmsPage.fills, 0);
        EXPECT_EQ(holder.result(), 0);
    }
}

// The question as the user sees it over the SMS records: it names how many
// numbers may have arrived and what each answer does, and reads whole.
TEST_F(SentRecordsTest, ScreenshotReSendQuestionNamesTheRowsThatMayHaveArrived)
{
    const QStringList results{SSentMayHaveArrived, SSentMayHaveArrived, u"发送失败:发送中断"_s};
    for (int i = 0; i < results.size(); ++i)
        sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"1390000000%1"_s.arg(i + 1), results[i]);
    vq::test::SmsPageStandIn smsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    const auto shown = reSendPictured(u"提交时间 >= '2015-01-02'"_s, 3, u"resend-may-have-arrived"_s,
                                      QMessageBox::Cancel);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, u"选中的记录中有2个号码的短信已提交而未收到应答(发送中断或应答丢失),可能已经送达,重发时会再收到一次。\r\r"
                    "“是”全部重发,“否”不重发这2个号码,“取消”不重发。"_s);
    EXPECT_EQ(smsPage.fills, 0) << "取消 fills nothing";
}

// The one box when both apply: the numbers that may have arrived and those
// sent the same text since, each counted, and what each answer does.
TEST_F(SentRecordsTest, ScreenshotReSendQuestionNamesTheNumbersSentSince)
{
    sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"13900000001"_s, SSentMayHaveArrived);
    for (int i = 2; i <= 4; ++i)
        sms(u"取件码 1234"_s, u"2015-01-02 10:00:00"_s, u"1390000000%1"_s.arg(i), u"发送失败:发送中断"_s);
    for (int i = 2; i <= 3; ++i)
        sms(u"取件码 1234"_s, u"2015-01-02 11:00:00"_s, u"1390000000%1"_s.arg(i), u"发送短信成功"_s);
    vq::test::SmsPageStandIn smsPage;
    vq::SetVqSmsSenderPage(&smsPage);
    const auto shown = reSendPictured(u"发送结果 like '%失败%'"_s, 4, u"resend-sent-since"_s, QMessageBox::No);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, u"选中的记录中有1个号码的短信已提交而未收到应答(发送中断或应答丢失),可能已经送达;"
                                  "2个号码之后已发送成功同一内容的短信。重发时这些号码会再收到一次。\r\r"
                                  "“是”全部重发,“否”不重发这3个号码,“取消”不重发。"_s);
    EXPECT_EQ(smsPage.numbers, QStringList{u"13900000004"_s}) << "否 leaves the three out";
}

// A job killed at the instant its request is out (the crash point after the
// request is written), in a process of its own over this test's program
// folder: the one-to-one page, the sheet sender and the MMS page. Read after
// that "restart", the row of the request in flight stands apart from the
// rows never tried, and "重发" of the failed rows asks about it first; "否"
// sends the others.
class KilledInFlightTest : public SentRecordsTest
{
protected:
    // `path` the child's --path; `killedAt` the request in flight, which
    // goes to `inFlight` receivers.
    void killThenReSend(const QString &path, int receivers, int killedAt, bool mmsRecords, int inFlight)
    {
        if (!vq::CrashPointsCompiled())
            GTEST_SKIP() << "built without the crash points";
        vq::test::FakeService service;
        service.addAccount(u"tester"_s, u"secret"_s, 1000000, 1000000);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VQ_CRASH_AT"_s, u"request-written@"_s + QString::number(killedAt));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VQ_SMS_PAGE_JOB),
                    {folder.path(), QString::number(service.port()), QString::number(receivers), u"--path"_s, path});
        ASSERT_TRUE(child.waitForFinished(vq::test::WaitCeilingMs));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child never reached its crash point";
        ASSERT_EQ(child.exitCode(), SIGKILL);
        // The request in flight was written whole before the child died; the
        // service may finish reading it a moment after the child has gone.
        const QString page = mmsRecords ? u"SendMMS"_s : u"api/send.aspx"_s;
        EXPECT_TRUE(vq::test::waitUntil([&] { return service.requests(page).size() >= killedAt; }));
        EXPECT_EQ(service.requests(page).size(), killedAt);

        const QString table = mmsRecords ? u"彩信发送表"_s : u"短信发送表"_s;
        EXPECT_EQ(count(u"select count(*) from "_s + table + u" where 发送结果 = "_s
                        + vq::db::QuotedStr(SSentMayHaveArrived)),
                  inFlight);
        EXPECT_GT(count(u"select count(*) from "_s + table + u" where 发送结果 = '发送失败:发送中断'"_s), 0)
            << "rows never tried";
        vq::test::SmsPageStandIn smsPage;
        vq::test::MmsPageStandIn mmsPage;
        vq::SetVqSmsSenderPage(&smsPage);
        vq::mms::SetMmsPackageTarget(&mmsPage);
        QDialog holder;
        TVqSentListBrowser *b = mmsRecords ? new TVqMmsSentListBrowser(&holder) : new TVqSentListBrowser(&holder);
        (new QVBoxLayout(&holder))->addWidget(b);
        load(*b, u"提交时间 >= '2000-01-01'"_s);
        ASSERT_EQ(b->RowCount(), receivers);
        QStringList sentBefore, neverTried;
        for (const TVqListItem &item : b->QueryResults()) {
            const QString result = item.Value(u"发送结果"_s);
            if (result == SSentMayHaveArrived)
                sentBefore.append(item.Value(u"手机号码"_s));
            else if (!result.contains(u"成功"_s))
                neverTried.append(item.Value(u"手机号码"_s));
        }
        neverTried.sort();
        b->sui->cb_failure->click();
        vq::PushMessageBoxAnswer(QMessageBox::No);
        b->sui->r_Send->click();
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().text.startsWith(u"选中的记录中有%1个号码"_s.arg(inFlight)))
            << shown.first().text.toStdString();
        QStringList filled = mmsRecords ? mmsPage.numbers : smsPage.numbers;
        filled.sort();
        EXPECT_EQ(filled, neverTried) << "否 leaves out the receivers of the request in flight";
        for (const QString &m : sentBefore)
            EXPECT_FALSE(filled.contains(m)) << m.toStdString();
    }
};

TEST_F(KilledInFlightTest, OneToOnePage)
{
    killThenReSend(u"one"_s, 6, 3, false, 1);
}

TEST_F(KilledInFlightTest, SheetSender)
{
    killThenReSend(u"sheet"_s, 6, 3, false, 1);
}

TEST_F(KilledInFlightTest, MmsPage)
{
    killThenReSend(u"mms"_s, 450, 2, true, 200);
}

TEST_F(SentRecordsTest, SearchHelpersLookIntoTheLogs)
{
    TVqSentSearchHelper sms;
    EXPECT_EQ(sms.Table()->Name, u"短信发送表"_s);
    EXPECT_EQ(sms.Database, TVqDBHelper::Instance()->Logs());
    EXPECT_EQ(sms.DateFields(), QStringList{u"提交时间"_s});
    std::unique_ptr<TUIListBrowser> made(sms.BrowserPrototype(nullptr));
    EXPECT_TRUE(qobject_cast<TVqSentListBrowser *>(made.get()));
    TVqMmsSentSearchHelper mms;
    EXPECT_EQ(mms.Table()->Name, u"彩信发送表"_s);
    std::unique_ptr<TUIListBrowser> made2(mms.BrowserPrototype(nullptr));
    EXPECT_TRUE(qobject_cast<TVqMmsSentListBrowser *>(made2.get()));
}

// ---------------------------------------------------------------------------
// Received messages

class ReceiveBoxTest : public SentRecordsTest
{
protected:
    void fill()
    {
        received(u"13900000001"_s, u"好的"_s, u"2015-01-01 00:00:00"_s, false, u"张三"_s);
        received(u"13900000001"_s, u"好的"_s, u"2015-01-01 12:30:00"_s, false, u"张三"_s);
        received(u"13900000002"_s, u"收到"_s, u"2015-01-01 23:59:59"_s, true, u"李四"_s);
        received(u"13900000003"_s, u"明天见"_s, u"2015-01-02 00:00:00"_s, false);
        received(u"10086"_s, u"话费提醒"_s, u"2015-01-01 08:00:00"_s, false);
        received(u"13900000002"_s, u"再见"_s, u"2014-12-31 23:59:59"_s, false, u"李四"_s);
    }
    void search(TVqReceiveListBrowser &b, QRadioButton *kind)
    {
        kind->click();
        b.rui->dt_Begin->setDate(QDate(2015, 1, 1));
        b.rui->dt_End->setDate(QDate(2015, 1, 1));
        b.rui->t_Search->click();
        ASSERT_TRUE(waitLoaded(b));
        ASSERT_TRUE(b.LoadError().isEmpty()) << b.LoadError().toStdString();
    }
    static QStringList times(const TUIListBrowser &b)
    {
        QStringList out;
        for (const TVqListItem &item : b.QueryResults())
            out.append(item.Value(u"接收时间"_s));
        out.sort();
        return out;
    }
};

TEST_F(ReceiveBoxTest, OneDayTakesItsWholeDayAndTheKindChosen)
{
    fill();
    TVqReceiveListBrowser b;
    b.DisplayFields() = {u"手机号码"_s, u"接收内容"_s, u"接收时间"_s};
    EXPECT_EQ(b.Title(), u"接收记录"_s);
    EXPECT_TRUE(b.rui->rb_Unread->isChecked());
    EXPECT_EQ(b.rui->dt_Begin->date(), QDate::currentDate().addDays(-90));
    search(b, b.rui->rb_Unread);
    EXPECT_EQ(times(b), (QStringList{u"2015-01-01 00:00:00"_s, u"2015-01-01 08:00:00"_s, u"2015-01-01 12:30:00"_s}));
    search(b, b.rui->rb_Read);
    EXPECT_EQ(times(b), QStringList{u"2015-01-01 23:59:59"_s});
    search(b, b.rui->rb_All);
    EXPECT_EQ(times(b).size(), 4);
    b.ui->lv_List->selectRow(0);
    const QString text = b.GetItem(0)->Value(u"接收内容"_s);
    EXPECT_EQ(b.rui->FDetailGroup->title(), u"内容(共%1字)"_s.arg(text.size()));
}

TEST_F(ReceiveBoxTest, MarkAsReadTakesTheCheckedMessagesOnly)
{
    fill();
    TVqReceiveListBrowser b;
    search(b, b.rui->rb_Unread);
    b.rui->r_SetMark->click();
    auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, u"请选择记录，然后在设为已读!"_s);

    // the noon message of 张三; his midnight message with the same text stays unread
    for (int i = 0; i < b.RowCount(); ++i)
        b.GetItem(i)->SetChecked(b.GetItem(i)->Value(u"接收时间"_s) == u"2015-01-01 12:30:00"_s);
    b.rui->r_SetMark->click();
    EXPECT_EQ(column(*logs, u"select 接收时间 from 短信接收表 where 是否已阅='1' order by 接收时间"_s),
              (QStringList{u"2015-01-01 12:30:00"_s, u"2015-01-01 23:59:59"_s}));
    EXPECT_EQ(b.RowCount(), 3); // shown as it was until the next search
    search(b, b.rui->rb_Unread);
    EXPECT_EQ(b.RowCount(), 2);
}

// Each sender once, read as written ("8613900000004" is 13900000004); a
// sender that is no mobile number is named, once.
TEST_F(ReceiveBoxTest, ReplyAddsEachMobileSenderOnce)
{
    fill();
    received(u"8613900000004"_s, u"在吗"_s, u"2015-01-01 09:00:00"_s, false, u"王五"_s);
    received(u"10086"_s, u"流量提醒"_s, u"2015-01-01 09:30:00"_s, false);
    vq::test::SmsPageStandIn page;
    page.numbers = {u"13900000002"_s};
    page.names = {u"李四"_s};
    page.text = u"旧内容"_s;
    vq::SetVqSmsSenderPage(&page);
    QDialog holder;
    auto *b = new TVqReceiveListBrowser(&holder);
    (new QVBoxLayout(&holder))->addWidget(b);
    search(*b, b->rui->rb_All);
    b->rui->cb_SelectAll->click();
    EXPECT_EQ(checkedNumbers(*b).size(), 6);
    vq::TakeShownMessageBoxes();
    b->rui->r_Send->click();
    QStringList numbers = page.numbers;
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{u"13900000001"_s, u"13900000002"_s, u"13900000004"_s}));
    EXPECT_EQ(page.names.size(), 3);
    EXPECT_EQ(page.names.value(page.numbers.indexOf(u"13900000004"_s)), u"王五"_s);
    EXPECT_TRUE(page.text.isEmpty());
    EXPECT_EQ(holder.result(), int(QDialog::Accepted));
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, u"已载入3个号码,1个未载入:1个不是手机号码\n“10086”(只有5位数字,手机号码是11位)"_s);

    // unchecking "全选" inverts the marks
    b->rui->cb_SelectAll->click();
    EXPECT_TRUE(checkedNumbers(*b).isEmpty());
    b->rui->cb_selectInvert->click();
    EXPECT_EQ(checkedNumbers(*b).size(), 6);
}

// Checked senders none of which is a mobile number: nothing is added, and
// the message names them.
TEST_F(ReceiveBoxTest, ReplyToNoMobileSenderNamesThem)
{
    fill();
    vq::test::SmsPageStandIn page;
    vq::SetVqSmsSenderPage(&page);
    TVqReceiveListBrowser b;
    search(b, b.rui->rb_All);
    for (int i = 0; i < b.RowCount(); ++i)
        b.GetItem(i)->SetChecked(!vq::IsMobileNumber(b.GetItem(i)->Value(u"手机号码"_s)));
    vq::TakeShownMessageBoxes();
    b.rui->r_Send->click();
    EXPECT_EQ(page.fills, 0);
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, u"选中的记录中没有可以回复的手机号码!\n“10086”(只有5位数字,手机号码是11位)"_s);
    vq::SetVqSmsSenderPage(nullptr);
}

TEST_F(ReceiveBoxTest, DeletesRemoveSentSum)
{
    fill();
    TVqReceiveListBrowser b;
    search(b, b.rui->rb_All);
    touchSentSum();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b.Delete(0);
    vq::TakeShownMessageBoxes();
    EXPECT_FALSE(QFile::exists(DataPath + u"sent.sum"_s));
    EXPECT_EQ(count(u"select count(*) from 短信接收表"_s), 5);
}

using SentRecordsScreenshot = ReceiveBoxTest;

VQ_SCREENSHOT_TEST(SentRecordsScreenshot, SentRecords)
{
    const QString text = u"【物业】本周六上午9点停水检修，请提前储水，谢谢配合。"_s;
    const QStringList names{u"王建国"_s, u"李娜"_s, u"赵敏"_s, u"周杰"_s, u"陈晓"_s, u"刘洋"_s};
    // one answered with a server error, as the client writes it
    const QString serverError = vq::SentResult({{u"result"_s, u"-1"_s},
                                                {u"description"_s, u"服务不可用状态码：500"_s},
                                                {vq::ReplyLostName, u"1"_s},
                                                {vq::ReplyAnsweredName, u"1"_s}});
    for (int i = 0; i < names.size(); ++i)
        sms(text, u"2015-01-06 09:30:12"_s, u"1381234567%1"_s.arg(i),
            i == 3 ? u"发送失败:号码错误"_s : i == 5 ? serverError : u"发送短信成功"_s, 1, u"一对多"_s, {}, names.at(i));
    QDialog window;
    window.resize(550, 400);
    auto *b = new TVqSentListBrowser(&window);
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    window.layout()->addWidget(b);
    load(*b, u"提交时间 >= '2015-01-06'"_s);
    b->sui->cb_failure->click();
    b->ui->lv_List->selectRow(1);
    b->ui->lv_List->setColumnWidth(0, 140);
    b->ui->lv_List->setColumnWidth(1, 90);
    vq::test::screenshot(&window, u"sent-records"_s);
    EXPECT_TRUE(window.isVisible());
}

VQ_SCREENSHOT_TEST(SentRecordsScreenshot, MmsSentRecords)
{
    const QStringList names{u"王建国"_s, u"李娜"_s, u"赵敏"_s, u"周杰"_s};
    for (int i = 0; i < names.size(); ++i)
        mms(u"新春贺卡"_s, u"20150106\\093012345.tms"_s, u"2015-01-06 09:30:12"_s, u"1381234567%1"_s.arg(i),
            i == 2 ? u"发送失败"_s : u"发送成功"_s, names.at(i));
    QDialog window;
    window.resize(550, 360);
    auto *b = new TVqMmsSentListBrowser(&window);
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    window.layout()->addWidget(b);
    b->DisplayFields() = {u"手机号码"_s, u"机主姓名"_s, u"彩信主题"_s, u"发送结果"_s};
    b->Load(u"提交时间 >= '2015-01-06'"_s);
    ASSERT_TRUE(waitLoaded(*b));
    b->sui->cb_sucuess->click();
    b->ui->lv_List->setColumnWidth(0, 140);
    vq::test::screenshot(&window, u"mms-sent-records"_s);
}

VQ_SCREENSHOT_TEST(SentRecordsScreenshot, ReceiveBox)
{
    received(u"13812345678"_s, u"收到，明天上午十点准时到会议室。"_s, u"2015-01-06 09:12:40"_s, false, u"王建国"_s);
    received(u"13698765432"_s, u"好的，谢谢提醒！"_s, u"2015-01-06 09:20:05"_s, false, u"李娜"_s);
    received(u"15011112222"_s, u"请问停水大概到几点结束？"_s, u"2015-01-06 10:03:18"_s, true, u"赵敏"_s);
    received(u"18900001111"_s, u"TD"_s, u"2015-01-06 11:45:00"_s, false, QString());
    received(u"13512349876"_s, u"已取件，谢谢。"_s, u"2015-01-06 16:58:31"_s, true, u"周杰"_s);
    TVqReceiveListBrowser b;
    b.resize(820, 440);
    b.DisplayFields() = {u"手机号码"_s, u"机主姓名"_s, u"接收内容"_s, u"接收时间"_s, u"是否已阅"_s};
    b.rui->rb_All->click();
    b.rui->dt_Begin->setDate(QDate(2015, 1, 1));
    b.rui->dt_End->setDate(QDate(2015, 1, 6));
    b.rui->t_Search->click();
    ASSERT_TRUE(waitLoaded(b));
    b.GetItem(1)->SetChecked(true);
    b.ui->lv_List->selectRow(2);
    b.ui->lv_List->setColumnWidth(0, 120);
    b.ui->lv_List->setColumnWidth(1, 80);
    b.ui->lv_List->setColumnWidth(2, 280);
    b.ui->lv_List->setColumnWidth(3, 150);
    vq::test::screenshot(&b, u"receive-box"_s);
}

} // namespace
