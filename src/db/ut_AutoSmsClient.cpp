// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_AutoSmsClient.h"

#include "db_Access.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

namespace vq::autosms {

static QString failureText(const std::exception &e)
{
    if (const auto *net = dynamic_cast<const ENetError *>(&e))
        return net->message();
    return vq::db::ExceptionText(e);
}

void TargetServiceHost()
{
    TskNetProxy proxy = NetProxyCopy();
    proxy.Host = ServerHost();
    bool ok = false;
    const int port = ServerPort().toInt(&ok);
    proxy.Port = ok ? port : 80;
    SetNetProxy(proxy);
}

bool TVqSmsClient::InvokeService(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse)
{
    // a lost reply of an earlier request is none of this one's
    AResponse.setValue(ReplyLostName, {});
    AResponse.setValue(ReplyAnsweredName, {});
    AResponse.setValue(ReplyUnreachedName, {});
    AResponse.setValue(ReplyCutName, {});
    // Its answer lost after the service was heard through a proxy that
    // forwards it: the proxy broke off in between (the failure's words).
    const auto markCut = [&](const QString &words) {
        if (FHC->Heard() && AResponse.value(ReplyLostName) == u"1"_s)
            AResponse.setValue(ReplyCutName, words);
    };
    try {
        TargetServiceHost();
        QStringList lines;
        for (qsizetype i = 0; i < ARequest.count(); ++i)
            lines.append(ARequest.nameAt(i) + u'=' + vq::TVqSmsClient::EncodeValue(ARequest.valueAt(i)));
        QStringList body;
        const int status = FHC->Post(ServicePath() + AService, {}, lines, body);
        if (status >= 200 && status <= 299) {
            try {
                vq::TVqSmsClient::ParseReply(body, AResponse);
                if (!AResponse.contains(u"result"_s))
                    throw ENetError(u"应答无效(没有result)"_s);
            } catch (const std::exception &e) {
                // The service had the whole request and garbled its answer:
                // it may have taken it.
                AResponse.setValue(u"result"_s, u"-1"_s);
                AResponse.setValue(u"description"_s, failureText(e));
                AResponse.setValue(ReplyLostName, u"1"_s);
                AResponse.setValue(ReplyAnsweredName, u"1"_s);
                markCut(failureText(e));
            }
        } else {
            AResponse.setValue(u"result"_s, QString::number(status));
            AResponse.setValue(u"description"_s, u"服务不可用"_s);
            // Its server error after the whole request: it may have taken it.
            if (status >= 500) {
                AResponse.setValue(ReplyLostName, u"1"_s);
                AResponse.setValue(ReplyAnsweredName, u"1"_s);
            }
        }
        return true;
    } catch (const std::exception &e) {
        AResponse.setValue(u"result"_s, u"-1"_s);
        AResponse.setValue(u"description"_s, failureText(e));
        // Written whole and never answered: the service may have it.
        const auto *net = dynamic_cast<const ENetError *>(&e);
        if (net && net->replyLost()) {
            AResponse.setValue(ReplyLostName, u"1"_s);
            markCut(failureText(e));
            return true;
        }
        // Tried for the whole wait: the service is away.
        if (net && net->waitedOut())
            AResponse.setValue(ReplyUnreachedName, WaitedOutText(net->waitedMs(), net->message()));
        return false;
    }
}

namespace {
QStringList g_inFlight;
} // namespace

std::mutex &InFlightLock()
{
    static std::mutex lock;
    return lock;
}

QStringList InFlightRows()
{
    return g_inFlight;
}

bool StopSignal::WaitFor(int ms)
{
    std::unique_lock lock(m_lock);
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void StopSignal::Request()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
}

TVqMessageSender::TVqMessageSender(std::shared_ptr<TInfo> FInfo, vq::db::TDBDatabaseManager *logs)
    : FMsgInfo(std::move(FInfo))
    , FLedger(logs)
    , FHC(std::make_unique<TUTHttpClient>())
    , FSmsClient(std::make_unique<TVqSmsClient>(FHC.get()))
{
}

TVqMessageSender::~TVqMessageSender()
{
    Stop();
    wait();
    vq::ThreadJoined(this);
}

void TVqMessageSender::Stop()
{
    m_stop.Request();
}

void TVqMessageSender::run()
{
    const vq::ThreadRunEnd end(this);
    FRequest.clear();
    FRequest.setValue(u"username"_s, CurrentUser());
    FRequest.setValue(u"password"_s, CurrentPassword());
    FRequest.setValue(u"smstype"_s, u"1"_s);
    // A stop ends a wait to try the connection again at once.
    const NetRetryWatch retryWaits({}, [this] { return m_stop.Requested(); });
    try {
        TargetServiceHost();
        FHC->Connect();
        while (!m_stop.WaitFor(SendInterval) && !vq::WorkersStopping()) {
            vq::MsgInfo msg;
            {
                std::lock_guard lock(InFlightLock());
                if (!FMsgInfo->InfoPop(msg))
                    continue;
                g_inFlight.append(msg.ID);
            }
            struct Done
            {
                QString id;
                ~Done()
                {
                    std::lock_guard lock(InFlightLock());
                    g_inFlight.removeOne(id);
                }
            } done{msg.ID};
            // Until its reply is recorded the row reads "may have arrived":
            // a kill meanwhile leaves it so, and the next start closes it
            // rather than post it again. A row that cannot be marked is not
            // posted (the sender ends; the next start hands it back).
            FLedger.MarkPosting(msg.ID);
            if (Post(msg, FResult)) {
                FLedger.Record(msg.ID, FResult);
                // Through a proxy that forwards, the service was heard right
                // before this message and its answer was lost after: the rest
                // of this round waits for a later poll rather than put the
                // next message in the same doubt.
                if (!FResult.value(ReplyCutName).isEmpty())
                    HandBackQueued();
            } else {
                FLedger.Release(msg.ID);
                // The service stayed away for the whole wait: the rest of
                // this round waits for a later poll instead of each waiting
                // as long again.
                if (!FResult.value(ReplyUnreachedName).isEmpty())
                    HandBackQueued();
            }
        }
    } catch (const std::exception &e) {
        if (!m_stop.Requested() && !vq::WorkersStopping())
            vq::db::ShowDBMessage(u"SENT: "_s + failureText(e));
    }
    FHC->Close();
    std::lock_guard lock(m_endedLock);
    m_ended = true;
    if (m_onEnded)
        m_onEnded();
}

void TVqMessageSender::HandBackQueued()
{
    QStringList ids;
    vq::MsgInfo msg;
    while (FMsgInfo->InfoPop(msg))
        ids.append(msg.ID);
    try {
        FLedger.ReleaseQueued(ids);
    } catch (const std::exception &) {
        // they stay taken until the next poller starts, which hands them back
    }
}

bool TVqMessageSender::SetOnEnded(std::function<void()> handler)
{
    std::lock_guard lock(m_endedLock);
    if (m_ended)
        return false;
    m_onEnded = std::move(handler);
    return true;
}

// A request that never left (no connection, a proxy that refused, the
// request not written whole) goes back to the queue: false. One written
// whole whose answer never came is answered like any other (true), its
// reply marked lost: the row reads "may have arrived" and is not posted
// again. The next message opens a fresh connection when this one failed.
bool TVqMessageSender::Post(const vq::MsgInfo &msg, NameValueList &reply)
{
    FRequest.setValue(u"attime"_s, msg.AtTime);
    FRequest.setValue(u"content"_s, msg.Content);
    FRequest.setValue(u"mobiles"_s, msg.Mobile);
    reply.clear(); // a reply without a description must not reuse the last one
    return FSmsClient->InvokeService(u"api/send.aspx"_s, FRequest, reply);
}

} // namespace vq::autosms
