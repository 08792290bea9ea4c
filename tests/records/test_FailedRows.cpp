// SPDX-License-Identifier: GPL-3.0-or-later
// The rows every send path records when its request fails, against the fake
// service: nothing listening, the service taking the request and the
// connection closing before its answer, the service refusing. Every failed
// row is found by the 发送结果 search "失败" and not by "成功"; only the
// rows of a lost answer read as may-have-arrived, so a re-send asks first.
#include "../compose/MmsTestUtil.h"
#include "OutsideSql.h"
#include "../compose/SmsPageFixture.h"

#include "ListRows.h"
#include "MmsPackageTarget.h"
#include "Named.h"
#include "NetTestGuard.h"
#include "RawServer.h"
#include "ReSendQuestion.h"
#include "TestFiles.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ui_SearchHelper.h"
#include "ui_SmsSender.h"
#include "ut_Consts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

// Sends two numbers along each send path, makes the request fail in a chosen way, and reads back
// what the log tables then hold. The send helpers drive the real pages and return when the job has
// ended, so the rows can be queried straight afterwards. The first test crosses the four paths
// with the three outcomes; the second blocks the write that precedes a request and expects no
// request and no rows. Cases share one log and are kept apart by their phone numbers.
enum class Path { OneToMany, OneToOne, Sheet, Mms };
// Two names are easily confused: with Refused nothing listens on the port, while with Refusal the
// service answers with an error code. ReplyLost lies between them: the request arrives but its
// answer does not.
enum class Outcome { Refused, ReplyLost, Refusal };

class FailedRows : public SmsPageTest
{
protected:
    void TearDown() override
    {
        // The package target set by sendMms is shared beyond the page, so it is emptied here
        // before the base fixture cleans up.
        mms::ClearMmsPackageTarget(mms::MmsPackageTarget());
        SmsPageTest::TearDown();
    }

    void sendFromPage(const QStringList &numbers, bool oneToOne)
    {
        newPage();
        // The numbers enter through the clipboard, one per line, as if pasted by a user. Hiding
        // p_Stats marks the end of that step, and the send must not start earlier.
        QApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
        named<QAction>(page.get(), "N8")->trigger();
        ASSERT_TRUE(waitUntil([&] { return !named<QLabel>(page.get(), "p_Stats")->isVisibleTo(page.get()); }));
        // Both buttons are set because unchecking the active one of an exclusive pair has no
        // effect; whichever call passes true makes the switch.
        named<QRadioButton>(page.get(), "rb_OneToOne")->setChecked(oneToOne);
        named<QRadioButton>(page.get(), "rb_OneToMore")->setChecked(!oneToOne);
        named<QPlainTextEdit>(page.get(), "m_Content")->setPlainText(u"明天上午九点开会"_s);
        // The confirmation opens during the click, so its answer has to be queued first.
        PushMessageBoxAnswer(QMessageBox::Yes);
        named<QPushButton>(page.get(), "b_Send")->click();
        // The click returns before the job is over. Waiting for both the button and the job keeps
        // the caller from reading half-written rows.
        ASSERT_TRUE(waitUntil(
            [&] { return named<QPushButton>(page.get(), "b_Send")->isEnabled() && !page->JobRunning(); }));
    }

    void sendSheet(const QStringList &numbers)
    {
        QList<QStringList> rows;
        for (const QString &n : numbers)
            rows.append({n, u"明天上午九点开会"_s});
        const QString path = writeCsvSheet(folder.path(), rows);
        // The form is local to this helper, so the wait at the end also keeps it alive until
        // sending has finished.
        TVqFormExcel form;
        form.show();
        PushFileDialogAnswer(path);
        named<QPushButton>(&form, "b_Select")->click();
        ASSERT_TRUE(waitUntil([&] { return !form.Reading(); }));
        // F1 and F2 are the first and second columns of the sheet, the number and the text in the
        // rows built above. No message box answer is queued, because this path asks for no
        // confirmation.
        named<QComboBox>(&form, "cb_ColumnMobiles")->setCurrentText(u"F1"_s);
        named<QComboBox>(&form, "cb_ColumConents")->setCurrentText(u"F2"_s);
        named<QPushButton>(&form, "b_Send")->click();
        ASSERT_TRUE(
            waitUntil([&] { return named<QPushButton>(&form, "b_Send")->isEnabled() && !form.Sending(); }));
    }

