// SPDX-License-Identifier: GPL-3.0-or-later
// Every sending page, its second request meeting a network blip (its reply
// lost, held past the read time-out, or its connection refused), then the
// page's own send pressed again on the same form, answered 取消, 否 and 是
// in turn; then "重发" of the row the blip left failed, from the sent
// records, answered 取消, 否 and 是, and the page it fills sent. Counted at
// the fake service: nobody gets a message twice unless the user said 是 to
// the question, and the history holds a row for every message the service
// took. (The kill at every instant, and the resume question after it, 确定
// and 取消, are the table of test_SendCrash.)
#include "SmsPageFixture.h"

#include "FaultyForwarder.h"
#include "MmsTestUtil.h"
#include "NetTestGuard.h"
#include "ProgramFolder.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "SmsPageServices.h"
#include "TestFiles.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_SentListBrowser.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

enum class Path { OneToMany, OneToOne, Sheet, Mms };
enum class Blip { LostReply, HeldReply, RefusedOnce, FirstRefused };

const char *const PathNames[] = {"one-to-many", "one-to-one sheet", "sheet sender", "MMS page"};
const char *const BlipNames[] = {"reply lost", "reply held", "connection refused", "first connection refused"};

const QStringList Numbers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};

// The sent records' "重发" fills the SMS page of the test, as the main
// window's link does.
class SmsPageLink : public ISmsSenderPage
{
public:
    TVqSmsSender *page = nullptr;
    bool FillOneToOneReSend(const QStringList &numbers, const QStringList &names, const QStringList &texts) override
    {
        return page && page->FillOneToOneReSend(numbers, names, texts);
    }
    bool FillReSend(const QStringList &numbers, const QStringList &names, const QString &text) override
    {
        return page && page->FillReSend(numbers, names, text);
    }
};

class SendAgain : public SmsPageTest
{
protected:
    void SetUp() override
    {
        SmsPageTest::SetUp();
        service.addAccount(u"tester"_s, u"secret"_s, 1000000, 1000000); // MMS too
        // One receiver per request: the blip hits one message.
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = 1;
        setNetTimeouts({2000, 400, 0});
    }
    void TearDown() override
    {
        sheetForm.reset();
        page.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        setNetTimeouts({});
        SmsPageTest::TearDown();
    }

    // The page of the path with the three receivers, ready to send.
    void prepare(Path path)
    {
        if (path == Path::Sheet) {
            sheetForm = std::make_unique<TVqFormExcel>();
            sheetForm->show();
            QList<QStringList> rows;
            for (const QString &m : Numbers)
                rows.append({m, u"尾号"_s + m.right(1) + u"家长您好"_s});
            PushFileDialogAnswer(writeCsvSheet(folder.path(), rows));
            sheetForm->ui->b_Select->click();
            ASSERT_TRUE(waitUntil([&] { return !sheetForm->Reading(); }));
            sheetForm->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
            sheetForm->ui->cb_ColumConents->setCurrentText(u"F2"_s);
            return;
        }
        page = std::make_unique<TVqSmsSender>();
        page->resize(900, 300);
        page->show();
        if (path == Path::Mms) {
            page->ui->pg_Main->setCurrentWidget(page->ui->tab_Mms);
            TVqMmsSender *mms = page->MmsPage();
            const QString package = folder.path() + u"通知.tms"_s;
            makePackage(package, {{3, QColor(), u"明天开会"_s}});
            mms->SetMmsPackage(package, u"通知"_s, false);
            for (const QString &m : Numbers)
                mms->ui->cb_Input->setEditText(m);
            return;
        }
        if (path == Path::OneToOne) {
            // What the one-to-one sheet hands the page: each number its text.
            QStringList texts;
            for (const QString &m : Numbers)
                texts.append(u"尾号"_s + m.right(1) + u"家长您好"_s);
            page->ui->rb_OneToOne->click();
            page->TakeSheetJob(Numbers, texts, u"{F2}"_s);
            return;
        }
        QApplication::clipboard()->setText(Numbers.join(u"\r\n"_s));
        page->ui->N8->trigger();
        ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
        page->ui->m_Content->setPlainText(u"明天开会"_s);
    }

