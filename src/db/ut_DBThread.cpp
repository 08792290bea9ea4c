// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_DBThread.h"

#include "AdoHelper.h"
#include "db_Ado.h"
#include "SendLedger.h"
#include "db_Vorqline.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

namespace vq::db {

TDBThread::TDBThread(const QString &SQL)
    : FDBMsg(std::make_shared<TInfo>())
    , FLogs(TVqDBHelper::Instance()->Logs())
    , FMsgSender(new vq::autosms::TVqMessageSender(FDBMsg, FLogs))
    , FConnstr(AccessConnectionString(QString(UserDataPath) + LogDatabase.Filename))
    , FSQLStr(SQL)
{
    FMsgSender->SetOnEnded([this] { m_stop.Request(); });
}

TDBThread::~TDBThread()
{
    Stop();
    wait();
    vq::ThreadJoined(this);
    JoinSender(SenderGrace, true);
}

vq::autosms::TVqMessageSender *TDBThread::MsgSender() const
{
    std::lock_guard lock(m_senderLock);
    return FMsgSender;
}

void TDBThread::Start()
{
    start();
    if (auto *sender = MsgSender())
        sender->start();
}

void TDBThread::Stop()
{
    m_stop.Request();
    std::lock_guard lock(m_senderLock);
    if (FMsgSender)
        FMsgSender->Stop();
}

// A post in flight cannot be cut short; rather than keep the caller (the
// main thread at a user switch or at quitting) waiting for the transport's
// time-out, a sender that does not end within the grace time is let go: it
// ends by itself after that post and is freed on the main thread. It holds
// the program's closing up (vq::HoldClosing): the closing joins its thread
// with the time it has, so the program never tears down under the ledger
// write that ends the post, and names it where it could not wait for it.
void TDBThread::JoinSender(int ms, bool free)
{
    vq::autosms::TVqMessageSender *sender = MsgSender();
    if (!sender)
        return;
    sender->Stop();
    if (sender->wait(ms)) {
        vq::ThreadJoined(sender);
        if (free) {
            std::lock_guard lock(m_senderLock);
            FMsgSender = nullptr;
            delete sender;
        }
        return;
    }
    {
        std::lock_guard lock(m_senderLock);
        FMsgSender = nullptr;
    }
    // its end no longer concerns this poller, which may be gone by then
    sender->SetOnEnded({});
    vq::HoldClosing(sender, u"一条正在发送的定时短信（等待短信服务的应答）"_s);
}

void TDBThread::run()
{
    const vq::ThreadRunEnd end(this);
    std::unique_ptr<AdoConnection> connection;
    try {
        connection = CreateAdoConnection();
        connection->Open(FConnstr);
        // Rows an earlier run left taken would stay so for good: one whose
        // request was out when it ended may have arrived and is closed so;
        // those it never posted go back to the queue. The one an old sender
        // is still posting is left alone.
        {
            std::lock_guard lock(vq::autosms::InFlightLock());
            TVqQueueLedger(FLogs).CloseInterrupted(vq::autosms::InFlightRows());
        }
        while (!m_stop.WaitFor(PollInterval) && !vq::WorkersStopping())
            Poll(*connection);
    } catch (const std::exception &e) {
        if (!m_stop.Requested() && !vq::WorkersStopping())
            ShowDBMessage(u"DB: "_s + ExceptionText(e));
    }
    // The two end together: nobody would empty the queue otherwise.
    JoinSender(SenderGrace, false);
    try {
        ReleaseQueued();
    } catch (const std::exception &) {
        // the rows stay taken until the next poller starts
    }
    if (connection)
        connection->Close();
}

void TDBThread::Poll(AdoConnection &connection)
{
    QList<MsgInfo> rows;
    {
        auto rs = connection.Execute(FSQLStr);
        for (; rs && !rs->Eof(); rs->MoveNext())
            rows.append({rs->Text(0), rs->Text(1), rs->Text(2), rs->Text(3)});
    }
    if (rows.isEmpty() || m_stop.Requested())
        return;
    // All taken in one statement before any is queued: the sender's result
    // can never be overwritten by this mark.
    QStringList ids;
    for (const MsgInfo &row : std::as_const(rows))
        ids.append(row.ID);
    TVqQueueLedger(FLogs).Take(ids);
    for (const MsgInfo &row : std::as_const(rows))
        FDBMsg->InfoPush(row.ID, row.Mobile, row.Content, row.AtTime);
}

void TDBThread::ReleaseQueued()
{
    QStringList ids;
    MsgInfo msg;
    while (FDBMsg->InfoPop(msg))
        ids.append(msg.ID);
    TVqQueueLedger(FLogs).ReleaseQueued(ids);
}

int CheckDBThreadStat(const TDBThread *thread)
{
    if (!thread)
        return 3;
    if (thread->isRunning())
        return 1;
    if (thread->isFinished())
        return 2;
    return 0;
}

} // namespace vq::db
