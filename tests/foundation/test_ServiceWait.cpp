// SPDX-License-Identifier: GPL-3.0-or-later
// Requests a window waits for: they run on a worker while the window keeps
// painting and drops the user's input, and end at the transport's time-outs.
#include "SenderFixture.h"
#include "ui_ServiceWait.h"
#include "ut_Base.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;
using vq::test::FakeFailure;

namespace {

class ServiceWaitTest : public vq::test::SenderFixture
{
};

TEST_F(ServiceWaitTest, AnsweredRequestReturnsTheReplyAfterOnePost)
{
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    ASSERT_EQ(service.requests(vq::pages::GetSettings).size(), 1);
    EXPECT_EQ(service.requests().first().field(u"username"_s), u"tester"_s);
    EXPECT_FALSE(vq::WaitingForWork());
}

// A silent service: the window keeps painting and running its timers, a click
// made meanwhile is dropped for good, and the wait ends at the receive time-out.
TEST_F(ServiceWaitTest, SilentServiceEndsAtTheTimeOutWithoutFreezingOrTakingInput)
{
    vq::setNetTimeouts({2000, 700, 0});
    service.failNext(vq::pages::GetSettings, FakeFailure::hang());

    QPushButton button(u"登录"_s);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++clicks; });

    int ticks = 0;
    bool clickedWhileWaiting = false;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, &button, [&] {
        ++ticks;
        if (ticks == 5) {
            EXPECT_TRUE(vq::WaitingForWork());
            QTest::mouseClick(&button, Qt::LeftButton);
            QTest::keyClick(&button, Qt::Key_Space);
            clickedWhileWaiting = true;
        }
    });
    ticker.start();

    QElapsedTimer elapsed;
    elapsed.start();
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    const qint64 ms = elapsed.elapsed();
    ticker.stop();

    EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
    EXPECT_FALSE(reply.value(u"description"_s).isEmpty());
    EXPECT_GE(ms, 600);
    EXPECT_LT(ms, 5000);
    EXPECT_GE(ticks, 10) << "the main thread did not run its timers while waiting";
    EXPECT_TRUE(clickedWhileWaiting);
    QTest::qWait(50); // no held-back click comes
    EXPECT_EQ(clicks, 0) << "input made while waiting reached the window";

    // Once the wait is over, input counts again.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    service.releaseHangs();
}

TEST_F(ServiceWaitTest, WorkHandsResultsToTheMainThreadAndRethrowsItsFailure)
{
    bool handedOnMain = false;
    EXPECT_TRUE(vq::RunWithoutFreezing([&] {
        EXPECT_FALSE(vq::IsMainThread());
        vq::SyncToMainThread([&] { handedOnMain = vq::IsMainThread(); });
    }));
    EXPECT_TRUE(handedOnMain);

    EXPECT_THROW(vq::RunWithoutFreezing([] { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_FALSE(vq::WaitingForWork());
}

// A timer that fires while one request waits may wait for one of its own; the
// outer wait ends after the inner one and the input stays blocked until then.
TEST_F(ServiceWaitTest, NestedWaitsUnwindInOrder)
{
    service.failNext(vq::pages::GetSettings, FakeFailure::slow(300));
    vq::NameValueList inner;
    QTimer::singleShot(50, qApp, [&] { inner = vq::InvokeServiceWaiting(vq::pages::Query, vq::requests::Query()); });
    const vq::NameValueList outer = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    EXPECT_EQ(outer.value(u"result"_s), u"0"_s) << outer.value(u"description"_s).toStdString();
    EXPECT_EQ(inner.value(u"result"_s), u"0"_s) << inner.value(u"description"_s).toStdString();
    EXPECT_EQ(inner.value(u"balance"_s), u"1000"_s);
    EXPECT_FALSE(vq::WaitingForWork());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A modal window that a timer opens while a request waits must be answerable:
// the wait returns only after that window's loop, so blocking its input would
// hold the program for good. The window under it stays blocked.
TEST_F(ServiceWaitTest, ModalWindowOpenedWhileWaitingTakesInput)
{
    QPushButton owner(u"登录"_s);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    int ownerClicks = 0;
    QObject::connect(&owner, &QPushButton::clicked, &owner, [&] { ++ownerClicks; });

    bool closedByClick = false;
    std::atomic<bool> opened{false};
    QTimer::singleShot(50, qApp, [&] {
        QDialog dialog(&owner);
        auto *ok = new QPushButton(u"确定"_s, &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QTimer::singleShot(100, &dialog, [&] {
            QTest::mouseClick(&owner, Qt::LeftButton);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        // Ends the test instead of hanging it when the click is dropped.
        QTimer::singleShot(3000, &dialog, &QDialog::reject);
        opened = true;
        closedByClick = dialog.exec() == QDialog::Accepted;
    });
    EXPECT_TRUE(vq::RunWithoutFreezing([&] {
        for (int i = 0; i < 300 && !opened; ++i)
            QThread::msleep(10);
    }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closedByClick);
    EXPECT_EQ(ownerClicks, 0);
    EXPECT_FALSE(vq::WaitingForWork());
}

TEST_F(ServiceWaitTest, NothingRunsWhileTheProgramStopsItsWorkers)
{
    vq::StopWorkers();
    bool ran = false;
    EXPECT_FALSE(vq::RunWithoutFreezing([&] { ran = true; }));
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    vq::AllowWorkers();
    EXPECT_FALSE(ran);
    EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
    EXPECT_EQ(service.requestCount(), 0);
}

} // namespace
