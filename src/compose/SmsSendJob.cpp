// SPDX-License-Identifier: GPL-3.0-or-later
// The send button's guards, the job on its worker, the rows of every
// answered batch in "短信发送表", the end steps; and the resume of a job cut
// off before its end.
#include "ui_SmsSender.h"

#include "CrashPoints.h"
#include "FolderGuard.h"
#include "Gbk.h"
#include "IniFile.h"
#include "MmsPackageTarget.h"
#include "ShellServices.h"
#include "PageSeams.h"
#include "ProgramFolder.h"
#include "ReceiverList.h"
#include "ReceiverTree.h"
#include "SendAgainQuestion.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "SmsSegments.h"
#include "SmsSenderPrivate.h"
#include "StringTree.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ut_Vorqnet.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_SendJob.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace vq;

namespace {

// Jobs running in this process: every job keeps resume data, and a
// running one's is not an interrupted job to offer.
std::atomic<int> g_resumeJobs{0};
// The stopped jobs whose unsent receivers a page of this process holds (put
// back by an offer, or left there by a job of the page that stopped): their
// resume data stays on disk until a job of the page takes them over, so a
// program that dies before that still offers them; meanwhile no other page
// is offered them again. Main thread only.
QSet<QString> g_heldTasks;
// The pages of this process, for the quit question. Main thread only.
QList<TVqSmsSender *> g_pages;
// The page an offer is being asked on: a page made meanwhile does not ask
// as well. A page gone meanwhile asks no more.
QPointer<TVqSmsSender> g_offeringPage;

compose::DialogRunner g_dialogRunner;

const QString SendCaption = u"发送短信"_s;
// The status bar's and the box's word for a send that sent nothing.
const QString RefusedText = u"无法发送"_s;
// The status bar's word for a job the service's absence stopped before its
// first request.
const QString StoppedText = u"发送中止"_s;

// The interrupted job of "SendCatch.ini" belongs to the user who started it:
// the page keeps, per user, the task files of the jobs it started, and offers
// (or removes) the pointer only to that user.
QString UserTasksFile()
{
    return TVqSmsLog::SktFolder() + u"Tasks_"_s + QString::fromLatin1(CurrentUser().toUtf8().toHex()) + u".lst"_s;
}

// The user's list is read and written whole under this lock.
std::mutex g_userTasksLock;

// The lines of the user's list (one task file each), in their order; false
// when the list is there but cannot be read. A line a failed append of an
// older program left unfinished names no file, as a task removed does.
bool ReadUserTasks(QStringList &tasks)
{
    tasks.clear();
    QFile f(UserTasksFile());
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    tasks = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return true;
}

// Whether the task file a line of the list names is still on the disk: a
// task removed (an MMS job at its end or let go, a job forgotten) is never
// offered again, and its line goes with the next write of the list.
bool TaskStillThere(const QString &task)
{
    return QFile::exists(platform::nativePath(task));
}

// Writes the user's list whole (one task file a line, each ended by a line
// feed, as every list was written), put on the disk; no list when it names
// none. The cause of a failure, else empty.
QString WriteUserTasks(const QStringList &tasks)
{
    if (tasks.isEmpty())
        return QFile::remove(UserTasksFile()) || !QFile::exists(UserTasksFile()) ? QString()
                                                                                 : u"无法删除用户的发送任务列表"_s;
    return platform::ReplaceFileWhole(UserTasksFile(), (tasks.join(u'\n') + u'\n').toUtf8());
}

// Adds the task file to the user's list, written whole and put on the disk:
// a job missing there is never offered although its resume data is on the
// disk. The lines of tasks no longer there are left out. Gives the cause of
// a failure in the user's words.
QString RememberUserTask(const QString &taskFile)
{
    std::lock_guard lock(g_userTasksLock);
    QStringList mine;
    if (!ReadUserTasks(mine))
        return u"无法读取用户的发送任务列表"_s;
    mine.removeIf([&taskFile](const QString &task) { return task == taskFile || !TaskStillThere(task); });
    mine.append(taskFile);
    return WriteUserTasks(mine);
}

// Rewrites the user's list without `gone` and the lines of tasks no longer
// there; nothing is written when no line goes. A list that cannot be read or
// written keeps its lines, which the reading skips.
void UnlistTasks(const QString &gone = {})
{
    std::lock_guard lock(g_userTasksLock);
    QStringList mine;
    if (!ReadUserTasks(mine))
        return;
    const qsizetype listed = mine.size();
    mine.removeIf([&gone](const QString &task) { return task == gone || !TaskStillThere(task); });
    if (mine.size() != listed)
        WriteUserTasks(mine);
}

// (Read without the lock: the list is replaced whole, never written in place.)
QStringList UserTasks()
{
    QStringList mine;
    ReadUserTasks(mine);
    return mine;
}

// An MMS job gone for good (ended, let go, taken over): its task and kept
// package (TVqSmsLog::DropMmsTask), then its line in the user's list.
void DropMmsTaskAndLine(const QString &task)
{
    if (!TVqSmsLog::IsMmsTask(task))
        return;
    TVqSmsLog::DropMmsTask(task);
    UnlistTasks();
}

// The jobs of the logged-in user that stopped before their end and were not
// let go, newest first, but those a page holds.
QStringList UnfinishedUserJobs()
{
    QStringList jobs;
    const QStringList mine = UserTasks();
    for (auto it = mine.crbegin(); it != mine.crend(); ++it) {
        if (!jobs.contains(*it) && !g_heldTasks.contains(*it) && !TVqSmsLog::CatchOf(*it).isEmpty())
            jobs.append(*it);
    }
    return jobs;
}

// A job refused before its first request leaves nothing to resume or load:
// its task file goes, with its line in the user's list and a pointer to it.
void ForgetTask(const QString &taskFile)
{
    if (taskFile.isEmpty())
        return;
    QFile::remove(platform::nativePath(taskFile));
    if (TVqSmsLog::IsMmsTask(taskFile))
        QFile::remove(TVqSmsLog::KeptPackageOf(taskFile));
    UnlistTasks(taskFile);
    // A removal a power cut undoes offers a job that sent nothing: nobody
    // is sent twice for it.
    TVqSmsLog::DropCatch(taskFile);
}

// Texts as the service reads them (see TVqSmsSender::ConfirmCodePage).
QStringList EncodedTexts(QStringList texts)
{
    for (QString &t : texts)
        t = gbk::asEncoded(t);
    return texts;
}

// Rows that could not be written before the first request: the job ends
// with this text, nothing sent.
class RowsNotRecorded : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

namespace vq::compose {

void RemoveReceivers(QStringList &numbers, QStringList &names, QStringList *texts, QHash<ReceiverKey, int> gone)
{
    if (gone.isEmpty())
        return;
    QStringList keptNumbers, keptNames, keptTexts;
    keptNumbers.reserve(numbers.size());
    keptNames.reserve(numbers.size());
    const qsizetype textCount = texts ? texts->size() : 0;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const auto left = gone.find({numbers[i], i < textCount ? texts->at(i) : QString()});
        if (left != gone.end() && *left > 0) {
            --*left;
            continue;
        }
        keptNumbers.append(numbers[i]);
        keptNames.append(names.value(i));
        if (i < textCount)
            keptTexts.append(texts->at(i));
    }
    numbers = std::move(keptNumbers);
    names = std::move(keptNames);
    if (texts)
        *texts = std::move(keptTexts);
}

QString RememberUserTask(const QString &taskFile)
{
    if (const QString cause = ::RememberUserTask(taskFile); !cause.isEmpty()) {
        ::ForgetTask(taskFile);
        return QString::fromUtf8(FileError(TVqSmsLog::SktFolder(), cause).what());
    }
    return {};
}

void ForgetTask(const QString &taskFile)
{
    ::ForgetTask(taskFile);
}

void UnlistGoneTasks()
{
    ::UnlistTasks();
}

QString DropTakenOver(const QStringList &tasks, bool &dropped)
{
    if (dropped)
        return {};
    dropped = true;
    QString notGone;
    for (const QString &task : tasks) {
        if (const QString cause = TVqSmsLog::DropCatch(task); !cause.isEmpty())
            notGone = cause;
        else
            ::DropMmsTaskAndLine(task); // nothing offers or loads it any more
    }
    return notGone;
}

void HoldTask(const QString &taskFile)
{
    if (!taskFile.isEmpty())
        g_heldTasks.insert(taskFile);
}

void ReleaseTask(const QString &taskFile)
{
    g_heldTasks.remove(taskFile);
}

bool TaskHeld(const QString &taskFile)
{
    return g_heldTasks.contains(taskFile);
}

void ResumeJobRunning(bool running)
{
    if (running)
        ++g_resumeJobs;
    else
        --g_resumeJobs;
}

bool ConfirmDroppingHeld(int count, const QString &caption)
{
    if (count <= 0)
        return true;
    const QString question =
        u"号码列表中有%1个号码来自没有完成的发送任务,还没有发送。\r\r继续将从页面上移去这%1个号码"
        u"(任务仍然保留,下次启动时会提示重新加载)。是否继续?"_s.arg(count);
    return MessageBox(question, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

DialogRunner SetDialogRunner(DialogRunner runner)
{
    return std::exchange(g_dialogRunner, std::move(runner));
}

int ExecDialog(QDialog &dialog)
{
    return g_dialogRunner ? g_dialogRunner(dialog) : dialog.exec();
}


} // namespace vq::compose

// Everything a running job needs, taken from the page when it starts.
struct TVqSmsSender::Job : std::enable_shared_from_this<Job>
{
    QPointer<TVqSmsSender> page;
    QPointer<QLabel> progressLine; // the page's, for a wait to try again
    std::unique_ptr<TVqMessageSender> sender;
    QString startTime;
    QString content;
    QString atTime;
    bool oneToMany = true;
    bool resend = false;
    QString signatureSuffix;
    SmsLimits limits;
    int receivers = 0; // the job's own, whatever the page holds meanwhile
    int leftOut = 0; // the receivers 否 left out at the question about earlier jobs
    bool finished = false; // OnSent ran
    bool unreached = false; // stopped: the service stayed away for the whole wait
    bool refused = false;   // stopped: the service refused the job ("系统错误")
    // The rows of the request the service refused, by number: the page's
    // next send of the same text (one-to-one, each receiver's own) answers
    // them.
    QHash<QString, QList<qint64>> refusedRows;
    int refusedCount = 0; // that request's receivers
    // Took over the stopped jobs whose receivers the page held (put back by
    // an offer, or left by a job of the page): its own resume data replaces
    // theirs, so whatever stops it keeps them.
    bool tookOver = false;
    QStringList heldTasks; // those jobs' task files
    QString taskFile;      // this job's
    bool heldDropped = false; // worker only: the held jobs' resume data went
    // The cause when resume data the job let go (its own at its end, or
    // that of the jobs it took over once nothing had gone) is not on the
    // disk: the end box says a power cut may offer them again.
    QString resumeNotGone;
    bool rowsWritten = false; // worker only
    // Every receiver's row is written right before the first request, in
    // one transaction, as failed ("发送中断") but the first request's, which
    // say "may have arrived"; so does each later batch's while its request is
    // out, and every batch then writes its result into its own rows: the
    // ledger keeps them, on one connection for the whole job (opening and
    // closing it per batch cost more than the rows). A job refused before
    // that (a connection, its resume point, the rows themselves) leaves none.
    std::unique_ptr<db::TVqSendLedger> ledger;
    // The rows an interrupted one-to-many job left for these receivers
    // (parallel to them, -1: none), answered instead of new ones when they
    // still read as failed, never sent, for the same number and text.
    QList<qint64> adopted;
    // The newest batch's state and reply, waiting for the page: the worker
    // goes on to the next batch without waiting for the window, and a page
    // slower than the batches shows only the newest.
    std::mutex statusLock;
    std::optional<std::pair<QStringList, QStringList>> pendingStatus;
    // The newest state and reply the main thread took (main thread only):
    // what the end steps sum up, also when the page has gone.
    QStringList shownState, shownReply;
};

// ---------------------------------------------------------------------------
// The send button

void TVqSmsSender::b_SendClick()
{
    // What was counted is what goes: a text set since the signature was
    // ticked (a phrase, a paste) gets it now, before anything is checked.
    if (!ui->m_Content->toPlainText().trimmed().isEmpty())
        KeepSignature(true);
    const QString text = ui->m_Content->toPlainText();
    if (compose::HoldsRefusedCharacters(text)) {
        ShowInfoBox(u"发送内容不能含有',\",[,]等特殊字符，请重新编辑"_s, SendCaption);
        ui->m_Content->setFocus();
        return;
    }
    const int maxLength = CurrentMaxSmsLength();
    if (text.size() > maxLength) {
        ShowInfoBox(u"超过了最大发送字数！最大可发送"_s + MaxSmsLength + u"字"_s);
        ui->m_Content->setFocus();
        return;
    }
    compose::SendGuards guards;
    guards.button = ui->b_Send;
    guards.caption = SendCaption;
    guards.confirm = u"是否确认要发送短信?"_s;
    guards.begin = [this] {
        ui->m_Content->setFocus();
        ui->ProgressBar1->setValue(0);
    };
    guards.receivers = [this] { return *FMsgSender->GetSection(SSmsMobiles); };
    guards.pageChecks = [this, text]() -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return u"发送内容不能为空。"_s;
        if (QString refusal = ReSendMarkerRefusal(text); !refusal.isEmpty())
            return refusal;
        if (std::optional<QString> refusal = ConfirmUnfilledPlaceholders(text))
            return refusal;
        if (!ConfirmCodePage(text))
            return QString();
        if (!ui->cb_AtTime->isChecked())
            return AskAboutEarlierJobs(text);
        const QDateTime at(ui->dtp_AtDate->date(), ui->dtp_AtTime->time());
        const QDateTime now = QDateTime::currentDateTime();
        if (now > at)
            return u"定时时间小于当前时间，请修改为大于当前时间。"_s;
        const QString question = u"你正要发送定时短信,\r\r当前时间是:【"_s + now.toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                 + u"】\r\r定时时间是:【"_s + at.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"】"_s;
        if (MessageBox(question, QString(), QMessageBox::Information, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return QString();
        return AskAboutEarlierJobs(text);
    };
    guards.start = [this] {
        try {
            return StartJob();
        } catch (const std::exception &e) {
            FJobRunning = false;
            ShowRefused(QString::fromUtf8(e.what()));
            throw;
        } catch (...) {
            FJobRunning = false;
            throw;
        }
    };
    compose::RunSendGuards(guards);
}

QStringList TVqSmsSender::PageMessages(const QString &text) const
{
    return MessagesOf(ui->rb_OneToMore->isChecked(), text, *FMsgSender->GetSection(SSmsMobiles),
                      FIsReSend ? *FMsgSender->GetSection(SSmsContents) : QStringList());
}

QStringList TVqSmsSender::MessagesOf(bool oneToMore, const QString &text, const QStringList &numbers,
                                     const QStringList &own)
{
    const QString content = gbk::asEncoded(text.trimmed());
    return oneToMore ? QStringList{content} : EncodedTexts(OneToOneTexts(content, numbers, EncodedTexts(own)));
}

std::optional<QString> TVqSmsSender::AskAboutEarlierJobs(const QString &text)
{
    FLeftOut.clear();
    // A re-send asked already about the receivers it put on the page, each
    // for its message then.
    const QSet<std::pair<QString, QString>> &asked = FAskedByReSend;
    const QStringList &numbers = *FMsgSender->GetSection(SSmsMobiles);
    const QStringList messages = PageMessages(text);
    QString nothingSent;
    const std::optional<QList<bool>> leftOut = compose::AskPageSendAgain(
        [&messages, &asked] {
            db::TVqSentHistory history = db::TVqSentHistory::ReadSms(db::TVqDBHelper::Instance()->Logs(), messages,
                                                                     compose::SentHistorySince());
            history.Forget(asked);
            return history;
        },
        numbers, messages, u"短信"_s, &nothingSent);
    // Nothing goes when the user cancels or leaves every receiver out; the
    // status bar then says no message went, not the last job's reply.
    if (!leftOut) {
        if (!nothingSent.isEmpty()) {
            ui->StatusPanel5->setText(u"0"_s);
            ui->StatusPanel7->setText(u"0"_s);
            ui->StatusPanel8->setText(nothingSent);
            if (nothingSent.startsWith(RefusedText))
                ui->StatusPanel1->setText(RefusedText);
        }
        return QString();
    }
    FLeftOut = *leftOut;
    return std::nullopt;
}

bool TVqSmsSender::StartJob()
{
    ui->StatusPanel1->setText(u"发送中"_s);
    ui->StatusPanel7->clear();
    FAskedByReSend.clear();

    auto job = std::make_shared<Job>();
    job->page = this;
    job->progressLine = ui->StatusPanel1;
    job->sender = std::make_unique<TVqMessageSender>();
    // What goes is the text as the service reads it (in its code page), and
    // that is what the rows record.
    job->content = gbk::asEncoded(ui->m_Content->toPlainText().trimmed());
    job->oneToMany = ui->rb_OneToMore->isChecked();
    // The receivers' own texts go in the one-to-one mode; one-to-many sends
    // the page's text to every number, as the page shows.
    job->resend = FIsReSend && !job->oneToMany;
    if (ui->cb_AtTime->isChecked())
        job->atTime = ui->dtp_AtDate->date().toString(u"yyyy-MM-dd "_s) + ui->dtp_AtTime->time().toString(u"HH:mm:ss"_s);
    job->signatureSuffix = ServiceSuffix();
    job->limits = CurrentSmsLimits();

    const QStringList settings{SSmsContent + u'=' + job->content, SSmsType + u'=',
                               SSmsAtTime + u'=' + job->atTime,
                               SSmsMode + u'=' + (job->oneToMany ? SSmsModeOneToMany : SSmsModeOneToOne),
                               SSmsBatchSize + u'='
                                   + (SystemConfig.bSetSpeed ? QString::number(SystemConfig.SendSpeed) : SSmsDefaultBatch)};
    FMsgSender->SetSection(SSmsSettings, settings);
    FMsgSender->GetSection(SSmsState)->clear();
    // The job works on its own copy of the receivers: the page stays free
    // to change while it runs.
    TVqMessageSender &s = *job->sender;
    s.SetSection(SSmsMobiles, *FMsgSender->GetSection(SSmsMobiles));
    s.SetSection(SSmsNames, *FMsgSender->GetSection(SSmsNames));
    // The receivers' own texts, one per receiver: what a one-to-one job
    // sends them before any other.
    s.SetSection(SSmsContents, job->resend ? EncodedTexts(*FMsgSender->GetSection(SSmsContents)) : QStringList());
    s.SetSection(SSmsSettings, settings);
    // Names and numbers stay parallel whatever filled them.
    QStringList &names = *s.GetSection(SSmsNames);
    while (names.size() < s.Count())
        names.append(QString());
    // The receivers left out at the question about the page's earlier jobs.
    job->leftOut = int(FLeftOut.count(true));
    compose::RemoveMarkedRows(std::exchange(FLeftOut, {}),
                              {s.GetSection(SSmsMobiles), &names, s.GetSection(SSmsContents)});
    job->receivers = s.Count();
    job->ledger = std::make_unique<db::TVqSendLedger>(
        db::TVqDBHelper::Instance()->Logs(), STableSmsSent,
        QStringList{u"手机号码"_s, u"机主姓名"_s, u"短信类型"_s, u"发送内容"_s, u"提交时间"_s, u"定时时间"_s,
                    u"短信模式"_s, u"段数"_s});

    // The receivers the interrupted job put back on the page keep the rows
    // it wrote for them, when this job sends them its text (one-to-one, each
    // receiver's own: the ledger answers a row only for the text it holds).
    if (!FAdoptedRows.isEmpty() && (!job->oneToMany || job->content == FAdoptedText)) {
        for (const QString &m : *s.GetSection(SSmsMobiles)) {
            QList<qint64> *ids = FAdoptedRows.contains(m) ? &FAdoptedRows[m] : nullptr;
            job->adopted.append(ids && !ids->isEmpty() ? ids->takeFirst() : -1);
        }
    }
    FAdoptedRows.clear();
    FAdoptedText.clear();

    Job *j = job.get();
    s.OnPrepare = [j](TVqMessageSender *sender) {
        if (!j->oneToMany)
            sender->SetSection(SSmsContents, EncodedTexts(OneToOneTexts(j->content, *sender->GetSection(SSmsMobiles),
                                                                        *sender->GetSection(SSmsContents))));
    };
    // Each request's rows say, until it is answered, that it is on its
    // way: a job killed meanwhile leaves them apart from the rows never
    // tried, which a re-send from the history sends without a word. Right
    // before the first: every receiver's row, failed until its batch is
    // answered.
    s.OnBatchPosting = [j](TVqMessageSender *sender, int first, int count) {
        // The job's own resume point is on the disk: it holds their
        // receivers. Their removal must be too, before any of them goes:
        // else the job stops, as at a resume point the disk refused, and
        // keeps them all.
        if (const QString notGone = DropHeldJobs(*j); !notGone.isEmpty()) {
            if (TVqSmsLog *log = sender->SenderLog())
                log->SmsSktPosting = false;
            throw FileError(TVqSmsLog::SktFolder(), notGone);
        }
        if (!j->rowsWritten) {
            WriteRows(*j, sender, first + count);
            j->rowsWritten = true;
            return;
        }
        try {
            j->ledger->MarkPosting(first, count);
        } catch (const db::InFlightNotMarked &e) {
            // The request does not go: the resume data must not name its
            // receivers as possibly sent.
            if (TVqSmsLog *log = sender->SenderLog())
                log->SmsSktPosting = false;
            throw RowsNotRecorded(e.Summary(first).toStdString());
        }
    };
    s.OnBatchFinished = [j](TVqMessageSender *sender) { RecordBatch(*j, sender); };
    // Every receiver is now answered or reported failed, with failed rows
    // the history re-sends: none is left for a resume, which would send the
    // failed ones twice. (A job the service refused, "系统错误", stops
    // instead: its receivers not sent stay for the resume.)
    s.OnSent = [j](TVqMessageSender *sender) {
        j->finished = true;
        TVqSmsLog *log = sender->SenderLog();
        if (!log)
            return;
        log->smsSktStat = 2;
        try {
            log->SmsSenderLogCatchSave();
        } catch (const ResumeDataNotGone &e) {
            j->resumeNotGone = e.cause;
        }
    };

    const QDateTime start = vq::CurrentDateTime();
    FStartTime = start.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    job->startTime = FStartTime;

    // Every job keeps resume data, one-to-one with each receiver's own
    // text: its receivers stay offered until each is sent or let go. One
    // sent from stopped jobs' receivers takes them over.
    job->tookOver = !FHeldTasks.isEmpty();
    job->heldTasks = FHeldTasks;
    {
        auto *log = new TVqSmsLog;
        s.SetSenderLog(log);
        try {
            // A one-to-one job's offer keeps each receiver's own text.
            QStringList texts;
            if (!job->oneToMany) {
                texts = EncodedTexts(
                    OneToOneTexts(job->content, *s.GetSection(SSmsMobiles), *s.GetSection(SSmsContents)));
                s.SetSection(SSmsContents, texts);
            }
            // what a resume says may arrive twice: the batch in flight
            log->BeginJob(*s.GetSection(SSmsMobiles), job->content, start,
                          job->oneToMany ? JobBatchSize(settings) : 1, texts);
            // a job the user's list does not name is never offered: it
            // does not send
            if (const QString notListed = compose::RememberUserTask(log->SmsSktMobilePath); !notListed.isEmpty())
                throw std::runtime_error(notListed.toStdString());
            job->taskFile = log->SmsSktMobilePath;
        } catch (const FolderError &e) {
            // the refusal of a disk (full, or a folder that may not be
            // written) is the user's to mend: said as a refusal, with the
            // file and the cause
            RefuseJob(e.message());
            return false;
        } catch (const std::exception &e) {
            log->smsSktStat = 0;
            RefuseJob(QString::fromUtf8(e.what()));
            return false;
        }
    }

    FJobRunning = true;
    const bool keepsResume = s.SenderLog() != nullptr;
    if (keepsResume)
        ++g_resumeJobs;
    if (!TUTParasiticThread::Create({[job] { RunJob(job); }}, {}, true)) {
        FJobRunning = false;
        if (keepsResume) {
            --g_resumeJobs;
            const QString task = s.SenderLog()->SmsSktMobilePath;
            job->sender.reset();
            ForgetTask(task);
        }
        // nothing sent: the page keeps its receivers
        ShowRefused(WorkerNotStartedText());
        TellWorkerNotStarted();
        return false;
    }
    // The stopped jobs the page held are taken over now: their resume data
    // goes once the job's own is written (see DropHeldJobs).
    ReleaseHeldJobs();
    FRunningJob = job;
    return true;
}

void TVqSmsSender::RefuseJob(const QString &cause)
{
    ShowInfoBox(RefusedText + u'：' + cause, SendCaption);
    ShowRefused(cause);
}

// The status bar of a send that did not start: no "发送中" left behind.
void TVqSmsSender::ShowRefused(const QString &cause)
{
    ui->StatusPanel1->setText(RefusedText);
    ui->StatusPanel8->setText(cause);
}

void TVqSmsSender::RunJob(std::shared_ptr<Job> job)
{
    const auto retryWaits = compose::ShowRetryWaits(job->progressLine);
    QString failure;
    bool diskStop = false; // a write the disk refused stopped the job
    try {
        job->sender->Send();
    } catch (const EJobRefused &e) {
        // The service refused the job: the refused request's receivers and
        // those never posted stay for another try.
        failure = QString::fromUtf8(e.what());
        job->refused = true;
        const QStringList state = job->sender->SectionCopy(SSmsState);
        const int end = SectionValue(state, SSmsSentCount).toInt();
        const QStringList &numbers = *job->sender->GetSection(SSmsMobiles);
        const QList<qint64> &ids = job->ledger->RowIds();
        const int from = std::max(0, end - SectionValue(state, SSmsBatchCount).toInt());
        job->refusedCount = end - from;
        for (int i = from; i < end; ++i) {
            if (i < numbers.size() && i < ids.size() && ids[i] > 0)
                job->refusedRows[numbers[i]].append(ids[i]);
        }
    } catch (const EJobUnreached &e) {
        // The service stayed away for the whole wait: the job stops, and
        // the batch that waited never went out.
        failure = QString::fromUtf8(e.what());
        job->ledger->Unpost();
        job->unreached = true;
    } catch (const RowsNotRecorded &e) {
        failure = QString::fromUtf8(e.what());
        diskStop = true;
    } catch (const std::exception &e) {
        // a resume point the disk refused
        diskStop = dynamic_cast<const FileError *>(&e) != nullptr;
        failure = QString::fromUtf8(e.what());
        const QString reason = SectionValue(job->sender->SectionCopy(SSmsResult), u"description"_s);
        if (!reason.isEmpty())
            failure = reason;
    } catch (...) {
        // Whatever it was, the end steps below must still run.
        failure = u"发送被中止"_s;
    }
    // A job that did not reach its end (a failure, the program quitting)
    // keeps its resume data: the log stays running, and freeing the sender
    // writes "SendCatch.ini" with the receivers answered so far.
    if (!job->finished && failure.isEmpty())
        failure = u"发送被中止"_s;
    // A job that failed leaves its receivers on the page for another try:
    // the rows of those it never posted go. So do they when the program
    // quits and the job's resume data offers them at the next start; a job
    // without it leaves them failed, for the history's 重发.
    TVqSmsLog *kept = job->sender->SenderLog();
    const bool offeredAtNextStart = WorkersStopping() && kept && !job->finished && kept->smsSktStat == 1
                                    && !(job->unreached && NothingWent(*job) && !job->tookOver);
    job->ledger->EndJob(job->finished, offeredAtNextStart);
    const bool keepsResume = job->sender->SenderLog() != nullptr;
    // A job kept for resume says why it stopped: the next start's offer
    // tells a quit, or what ended it, from a crash.
    if (TVqSmsLog *log = job->sender->SenderLog(); log && !job->finished && log->smsSktStat == 1) {
        log->SmsSktStopped = WorkersStopping() ? u"quit"_s : diskStop ? u"disk"_s : u"failed"_s;
        log->SmsSktStopReason = WorkersStopping() ? QString() : failure;
    }
    // Refused before its first request (its rows could not be written), or
    // stopped before any request went because the service stayed away for
    // the whole wait: the job kept nothing to resume (the page keeps every
    // receiver), and leaves no task file either. A job that took over the
    // offered job is the offer now: it stays for the next start, with every
    // receiver still to send.
    QString refusedTask;
    if (TVqSmsLog *log = job->sender->SenderLog(); log && !job->finished) {
        if (job->unreached && NothingWent(*job) && !job->tookOver)
            log->smsSktStat = 0;
        if (log->smsSktStat == 0)
            refusedTask = log->SmsSktMobilePath;
    }
    job->sender.reset();
    // A job that ended, or keeps its own receivers for resume, holds the
    // stopped jobs' receivers it took over; one that left nothing keeps
    // theirs offered.
    const bool resumable = refusedTask.isEmpty() && !TVqSmsLog::CatchOf(job->taskFile).isEmpty();
    if (job->finished || resumable) {
        if (const QString notGone = DropHeldJobs(*job); !notGone.isEmpty())
            job->resumeNotGone = notGone;
    }
    // Closed on the worker that used it.
    job->ledger->Close();
    if (keepsResume)
        --g_resumeJobs;
    SyncToMainThread([&] {
        ForgetTask(refusedTask);
        // the page holds what stopped, or again what it held
        if (TVqSmsSender *page = job->page) {
            if (resumable && !job->finished) {
                page->HoldJob(job->taskFile);
                if (!job->refusedRows.isEmpty()) {
                    page->FAdoptedText = job->content;
                    page->FAdoptedRows = job->refusedRows;
                }
            } else if (!job->heldDropped)
                for (const QString &task : std::as_const(job->heldTasks))
                    page->HoldJob(task);
        }
        JobEnded(*job, job->finished ? QString() : failure);
    });
}

QString TVqSmsSender::DropHeldJobs(Job &job)
{
    return compose::DropTakenOver(job.heldTasks, job.heldDropped);
}

bool TVqSmsSender::NothingWent(const Job &job)
{
    const db::TVqSendLedger::Tally tally = job.ledger->Counts();
    return tally.taken == 0 && tally.mayHaveArrived == 0 && tally.failed == 0;
}

void TVqSmsSender::WriteRows(Job &job, TVqMessageSender *sender, int posting)
{
    const QStringList &numbers = *sender->GetSection(SSmsMobiles);
    const QStringList &names = *sender->GetSection(SSmsNames);
    const QStringList &texts = *sender->GetSection(SSmsContents);
    const bool perNumber = !job.oneToMany;
    const QString mode = perNumber ? u"一对一"_s : u"一对多"_s;
    const QString atTime = job.atTime.isEmpty() ? job.startTime : job.atTime;
    const int jobSegments = SmsSegments(job.content, job.signatureSuffix, job.limits);
    static const QString type = SSmsTypeTrade.mid(1, SSmsTypeTrade.size() - 2); // without its quotes
    QList<QVariantList> rows;
    rows.reserve(numbers.size());
    QStringList messages;
    for (int i = 0; i < numbers.size(); ++i) {
        const QString text = perNumber ? texts.value(i) : job.content;
        const int segments = perNumber ? SmsSegments(text, job.signatureSuffix, job.limits) : jobSegments;
        rows.append({numbers[i], names.value(i), type, text, job.startTime, atTime, mode, segments});
        if (perNumber)
            messages.append(text);
    }
    if (!perNumber)
        messages.append(job.content);
    // The task file names these rows before they are committed: a resumed
    // one-to-many job answers them, and the user's no to the offer of a
    // killed job takes back those of its receivers never posted.
    if (TVqSmsLog *log = sender->SenderLog())
        job.ledger->OnRowsNumbered = [log](const QList<qint64> &ids) { log->SaveRows(ids); };
    try {
        job.ledger->WriteRows(rows, messages, job.adopted, posting);
    } catch (const db::RowsNotWritten &e) {
        // Nothing has gone out yet: the request about to go does not go.
        // A new job leaves nothing to resume (the page keeps its
        // receivers); one that took over the offered job keeps offering
        // them, none of them sent.
        if (TVqSmsLog *log = sender->SenderLog()) {
            log->SmsSktPosting = false;
            if (!job.tookOver)
                log->smsSktStat = 0;
        }
        throw RowsNotRecorded(e.what());
    }
}

void TVqSmsSender::RecordBatch(Job &job, TVqMessageSender *sender)
{
    const QStringList state = sender->SectionCopy(SSmsState);
    const QStringList reply = sender->SectionCopy(SSmsResult);
    const int b = SectionValue(state, SSmsBatchCount).toInt();
    const int s = SectionValue(state, SSmsSentCount).toInt();
    // A failed batch is recorded as failed, so the history can send it
    // again; rows that cannot be written keep what they said before the
    // request (may have arrived), and the end summary counts the messages
    // the service took without their result.
    job.ledger->RecordBatch(s, b, NameValueList::fromLines(reply));
    bool post = false;
    {
        std::lock_guard lock(job.statusLock);
        post = !job.pendingStatus;
        job.pendingStatus.emplace(state, reply);
    }
    if (post) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = job.weak_from_this()] {
                if (const auto job = weak.lock())
                    ShowBatchStatus(*job);
            },
            Qt::QueuedConnection);
    }
}

