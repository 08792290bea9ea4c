// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The send ledger: the one place where a sending path keeps the rows of its
// messages in the log database. Every path calls it at the same steps of its
// own flow:
//
//  - right before the first request, WriteRows: every receiver's row,
//    reading "发送失败:发送中断" (never sent) until its request goes (the
//    first request's rows marked with them). All or none: a row that cannot
//    be written raises RowsNotWritten, and nothing is sent;
//  - right before each request, MarkPosting: its receivers' rows read
//    "发送失败:发送中断(可能已送达)" while the request is out, so a job killed
//    before the answer leaves them apart from the rows never tried. A mark
//    that cannot be written raises InFlightNotMarked: that request is not
//    sent, and the job stops there;
//  - after each answer, Record: the reply's result (vq::SentResult) into the
//    request's rows. A result that cannot be written is counted, not raised;
//  - instead of an answer, Unpost: the request never reached the service
//    after all (the way stayed closed for the whole wait) and its rows read
//    never sent again;
//  - after the job, EndJob: when it stopped early, the rows of receivers
//    never posted go, so the history holds no row for a message that never
//    left.
//
// The ledger then knows what became of every receiver (SendOutcome); the
// rows themselves are what a page's next send reads (TVqSentHistory) to ask
// before it sends the same message to the same number again.
//
// The automatic sender's queue ("SMS记录表") keeps one row per message that
// exists before the sender takes it: TVqQueueLedger is its part.

#include "SentResult.h"
#include "ut_SmsClient.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace vq::db {

class TDBDatabaseAccess;
class TDBDatabaseManager;
class TKeptAnswersFile;

// What became of a receiver of a job.
enum class SendOutcome {
    NotSent,        // its request never went out
    Failed,         // the service refused it, or it never reached the service
    MayHaveArrived, // its request went out whole and no answer came
    Taken,          // the service took it
};

// The rows could not be written before the first request: nothing was sent.
class RowsNotWritten : public std::runtime_error
{
public:
    // `error`: the database's text; `what`: "短信" or "彩信".
    RowsNotWritten(const QString &error, const QString &what);
    const QString &error() const { return m_error; }

private:
    QString m_error;
};

// The rows of a request could not be marked as on their way: the request was
// not sent and the job stops there.
class InFlightNotMarked : public std::runtime_error
{
public:
    explicit InFlightNotMarked(const QString &error);
    const QString &error() const { return m_error; }
    // What the job's end says when it stopped before receiver `first`
    // (counted from 0) for this.
    QString Summary(int first) const;

private:
    QString m_error;
};

// The ledger of one job of a page ("短信发送表" or "彩信发送表"). Created on
// the page's thread, used on the job's worker, read by the page after the job
// (the counts also while it runs).
class TVqSendLedger
{
public:
    // `columns`: the columns each row gets besides 发送结果, 手机号码 first.
    // `what`: "短信" or "彩信", for the texts. The manager is not owned.
    TVqSendLedger(TDBDatabaseManager *logs, const QString &table, const QStringList &columns,
                  const QString &what = QStringLiteral("短信"));
    ~TVqSendLedger();
    TVqSendLedger(const TVqSendLedger &) = delete;
    TVqSendLedger &operator=(const TVqSendLedger &) = delete;

    // Before the first request: a row for each receiver (`rows`, values in
    // the order of the columns), reading "发送失败:发送中断", in one
    // transaction. `messages` names each receiver's message (parallel to
    // `rows`, or one for all). `adopted`
    // (parallel, -1 none): a row an interrupted or refused job of the same
    // message (the same number and text) wrote for the receiver, answered
    // instead of a new one while it reads failed
    // and not possibly delivered (a row of a request that was out stays as it
    // is, and the resumed send gets a row of its own). `posting`: the rows of
    // the first request, written right before it goes, read "may have
    // arrived" already (MarkPosting in the same transaction): a job whose
    // rows cannot be written then leaves none. A receiver without such a
    // row whose number and text (发送内容) have a row an earlier job left
    // never sent ("发送失败:发送中断": it quit, was killed, or a full disk
    // kept the removal back) answers that row instead of a new one, unless
    // a job still running owns it: a resumed or re-sent receiver keeps one
    // row. Raises RowsNotWritten.
    void WriteRows(const QList<QVariantList> &rows, const QStringList &messages,
                   const QList<qint64> &adopted = {}, int posting = 0);
    // Called inside WriteRows' transaction once the rows are numbered (the
    // resume log keeps the numbers before they are committed); what it
    // raises is RowsNotWritten's error.
    std::function<void(const QList<qint64> &ids)> OnRowsNumbered;

