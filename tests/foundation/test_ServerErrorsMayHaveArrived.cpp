// SPDX-License-Identifier: GPL-3.0-or-later
// What the clients make of the service's answer to a whole send: a server
// error (5xx) or an answer that cannot be read after the service took the
// message reads "may have arrived" and is not sent again; a 4xx is a plain
// failure. Counted at the service.
#include "SentResult.h"
#include "SenderFixture.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::NameValueList;
using vq::test::FakeFailure;

namespace {

enum class Client { Form, BatchSender, Mms };

struct AnswerCase
{
    const char *name;
    Client client;
    FakeFailure failure;
    bool taken;         // the service ran the request
    QString result;     // the row's 发送结果
    QString cause = {}; // what the user reads happened to it, when it may have arrived; none when it cannot have
};

std::ostream &operator<<(std::ostream &out, const AnswerCase &c)
{
    return out << c.name;
}

const QString Mobile = u"13800000001"_s;

class ServiceAnswers : public vq::test::SenderFixture, public ::testing::WithParamInterface<AnswerCase>
{
protected:
    // Sends one message to Mobile through the case's client; its reply.
    NameValueList Send(const AnswerCase &c)
    {
        NameValueList reply;
        if (c.client == Client::Mms) {
            service.failNext(u"SendMMS"_s, c.failure);
            vq::TVqMmsClient::InvokeWebService(Mobile, {}, {}, "x", reply);
        } else if (c.client == Client::Form) {
            service.failNext(vq::pages::Send, c.failure);
            vq::TUTHttpClient hc;
            vq::TVqSmsClient client(&hc);
            client.InvokeService(vq::pages::Send, vq::requests::Send({}, {}, u"您好"_s, Mobile), reply);
        } else {
            // A job of two batches: the first one's answer fails, the
            // second goes on as usual.
            service.failNext(vq::pages::Send, c.failure);
            vq::TVqMessageSender sender;
            sender.SetSection(SSmsMobiles, {Mobile, u"13800000002"_s});
            sender.SetSection(SSmsSettings, {SSmsContent + u"=您好"_s, SSmsMode + u"=0"_s,
                                                 SSmsBatchSize + u"=1"_s});
            std::optional<NameValueList> first;
            sender.OnBatchFinished = [&](vq::TVqMessageSender *s) {
                if (!first)
                    first = NameValueList::fromLines(s->SectionCopy(SSmsResult));
            };
            sender.Send();
            EXPECT_EQ(service.timesTaken()[u"13800000002"_s], 1);
            reply = first.value_or(NameValueList());
        }
        return reply;
    }
};

TEST_P(ServiceAnswers, ReadAsTheServiceMayHaveTakenTheMessageOrNot)
{
    const AnswerCase &c = GetParam();
    const NameValueList reply = Send(c);
    EXPECT_EQ(vq::SentResult(reply), c.result);
    EXPECT_EQ(vq::ResultMayHaveArrived(vq::SentResult(reply)), c.taken);
    EXPECT_EQ(vq::MayHaveArrivedCause(vq::SentResult(reply)), c.cause);
    EXPECT_EQ(reply.value(vq::ReplyLostName), c.taken ? u"1"_s : QString());
    // Never sent again: the service has it once, or not at all.
    EXPECT_EQ(service.timesTaken(c.client == Client::Mms)[Mobile], c.taken ? 1 : 0);
}

const AnswerCase answerCases[] = {
    {"FormClient500", Client::Form, FakeFailure::takenThenStatus(500), true,
     u"发送失败:服务不可用状态码：500(可能已送达)"_s, u"服务返回错误(HTTP 500)"_s},
    {"FormClient503", Client::Form, FakeFailure::takenThenStatus(503), true,
     u"发送失败:服务不可用状态码：503(可能已送达)"_s, u"服务返回错误(HTTP 503)"_s},
    {"FormClientUnreadable", Client::Form, FakeFailure::takenThenGarbled(), true,
     u"发送失败:应答数据的编码无效: %ZZ状态码：-1(可能已送达)"_s, u"应答无法读取"_s},
    {"FormClient404", Client::Form, FakeFailure::httpStatus(404), false, u"发送失败:服务不可用状态码：404"_s},
    {"BatchSender500", Client::BatchSender, FakeFailure::takenThenStatus(500), true,
     u"发送失败:服务不可用状态码：500(可能已送达)"_s, u"服务返回错误(HTTP 500)"_s},
    {"BatchSenderUnreadable", Client::BatchSender, FakeFailure::takenThenGarbled(), true,
     u"发送失败:应答数据的编码无效: %ZZ状态码：-1(可能已送达)"_s, u"应答无法读取"_s},
    {"MmsClient500", Client::Mms, FakeFailure::takenThenStatus(500), true,
     u"发送失败:服务不可用状态码：500(可能已送达)"_s, u"服务返回错误(HTTP 500)"_s},
    {"MmsClient503", Client::Mms, FakeFailure::takenThenStatus(503), true,
     u"发送失败:服务不可用状态码：503(可能已送达)"_s, u"服务返回错误(HTTP 503)"_s},
    {"MmsClientUnreadable", Client::Mms, FakeFailure::takenThenGarbled(), true,
     u"发送失败:应答不是SOAP信封状态码：-1002(可能已送达)"_s, u"应答无法读取"_s},
    {"MmsClient404", Client::Mms, FakeFailure::httpStatus(404), false, u"发送失败:服务不可用状态码：404"_s},
};

// Rows of the logs as jobs wrote them, also before an MMS server error
// read as the SMS one's: what each says happened.
TEST(MayHaveArrivedCause, RowsOfEveryKindAndAge)
{
    const struct
    {
        QString row;
        QString cause;
    } rows[] = {
        {u"发送失败:未收到应答:接收数据失败状态码：-1(可能已送达)"_s, u"未收到应答"_s},
        {u"发送失败:未收到应答:HTTP 504状态码:-1002(可能已送达)"_s, u"未收到应答"_s},
        {u"发送失败:发送中断(可能已送达)"_s, u"未收到应答"_s},
        {u"发送失败:服务不可用状态码：502(可能已送达)"_s, u"服务返回错误(HTTP 502)"_s},
        {u"发送失败:HTTP 500状态码:-1002(可能已送达)"_s, u"服务返回错误(HTTP 500)"_s},
        {u"发送失败:HTTP 500状态码：-1002(可能已送达)"_s, u"服务返回错误(HTTP 500)"_s},
        {u"发送失败:应答缺少SendMMSResponse状态码:-1002(可能已送达)"_s, u"应答无法读取"_s},
        {u"发送失败:服务不可用状态码：500"_s, QString()},
        {u"发送失败:发送中断"_s, QString()},
        {u"发送短信成功"_s, QString()},
    };
    for (const auto &r : rows)
        EXPECT_EQ(vq::MayHaveArrivedCause(r.row), r.cause) << r.row.toStdString();
}

// Counted: no answer first, the service's errors by status, unreadable
// answers last, whatever the order met.
TEST(MayHaveArrivedCause, CountedInOneOrder)
{
    vq::MayHaveArrivedCount count;
    count.AddResult(u"发送失败:应答不是SOAP信封状态码:-1002(可能已送达)"_s);
    count.AddResult(u"发送失败:服务不可用状态码：503(可能已送达)"_s);
    count.AddResult(u"发送失败:HTTP 500状态码:-1002(可能已送达)"_s);
    count.AddResult(u"发送失败:服务不可用状态码：503(可能已送达)"_s);
    count.AddResult(u"发送失败:发送中断(可能已送达)"_s);
    count.AddResult(u"发送短信成功"_s);
    EXPECT_EQ(count.Total(), 5);
    EXPECT_EQ(count.Words(u"%1条%2"_s),
              u"1条未收到应答、1条服务返回错误(HTTP 500)、2条服务返回错误(HTTP 503)、1条应答无法读取"_s);
}

INSTANTIATE_TEST_SUITE_P(Faults, ServiceAnswers, ::testing::ValuesIn(answerCases),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

} // namespace