    QAbstractButton *sendButton(Path path) const
    {
        if (path == Path::Sheet)
            return sheetForm->ui->b_Send;
        if (path == Path::Mms)
            return page->MmsPage()->ui->b_MmsSender;
        return page->ui->b_Send;
    }

    bool running(Path path) const
    {
        if (path == Path::Sheet)
            return sheetForm->Sending();
        return path == Path::Mms ? page->MmsPage()->JobRunning() : page->JobRunning();
    }

    // Presses the path's send button: its confirmation (the pages ask
    // one) answered 是, then `answers` (the question about an earlier job,
    // the end box), and waits for the end.
    void press(Path path, const QList<QMessageBox::StandardButton> &answers)
    {
        if (path != Path::Sheet)
            PushMessageBoxAnswer(QMessageBox::Yes);
        for (const auto answer : answers)
            PushMessageBoxAnswer(answer);
        sendButton(path)->click();
        ASSERT_TRUE(waitUntil([&] { return sendButton(path)->isEnabled() && !running(path); }, 30000));
    }

    // Messages the service took, by number, since the case began.
    std::map<QString, int> taken(Path path) const
    {
        std::map<QString, int> times;
        for (const QString &m : Numbers)
            times[m] = -m_before.value(m);
        for (const auto &[number, count] : service.timesTaken(path == Path::Mms))
            times[number] += count;
        return times;
    }
    void startCounting(Path path)
    {
        m_before.clear();
        for (const auto &[number, times] : taken(path))
            m_before[number] = times;
    }
    QHash<QString, int> m_before;

    // Rows that stand for a message the service took or may have taken
    // (every row but those of plain failures), by number.
    static std::map<QString, int> recorded(Path path)
    {
        QStringList numbers, results;
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(u"select 手机号码, 发送结果 from "_s + (path == Path::Mms ? u"彩信发送表"_s : u"短信发送表"_s),
                        {&numbers, &results});
        std::map<QString, int> rows;
        for (const QString &m : Numbers)
            rows[m] = 0;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (!results[i].startsWith(FailedResult(QString())) || ResultMayHaveArrived(results[i]))
                ++rows[numbers[i]];
        }
        return rows;
    }

    std::unique_ptr<TVqFormExcel> sheetForm;
};