void TVqSmsSender::ShowBatchStatus(Job &job)
{
    std::optional<std::pair<QStringList, QStringList>> status;
    {
        std::lock_guard lock(job.statusLock);
        status.swap(job.pendingStatus);
    }
    if (!status)
        return;
    job.shownState = status->first;
    job.shownReply = status->second;
    TVqSmsSender *page = job.page;
    if (!page)
        return;
    page->IsFileSend = false;
    page->FMsgSender->SetSection(SSmsState, status->first);
    page->FMsgSender->SetSection(SSmsResult, status->second);
    // 失败 counts the receivers the service refused: one whose message may
    // have arrived is no failure (the end names it apart).
    page->FJobFailed = job.ledger->Counts().failed;
    page->UpdateStatus();
}

void TVqSmsSender::JobEnded(Job &job, const QString &failure)
{
    // The last batch's status may still be on its way: the summary reads it.
    ShowBatchStatus(job);
    TVqSmsSender *page = job.page;
    if (page) {
        page->FJobRunning = false;
        page->UpdateStatus();
    }
    if (IMainFormServices *main = VqMainForm())
        main->GetUserInfoBegin();

    // The job's own receivers count: the page may have changed meanwhile.
    compose::JobEndFacts end;
    end.receivers = job.receivers;
    end.tally = job.ledger->Counts();
    end.failure = failure;
    end.unreached = job.unreached;
    end.refused = job.refused;
    end.refusedReceivers = job.refusedCount;
    end.lastReply = SectionValue(job.shownReply, u"description"_s);
    end.details = SystemConfig.bAutoShowStats;
    end.extra = compose::ResumeNotGoneLine(job.resumeNotGone);
    // Behind the end box the status bar reads as the box counts: what ended
    // the job, the messages that may have arrived apart from the failures.
    if (page)
        ShowJobOutcome(*page, job, failure);
    if (compose::ShowJobEnd(end, SendCaption) && page)
        compose::ShowSentDetails(page, job.startTime);
    if (!page)
        return;
    // Sending the page again must not send a message a second time to those
    // the ledger says leave it.
    page->FReceivers->RemoveNumbers(job.ledger->LeavingNumbers(job.finished, SystemConfig.bAutoClearMobile));
    page->FMsgSender->GetSection(SSmsState)->clear();
    page->ui->b_Send->setEnabled(true);
    ShowJobOutcome(*page, job, failure);
    // The re-send texts stay with their receivers: sending the page again
    // sends each its own text again.
}

