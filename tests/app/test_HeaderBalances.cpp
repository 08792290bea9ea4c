// SPDX-License-Identifier: GPL-3.0-or-later
// The account header after jobs: each job's end asks the service for the
// balances again, and the answers need not come in the order they were
// asked. The header shows the balances after the latest job, and none of
// a request asked before the program went offline.
#include "ProgramWindowsFixture.h"

#include "ui_SmsSender.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"
#include "Named.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using vq::test::named;
using vq::test::waitUntil;

namespace {

class HeaderBalances : public vq::test::ProgramWindowsFixture
{
protected:
    // The page's receivers pasted, a text typed, sent and answered to its end.
    static void send(TVqSmsSender *page, const QStringList &numbers)
    {
        named<QAction>(page, "mi_ReceiversEmpty")->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->MsgSender()->Count() == 0; }));
        QGuiApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
        named<QAction>(page, "N8")->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->MsgSender()->Count() == numbers.size(); }));
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(u"取件通知"_s);
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // 是否确认要发送短信?
        vq::PushMessageBoxAnswer(QMessageBox::No);  // the end's details
        QTest::mouseClick(named<QPushButton>(page, "b_Send"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }));
    }
    static QString header() { return named<QWidget>(main(), "pb_UserInfo")->toolTip(); }
    // Once the start's balances are in the header, a first job (2 numbers)
    // whose balance request reaches the service, which holds its answer
    // (999998) until releaseHangs.
    void sendHoldingTheBalanceAnswer()
    {
        page = smsPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([] { return header() == u"tester[测试公司],剩余短信:[1000000]条,彩信:[100]条"_s; }))
            << header().toStdString();
        const qsizetype asked = service.requests(u"api/getinfo.aspx"_s).size();
        service.failNext(u"api/getinfo.aspx"_s, vq::test::FakeFailure::holdReply());
        send(page, {u"13912345670"_s, u"13912345671"_s});
        ASSERT_TRUE(waitUntil([&] { return service.requests(u"api/getinfo.aspx"_s).size() > asked; }));
    }
    // The same, then offline by the tool bar's state button.
    void sendHoldingTheBalanceAnswerThenGoOffline()
    {
        sendHoldingTheBalanceAnswer();
        ASSERT_FALSE(HasFatalFailure());
        named<QAction>(main(), "ActionChangeState")->trigger();
        ASSERT_EQ(ConnectState, u"脱机"_s);
        EXPECT_EQ(header(), u"您正在脱机使用本软件"_s);
    }
    // Releases the held answer and waits until the window has handled it.
    void releaseTheHeldAnswer()
    {
        const int answers = main()->UserInfoAnswers();
        service.releaseHangs();
        ASSERT_TRUE(waitUntil([&] { return main()->UserInfoAnswers() > answers; }));
    }
    // The held answer is waited for as long as the test holds it.
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        m_timeouts = vq::netTimeouts();
        vq::setNetTimeouts({m_timeouts.connectMs, 10 * 60 * 1000, m_timeouts.retryMs});
    }
    void TearDown() override
    {
        vq::setNetTimeouts(m_timeouts);
        ProgramWindowsFixture::TearDown();
    }

    TVqSmsSender *page = nullptr;

private:
    vq::NetTimeouts m_timeouts;
};

TEST_F(HeaderBalances, AnEarlierAnswerComingLastLeavesTheLatestBalances)
{
    runProgram([&] {
        // The first job's balance answer (999998) is held until the second
        // job's (999995) is shown.
        sendHoldingTheBalanceAnswer();
        ASSERT_FALSE(HasFatalFailure());
        send(page, {u"13912345672"_s, u"13912345673"_s, u"13912345674"_s});
        ASSERT_TRUE(waitUntil([] { return header() == u"tester[测试公司],剩余短信:[999995]条,彩信:[100]条"_s; }))
            << header().toStdString();

        releaseTheHeldAnswer();
        EXPECT_EQ(header(), u"tester[测试公司],剩余短信:[999995]条,彩信:[100]条"_s);
    });
}

// A job's balance request asked just before the program goes offline: its
// answer, held at the service until the header says the program is offline,
// never puts the balances back into it.
TEST_F(HeaderBalances, AnAnswerAskedBeforeGoingOfflineStaysOutOfTheHeader)
{
    runProgram([&] {
        sendHoldingTheBalanceAnswerThenGoOffline();
        ASSERT_FALSE(HasFatalFailure());

        releaseTheHeldAnswer();
        EXPECT_EQ(header(), u"您正在脱机使用本软件"_s);
        EXPECT_TRUE(UserInfo.value(vq::userinfo::SmsBalance).isEmpty());
    });
}

// Offline, then online again before the held answer lands: the login's own
// balance request refused, the old answer still stays out of the header
// (it may be another account's); the next job's answer, asked after coming
// back, fills it.
TEST_F(HeaderBalances, AnAnswerAskedBeforeGoingOfflineStaysOutAfterComingBackOnline)
{
    runProgram([&] {
        sendHoldingTheBalanceAnswerThenGoOffline();
        ASSERT_FALSE(HasFatalFailure());

        const qsizetype asked = service.requests(u"api/getinfo.aspx"_s).size();
        service.failNext(u"api/getinfo.aspx"_s, vq::test::FakeFailure::resultCode(u"-1"_s, u"稍后再试"_s));
        whenLoginDialogShows([](QDialog *d) { logIn(d, u"tester"_s, u"secret"_s, true); });
        named<QAction>(main(), "ActionChangeState")->trigger();
        ASSERT_EQ(ConnectState, u"联机"_s);
        // the login's balance request reached the service and was refused
        ASSERT_TRUE(waitUntil([&] { return service.requests(u"api/getinfo.aspx"_s).size() > asked; }));

        releaseTheHeldAnswer();
        EXPECT_EQ(header(), u"正在获取用户信息..."_s);

        send(smsPage(), {u"13912345672"_s});
        ASSERT_TRUE(waitUntil([] { return header() == u"tester[测试公司],剩余短信:[999997]条,彩信:[100]条"_s; }))
            << header().toStdString();
    });
}

} // namespace
