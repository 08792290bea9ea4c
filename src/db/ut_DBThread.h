// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scheduled-message thread: polls "SMS记录表" of the current user's
// "logs.mdb" over a connection of its own, marks the rows it takes and hands
// them to its automatic sender through a TInfo queue.

#include "ut_AutoSmsClient.h"
#include "ut_Info.h"

#include <QString>
#include <QThread>

#include <memory>
#include <mutex>

namespace vq::db {

class AdoConnection;
class TDBDatabaseManager;

// Owned by whoever starts it (the main window's DBStart slot): the destructor
// stops both threads and waits for them. The poller and its sender end
// together: when either ends (stop request, error, quitting), the other is
// stopped too, and the rows still waiting in the queue go back to state 0.
// QThread::finished is emitted once the poller has ended and its sender
// has ended too or, when a post keeps it past the stop, has been let go: it
// then ends by itself after that one post (recording its row) and is freed
// on the main thread.
class TDBThread : public QThread
{
public:
    // The query must give 记录编号, 手机号码, 发送内容, 定时时间 as its first
    // four columns. The file polled and written is the current user's
    // "logs.mdb" at this moment, whatever user comes later.
    explicit TDBThread(const QString &SQL);
    ~TDBThread() override;

    // Starts the poller and its sender.
    void Start();
    // Asks both threads to end; they do within a second.
    void Stop();

    // The sender; nullptr once it had to be let go (a post kept it past the
    // stop).
    vq::autosms::TVqMessageSender *MsgSender() const;

    // Milliseconds between two polls.
    int PollInterval = 3000;
    // How long the end waits for a sender that is in the middle of a post.
    static constexpr int SenderGrace = 800;

protected:
    void run() override;

private:
    void Poll(AdoConnection &connection);
    void ReleaseQueued();
    // Stops the sender and waits for it up to `ms`; lets it go when it does
    // not end in time. With `free`, an ended sender is freed as well.
    void JoinSender(int ms, bool free);

    std::shared_ptr<TInfo> FDBMsg;
    TDBDatabaseManager *FLogs;
    mutable std::mutex m_senderLock;
    vq::autosms::TVqMessageSender *FMsgSender;
    QString FConnstr;
    QString FSQLStr;
    vq::autosms::StopSignal m_stop;
};

// 3 when there is no thread, 1 while it runs, 2 when it has ended, 0 when
// it was made but never started. A new thread is started only on 3 (or 2,
// once the ended one is freed).
int CheckDBThreadStat(const TDBThread *thread);

} // namespace vq::db
