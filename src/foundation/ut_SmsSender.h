// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The batch sender of one SMS job (TVqMessageSender) and the resume log of a
// one-to-many job (TVqSmsLog: the task file under "backup/skt/" and the
// pointer file "SendCatch.ini").
//
// The resume point on disk only ever counts receivers whose batch has been
// answered or recorded as failed: it is written before the first batch of a
// run and after every batch, never ahead of a reply. A job cut off anywhere
// therefore resumes with every receiver the service did not answer for, and
// none it did (see Send).

#include "ut_Base.h"
#include "ut_SendJob.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vq {

class TUTHttpClient;
class TVqSmsClient;
class TVqSmsLog;
class TVqMessageSender;

using TSenderEvent = std::function<void(TVqMessageSender *sender)>;
// The receivers `first` to `first + count - 1` are about to be posted.
using TBatchPostingEvent = std::function<void(TVqMessageSender *sender, int first, int count)>;

class TVqMessageSender : public TVqJobSender
{
public:
    TVqMessageSender();
    ~TVqMessageSender();

    // Runs the job (on a worker thread).
    //
    // The contract, true at every instant of a job (also when the process is
    // killed there): each receiver is
    //  - answered: its batch was posted and the service said `result` "0";
    //  - recorded as failed: its batch got a failure as its reply (transport
    //    failure `result` "-1", an HTTP status, a refusal), and
    //    OnBatchFinished (the page: its rows of "短信发送表") has run for it;
    //  - or kept for resume: from the resume point on, which a job with a
    //    log (SetSenderLog: every job of the SMS page) keeps on disk
    //    ("SendCatch.ini" or its own file, and the task file) and the page
    //    offers again at the next start. A
    //    one-to-one job without a log has no resume point. The page writes
    //    every receiver's row as failed at the first OnBatchPosting, right
    //    before the first request, and each batch's OnBatchFinished then
    //    writes its reply into its own rows.
    // So the resume point moves in two orders. Past an answered batch it
    // moves first, then OnBatchFinished runs: a kill in between leaves the
    // batch delivered without its rows, but never sent twice. Past a failed
    // batch OnBatchFinished runs first: a kill in between, or rows that
    // cannot be written (OnBatchFinished raises, the job ends with that
    // failure), leave the batch offered for resume, its failed rows (if
    // written) beside the resumed send. A job killed at any moment repeats
    // at most the batch in flight (the wire format carries no request id
    // the service could use to drop it).
    //
    // A reply lost after the request went out whole (the connection breaks
    // while the answer comes back, or the answer is cut short) is a
    // transport failure whose reply says so (ReplyLostName): the batch may
    // have been delivered; its rows read failed but possibly delivered
    // (SentResult), so a re-send from the history asks first. It is not
    // kept for resume. Where the request went to a proxy that forwards it,
    // after the service was heard through it (TUTHttpClient::Heard), the
    // proxy broke off in between: the job stops right after that batch,
    // raising EJobUnreached with its words, the rest kept for the resume.
    //
    // A batch whose request never reached the service although it was tried
    // for the whole wait (the reply's ReplyUnreachedName) was not posted:
    // the job stops there, as when the connection cannot be opened, raising
    // EJobUnreached with that text ("处理结果" keeps the reply). The batch
    // and the ones after it stay for the resume (the posting mark cleared);
    // OnBatchFinished does not run for it.
    //
    // A batch the service answered "系统错误" (JobRefusedDescription) is
    // recorded failed, and then the job stops, raising EJobRefused with the
    // service's words ("处理结果" keeps its reply): nothing more goes out, and
    // the resume point stays before that batch, so it and the batches after
    // it, none of them sent, stay for the resume; those after it are not
    // reported.
    //
    // OnSent runs only when every receiver is answered or recorded failed.
    // Send raises instead, without OnSent and leaving the resume data, when
    // the connection cannot be opened (ENetError), when a one-to-one job
    // reaches a number without its line in "内容列表" (std::out_of_range),
    // when the resume point or the mark of a batch about to be posted
    // (MarkBatchPosting, before its request) cannot be written
    // (vq::FileError), or with what
    // OnBatchFinished raised; "处理结果" then holds `result` "-1" with the
    // reason. When the program is stopping its workers the job stops between
    // batches and returns, again without OnSent.
    void Send();

    TVqSmsClient *SmsClient() const { return FSmsClient.get(); }
    TVqSmsLog *SenderLog() const { return FSenderLog.get(); }
    // Takes ownership.
    void SetSenderLog(TVqSmsLog *log);

    TSenderEvent OnPrepare;
    // Runs right before each request that goes out: a one-to-one page
    // marks the rows of the batch as on their way, so a job killed before
    // the answer leaves them apart from the rows never tried. What it raises
    // ends the job before that request.
    TBatchPostingEvent OnBatchPosting;
    TSenderEvent OnBatchFinished;
    TSenderEvent OnSent;

private:
    // False when the job keeps no resume point (no log).
    bool SaveResumePoint(int covered);
    // Puts the last resume point on the disk, when no posting mark has
    // synced it yet; FileError when the sync fails.
    void SyncResumePoint();
    // The reply a job records when it could not go on.
    void RecordFailure(const QString &message, const QString &unreached = {});

