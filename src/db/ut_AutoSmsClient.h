// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automatic sender: a thread that takes the queued scheduled messages one
// by one, posts each to "api/send.aspx" on the one connection it keeps, and
// records the reply in the row of "SMS记录表" the message came from, through
// the queue's part of the send ledger (TVqQueueLedger). A row is taken
// (处理状态 1) until its reply is recorded (2), and reads
// "发送失败:发送中断(可能已送达)" while its request is out: a process killed
// then leaves it so, and the next poller closes it instead of posting it
// again. A post that never left (no connection, a proxy that refused) puts
// its row back for a later poll, and when it was tried for the whole wait
// (the service away) the rows still queued go back with it, so that a round
// waits once; one written whole whose answer never came closes the row as
// "发送失败:未收到应答:…(可能已送达)" (vq::SentResult), not posted again, as
// does one the service answered with a server error or unreadable words
// ("发送失败:服务不可用(可能已送达)"). Through a proxy that forwards, such a
// message whose service was heard right before it (ReplyCutName) also sends
// the rows still queued back for a later poll, so that no second message of
// the round is put in the same doubt. Its client and sender classes share their names with the
// batch sender's, so they live in a namespace of their own.

#include "SendLedger.h"
#include "ut_Info.h"
#include "ut_SmsClient.h"
#include "ut_Vorqnet.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vq::autosms {

// The form API client of the automatic sender: it posts on the connection its
// sender opened and neither connects nor closes.
class TVqSmsClient
{
public:
    explicit TVqSmsClient(TUTHttpClient *hc) : FHC(hc) {}

    // Posts ServicePath + AService after pointing NetProxy at ServerHost and
    // ServerPort. A status other than 2xx gives `result` = the status and
    // `description` "服务不可用"; a transport failure gives `result` "-1" and
    // `description` the failure's text. Returns false when the request never
    // left (it never reached the service); a request written whole that the
    // service may have taken (its answer never came, was a server error
    // (5xx) or could not be read) returns true with ReplyLostName "1" (and
    // ReplyAnsweredName for the latter two), as the form client sets them:
    // its row reads "may have arrived"; ReplyCutName when it went through a
    // forwarding proxy right after the service was heard. A request tried for the whole wait
    // (ENetError::waitedOut) returns false with ReplyUnreachedName.
    bool InvokeService(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse);

private:
    TUTHttpClient *FHC;
};

// Points NetProxy at ServerHost and ServerPort (80 when that is no number).
void TargetServiceHost();

// One sleep that a stop request cuts short.
class StopSignal
{
public:
    // Waits up to `ms`; true when a stop was requested (before or during).
    bool WaitFor(int ms);
    void Request();
    bool Requested() const { return m_stop; }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
};

// The rows that senders of this process are posting right now (their
// 记录编号). A sender takes a row from its queue and enters it here in one
// step under InFlightLock; a poller that starts takes the lock while it hands
// the rows of an earlier run back, and leaves these alone: a sender that was
// let go may still be inside the post of one.
std::mutex &InFlightLock();
QStringList InFlightRows(); // call with InFlightLock held

class TVqMessageSender : public QThread
{
public:
    // Takes from `FInfo` (shared with the poller) and records results through
    // `logs`, the manager of the "logs.mdb" the rows came from (not owned; the
    // managers of TVqDBHelper::Instance live as long as the process).
    TVqMessageSender(std::shared_ptr<TInfo> FInfo, vq::db::TDBDatabaseManager *logs);
    ~TVqMessageSender() override;

    TInfo *MsgInfo() const { return FMsgInfo.get(); }
    TVqSmsClient *SmsClient() const { return FSmsClient.get(); }

    // Milliseconds between two messages.
    int SendInterval = 100;
    // Called on this thread when the sender ends, whatever ended it. Set and
    // cleared under a lock, so an owner that lets go of a sender stuck in a
    // post can be sure the call never reaches it. False, with nothing set,
    // when the sender has already ended.
    bool SetOnEnded(std::function<void()> handler);

    // Asks the thread to end; it does within one interval (or one post).
    void Stop();

protected:
    void run() override;

private:
    bool Post(const vq::MsgInfo &msg, NameValueList &reply);
    // The rows still queued go back to the table (处理状态 0) for a later
    // poll: the service stayed away for a whole wait.
    void HandBackQueued();

    std::shared_ptr<TInfo> FMsgInfo;
    std::mutex m_endedLock;
    std::function<void()> m_onEnded;
    bool m_ended = false;
    vq::db::TVqQueueLedger FLedger;
    std::unique_ptr<TUTHttpClient> FHC;
    std::unique_ptr<TVqSmsClient> FSmsClient;
    NameValueList FRequest; // the section "提交参数"
    NameValueList FResult;  // the section "处理结果"
    StopSignal m_stop;
};

} // namespace vq::autosms
