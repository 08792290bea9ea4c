// SPDX-License-Identifier: GPL-3.0-or-later
// Every sending page, its second request meeting a network blip (its reply
// lost, held until the page has given up on it, or its connection refused
// until the job has ended), then the page's own send pressed again on the
// same form, answered 取消, 否 and 是 in turn; then "重发" of the rows the
// blip left failed, from the sent records, answered 取消, 否 and 是, and the
// page it fills sent. Counted at the fake service: nobody gets a message
// twice unless the user said 是 to the question, and the history holds a row
// for every message the service took. Each page and blip is a test of its
// own, in a program folder of its own. (The kill at every instant, and the
// resume question after it, 确定 and 取消, are the table of test_SendCrash.)
#include "SendPathFixture.h"

#include "FaultyForwarder.h"
#include "MmsTestUtil.h"
#include "NetTestGuard.h"
#include "ProgramFolder.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "ShownCells.h"
#include "SmsPageServices.h"
#include "TestFiles.h"
#include "WaitUntil.h"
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
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

enum class Blip { LostReply, HeldReply, Refused, FirstRefused };

struct SendAgainCase
{
    Path path;
    Blip blip;
};

const char *const BlipNames[] = {"ReplyLost", "ReplyHeld", "ConnectionRefused", "FirstConnectionRefused"};

std::string CaseName(const testing::TestParamInfo<SendAgainCase> &info)
{
    return std::string(PathTestNames[int(info.param.path)]) + "_" + BlipNames[int(info.param.blip)];
}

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

// The question before a page sends again what it sent, as the user reads it.
QString PageQuestion(int mayHaveArrived, int taken, const QString &what)
{
    QString q = u"接收号码中有"_s;
    if (taken == 0)
        q += u"%1个号码的%2已提交而未收到应答(发送中断或应答丢失),可能已经送达,重发时会再收到一次。"_s.arg(mayHaveArrived).arg(what);
    else if (mayHaveArrived == 0)
        q += u"%1个号码已发送成功同一内容的%2,重发时会再收到一次。"_s.arg(taken).arg(what);
    else
        q += u"%1个号码的%3已提交而未收到应答(发送中断或应答丢失),可能已经送达;%2个号码已发送成功同一内容的%3。重发时这些号码会再收到一次。"_s
                 .arg(mayHaveArrived)
                 .arg(taken)
                 .arg(what);
    return q + u"\r\r“是”全部重发,“否”不重发这%1个号码,“取消”不发送。"_s.arg(mayHaveArrived + taken);
}

// The question before "重发" of rows whose numbers have had the message
// since.
QString ReSendQuestion(int taken, const QString &what)
{
    return u"选中的记录中有%1个号码之后已发送成功同一内容的%2,重发时会再收到一次。\r\r“是”全部重发,“否”不重发这%1个号码,“取消”不重发。"_s
        .arg(taken)
        .arg(what);
}

class SendAgain : public ForwardedSendPathTest, public testing::WithParamInterface<SendAgainCase>
{
protected:
    void SetUp() override
    {
        ForwardedSendPathTest::SetUp();
        // Only a held reply is given up on by the page's read time-out (the
        // forwarder holds it until the job has ended). Every other request
        // waits for its answer as long as a busy machine takes: a slow
        // answer taken for a lost one would fail a message the blip never hit.
        // A refusal lasts to the job's end: with no wait to try again its
        // requests fail plainly (one that outlasts a wait stops the job:
        // test_OutageEndsJob).
        const bool refused = GetParam().blip == Blip::Refused || GetParam().blip == Blip::FirstRefused;
        setNetTimeouts({2000, GetParam().blip == Blip::HeldReply ? 2000 : 10 * 60 * 1000, refused ? 0 : 300});
    }

    // The page of the path with the three receivers, ready to send.
    void prepare(Path path) { openPath(path, Numbers); }

    // Messages the service took, by number, since the case began.
    std::map<QString, int> taken(Path path) const { return SendPathTest::taken(path, Numbers); }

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

    static int rowCount(Path path)
    {
        QStringList count;
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select count(*) from "_s + (path == Path::Mms ? u"彩信发送表"_s : u"短信发送表"_s), {&count});
        return count.value(0).toInt();
    }
};