    void sendMms(const QStringList &numbers)
    {
        newPage();
        TVqMmsSender *mmsPage = page->MmsPage();
        const QString path = folder.path() + u"通知.tms"_s;
        makePackage(path, {{3, QColor(), u"开会"_s}});
        // The package has to be the current target before the send button is clicked, since the
        // page is given no other content.
        mms::MmsPackageTarget()->SetMmsPackage(path, u"通知"_s, false);
        for (const QString &n : numbers)
            named<QComboBox>(mmsPage, "cb_Input")->setEditText(n);
        PushMessageBoxAnswer(QMessageBox::Yes);
        named<QPushButton>(mmsPage, "b_MmsSender")->click();
        ASSERT_TRUE(waitUntil(
            [&] { return named<QPushButton>(mmsPage, "b_MmsSender")->isEnabled() && !mmsPage->JobRunning(); }));
    }

    // The 发送结果 of the rows of `numbers`, by number.
    static QStringList results(const QString &table, const QString &numbers, const QString &where = {})
    {
        // The caller passes the numbers already quoted and joined by commas. Sorting by number
        // gives a fixed order, so two result lists can be compared directly; the numbers
        // themselves are read but not returned.
        QStringList n, r;
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select 手机号码, 发送结果 from "_s + table + u" where 手机号码 in ("_s + numbers + u")"_s
                + (where.isEmpty() ? QString() : u" and "_s + where) + u" order by 手机号码"_s,
            {&n, &r});
        return r;
    }
};

TEST_F(FailedRows, EveryPathRecordsFailuresFoundUnderFailedAndLostRepliesAsMayHaveArrived)
{
    const struct
    {
        Path path;
        const char *name;
    } paths[] = {{Path::OneToMany, "一对多"}, {Path::OneToOne, "一对一"}, {Path::Sheet, "Excel短信"}, {Path::Mms, "彩信"}};
    const struct
    {
        Outcome outcome;
        const char *name;
    } outcomes[] = {{Outcome::Refused, "nothing listens"},
                    {Outcome::ReplyLost, "the service takes it, the answer never comes"},
                    {Outcome::Refusal, "the service refuses"}};
    const int closedPort = unusedPort();
    qint64 next = 13900000000LL;
    for (const auto &p : paths) {
        for (const auto &o : outcomes) {
            SCOPED_TRACE(std::string(p.name) + ", " + o.name);
            const QStringList numbers{QString::number(next), QString::number(next + 1)};
            // Steps of 10 keep the pairs apart: the first case uses 13900000000 and 13900000001,
            // the next 13900000010 and 13900000011. Without this, rows of earlier cases would turn
            // up in later queries on the same table.
            next += 10;
            const bool mms = p.path == Path::Mms;
            const QString page = mms ? u"SendMMS"_s : u"api/send.aspx"_s;
            const QString table = mms ? STableMmsSent : STableSmsSent;
            // Failures and requests left from the previous case would otherwise decide or distort
            // this one.
            service.clearFailures();
            service.clearRequests();
            NetTestGuard::target(o.outcome == Outcome::Refused ? closedPort : service.port());
            if (o.outcome == Outcome::ReplyLost)
                service.failNext(page, FakeFailure::cutReply(0, -1));
            else if (o.outcome == Outcome::Refusal)
                service.failNext(page, FakeFailure::resultCode(u"2"_s, u"余额不足"_s, -1));

            switch (p.path) {
            case Path::OneToMany: sendFromPage(numbers, false); break;
            case Path::OneToOne: sendFromPage(numbers, true); break;
            case Path::Sheet: sendSheet(numbers); break;
            case Path::Mms: sendMms(numbers); break;
            }
            // Discards the boxes of this case, whose wording is not under test here.
            TakeShownMessageBoxes();
            NetTestGuard::target(service.port());

            const QString in = u"'"_s + numbers.join(u"','"_s) + u"'"_s;
            const QStringList rows = results(table, in);
            // the service had the request exactly when something listened
            EXPECT_EQ(service.requests(page).isEmpty(), o.outcome == Outcome::Refused);
            // The count of two is required where the request reached the service. The checks in
            // the loop below apply to whatever rows were found.
            if (o.outcome != Outcome::Refused) {
                EXPECT_EQ(rows.size(), 2) << rows.join(u" / "_s).toStdString();
            }
            for (const QString &r : rows) {
                EXPECT_TRUE(r.startsWith(u"发送失败:"_s)) << r.toStdString();
                if (o.outcome == Outcome::Refusal) {
                    EXPECT_EQ(r, u"发送失败:余额不足"_s);
                }
                // Only a lost answer leaves it open whether the message went out, so the other two
                // outcomes must not read as possibly arrived.
                EXPECT_EQ(MayHaveArrived(TVqListItem::FromData({u"发送结果="_s + r})),
                          o.outcome == Outcome::ReplyLost)
                    << r.toStdString();
            }
            // The search for 失败 must give back the same list as the unfiltered query, and the one
            // for 成功 nothing, so a failed row can be neither missed nor mistaken for a sent one.
            EXPECT_EQ(results(table, in, TUISearchHelper::ToSql(false, u"发送结果"_s, u"失败"_s)), rows);
            EXPECT_TRUE(results(table, in, TUISearchHelper::ToSql(false, u"发送结果"_s, u"成功"_s)).isEmpty());
        }
    }
}