// The status bar after a job says what the job did, whatever the receivers
// left on the page, in the counts of the end box (the send ledger's): how far
// it got, the messages the service took, its receivers not sent (refused, or
// never posted after a stop) and the failure that ended it, else the first
// refusal, else the last reply. Messages that may have arrived are neither
// taken nor failed: the reply panel counts them apart.
void TVqSmsSender::ShowJobOutcome(TVqSmsSender &page, Job &job, const QString &failure)
{
    const QString progress = SectionValue(job.shownState, SSmsProgress);
    const db::TVqSendLedger::Tally tally = job.ledger->Counts();
    const compose::JobOutcomeText outcome =
        compose::JobOutcome(tally, job.receivers, failure, SectionValue(job.shownReply, u"description"_s));
    // A job refused before its first request (no connection, its rows not
    // written) sent nothing: the line says so. One the service's absence
    // stopped there was not refused: the line says it stopped, the reply
    // panel why.
    const bool refused = !failure.isEmpty() && !job.rowsWritten && !job.unreached;
    page.ui->StatusPanel1->setText(job.unreached && NothingWent(job) ? StoppedText
                                   : refused                          ? RefusedText
                                   : progress.isEmpty()               ? u"0%"_s
                                                                      : progress);
    // the bar ends where the line beside it says the job did
    QString percent = page.ui->StatusPanel1->text();
    bool isPercent = percent.endsWith(u'%');
    const int reached = isPercent ? percent.chopped(1).toInt(&isPercent) : 0;
    page.ui->ProgressBar1->setRange(0, 100);
    page.ui->ProgressBar1->setValue(isPercent ? std::clamp(reached, 0, 100) : 0);
    page.ui->StatusPanel5->setText(outcome.taken);
    page.ui->StatusPanel7->setText(outcome.failed);
    // the receivers 否 left out are on the page still: the reply says why
    page.ui->StatusPanel8->setText(outcome.reply + compose::LeftOutNote(job.leftOut, u"；"_s));
}

