// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What 发送结果 reads for each way the send of a number ends, as the program
// writes it: the reply the client makes of what the fake service on
// 127.0.0.1 (or a port nothing listens on) does, turned into the row's text
// by vq::SentResult, and the mark of a job cut off while its request was out.
// For the tests of what the lists show of these rows.

#include "FakeService.h"
#include "NetTestGuard.h"
#include "RawServer.h"
#include "SentResult.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QScopeGuard>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vq::test {

struct SentCause
{
    std::string name;
    QString result;
};

// Every cause, SMS rows or MMS rows; the first is the accepted send.
inline std::vector<SentCause> SentCauseResults(bool mms)
{
    FakeService service;
    NetTestGuard guard;
    const bool useIp = UseIP;
    const QString user = CurrentUser(), password = CurrentPassword(), mmsAddress = MmsServerAddr();
    auto restore = qScopeGuard([&] {
        UseIP = useIp;
        CurrentUser = user;
        CurrentPassword = password;
        MmsServerAddr = mmsAddress;
    });
    service.addAccount(QStringLiteral("tester"), QStringLiteral("secret"));
    CurrentUser = QStringLiteral("tester");
    CurrentPassword = QStringLiteral("secret");
    UseIP = true;
    MmsServerAddr = QString();
    // a silent service is given up on soon
    setNetTimeouts({3000, 300, 0});
    const int closedPort = unusedPort();
    const QString page = mms ? QStringLiteral("SendMMS") : vq::pages::Send;
    const struct
    {
        const char *name;
        std::optional<FakeFailure> failure;
        bool listening;
    } outcomes[] = {
        {"accepted", std::nullopt, true},
        {"reply lost", FakeFailure::cutReply(0), true},
        {"time-out", FakeFailure::hang(), true},
        {"connection refused", std::nullopt, false},
        {"error reply", FakeFailure::resultCode(QStringLiteral("2"), QStringLiteral("余额不足,请充值后再发送")), true},
        {"HTTP error", FakeFailure::httpStatus(500), true},
    };
    std::vector<SentCause> causes;
    for (const auto &o : outcomes) {
        service.clearFailures();
        if (o.failure)
            service.failNext(page, *o.failure);
        NetTestGuard::target(o.listening ? service.port() : closedPort);
        NameValueList reply;
        if (mms) {
            TVqMmsClient::InvokeWebService(QStringLiteral("13800000000"), QStringLiteral("通知"), {}, "x", reply);
        } else {
            TUTHttpClient hc;
            TVqSmsClient client(&hc);
            NameValueList request = UserRequest();
            request.setValue(QStringLiteral("mobiles"), QStringLiteral("13800000000"));
            request.setValue(QStringLiteral("content"), QStringLiteral("明天上午九点开会"));
            client.InvokeService(page, request, reply);
        }
        service.releaseHangs();
        causes.push_back({o.name, SentResult(reply)});
    }
    // a job cut off while its request was out
    causes.push_back({"cut off", SSentMayHaveArrived});
    return causes;
}

} // namespace vq::test
