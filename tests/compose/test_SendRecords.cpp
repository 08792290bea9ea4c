// SPDX-License-Identifier: GPL-3.0-or-later
// What the send paths write into "短信发送表" against the fake service:
// every text recorded as it was sent, whatever placeholders it looks like,
// one row per send; a row the sheet sender cannot write said in its
// summary; a COMMIT that fails rolled back, never left open.
#include "SmsPageFixture.h"

#include "QtPrinters.h"

#include "SmsSenderPrivate.h"
#include "TestFiles.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ui_ui_SmsSender.h"
#include "ut_Consts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

// Texts that hold what QString::arg and the like read as places to fill.
const QStringList PlaceholderTexts{u"%1"_s,       u"a%8b"_s,         u"%2%1"_s,
                                   u"100%"_s,     u"%%"_s,           u"打折%1起 A"_s,
                                   u"涨5%3天 B"_s, u"O'Brien [x] “q” %8 D"_s, u"a%2b%1c E"_s};

class SendRecords : public SmsPageTest
{
protected:
    void TearDown() override
    {
        form.reset();
        SmsPageTest::TearDown();
    }

    // The sheet sender with `rows` (number, text) opened from a
    // comma-separated file, the two columns chosen.
    TVqFormExcel &sheetForm(const QList<QStringList> &rows)
    {
        const QString path = writeCsvSheet(folder.path(), rows);
        form = std::make_unique<TVqFormExcel>();
        form->show();
        PushFileDialogAnswer(path);
        form->ui->b_Select->click();
        EXPECT_TRUE(waitUntil([&] { return !form->Reading(); }));
        form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
        form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
        return *form;
    }

    void sendSheet()
    {
        PushMessageBoxAnswer(QMessageBox::No);
        form->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
    }

    // A new SMS page sends `text` to `number`, one to many or one to one.
    void sendFromPage(const QString &number, const QString &text, bool oneToOne)
    {
        newPage();
        QApplication::clipboard()->setText(number);
        page->ui->N8->trigger();
        ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
        page->ui->rb_OneToOne->setChecked(oneToOne);
        page->ui->rb_OneToMore->setChecked(!oneToOne);
        page->ui->m_Content->setPlainText(text);
        PushMessageBoxAnswer(QMessageBox::Yes);
        PushMessageBoxAnswer(QMessageBox::No);
        page->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
    }

    static QStringList rows(const QString &sql)
    {
        QStringList a, b;
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(sql, {&a, &b});
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] += u'|' + b.value(i);
        return a;
    }

    // What the service was sent, as "number|text", by number.
    QStringList sent() const
    {
        QStringList out;
        for (const auto &r : service.requests(u"api/send.aspx"_s))
            out.append(r.field(u"mobiles"_s) + u'|' + r.field(u"content"_s));
        out.sort();
        return out;
    }

    // Runs `sql` on the log file in SQLite's own words.
    static void onLogFile(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db::TVqDBHelper::Instance()->Logs()->FileName()).constData(), &db),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::unique_ptr<TVqFormExcel> form;
};

TEST_F(SendRecords, EveryTextIsRecordedAsItWasSentFromTheSheet)
{
    QList<QStringList> sheet;
    QStringList expected;
    for (qsizetype i = 0; i < PlaceholderTexts.size(); ++i) {
        const QString number = QString::number(13800000001LL + i);
        sheet.append({number, PlaceholderTexts[i]});
        expected.append(number + u'|' + PlaceholderTexts[i]);
    }
    sheetForm(sheet);
    ASSERT_EQ(form->SrcContent(), PlaceholderTexts);
    TakeShownMessageBoxes();
    sendSheet();
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(rows(u"select 手机号码, 发送内容 from 短信发送表 order by 手机号码"_s), expected);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"发送短信完毕: \r\r共成功发送%1条短信\r\r是否查看详细信息？"_s.arg(expected.size()));
}