// The service takes the text in the Chinese code page: a character outside
// it (an emoji) arrives as "?". The user hears of it first and may stop.
bool TVqSmsSender::ConfirmCodePage(const QString &text) const
{
    QStringList sent{text};
    if (ui->rb_OneToOne->isChecked()) {
        const QStringList &numbers = *FMsgSender->GetSection(SSmsMobiles);
        for (qsizetype i = 0; i < numbers.size(); ++i)
            sent.append(ReceiverText(int(i)));
    }
    return compose::ConfirmCodePage(sent, SendCaption);
}

QString TVqSmsSender::ReSendMarkerRefusal(const QString &text) const
{
    if (!text.contains(compose::ReSendMarker))
        return {};
    if (ui->rb_OneToMore->isChecked())
        return u"“{多内容发送}”只用于一对一重发，请写下要发送的短信"_s;
    const QStringList &numbers = *FMsgSender->GetSection(SSmsMobiles);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (ReceiverText(int(i)).isEmpty())
            return u"号码%1没有自己的重发内容，请写下要发给它的短信"_s.arg(numbers[i]);
    }
    return {};
}

// ---------------------------------------------------------------------------
// Resume

void TVqSmsSender::PutBackLoadedJob(const QString &text, const QStringList &numbers, const QList<qint64> &rows,
                                    bool asked, const QStringList &texts)
{
    ui->m_Content->setPlainText(text);
    // The rows the job wrote for them: the next one-to-many send of this
    // text answers them.
    FAdoptedText = text;
    FAdoptedRows.clear();
    for (qsizetype i = 0; i < numbers.size() && i < rows.size(); ++i) {
        if (rows[i] > 0)
            FAdoptedRows[numbers[i]].append(rows[i]);
    }
    QStringList &mobiles = *FMsgSender->GetSection(SSmsMobiles);
    QStringList &names = *FMsgSender->GetSection(SSmsNames);
    QStringList &contents = *FMsgSender->GetSection(SSmsContents);
    // A task loaded twice does not put its numbers in twice.
    QSet<QString> present(mobiles.cbegin(), mobiles.cend());
    QStringList loaded, loadedTexts;
    const bool ownTexts = texts.size() == numbers.size() && !numbers.isEmpty();
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString &m = numbers[i];
        if (m.isEmpty() || present.contains(m))
            continue;
        present.insert(m);
        loaded.append(m);
        if (ownTexts)
            loadedTexts.append(texts[i]);
    }
    // An offered job goes in front of the receivers already on the page, as
    // the offer says: the numbers that were being sent when it stopped lead
    // them. A task file loaded by hand goes after them.
    rcvtree->BeginUpdate();
    const PNode before = asked ? rcvtree->GetFirst() : nullptr;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const PNode node = AddNodeMobile(QString(), loaded[i], nullptr, before);
        if (ownTexts)
            rcvtree->GetNodeData<TMyRec>(node)->Content = loadedTexts[i];
    }
    rcvtree->EndUpdate();
    const QStringList unnamed(loaded.size(), QString());
    // the texts of a re-send stay with their receivers, a one-to-one job's
    // with its own
    const bool texted = ownTexts || !contents.isEmpty();
    if (texted) {
        while (contents.size() < mobiles.size())
            contents.append(QString());
    }
    const QStringList loadedContents = ownTexts ? loadedTexts : unnamed;
    if (before) {
        mobiles = loaded + mobiles;
        names = unnamed + names;
        if (texted)
            contents = loadedContents + contents;
    } else {
        mobiles += loaded;
        names += unnamed;
        if (texted)
            contents += loadedContents;
    }
    if (ownTexts) {
        ReSendTextsChanged();
        // one-to-one, with what choosing it by hand does
        if (!ui->rb_OneToOne->isChecked())
            ui->rb_OneToOne->click();
        else
            ShowReceiverTexts();
    }
    // The offer named them: the next send does not ask about them again.
    FAskedByReSend.clear();
    if (asked)
        KeepAskedReceivers(&numbers);
    UpdateStatus();
}