    std::unique_ptr<TUTHttpClient> FHC;
    std::unique_ptr<TVqSmsClient> FSmsClient;
    std::unique_ptr<TVqSmsLog> FSenderLog;
    // The last resume point is written but not yet synced: the next posting
    // mark syncs it with itself, else SyncResumePoint.
    bool FResumeUnsynced = false;
};

// The resume data of a job that ended was removed, but the disk refused to
// put the removal on the disk (TVqSmsLog::DropCatch): a power cut may bring
// the job's offer back although its receivers were sent.
class ResumeDataNotGone : public FileError
{
public:
    ResumeDataNotGone(const QString &name, const QString &cause) : FileError(name, cause), cause(cause) {}
    QString cause; // in the user's words ("磁盘读写错误", ...)
};

class TVqSmsLog
{
public:
    TVqSmsLog();

    int SmsSktSent = 0;           // the resume point: receivers answered for
    int SmsSktTotal = 0;          // receivers of the job
    int SmsSktBatch = 0;          // receivers per batch ("Batch" of the task file; 0 unknown)
    QString SmsSktContent;        // the job's text
    QString SmsSktPath;           // program folder + "backup/skt/"
    QString SmsSktMobilePath;     // the task file's full name
    QString smsSktStartTime;      // "yyyy-mm-dd hh:nn:ss"
    int smsSktStat = 0;           // 0 no job, 1 running, 2 finished
    QStringList SmsSktMobiles;    // the job's numbers; after loading, the task file's lines
    QStringList SmsSktNotSent;    // after loading: the numbers still to send
    // A one-to-one job's own text for each receiver ("[Texts]" of the task
    // file, after the receivers; empty for a job of one text); after
    // loading, SmsSktNotSentTexts holds those of the numbers still to send
    // (empty when the task has none for each).
    QStringList SmsSktTexts;
    QStringList SmsSktNotSentTexts;
    // The 记录编号 of each receiver's row in "短信发送表" ("Rows" of the task
    // file, in runs "a-b,c"; empty when the job wrote none before its first
    // request); after loading, SmsSktNotSentRows holds those of the numbers
    // still to send (-1 where unknown).
    QList<qint64> SmsSktRows;
    QList<qint64> SmsSktNotSentRows;
    // "SendCatch.ini" says "Posting=1" from right before a batch is posted
    // until the resume point moves past it: a job cut off meanwhile may
    // have delivered that batch. Set by MarkBatchPosting, cleared with the
    // resume point.
    bool SmsSktPosting = false;
    // Why a running job stopped before its end, written with its resume
    // point: "quit" (the program quit while it ran), "failed" (with the
    // failure in SmsSktStopReason) or "disk" (a write of its record or its
    // resume data failed: a full disk, with the failure); empty when it
    // never said (a crash, a kill, a power cut). A disk that takes no new
    // file keeps the stop without its reason ("Halt", one character
    // overwritten in place).
    QString SmsSktStopped;
    QString SmsSktStopReason;
    // An MMS job's task (IsMmsTask): its receivers' names ("[Names]", after
    // the receivers and any texts; after loading, SmsSktNotSentNames holds
    // those of the numbers still to send) and the file name of the copy of
    // its package kept beside the task ("Package" of "[Content]"; the user's
    // own package may move or change before the job is sent again).
    // SmsSktContent holds its subject.
    QStringList SmsSktNames;
    QStringList SmsSktNotSentNames;
    QString SmsSktPackage;

    void SmsSenderClear();
    // Writes the whole task file (when there are numbers).
    void SmsSenderLogMobileSave();
    // State 1: "SendCatch.ini" and the task file's Sent; state 2: removes
    // the job's resume data and writes the task file's Sent (throws
    // ResumeDataNotGone, after both, when the removal is not on the disk);
    // state 0: nothing.
    // Without `syncCount` a count moved in place in "SendCatch.ini" is left
    // for the caller to sync (a whole save is always synced).
    void SmsSenderLogCatchSave(bool syncCount = true);
    // Loads the interrupted job that "SendCatch.ini" points to, or the one of
    // `task` wherever its resume data stands (see CatchOf).
    void SmsSenderLogLoad(const QString &task = {});
    // Loads the task file SmsSktMobilePath on its own.
    void SmsSenderSktLoad();
    static bool ISLogCatchExists();
    // A batch is about to be posted: the mark goes to "SendCatch.ini" and
    // onto the disk first (state 1 only). Throws FileError when it cannot.
    void MarkBatchPosting();

    // What "SendCatch.ini" tells of the job it points to.
    struct TCatchInfo
    {
        int notSent = 0;  // receivers from the resume point on
        int total = 0;    // receivers of the job (0: its task file does not tell)
        int inFlight = 0; // see InFlightAtCatch
        QString stopped;  // SmsSktStopped as written ("" when it never said)
        QString reason;   // SmsSktStopReason
        // The job is known to have nothing left to send: its task file
        // counts its receivers and the resume point is past every one (a
        // job cut off after its last batch, before its end removed its
        // resume data). Not when the task file does not tell.
        bool nothingLeft() const { return total > 0 && notSent == 0; }
    };
    static TCatchInfo ReadCatch();
    // The same of the job of `task`, wherever its resume data stands.
    static TCatchInfo ReadCatch(const QString &task);