TEST_P(SendAgain, APagesOwnSendNeverRepeatsAMessageUnaskedAndEveryTakenMessageHasItsRow)
{
    const Path path = GetParam().path;
    const Blip blip = GetParam().blip;
    // The MMS page posts its three receivers in one request.
    const bool mms = path == Path::Mms;
    const QString what = mms ? u"彩信"_s : u"短信"_s;
    const QByteArray request = mms ? "SendMMS" : "api/send.aspx";
    const int hit = mms ? 1 : 2;
    switch (blip) {
    case Blip::LostReply:
        forwarder->aim(ForwarderFault::loseReply(hit, request));
        break;
    case Blip::HeldReply:
        forwarder->aim(ForwarderFault::holdReply(hit, request));
        break;
    case Blip::Refused:
        // After the first request's answer (the MMS page's one request:
        // from the start) every connection is refused until the job ends.
        forwarder->aim(mms ? ForwarderFault::refuseNext() : ForwarderFault::refuseAfter(hit - 1, request));
        break;
    case Blip::FirstRefused:
        forwarder->aim(ForwarderFault::refuseNext());
        break;
    }
    prepare(path);
    ASSERT_FALSE(HasFatalFailure());
    // A job whose one connection cannot be opened ends before its first
    // request: nothing goes, nothing is kept as sent.
    const bool firstRefused = blip == Blip::FirstRefused || (mms && blip == Blip::Refused);
    const bool reached = blip == Blip::LostReply || blip == Blip::HeldReply;
    // The messages the blip failed: a lost or held reply's may have
    // arrived; a refusal fails every request made while it lasts (to the
    // job's end), and none of them left.
    const QStringList hitNumbers = mms || firstRefused ? Numbers
                                   : reached            ? QStringList{Numbers[1]}
                                                        : Numbers.mid(1);

    // The job: the blip fails only the requests it hits.
    QList<ShownMessageBox> boxes = press(path, {QMessageBox::No});
    ASSERT_FALSE(boxes.isEmpty());
    const QString end = boxes.last().text;
    if (blip == Blip::HeldReply) {
        // The page gave up on it (its job has ended), maybe before the
        // service had answered it: the counts below wait for the answer the
        // forwarder holds. Now it may go.
        ASSERT_TRUE(forwarder->waitForHeld(1, vq::test::WaitCeilingMs));
        forwarder->releaseHeld();
    }
    if (blip == Blip::LostReply) {
        EXPECT_EQ(forwarder->withheld(), 1) << "the page saw the loss only after the service's answer";
    }
    if (!reached) {
        EXPECT_TRUE(forwarder->refusing());
        forwarder->allowConnections();
    }
    const std::map<QString, int> first = taken(path);
    // Numbers the service took, or may have: the page asks before it sends
    // them again. A refused connection's message never left.
    int tookFirst = 0;
    for (const QString &m : Numbers) {
        const bool blipped = hitNumbers.contains(m);
        EXPECT_EQ(first.at(m), blipped && !reached ? 0 : 1)
            << m.toStdString() << "; the forwarder read " << forwarder->requests() << " requests, passed "
            << forwarder->passed() << ", answered " << forwarder->answered() << ", withheld " << forwarder->withheld()
            << "; the service had " << service.requests(QString::fromLatin1(request)).size();
        tookFirst += first.at(m) > 0 && !blipped ? 1 : 0;
    }
    EXPECT_EQ(recorded(path), first) << "a row for every message the service took";
    // The sheet sender's rows say what became of each.
    if (path == Path::Sheet) {
        const QStringList outcomes = firstRefused ? QStringList(3, u"未发送(发送中止)"_s)
                                     : reached    ? QStringList{u"成功"_s, u"可能已送达"_s, u"成功"_s}
                                                  : QStringList{u"成功"_s, u"失败"_s, u"失败"_s};
        for (int i = 0; i < Numbers.size(); ++i)
            EXPECT_EQ(cellShown(sheetForm->ui->lv_Preview, i, 4), outcomes[i]) << Numbers[i].toStdString();
    }
    // Every receiver the job posted has its row; those of receivers never
    // posted (the job ended before them) go: the page keeps them.
    EXPECT_EQ(rowCount(path), firstRefused && !mms ? 0 : 3);
    // The end box: what was taken, what failed and why, and apart from both
    // what may have arrived.
    const int mayHaveArrived = reached ? int(hitNumbers.size()) : 0;
    const QString refusedAt = u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s.arg(forwarder->port());
    const QString askDetails = u"\r\r是否查看详细信息？"_s;
    if (reached && !mms) {
        // Nothing failed outright: the one not answered is not among the failures.
        EXPECT_EQ(end, u"发送短信完毕: \r\r共成功发送2条短信\r\r1条未收到应答,可能已送达,重发前会询问"_s + askDetails);
    } else if (reached) {
        // Its one request's reply never came: nothing failed, all may have arrived.
        EXPECT_EQ(end, u"彩信提交完成: \r\r3条未收到应答,可能已送达,重发前会询问"_s + askDetails);
    } else if (mms) {
        EXPECT_TRUE(end.startsWith(u"彩信提交失败：\r  "_s + refusedAt)) << end.toStdString();
        EXPECT_TRUE(end.endsWith(askDetails)) << end.toStdString();
    } else if (firstRefused) {
        EXPECT_TRUE(end.startsWith(u"发送失败:\r\r原因:"_s + refusedAt)) << end.toStdString();
    } else {
        EXPECT_TRUE(end.startsWith(u"发送短信完毕: \r\r共成功发送1条短信\r\r失败2条短信,首个失败原因: "_s + refusedAt))
            << end.toStdString();
        EXPECT_TRUE(end.endsWith(askDetails)) << end.toStdString();
    }
    if (!reached) {
        EXPECT_FALSE(end.contains(u"可能已送达"_s)) << end.toStdString();
    }

    // The question before the page's own send names what the earlier job
    // took and what may have arrived; 否 is its default.
    const int asked = mayHaveArrived + tookFirst;
    if (asked > 0) {
        // 取消 at the question: nothing goes.
        boxes = press(path, {QMessageBox::Cancel});
        ASSERT_EQ(boxes.size(), path == Path::Sheet ? 1 : 2);
        EXPECT_EQ(boxes.last().text, PageQuestion(mayHaveArrived, tookFirst, what)) << boxes.last().text.toStdString();
        EXPECT_EQ(boxes.last().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(boxes.last().defaultButton, QMessageBox::No);
        EXPECT_EQ(taken(path), first);
    }

    // 否: only what the service never had goes.
    QList<QMessageBox::StandardButton> answers;
    if (asked > 0)
        answers.append(QMessageBox::No);
    if (asked < Numbers.size())
        answers.append(QMessageBox::No); // the end box
    boxes = press(path, answers);
    const std::map<QString, int> second = taken(path);
    for (const QString &m : Numbers)
        EXPECT_EQ(second.at(m), 1) << "after 否: " << m.toStdString();
    EXPECT_EQ(recorded(path), second);

    // 是: everyone again, as the user said.
    // Nothing has answered what may have arrived: it is asked about as such.
    boxes = press(path, {QMessageBox::Yes, QMessageBox::No});
    ASSERT_GE(boxes.size(), 2);
    EXPECT_EQ(boxes[boxes.size() - 2].text, PageQuestion(mayHaveArrived, 3 - mayHaveArrived, what));
    EXPECT_EQ(boxes[boxes.size() - 2].defaultButton, QMessageBox::No);
    const std::map<QString, int> third = taken(path);
    for (const QString &m : Numbers)
        EXPECT_EQ(third.at(m), 2) << "after 是: " << m.toStdString();
    EXPECT_EQ(recorded(path), third);

    // "重发" of the rows the blip left failed (a job refused before its
    // first request left none): their numbers have had the message since,
    // and a lost or held reply's may have arrived, so it asks.
    if (firstRefused)
        return;
    sheetForm.reset();
    page = std::make_unique<TVqSmsSender>();
    page->resize(900, 300);
    page->show();
    if (mms)
        page->ui->pg_Main->setCurrentWidget(page->ui->tab_Mms);
    // The sent records find a job's package copy in the program's folder.
    // The browser keeps its column settings in the data folder.
    const QString savedAppPath = std::exchange(AppPath, platform::programFolder());
    const QString savedDataPath = std::exchange(DataPath, folder.path() + u"data/"_s);
    const auto restorePaths = qScopeGuard([&] {
        AppPath = savedAppPath;
        DataPath = savedDataPath;
    });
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
    EXPECT_EQ(TakeShownMessageBoxes().size(), 0) << "nothing offered to the new page";
    int failedRows = 0;
    for (int i = 0; i < records->RowCount(); ++i) {
        TVqListItem *row = records->GetItem(i);
        const QString result = row->Value(u"发送结果"_s);
        const bool failed = !(mms ? MmsSucceeded(result) : SmsSucceeded(result));
        row->SetChecked(failed);
        if (failed) {
            ++failedRows;
            EXPECT_TRUE(hitNumbers.contains(row->Value(u"手机号码"_s).trimmed()))
                << row->Value(u"手机号码"_s).toStdString();
        }
    }
    ASSERT_EQ(failedRows, hitNumbers.size());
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
        // 否 leaves every checked row out (each may have arrived), and the
        // user is told that nothing was sent again; 取消 ends with no word.
        ASSERT_EQ(boxes.size(), answer == QMessageBox::No ? 2 : 1) << "重发 " << (answer == QMessageBox::No ? "否" : "取消");
        if (answer == QMessageBox::No)
            EXPECT_EQ(boxes.last().text, u"选中的%1条记录都已留下不发(可能已送达或之后已发送成功),没有重发任何记录。"_s.arg(hitNumbers.size()))
                << boxes.last().text.toStdString();
        EXPECT_EQ(boxes.first().text, ReSendQuestion(int(hitNumbers.size()), what)) << boxes.first().text.toStdString();
        EXPECT_EQ(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(boxes.first().defaultButton, QMessageBox::No);
        EXPECT_EQ(receivers(), 0) << "nothing filled";
    }
    PushMessageBoxAnswer(QMessageBox::Yes);
    reSend->click();
    EXPECT_EQ(TakeShownMessageBoxes().size(), 1);
    ASSERT_EQ(receivers(), hitNumbers.size()) << "重发 是 fills the page";
    press(mms ? Path::Mms : Path::OneToMany, {QMessageBox::No});
    const std::map<QString, int> fourth = taken(path);
    for (const QString &m : Numbers)
        EXPECT_EQ(fourth.at(m), third.at(m) + (hitNumbers.contains(m) ? 1 : 0)) << "after 重发 是: " << m.toStdString();
    EXPECT_EQ(recorded(path), fourth);
}

// The MMS page's one request is its first: its first connection refused is
// the refusal of its request.
const SendAgainCase Cases[] = {
    {Path::OneToMany, Blip::LostReply},   {Path::OneToMany, Blip::HeldReply},
    {Path::OneToMany, Blip::Refused},     {Path::OneToMany, Blip::FirstRefused},
    {Path::OneToOne, Blip::LostReply},    {Path::OneToOne, Blip::HeldReply},
    {Path::OneToOne, Blip::Refused},      {Path::OneToOne, Blip::FirstRefused},
    {Path::Sheet, Blip::LostReply},       {Path::Sheet, Blip::HeldReply},
    {Path::Sheet, Blip::Refused},         {Path::Sheet, Blip::FirstRefused},
    {Path::Mms, Blip::LostReply},         {Path::Mms, Blip::HeldReply},
    {Path::Mms, Blip::Refused},
};
INSTANTIATE_TEST_SUITE_P(EveryPageAndBlip, SendAgain, testing::ValuesIn(Cases), CaseName);

// While a request waits to try a connection that was refused, the page's
// progress line says so; the test lets the connections in once it does,
// and the job sends everything, once.
class RetryWaitShown : public SendAgain
{
protected:
    QLabel *progressLine(Path path) const
    {
        if (path == Path::Sheet)
            return sheetForm->ui->StatusPanel1;
        return path == Path::Mms ? page->MmsPage()->ui->p_Progress : page->ui->StatusPanel1;
    }
};

TEST_P(RetryWaitShown, TheProgressLineSaysTheRequestWaitsAndTheJobGoesOn)
{
    const Path path = GetParam().path;
    // A budget no run waits out: only the test ends the refusal.
    setNetTimeouts({2000, 2000, 600000});
    prepare(path);
    ASSERT_FALSE(HasFatalFailure());
    forwarder->refuseConnections();
    if (path != Path::Sheet)
        PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No);
    sendButton(path)->click();
    static const QRegularExpression waiting(u"^连接中断，正在重试\\(\\d+\\)…$"_s);
    ASSERT_TRUE(waitUntil([&] { return waiting.match(progressLine(path)->text()).hasMatch(); }))
        << progressLine(path)->text().toStdString();
    forwarder->allowConnections();
    ASSERT_TRUE(waitUntil([&] { return sendButton(path)->isEnabled() && !running(path); }));
    const QList<ShownMessageBox> boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_FALSE(boxes.last().text.contains(u"失败"_s)) << boxes.last().text.toStdString();
    const std::map<QString, int> times = taken(path);
    for (const QString &m : Numbers)
        EXPECT_EQ(times.at(m), 1) << m.toStdString();
    EXPECT_EQ(recorded(path), times);
}

const SendAgainCase WaitCases[] = {
    {Path::OneToOne, Blip::FirstRefused},
    {Path::Sheet, Blip::FirstRefused},
    {Path::Mms, Blip::FirstRefused},
};
INSTANTIATE_TEST_SUITE_P(EveryPage, RetryWaitShown, testing::ValuesIn(WaitCases), CaseName);

} // namespace