namespace {

// The offer of an interrupted job says why it is offered: the program quit
// while the job ran, a failure ended it (or a write the disk refused; and
// the program quit before its receivers were sent), or the program ended
// without a word (a crash, a
// kill, a power cut). A batch that was posted without its answer is sent
// again (at least once: the service gives no way to know whether it took
// it), so the question says how many may receive the message twice: they
// come first.
// An MMS job's offer says so: "彩信发送任务", "这条彩信".
QString ResumeQuestion(const TVqSmsLog::TCatchInfo &job, bool mms)
{
    const QString task = mms ? u"彩信发送任务"_s : u"发送任务"_s;
    QString question;
    QString when = u"退出时"_s;
    if (job.stopped == u"quit"_s) {
        question = u"上一次退出程序时,"_s + task + u"还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(job.notSent);
    } else if (job.stopped == u"failed"_s || job.stopped == u"disk"_s) {
        // a full disk may have kept the reason from being written
        const QString plainly = job.stopped == u"disk"_s ? u"发送记录无法写入"_s : u"发送失败"_s;
        question = u"上一次的"_s + task + u"因"_s + (job.reason.isEmpty() ? plainly : u"“"_s + job.reason + u"”"_s)
                   + u"而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(job.notSent);
        when = u"中止时"_s;
    } else if (job.notSent > 0) {
        // what the offer loads: those in flight among them, named below
        question = u"由于上一次意外退出,"_s + task
                   + u"没有正常结束,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(job.notSent);
    } else {
        question = u"由于上一次意外退出,"_s + task + u"没有正常结束,是否重新加载此项任务?"_s;
    }
    if (job.inFlight == 0)
        return question;
    const QString which = job.inFlight > 0 ? u"%1个号码"_s.arg(job.inFlight) : u"一批号码"_s;
    return question + u"\r\r"_s + when + u"正在发送的"_s + which + u"(重新加载后排在最前)可能已经收到这条"_s
           + (mms ? u"彩信"_s : u"短信"_s) + u",重新发送时会再收到一次。"_s;
}

// Loads a log on a worker and hands text and numbers to the page; the page
// then holds the stopped job of `held` (when given).
void LoadLogForPage(QPointer<TVqSmsSender> page, const std::function<void(TVqSmsLog &)> &load, bool asked = false,
                    const QString &held = {})
{
    if (!TUTParasiticThread::Create({[page, load, asked, held] {
                                   TVqSmsLog log;
                                   load(log);
                                   SyncToMainThread([&] {
                                       if (!page) {
                                           g_heldTasks.remove(held);
                                           return;
                                       }
                                       page->PutBackLoadedJob(log.SmsSktContent, log.SmsSktNotSent, log.SmsSktNotSentRows,
                                                              asked, log.SmsSktNotSentTexts);
                                       if (!held.isEmpty())
                                           page->HoldJob(held);
                                   });
                               }},
                               {}, false)) {
        g_heldTasks.remove(held); // offered again at the next start
        TellWorkerNotStarted();
    }
}

// Loads the MMS job of `task` on a worker and puts it on the page's MMS tab,
// brought to the front, which then holds it. A tab that cannot take it (a
// job of its own runs, or it holds receivers) says so and leaves it offered
// at the next start.
void LoadMmsJobForPage(QPointer<TVqSmsSender> page, const QString &task)
{
    if (!TUTParasiticThread::Create({[page, task] {
                                   TVqSmsLog log;
                                   log.SmsSenderLogLoad(task);
                                   SyncToMainThread([&] {
                                       TVqMmsSender *mms = page ? page->MmsPage() : nullptr;
                                       if (!mms) {
                                           g_heldTasks.remove(task);
                                           return;
                                       }
                                       if (const QString refused = mms->TakeOfferedJob(log, task);
                                           !refused.isEmpty()) {
                                           g_heldTasks.remove(task);
                                           // the user pressed 确定: he hears why nothing came,
                                           // after the load, not inside it
                                           QMetaObject::invokeMethod(
                                               mms,
                                               [refused] {
                                                   MessageBox(refused, u"发送彩信"_s, QMessageBox::Information,
                                                              QMessageBox::Ok);
                                               },
                                               Qt::QueuedConnection);
                                           return;
                                       }
                                       page->ui->pg_Main->setCurrentWidget(page->ui->tab_Mms);
                                   });
                               }},
                               {}, false)) {
        g_heldTasks.remove(task); // offered again at the next start
        TellWorkerNotStarted();
    }
}

// A job that a write the disk refused stopped may have left rows for
// receivers it never posted, which it could not take back then: they go now
// (those still reading never sent), before anything offers or reads them.
void TakeBackNeverPostedRows(const QString &task)
{
    TVqSmsLog log;
    log.SmsSenderLogLoad(task);
    QList<qint64> rows;
    for (const qint64 id : std::as_const(log.SmsSktNotSentRows)) {
        if (id > 0)
            rows.append(id);
    }
    try {
        db::TVqSendLedger::TakeBackNeverPosted(db::TVqDBHelper::Instance()->Logs(),
                                               TVqSmsLog::IsMmsTask(task) ? STableMmsSent : STableSmsSent, rows);
    } catch (const std::exception &) {
        // Still refused: they read failed, and the next start tries again.
    }
}

void OfferJobs(QPointer<TVqSmsSender> page, QStringList jobs, int total);

// The user's "no" to the offer of the job of `task`, or a job with nothing
// left to send (cut off after its last batch, before its end): the rows of
// its receivers never posted go (a job killed mid-send wrote them and could
// not take them back; a row whose request went out keeps what it says), then
// its resume data, with an MMS job's task and kept package, as at a job's
// end, on a worker; no page is offered it meanwhile. Should a power cut undo
// the removal, the job is only asked about again. Without a worker the rows
// stay, as the killed job left them.
void LetJobGo(const QString &task)
{
    g_heldTasks.insert(task);
    const auto letGo = [task] {
        TakeBackNeverPostedRows(task);
        if (TVqSmsLog::DropCatch(task).isEmpty())
            DropMmsTaskAndLine(task);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [task] { g_heldTasks.remove(task); }, Qt::QueuedConnection);
    };
    if (!TUTParasiticThread::Create({letGo}, {}, false)) {
        g_heldTasks.remove(task);
        if (TVqSmsLog::DropCatch(task).isEmpty())
            DropMmsTaskAndLine(task);
    }
}