// Runs `sql` on the log file in SQLite's own words.
void onLogFile(const char *sql)
{
    // Works on the file by name, outside the program's own access object. Triggers are stored in
    // the database file, so they also bind the connections the send path uses.
    vq::test::execSql(db::TVqDBHelper::Instance()->Logs()->FileName(), QString::fromUtf8(sql));
}

// Every path that marks its request's rows before sending it follows one
// policy when the mark cannot be written: that request is not sent, the job
// stops, and its one end box says why (no database box per batch). The first
// request's mark is written with the job's rows, so a job stopped there
// leaves no row at all.
TEST_F(FailedRows, AMarkThatCannotBeWrittenStopsTheSendBeforeItsRequest)
{
    const struct
    {
        Path path;
        const char *name;
    } paths[] = {{Path::OneToOne, "一对一"}, {Path::Sheet, "Excel短信"}, {Path::Mms, "彩信"}};
    qint64 next = 13700000000LL;
    for (const auto &p : paths) {
        SCOPED_TRACE(p.name);
        const QStringList numbers{QString::number(next), QString::number(next + 1)};
        next += 10;
        const bool mms = p.path == Path::Mms;
        const QString page = mms ? u"SendMMS"_s : u"api/send.aspx"_s;
        service.clearRequests();
        const QByteArray table = (mms ? STableMmsSent : STableSmsSent).toUtf8();
        // The mark may be written by an update or together with a new row, so both statements get
        // a trigger. The when clause limits the abort to the mark's own text, and other writes go
        // through. The text disk full is the error SQLite hands back, which the end box must
        // repeat.
        for (const char *change : {"update", "insert"})
            onLogFile(("create trigger vq_nomark_" + QByteArray(change) + " before " + change + " on " + table
                       + " when new.发送结果 = '" + SSentMayHaveArrived.toUtf8()
                       + "' begin select raise(abort, 'disk full'); end")
                          .constData());
        // Empties the list of shown boxes so that the count below covers this send alone.
        TakeShownMessageBoxes();
        switch (p.path) {
        case Path::OneToOne: sendFromPage(numbers, true); break;
        case Path::Sheet: sendSheet(numbers); break;
        default: sendMms(numbers); break;
        }
        // The trigger names are the same for each path, so they must be gone before the next round
        // creates them again.
        onLogFile("drop trigger vq_nomark_update");
        onLogFile("drop trigger vq_nomark_insert");
        // No failure is set up at the service in this test, so an empty list means that the job
        // itself held the request back.
        EXPECT_TRUE(service.requests(page).isEmpty());
        QStringList boxes;
        for (const auto &b : TakeShownMessageBoxes())
            boxes.append(b.text);
        // the confirmation (not on the sheet) and the end
        ASSERT_EQ(boxes.size(), p.path == Path::Sheet ? 1 : 2) << boxes.join(u" / "_s).toStdString();
        EXPECT_TRUE(boxes.last().contains(u"发送记录未能写入（"_s)) << boxes.last().toStdString();
        EXPECT_TRUE(boxes.last().contains(u"disk full"_s)) << boxes.last().toStdString();
        EXPECT_TRUE(boxes.last().contains(u"没有发送任何"_s)) << boxes.last().toStdString();
        const QString in = u"'"_s + numbers.join(u"','"_s) + u"'"_s;
        // The mark and the job's rows are written together, so the abort must leave neither number
        // in the table.
        EXPECT_TRUE(results(mms ? STableMmsSent : STableSmsSent, in).isEmpty());
    }
}

} // namespace