    int Count() const { return int(m_ids.size()); }
    const QList<qint64> &RowIds() const { return m_ids; }
    QString Number(int i) const { return m_numbers.value(i); }
    QString Message(int i) const;

    // Right before the request of receivers `first` … `first + count - 1`.
    // Raises InFlightNotMarked.
    void MarkPosting(int first, int count);
    // The request marked last (by MarkPosting, or the first one by
    // WriteRows) never went out after all (the service stayed away for the
    // whole wait): its rows read never sent again, and EndJob drops them with
    // the others never posted.
    void Unpost();
    // The reply of that request (or of one never posted, after "系统错误")
    // into its rows; false (counted, with the database's text) when they
    // could not be written.
    bool Record(int first, int count, const NameValueList &reply);
    // The same for a batch sender's counts: `sent` receivers posted so far,
    // the last `batch` of them in the request of this reply.
    bool RecordBatch(int sent, int batch, const NameValueList &reply);
    // After the job: one that did not run to its end (`reachedEnd` false)
    // while the program goes on drops the rows of the receivers it never
    // posted (those still reading "发送失败:发送中断"): the page keeps them
    // for another try. When the program quits they stay, failed, for the
    // history to send again or a resume to answer, unless `offeredAgain`
    // (the job's resume data offers them at the next start): then they go
    // too. Rows the database cannot drop now (a full disk) are dropped later
    // (RetryUnwritten).
    void EndJob(bool reachedEnd, bool offeredAgain = false);

    // What jobs could not write into their rows because the database
    // refused the write (a full disk): the rows of receivers never posted,
    // still to go, and the answers of requests the service took or refused,
    // still to be written where the rows still read as they did while the
    // request was out. Each job keeps them in a file beside the resume data
    // (KeptAnswers.h), made when it writes its rows and then written in
    // place, so they outlive the process. Done with the next job's WriteRows
    // (any page, the same log database) before its own rows, at the start
    // (the main window, once the databases are up), or here; what still
    // fails is kept for the next try.
    static void RetryUnwritten(TDBDatabaseManager *logs);
    // Whether jobs that ended left anything of `logs` for RetryUnwritten.
    static bool HasUnwritten(TDBDatabaseManager *logs);
    // The rows `ids` of `table` that still read never sent ("发送失败:发送中断")
    // go: the receivers a job stopped by the disk never posted, taken back
    // at the next start, or those of a killed job the user let go; a row a
    // running job of this process took over stays. Database errors are
    // thrown.
    static void TakeBackNeverPosted(TDBDatabaseManager *logs, const QString &table, const QList<qint64> &ids);
    // Closes the ledger's connection (on the worker that used it).
    void Close();

    SendOutcome Outcome(int i) const;
    // The row text of a receiver as the ledger last wrote it.
    QString Result(int i) const;

    struct Tally
    {
        int taken = 0;
        int mayHaveArrived = 0;
        MayHaveArrivedCount mayHaveArrivedCauses; // the same by what happened
        int failed = 0;
        int notSent = 0;
        int unrecorded = 0;    // taken, its result not written
        QString firstFailure;  // the reply's description of the first refusal
        QString rowError;      // why the first row could not be written
    };
    Tally Counts() const;

    // The receivers that leave the sending page after the job, one per
    // message: with `emptyAfterSend` (the setting that empties the receivers
    // after a send) those the service took or may have taken; else, after a
    // job that did not run to its end or whose rows miss messages, those it
    // took; else none. The others stay for another try.
    QStringList LeavingNumbers(bool reachedEnd, bool emptyAfterSend) const;

private:
    TDBDatabaseAccess &Db();
    // Receivers without a row yet (`ids` -1) whose number and text have a row
    // an earlier job left reading never sent, not one of a job still
    // running: that row is theirs (each row once, the oldest first).
    void AdoptNeverPosted(TDBDatabaseAccess &db, const QList<QVariantList> &rows, QList<qint64> &ids);
    static void RetryUnwritten(TDBDatabaseManager *logs, TDBDatabaseAccess &db);
    // The job's kept file: closed when the job ends (removed unless it
    // keeps something), or removed when its rows were never written.
    void CloseKeptFile(bool rowsWritten = true);
    void SetOutcome(int first, int count, SendOutcome outcome, const QString &result,
                    const QString &cause = QString());