// The job of `task` offered to the page, in the words of how it stopped;
// with several, which of them it is. 取消 lets it go and asks about the
// next; 确定 puts it on the page, and the others wait for the next page
// (the next start, or another page of this run).
void OfferJob(QPointer<TVqSmsSender> page, const QString &task, const QStringList &rest, int total)
{
    if (!page || g_resumeJobs > 0 || g_heldTasks.contains(task) || TVqSmsLog::CatchOf(task).isEmpty()) {
        g_offeringPage.clear();
        return OfferJobs(page, rest, total);
    }
    const TVqSmsLog::TCatchInfo job = TVqSmsLog::ReadCatch(task);
    const bool mms = TVqSmsLog::IsMmsTask(task);
    QString question = ResumeQuestion(job, mms);
    if (total > 1)
        question = u"有%1个发送任务没有完成(最近的在前),这是第%2个:\r\r"_s.arg(total).arg(total - rest.size())
                   + question;
    const auto answer = MessageBox(question, QString(), QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel);
    g_offeringPage.clear();
    if (answer != QMessageBox::Ok) {
        LetJobGo(task);
        return OfferJobs(page, rest, total);
    }
    if (!page)
        return;
    g_heldTasks.insert(task); // no other page is offered it meanwhile
    if (mms) {
        LoadMmsJobForPage(page, task);
        return;
    }
    LoadLogForPage(page, [task](TVqSmsLog &log) { log.SmsSenderLogLoad(task); }, true, task);
}

