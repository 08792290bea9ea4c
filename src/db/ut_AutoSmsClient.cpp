// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_AutoSmsClient.h"

#include "CrashPoints.h"
#include "db_Access.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Vorqline.h"

#include <QDateTime>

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
    try {
        TargetServiceHost();
        QStringList lines;
        for (qsizetype i = 0; i < ARequest.count(); ++i)
            lines.append(ARequest.nameAt(i) + u'=' + vq::TVqSmsClient::EncodeValue(ARequest.valueAt(i)));
        QStringList body;
        const int status = FHC->Post(ServicePath() + AService, {}, lines, body);
        if (status == 200) {
            try {
                vq::TVqSmsClient::ParseReply(body, AResponse);
            } catch (const std::exception &e) {
                // the service has answered: a reply it garbled is its result
                AResponse.setValue(u"result"_s, u"-1"_s);
                AResponse.setValue(u"description"_s, failureText(e));
            }
        } else {
            AResponse.setValue(u"result"_s, QString::number(status));
            AResponse.setValue(u"description"_s, u"服务不可用"_s);
        }
        return true;
    } catch (const std::exception &e) {
        AResponse.setValue(u"result"_s, u"-1"_s);
        AResponse.setValue(u"description"_s, failureText(e));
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
    , FLogs(logs)
    , FHC(std::make_unique<TUTHttpClient>())
    , FSmsClient(std::make_unique<TVqSmsClient>(FHC.get()))
{
}

TVqMessageSender::~TVqMessageSender()
{
    Stop();
    wait();
}

void TVqMessageSender::Stop()
{
    m_stop.Request();
}

void TVqMessageSender::run()
{
    FRequest.clear();
    FRequest.setValue(u"username"_s, CurrentUser());
    FRequest.setValue(u"password"_s, CurrentPassword());
    FRequest.setValue(u"smstype"_s, u"1"_s);
    try {
        TargetServiceHost();
        FHC->Connect();
        FConnected = true;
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
            if (Post(msg, FResult))
                Record(msg, FResult.value(u"description"_s));
            else
                Release(msg);
        }
    } catch (const std::exception &e) {
        if (!m_stop.Requested() && !vq::WorkersStopping())
            vq::db::ShowDBMessage(u"SENT: "_s + failureText(e));
    }
    FHC->Close();
    std::lock_guard lock(m_endedLock);
    if (m_onEnded)
        m_onEnded();
}

void TVqMessageSender::SetOnEnded(std::function<void()> handler)
{
    std::lock_guard lock(m_endedLock);
    m_onEnded = std::move(handler);
}

// A request that failed in transport may never have reached the service: the
// row is not marked sent but left for a later poll, and the connection is
// opened afresh for the next message.
bool TVqMessageSender::Post(const vq::MsgInfo &msg, NameValueList &reply)
{
    if (!FConnected) {
        try {
            TargetServiceHost();
            FHC->Connect();
            FConnected = true;
        } catch (const std::exception &) {
            FHC->Close();
            return false;
        }
    }
    FRequest.setValue(u"attime"_s, msg.AtTime);
    FRequest.setValue(u"content"_s, msg.Content);
    FRequest.setValue(u"mobiles"_s, msg.Mobile);
    reply.clear(); // a reply without a description must not reuse the last one
    if (FSmsClient->InvokeService(u"api/send.aspx"_s, FRequest, reply))
        return true;
    FHC->Close();
    FConnected = false;
    return false;
}

// A kill before the commit leaves the row taken (1): the next poller hands
// it back and it goes out again, the one message in flight sent twice.
void TVqMessageSender::Record(const vq::MsgInfo &msg, const QString &description)
{
    auto access = FLogs->CreateDatabaseAccess();
    vq::db::TDBTransaction transaction(*access);
    access->ExecuteNonQuery(u"update "_s + STableSmsRecords + u" set 处理状态=2, 发送结果="_s +
                            vq::db::QuotedStr(description) + u" ,提交时间="_s +
                            vq::db::QuotedStr(QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s)) +
                            u" where 记录编号="_s + vq::db::RecordIdLiteral(msg.ID));
    CrashPoint("rows-insert");
    transaction.Commit();
    CrashPoint("rows-written");
}

void TVqMessageSender::Release(const vq::MsgInfo &msg)
{
    auto access = FLogs->CreateDatabaseAccess();
    access->ExecuteNonQuery(u"update "_s + STableSmsRecords + u" set 处理状态=0 where 处理状态=1 and 记录编号="_s +
                            vq::db::RecordIdLiteral(msg.ID));
}

} // namespace vq::autosms