    // Every job keeps its resume data until it is sent or let go: the
    // newest in "SendCatch.ini", an older one, once a newer job took that
    // file, in a file of its own beside its task file (JobCatchFileName),
    // which it keeps writing while it runs. So a job that stopped is offered
    // whatever ran after it.
    static QString JobCatchFileName(const QString &task);
    // The file that holds the resume data of the job of `task`: "SendCatch.ini"
    // when it points to it, else the job's own when present; empty when
    // neither (the job ended, or was let go).
    static QString CatchOf(const QString &task);
    // The job of `task` is let go (the user's "no"), or taken over by a job
    // that keeps its receivers: its resume data goes, its task file stays.
    // Returns the cause when the disk refused to put the removal on the
    // disk (the folder's sync): the data is gone for this run, but a power
    // cut may bring it back, and the job would be offered again. Empty when
    // it is gone for good (or was not there).
    static QString DropCatch(const QString &task);
    // The receivers of the batch that the job of "SendCatch.ini" had posted
    // without its answer when it was cut off: the batch from its resume point
    // on (fewer at its end), which the service may have taken. 0 when no
    // batch was out or nothing was left; -1 when one was out and its task
    // file does not tell its batch size. A file without the posting mark (of
    // an older version) counts as one with a batch out.
    static int InFlightAtCatch();

    // The start of a one-to-many job (the SMS page's StartJob): reset, take
    // the numbers, text, batch size (0: unknown) and start time, name the task
    // file by that time (with "_2", "_3", … when a job of the same second has
    // one) and write it, state 1. Throws FolderError when the folder cannot
    // be made, FileError when the task file cannot be written.
    // A one-to-one job gives each receiver's own text in `texts` (parallel
    // to `mobiles`), `text` then being the page's.
    void BeginJob(const QStringList &mobiles, const QString &text, const QDateTime &start, int batch = 0,
                  const QStringList &texts = {});
    // The same for an MMS job: its task file "彩信任务_" + start + ".mkt"
    // (apart from the SMS tasks 加载任务 lists), its package's bytes kept
    // beside it (KeptPackageOf), written whole before the task. The job
    // keeps its resume point in a file of its own (JobCatchFileName), never
    // in "SendCatch.ini", which stays the SMS jobs'. Throws as BeginJob.
    void BeginMmsJob(const QStringList &mobiles, const QStringList &names, const QString &subject,
                     const QByteArray &package, const QDateTime &start, int batch);
    // Whether `task` names an MMS job's task file.
    static bool IsMmsTask(const QString &task);
    // The kept copy of the package of the MMS job of `task`.
    static QString KeptPackageOf(const QString &task);
    // An MMS job sent to its end, or let go, once its resume data is gone:
    // its task (which no list offers to load) goes with its kept package.
    // Nothing for an SMS job's task, which 加载任务 lists.
    static void DropMmsTask(const QString &task);
    // The job's rows, written before its first request: kept in its task file
    // (written whole again, synced), so a resumed job answers them. Throws
    // FileError when the task file cannot be written.
    void SaveRows(const QList<qint64> &rows);

    // Row ids as the task file keeps them: runs of one after another, "a-b",
    // single ids "a", joined by ","; what does not read gives an empty list.
    static QString RowsText(const QList<qint64> &rows);
    static QList<qint64> ParseRows(const QString &text);

    // program folder + "backup/skt/"
    static QString SktFolder();
    static QString CatchFileName();
    // The file this log's job keeps its resume point in (see CatchOf).
    QString CatchFileInUse() const { return CatchTarget(); }
    // "发送任务_" + start as "yyyy-mm-dd hhnnss" + ".skt" in the folder.
    static QString TaskFileName(const QDateTime &start);

    // The task file keeps a text on one line: "\" becomes "\\", a CR "\r",
    // a LF "\n"; a text with blanks at either end, or in quotes, is quoted.
    static QString EscapeText(const QString &text);
    static QString UnescapeText(const QString &stored);

private:
    // `named` with "_2", "_3", … before its extension when a task of that
    // name exists.
    static QString UnusedTaskName(const QString &named);
    void LoadTask(const QString &taskFile, int sent);
    void SaveCatchWhole();
    // Where this job's resume data is written: its own file once a newer job
    // took "SendCatch.ini", else "SendCatch.ini".
    QString CatchTarget() const;
    void WriteTaskSent();
    void SaveWrittenTask();

    // The task file this log wrote, around its "Sent=" line, as written: a
    // running job moves its resume point without reading and re-encoding
    // every receiver of the file once per batch.
    QString FWrittenTask;
    QByteArray FTaskHead;
    QByteArray FTaskTail;
};

} // namespace vq