// Asks about `jobs` one after another, from the page's event loop.
void OfferJobs(QPointer<TVqSmsSender> page, QStringList jobs, int total)
{
    if (!page || jobs.isEmpty() || g_offeringPage || g_resumeJobs > 0)
        return;
    const QString task = jobs.takeFirst();
    g_offeringPage = page;
    if (TVqSmsLog::ReadCatch(task).stopped != u"disk"_s) {
        OfferJob(page, task, jobs, total);
        return;
    }
    if (!TUTParasiticThread::Create({[page, task, jobs, total] {
                                   TakeBackNeverPostedRows(task);
                                   // the question on the main thread, not waited for
                                   QMetaObject::invokeMethod(
                                       QCoreApplication::instance(),
                                       [page, task, jobs, total] { OfferJob(page, task, jobs, total); },
                                       Qt::QueuedConnection);
                               }},
                               {}, false)) {
        g_offeringPage.clear(); // offered again at the next start
        TellWorkerNotStarted();
    }
}

} // namespace

void TVqSmsSender::CheckCatch()
{
    QPointer<TVqSmsSender> page(this);
    // After the constructor: the page is in place before the question.
    QTimer::singleShot(0, this, [page] {
        // A job of a copy that still runs the folder is that copy's: it may
        // be sending it now.
        if (!page || g_resumeJobs > 0 || g_offeringPage || vq::platform::ProgramFolderHeldByAnotherCopy())
            return;
        QStringList jobs = UnfinishedUserJobs();
        // A job cut off after its last batch has nobody left to offer: it
        // ends now as it would have, unasked.
        jobs.removeIf([](const QString &task) {
            if (!TVqSmsLog::ReadCatch(task).nothingLeft())
                return false;
            LetJobGo(task);
            return true;
        });
        OfferJobs(page, jobs, int(jobs.size()));
    });
}