TEST_F(SendAgain, APagesOwnSendNeverRepeatsAMessageUnaskedAndEveryTakenMessageHasItsRow)
{
    for (const Path path : {Path::OneToMany, Path::OneToOne, Path::Sheet, Path::Mms}) {
        for (const Blip blip : {Blip::LostReply, Blip::HeldReply, Blip::RefusedOnce, Blip::FirstRefused}) {
            // The MMS page's one request is its first.
            if (path == Path::Mms && blip == Blip::FirstRefused)
                continue;
            SCOPED_TRACE(std::string(PathNames[int(path)]) + ", " + BlipNames[int(blip)]);
            service.clearRequests();
            db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(
                path == Path::Mms ? u"delete from 彩信发送表"_s : u"delete from 短信发送表"_s);
            FaultyForwarder forwarder(service.port());
            NetTestGuard::target(forwarder.port());
            // The MMS page posts its three receivers in one request.
            const bool mms = path == Path::Mms;
            const QByteArray request = mms ? "SendMMS" : "api/send.aspx";
            const int hit = mms ? 1 : 2;
            // A job whose one connection cannot be opened ends before its
            // first request: nothing goes, nothing is kept as sent.
            const bool firstRefused = blip == Blip::FirstRefused;
            switch (blip) {
            case Blip::LostReply:
                forwarder.aim(ForwarderFault::loseReply(hit, request));
                break;
            case Blip::HeldReply:
                forwarder.aim(ForwarderFault::holdReply(hit, 900, request));
                break;
            case Blip::RefusedOnce:
                forwarder.aim(mms ? ForwarderFault::refuseNext() : ForwarderFault::refuseAfter(hit - 1, request));
                break;
            case Blip::FirstRefused:
                forwarder.aim(ForwarderFault::refuseNext());
                break;
            }
            startCounting(path);
            prepare(path);
            if (HasFatalFailure())
                return;
            const QStringList hitNumbers = mms || firstRefused ? Numbers : QStringList{Numbers[1]};
            const bool reached = blip != Blip::RefusedOnce && !firstRefused;

            // The job: the blip fails only the request it hits.
            press(path, {QMessageBox::No});
            auto boxes = TakeShownMessageBoxes();
            ASSERT_FALSE(boxes.isEmpty());
            const QString end = boxes.last().text;
            std::map<QString, int> first = taken(path);
            // Numbers the service took, or may have: the page asks before it
            // sends them again. A refused connection's message never left.
            QStringList held;
            for (const QString &m : Numbers) {
                const bool blipped = hitNumbers.contains(m);
                EXPECT_LE(first[m], blipped && !reached ? 0 : 1) << m.toStdString();
                // A lost or held reply fails only its own request: the next
                // opens a fresh connection and the rest of the job is taken.
                if (!blipped && reached) {
                    EXPECT_EQ(first[m], 1) << "the rest of the job: " << m.toStdString();
                }
                if (first[m] > 0)
                    held.append(m);
            }
            EXPECT_EQ(recorded(path), first) << "a row for every message the service took";
            // The sheet sender's rows say what became of each.
            if (path == Path::Sheet) {
                for (int i = 0; i < Numbers.size(); ++i) {
                    const bool blipped = hitNumbers.contains(Numbers[i]);
                    const db::SendOutcome outcome = firstRefused             ? db::SendOutcome::NotSent
                                                    : first[Numbers[i]] == 0 ? db::SendOutcome::Failed
                                                    : blipped                  ? db::SendOutcome::MayHaveArrived
                                                                               : db::SendOutcome::Taken;
                    EXPECT_EQ(sheetForm->ui->lv_Preview->topLevelItem(i)->text(4), TVqFormExcel::OutcomeText(outcome))
                        << Numbers[i].toStdString();
                }
            }
            // The end box counts apart what may have arrived.
            const QString line = db::MayHaveArrivedLine(int(hitNumbers.size()));
            ASSERT_FALSE(line.isEmpty());
            EXPECT_TRUE(reached ? end.contains(line) : !end.contains(u"可能已送达"_s)) << end.toStdString();
            if (firstRefused) {
                EXPECT_TRUE(end.startsWith(u"发送失败:\r\r原因:"_s)) << end.toStdString();
            }

            if (!held.isEmpty()) {
                // 取消 at the question: nothing goes.
                press(path, {QMessageBox::Cancel});
                boxes = TakeShownMessageBoxes();
                ASSERT_FALSE(boxes.isEmpty());
                EXPECT_TRUE(boxes.last().text.startsWith(u"接收号码中有"_s)) << boxes.last().text.toStdString();
                EXPECT_EQ(boxes.last().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                EXPECT_EQ(taken(path), first);
            }

            // 否 (nothing to ask: the send itself): only what the service
            // never had goes.
            QList<QMessageBox::StandardButton> answers;
            if (!held.isEmpty())
                answers.append(QMessageBox::No);
            if (held.size() < Numbers.size())
                answers.append(QMessageBox::No); // the end box
            press(path, answers);
            TakeShownMessageBoxes();
            std::map<QString, int> second = taken(path);
            for (const QString &m : Numbers)
                EXPECT_EQ(second[m], 1) << "after 否: " << m.toStdString();
            EXPECT_EQ(recorded(path), second);

            // 是: everyone again, as the user said.
            press(path, {QMessageBox::Yes, QMessageBox::No});
            TakeShownMessageBoxes();
            std::map<QString, int> third = taken(path);
            for (const QString &m : Numbers)
                EXPECT_EQ(third[m], 2) << "after 是: " << m.toStdString();
            EXPECT_EQ(recorded(path), third);

            // "重发" of the rows the blip left failed (a job refused before
            // its first request left none; a refusal fails the requests made
            // while it lasts): their numbers have had the message since, and
            // a lost or held reply's may have arrived, so it asks.
            QStringList failedFirst;
            for (const QString &m : Numbers) {
                if (hitNumbers.contains(m) || first[m] == 0)
                    failedFirst.append(m);
            }
            if (!firstRefused) {
                sheetForm.reset();
                page = std::make_unique<TVqSmsSender>();
                page->resize(900, 300);
                page->show();
                if (mms)
                    page->ui->pg_Main->setCurrentWidget(page->ui->tab_Mms);
                // The sent records find a job's package copy in the program's folder.
                const QString savedAppPath = std::exchange(AppPath, platform::programFolder());
                const auto restoreAppPath = qScopeGuard([&] { AppPath = savedAppPath; });
                SmsPageLink link;
                link.page = page.get();
                SetVqSmsSenderPage(&link);
                const auto unlink = qScopeGuard([] { SetVqSmsSenderPage(nullptr); });
                QDialog holder;
                TVqSentListBrowser *records = mms ? new TVqMmsSentListBrowser(&holder) : new TVqSentListBrowser(&holder);
                (new QVBoxLayout(&holder))->addWidget(records);
                holder.show();
                records->Load(QString());
                ASSERT_TRUE(waitUntil([&] { return !records->IsLoading(); }));
                ASSERT_TRUE(records->LoadError().isEmpty()) << records->LoadError().toStdString();
                int failedRows = 0;
                for (int i = 0; i < records->RowCount(); ++i) {
                    TVqListItem *row = records->GetItem(i);
                    const QString result = row->Value(u"发送结果"_s);
                    const bool failed = !(mms ? MmsSucceeded(result) : SmsSucceeded(result));
                    row->SetChecked(failed);
                    if (failed) {
                        ++failedRows;
                        EXPECT_TRUE(failedFirst.contains(row->Value(u"手机号码"_s).trimmed()))
                            << row->Value(u"手机号码"_s).toStdString();
                    }
                }
                ASSERT_EQ(failedRows, failedFirst.size());
                QPushButton *reSend = records->findChild<QPushButton *>(u"r_Send"_s);
                ASSERT_TRUE(reSend);
                auto receivers = [&] {
                    return int(mms ? page->MmsPage()->MmsSender()->GetSection(SMmsMobiles)->size()
                                   : page->MsgSender()->GetSection(SSmsMobiles)->size());
                };
                for (const auto answer : {QMessageBox::Cancel, QMessageBox::No}) {
                    PushMessageBoxAnswer(answer);
                    reSend->click();
                    boxes = TakeShownMessageBoxes();
                    ASSERT_EQ(boxes.size(), 1) << "重发 " << (answer == QMessageBox::No ? "否" : "取消");
                    EXPECT_EQ(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                    EXPECT_EQ(receivers(), 0) << "nothing filled";
                }
                PushMessageBoxAnswer(QMessageBox::Yes);
                reSend->click();
                EXPECT_EQ(TakeShownMessageBoxes().size(), 1);
                ASSERT_EQ(receivers(), failedFirst.size()) << "重发 是 fills the page";
                press(mms ? Path::Mms : Path::OneToMany, {QMessageBox::No});
                TakeShownMessageBoxes();
                std::map<QString, int> fourth = taken(path);
                for (const QString &m : Numbers)
                    EXPECT_EQ(fourth[m], third[m] + (failedFirst.contains(m) ? 1 : 0)) << "after 重发 是: " << m.toStdString();
                EXPECT_EQ(recorded(path), fourth);
            }

            sheetForm.reset();
            page.reset();
            waitUntil([] { return RunningWorkers() == 0; });
        }
    }
}

} // namespace
