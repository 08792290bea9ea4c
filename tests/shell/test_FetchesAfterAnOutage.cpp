// SPDX-License-Identifier: GPL-3.0-or-later
// The background fetches against a service that stays away: a worker whose
// request waited out the whole wait makes no further request (its later
// steps end after that one wait, not one wait each); another worker, later,
// tries again.
#include "FakeService.h"
#include "FaultyForwarder.h"
#include "MainFormTimings.h"
#include "NetTestGuard.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

TEST(FetchesAfterAnOutage, AWorkerStopsAskingAfterOneWaitAndTheNextWorkerAsksAgain)
{
    vq::test::NetTestGuard guard;
    vq::test::FakeService service;
    ASSERT_TRUE(service.isRunning());
    service.addAccount(u"tester"_s, u"secret"_s, 321);
    const QString user = CurrentUser();
    const QString password = CurrentPassword();
    CurrentUser = u"tester"_s;
    CurrentPassword = u"secret"_s;
    const auto restore = qScopeGuard([&] {
        CurrentUser = user;
        CurrentPassword = password;
    });
    vq::test::FaultyForwarder forwarder(service.port());
    vq::test::NetTestGuard::target(forwarder.port());
    vq::setNetTimeouts({2000, 3000, 300});
    forwarder.refuseConnections();

    vq::NameValueList waitedOut, later;
    std::thread([&] {
        waitedOut = vq::shell::Invoke(vq::pages::Query, vq::requests::Query());
        // The service is back, but this worker's steps do not ask again.
        forwarder.allowConnections();
        later = vq::shell::Invoke(vq::pages::Query, vq::requests::Query());
    }).join();
    EXPECT_EQ(waitedOut.value(vq::ReplyUnreachedName),
              u"连续0.3秒无法连接：连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s.arg(forwarder.port()));
    EXPECT_EQ(later.lines(), waitedOut.lines());
    EXPECT_TRUE(service.requests(vq::pages::Query).isEmpty());

    vq::NameValueList next;
    std::thread([&] { next = vq::shell::Invoke(vq::pages::Query, vq::requests::Query()); }).join();
    EXPECT_EQ(next.value(u"result"_s), u"0"_s);
    EXPECT_EQ(next.value(u"balance"_s), u"321"_s);
    EXPECT_EQ(service.requests(vq::pages::Query).size(), 1);
}

} // namespace