void TVqSmsSender::HoldJob(const QString &task)
{
    if (task.isEmpty())
        return;
    if (!FHeldTasks.contains(task))
        FHeldTasks.append(task);
    g_heldTasks.insert(task);
}

void TVqSmsSender::ReleaseHeldJobs()
{
    for (const QString &task : std::as_const(FHeldTasks))
        g_heldTasks.remove(task);
    FHeldTasks.clear();
}

bool TVqSmsSender::ConfirmDroppingHeld(const QString &caption)
{
    const int count = int(FMsgSender->GetSection(SSmsMobiles)->size());
    if (FHeldTasks.isEmpty() || count == 0)
        return true;
    if (!compose::ConfirmDroppingHeld(count, caption))
        return false;
    // a job sent from what comes next does not take them over: they stay
    // offered
    ReleaseHeldJobs();
    return true;
}

void TVqSmsSender::RegisterPage(TVqSmsSender *page, bool alive)
{
    if (alive) {
        g_pages.append(page);
        return;
    }
    g_pages.removeAll(page);
    page->ReleaseHeldJobs();
}

QStringList TVqSmsSender::UnsentOnPages()
{
    QStringList lines;
    for (TVqSmsSender *page : std::as_const(g_pages)) {
        if (const auto job = page->FRunningJob.lock(); job && page->FJobRunning) {
            const db::TVqSendLedger::Tally tally = job->ledger->Counts();
            const int left = job->receivers - tally.taken - tally.failed - tally.mayHaveArrived;
            if (left > 0)
                lines.append(u"正在发送的任务还有%1个号码没有发送"_s.arg(left));
        } else if (!page->FHeldTasks.isEmpty()) {
            if (const qsizetype left = page->FMsgSender->GetSection(SSmsMobiles)->size(); left > 0)
                lines.append(u"中止的发送任务还有%1个号码没有发送"_s.arg(left));
        }
    }
    // and those of the sheet sender's jobs
    return lines + TVqFormExcel::UnsentLines();
}

QStringList TVqSmsSender::MmsUnsentOnPages()
{
    QStringList lines;
    for (TVqSmsSender *page : std::as_const(g_pages))
        if (page->FMmsPage)
            lines += page->FMmsPage->UnsentLines();
    return lines;
}

void TVqSmsSender::SktLoadClick()
{
    const QString file =
        GetOpenFileName(this, u"加载发送任务"_s, TVqSmsLog::SktFolder(), u"发送任务(*.skt)"_s);
    if (file.isEmpty())
        return;
    // a stopped job loaded by hand is held as an offered one: a job sent
    // from it takes it over
    const QString held = g_heldTasks.contains(file) || TVqSmsLog::CatchOf(file).isEmpty() ? QString() : file;
    LoadLogForPage(
        this,
        [file](TVqSmsLog &log) {
            log.SmsSenderClear();
            log.SmsSktMobilePath = file;
            log.SmsSenderSktLoad();
        },
        false, held);
}