    TDBDatabaseManager *m_logs;
    QString m_table;
    QStringList m_columns;
    QString m_what;
    std::unique_ptr<TDBDatabaseAccess> m_db;
    // What the job learns and cannot write goes here (KeptAnswers.h).
    std::unique_ptr<TKeptAnswersFile> m_kept;
    QList<qint64> m_ids;
    std::pair<int, int> m_posting{0, 0}; // the request marked last and not answered: first, count
    QStringList m_numbers;
    QStringList m_messages;
    mutable std::mutex m_lock; // what follows, read by the page while the job runs
    QList<SendOutcome> m_outcomes;
    QStringList m_results;
    QHash<int, QString> m_causes; // what happened to a row that may have arrived (MayHaveArrivedCause)
    int m_unrecorded = 0;
    QString m_firstFailure;
    QString m_rowError;
};

// The message of receiver `i` when `messages` holds one for all or one for
// each receiver.
QString MessageOf(const QStringList &messages, qsizetype i);

// The end box's line for the messages that may have arrived, each cause
// counted ("\r\r2条未收到应答、1条服务返回错误(HTTP 500),可能已送达,重发前会询问"),
// empty for none.
QString MayHaveArrivedLine(const MayHaveArrivedCount &count);

// What the history ("短信发送表", "彩信发送表") says of the messages a page
// is about to send: the numbers the service took the same message for, or
// may have, within the last day, whichever window, page or run sent it. A
// page's send asks about them before the message goes to them again.
class TVqSentHistory
{
public:
    // How far back a send looks.
    static constexpr qint64 WindowSecs = 24 * 60 * 60;

    // The rows of "短信发送表" submitted at `since` or later whose text is
    // one of `messages` and whose message was taken or may have arrived.
    // Database errors are thrown.
    static TVqSentHistory ReadSms(TDBDatabaseManager *logs, const QStringList &messages, const QDateTime &since);
    // The same for the rows of "彩信发送表" of subject `subject`; `message`
    // names a row's message from its subject and stored package path (asked
    // once per path).
    static TVqSentHistory ReadMms(TDBDatabaseManager *logs, const QString &subject, const QDateTime &since,
                                  const std::function<QString(const QString &subject, const QString &path)> &message);

    // `result`: the row's 发送结果, naming what happened to a message that
    // may have arrived (MayHaveArrivedCause; none: no answer).
    void Add(const QString &number, const QString &message, SendOutcome outcome, const QString &result = QString());
    // Drops what it holds for `numbers` (receivers a question answered
    // already).
    void Forget(const QSet<QString> &numbers);
    // The same for number and message pairs.
    void Forget(const QSet<std::pair<QString, QString>> &messages);
    // Taken, MayHaveArrived, or NotSent for a message the history holds no
    // such row of for the number.
    SendOutcome Outcome(const QString &number, const QString &message) const;
    // What happened to a message that may have arrived (MayHaveArrivedCause).
    QString Cause(const QString &number, const QString &message) const;
    bool IsEmpty() const { return m_outcomes.isEmpty(); }

private:
    QHash<std::pair<QString, QString>, SendOutcome> m_outcomes;
    QHash<std::pair<QString, QString>, QString> m_causes;
};

// The automatic sender's part: its rows are the queue's ("SMS记录表"), taken
// (处理状态 1) before the post and closed (2) with the reply.
class TVqQueueLedger
{
public:
    // The manager is not owned.
    explicit TVqQueueLedger(TDBDatabaseManager *logs);

    // Right before the post of row `id`: it reads "发送失败:发送中断(可能已送达)".
    // Raises InFlightNotMarked: the message is not posted.
    void MarkPosting(const QString &id);
    // The reply into the row (vq::SentResult; a lost reply reads possibly
    // delivered), closed (处理状态 2) with the time: it is not posted again.
    void Record(const QString &id, const NameValueList &reply);
    // The poller took rows `ids` for the sender's queue (处理状态 1).
    void Take(const QStringList &ids);
    // A request that never left: the row goes back to the queue (处理状态 0,
    // its in-flight mark gone).
    void Release(const QString &id);
    // Rows taken for the queue and never posted go back as they were (a
    // poller that ends).
    void ReleaseQueued(const QStringList &ids);
    // A re-send of rows `ids` ("重发选中记录"): each message gets a row of
    // its own in the queue (处理状态 0, as the row was written: number,
    // name, text, schedule, kind), and the rows keep what became of their
    // own post. A row still waiting in the queue or taken by a sender
    // (处理状态 0 or 1) is on its way already: it gets no copy, or the
    // message would go twice. Database errors are thrown.
    void ReQueue(const QStringList &ids);
    // At start, the rows a process left taken: a row marked in flight is
    // closed as "发送失败:发送中断(可能已送达)" (not posted again); one taken
    // but never posted goes back to the queue. `busy`: the rows senders of
    // this process are posting right now, left alone.
    void CloseInterrupted(const QStringList &busy);

private:
    TDBDatabaseManager *m_logs;
};

} // namespace vq::db