TEST_F(SendRecords, EveryTextIsRecordedAsItWasSentFromTheSmsPage)
{
    QStringList expected;
    qint64 number = 13800000001LL;
    for (const bool oneToOne : {false, true}) {
        for (const QString &text : PlaceholderTexts) {
            // the page refuses quotes and square brackets in its text
            if (text.contains(u'\'') || text.contains(u'['))
                continue;
            SCOPED_TRACE((text + (oneToOne ? u" 一对一"_s : u" 一对多"_s)).toStdString());
            const QString n = QString::number(number++);
            sendFromPage(n, text, oneToOne);
            expected.append(n + u'|' + text);
            QStringList boxes;
            for (const auto &b : TakeShownMessageBoxes())
                boxes.append(b.text);
            EXPECT_EQ(boxes.value(1), u"发送短信完毕: \r\r共成功发送1条短信\r\r是否查看详细信息？"_s) << boxes.join(u" / "_s).toStdString();
        }
    }
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(rows(u"select 手机号码, 发送内容 from 短信发送表 order by 手机号码"_s), expected);
}

// Every connection opened from here on checks foreign keys, so a deferred
// one fails the COMMIT of a transaction that broke it.
int CheckForeignKeys(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

// A COMMIT of the sheet sender that fails is rolled back by the transaction
// guard: the rows before the first request leave nothing sent and nothing
// recorded; a reply's result leaves that row as marked before its request
// (failed, may have arrived) and the job goes on
// with the next (a transaction left open would take the next results with
// it).
TEST_F(SendRecords, ASheetSendersFailedCommitIsRolledBack)
{
    onLogFile("create table vq_parent(id integer primary key);"
              "create table vq_child(pid integer references vq_parent(id) deferrable initially deferred)");
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&CheckForeignKeys));
    auto cancel = qScopeGuard([] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&CheckForeignKeys)); });
    const struct
    {
        const char *what;
        const char *trigger; // breaks the deferred key for the second number
        bool refuseSecond; // the service refuses the second number
        int requests;
        QStringList results;
        QString summary; // the start of the end box
    } cases[] = {
        {"the rows written before the first request",
         "create trigger vq_break after insert on 短信发送表 when new.手机号码 = '13800000002' "
         "begin insert into vq_child(pid) values(99); end",
         false,
         0,
         {},
         u"发送失败:\r\r原因:发送记录未能写入（"_s},
        {"a reply's result",
         "create trigger vq_break after update on 短信发送表 when new.手机号码 = '13800000002' "
         "and new.发送结果 not like '%(可能已送达)' begin insert into vq_child(pid) values(99); end",
         false,
         3,
         {u"发送短信成功"_s, SSentMayHaveArrived, u"发送短信成功"_s},
         u"发送短信完毕: \r\r共成功发送3条短信\r\r已发送但未能写入发送记录1条短信,原因: "_s},
        // the refused message was not sent: a failure, not a message sent without its row
        {"the result of a refused message",
         "create trigger vq_break after update on 短信发送表 when new.手机号码 = '13800000002' "
         "and new.发送结果 not like '%(可能已送达)' begin insert into vq_child(pid) values(99); end",
         true,
         3,
         {u"发送短信成功"_s, SSentMayHaveArrived, u"发送短信成功"_s},
         u"发送短信完毕: \r\r共成功发送2条短信\r\r失败1条短信,首个失败原因: 余额不足\r\r是否查看详细信息？"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A form of its own per case: a form asks before it sends again
        // what its earlier job got out.
        sheetForm({{u"13800000001"_s, u"一"_s}, {u"13800000002"_s, u"二"_s}, {u"13800000003"_s, u"三"_s}});
        onLogFile("delete from 短信发送表; drop trigger if exists vq_break");
        onLogFile(c.trigger);
        service.clearRequests();
        service.clearFailures();
        if (c.refuseSecond) {
            service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
            service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s));
        }
        TakeShownMessageBoxes();
        sendSheet();
        EXPECT_EQ(int(service.requests(u"api/send.aspx"_s).size()), c.requests);
        QStringList results;
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(u"select 发送结果 from 短信发送表 order by 手机号码"_s, {&results});
        EXPECT_EQ(results, c.results);
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.startsWith(c.summary)) << boxes[0].text.toStdString();
        // nothing is held: another connection writes at once
        EXPECT_EQ(db->ExecuteNonQuery(u"insert into vq_parent(id) values(1)"_s), 1);
        db->ExecuteNonQuery(u"delete from vq_parent"_s);
    }
}

} // namespace
