// SPDX-License-Identifier: GPL-3.0-or-later
// The account header after jobs: each job's end asks the service for the
// balances again, and the answers need not come in the order they were
// asked. The header shows the balances after the latest job.
#include "ProgramWindowsFixture.h"

#include "ui_SmsSender.h"
#include "ut_Vorqnet.h"
#include "Named.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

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
            [page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }, 30000));
    }
    static QString header() { return named<QWidget>(main(), "pb_UserInfo")->toolTip(); }
};

TEST_F(HeaderBalances, AnEarlierAnswerComingLastLeavesTheLatestBalances)
{
    // the held answer is waited for as long as the test holds it
    const vq::NetTimeouts before = vq::netTimeouts();
    vq::setNetTimeouts({before.connectMs, 10 * 60 * 1000, before.retryMs});
    const auto restore = qScopeGuard([&] { vq::setNetTimeouts(before); });
    runProgram([&] {
        TVqSmsSender *page = smsPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([] { return header() == u"tester[测试公司],剩余短信:[1000000]条,彩信:[100]条"_s; }))
            << header().toStdString();

        // The first job's balance request reaches the service, which holds
        // its answer (999998) until the second job's (999995) is shown.
        const qsizetype asked = service.requests(u"api/getinfo.aspx"_s).size();
        service.failNext(u"api/getinfo.aspx"_s, vq::test::FakeFailure::holdReply());
        send(page, {u"13912345670"_s, u"13912345671"_s});
        ASSERT_TRUE(waitUntil([&] { return service.requests(u"api/getinfo.aspx"_s).size() > asked; }));
        send(page, {u"13912345672"_s, u"13912345673"_s, u"13912345674"_s});
        ASSERT_TRUE(waitUntil([] { return header() == u"tester[测试公司],剩余短信:[999995]条,彩信:[100]条"_s; }))
            << header().toStdString();

        const int answers = main()->UserInfoAnswers();
        service.releaseHangs();
        ASSERT_TRUE(waitUntil([&] { return main()->UserInfoAnswers() > answers; }));
        EXPECT_EQ(header(), u"tester[测试公司],剩余短信:[999995]条,彩信:[100]条"_s);
    });
}

} // namespace
