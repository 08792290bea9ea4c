// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_SmsSender.h"

#include "CrashPoints.h"
#include "Gbk.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "WholeFile.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vq {

namespace {

const QString ProgressSection = u"Progress"_s;
const QString ContentSection = u"Content"_s;
const QString RecieversHeader = u"[Recivers]"_s; // spelled so in every task file
// A one-to-one job's texts follow its receivers, one "t=" line each.
const QString TextsHeader = u"[Texts]"_s;
const QString TextKey = u"t="_s;
// An MMS job's names follow, one "n=" line each.
const QString NamesHeader = u"[Names]"_s;
const QString NameKey = u"n="_s;
const QString MmsTaskExtension = u".mkt"_s;
// What the form API's transport failure ends its description with.
const QString StatusTail = u"状态码：-1"_s;

// The part of a task file before its receivers: the text and the progress.
// Reading stops at the receivers' header, so asking for the progress costs
// the same whatever the number of receivers.
IniDocument LoadTaskHead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = RecieversHeader.toLatin1();
    QByteArray head;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.trimmed().compare(header, Qt::CaseInsensitive) == 0)
            break;
        head += line;
    }
    return IniDocument::fromBytes(head);
}

} // namespace

namespace {

// How a job stopped, in the one character "Halt" of "SendCatch.ini" keeps
// ("0": it never said).
QByteArray HaltCode(const QString &stopped)
{
    if (stopped == u"quit"_s)
        return "q";
    if (stopped == u"failed"_s)
        return "f";
    if (stopped == u"disk"_s)
        return "d";
    return "0";
}

QString StoppedOfHaltCode(const QString &code)
{
    if (code == u"q"_s)
        return u"quit"_s;
    if (code == u"f"_s)
        return u"failed"_s;
    if (code == u"d"_s)
        return u"disk"_s;
    return {};
}

} // namespace

// --- TVqMessageSender --------------------------------------------------------

TVqMessageSender::TVqMessageSender()
    : TVqJobSender({SSmsMobiles, SSmsContents, SSmsNames, SSmsSettings, SSmsRequest, SSmsResult, SSmsState})
    , FHC(std::make_unique<TUTHttpClient>())
    , FSmsClient(std::make_unique<TVqSmsClient>(FHC.get()))
{
}

TVqMessageSender::~TVqMessageSender()
{
    if (FSenderLog) {
        try {
            FSenderLog->SmsSenderLogCatchSave();
        } catch (...) {
            // A destructor reports nothing; the next start finds the last saved point.
        }
    }
}


void TVqMessageSender::SetSenderLog(TVqSmsLog *log)
{
    FSenderLog.reset(log);
}

bool TVqMessageSender::SaveResumePoint(int covered)
{
    if (!FSenderLog)
        return false;
    FSenderLog->SmsSktSent = covered;
    // Every batch before `covered` is answered or recorded: none is out.
    FSenderLog->SmsSktPosting = false;
    // Written now, so a killed process resumes from here. Its disk sync (a
    // power cut) is left to the posting mark of the next batch, which syncs
    // the same file before that batch goes out, or to SyncResumePoint at the
    // job's end: one sync per request, whatever the job's size.
    FSenderLog->SmsSenderLogCatchSave(false);
    FResumeUnsynced = FSenderLog->smsSktStat == 1;
    return true;
}

void TVqMessageSender::SyncResumePoint()
{
    if (!FResumeUnsynced)
        return;
    FResumeUnsynced = false;
    // A file gone meanwhile has nothing of this job left to sync.
    const QString path = FSenderLog->CatchFileInUse();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && ::fdatasync(f.handle()) != 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
}

void TVqMessageSender::Send()
{
    if (OnPrepare)
        OnPrepare(this);

    const QStringList &settings = FData.Section(SSmsSettings);
    const QStringList &mobiles = FData.Section(SSmsMobiles);
    const QStringList &contents = FData.Section(SSmsContents);

    const int batchSize = JobBatchSize(settings);
    const bool oneToOne = SectionValue(settings, SSmsMode) == SSmsModeOneToOne;
    const int total = int(mobiles.size());
    TJobProgress progress = ReadJobProgress(FData.Section(SSmsState));
    progress.covered = qBound(0, progress.covered, total);

    NameValueList request;
    request.setValue(u"username"_s, CurrentUser());
    request.setValue(u"password"_s, CurrentPassword());
    request.setValue(u"smstype"_s, SectionValue(settings, SSmsType));
    request.setValue(u"attime"_s, SectionValue(settings, SSmsAtTime));
    request.setValue(u"content"_s, SectionValue(settings, SSmsContent));
    FData.SetSection(SSmsRequest, request.lines());

    // Every way out of the loop but its end leaves the receivers from
    // `progress.covered` on to the resume data; OnSent, whose handler removes
    // that data, runs only when every receiver has been answered or reported.
    try {
        SaveResumePoint(progress.covered);
        FHC->Connect(ServerHost(), ServerPort().toInt());

        while (progress.covered < total) {
            if (WorkersStopping()) {
                FHC->Close();
                return;
            }
            const int first = progress.covered;
            const int count = oneToOne ? 1 : qMin(batchSize, total - first);

            request.setValue(u"mobiles"_s, mobiles.mid(first, count).join(u','));
            if (oneToOne) {
                if (first >= contents.size())
                    throw std::out_of_range(
                        (u"第"_s + QString::number(first + 1) + u"个号码没有短信内容"_s).toStdString());
                request.setValue(u"content"_s, contents.at(first));
            }
            FData.SetSection(SSmsRequest, request.lines());

            // This batch's answer alone: a key an earlier answer (of this job
            // or the one before) had must not pass for part of it.
            NameValueList reply;
            if (FSenderLog) {
                // synced with the resume point before it
                FSenderLog->MarkBatchPosting();
                FResumeUnsynced = false;
            }
            if (OnBatchPosting)
                OnBatchPosting(this, first, count);
            FSmsClient->InvokeServiceHigh(pages::Send, request, reply);
            // The service stayed away for the whole wait: the job
            // stops before this batch, which never went out.
            if (const QString unreached = reply.value(ReplyUnreachedName); !unreached.isEmpty()) {
                FData.SetSection(SSmsResult, reply.lines());
                if (FSenderLog)
                    FSenderLog->SmsSktPosting = false;
                throw EJobUnreached(unreached);
            }
            FData.SetSection(SSmsResult, reply.lines());
            const bool answered = reply.value(u"result"_s) == u"0"_s;
            progress.CountBatch(first, count, answered);
            if (!answered && reply.value(u"description"_s) == JobRefusedDescription) {
                // The service refused the job: nothing more of it goes. This
                // batch's rows say so; it was not sent, nor were those after
                // it, and the resume point stays before it: all of them are
                // left for the resume, none reported failed unposted.
                if (FSenderLog)
                    FSenderLog->SmsSktPosting = false;
                FData.SetProgress(SSmsState, progress, total);
                if (OnBatchFinished)
                    OnBatchFinished(this);
                throw EJobRefused(reply.value(u"description"_s));
            }
            if (answered) {
                // Delivered: from here on a resumed job must not send this
                // batch again, so the resume point moves before its rows are
                // written. Should that move fail, the batch is still reported
                // before the job ends with the failure, leaving the older
                // resume point: a resumed job repeats this batch rather than
                // lose any receiver after it.
                std::exception_ptr saveFailure;
                try {
                    if (SaveResumePoint(progress.covered))
                        CrashPoint("resume-written");
                } catch (...) {
                    saveFailure = std::current_exception();
                }
                FData.SetProgress(SSmsState, progress, total);
                if (OnBatchFinished)
                    OnBatchFinished(this);
                if (saveFailure)
                    std::rethrow_exception(saveFailure);
            } else {
                // Failed or never posted: its rows say so before the resume
                // point moves past it. A batch whose rows cannot be written
                // (OnBatchFinished raises) stays for the resume.
                FData.SetProgress(SSmsState, progress, total);
                if (OnBatchFinished)
                    OnBatchFinished(this);
                if (SaveResumePoint(progress.covered))
                    CrashPoint("resume-written");
                // Through a proxy that forwards, the service was heard right
                // before this batch and its reply was lost after: the proxy
                // broke off in between. The job stops here rather than put
                // the next batch in the same doubt; the rest stay unsent.
                if (const QString cut = reply.value(ReplyCutName); !cut.isEmpty() && progress.covered < total)
                    throw EJobUnreached(cut);
            }
        }
        SyncResumePoint();
    } catch (const EJobRefused &) {
        // "处理结果" keeps the service's own answer.
        FHC->Close();
        throw;
    } catch (const ENetError &e) {
        FHC->Close();
        const QString unreached = e.waitedOut() ? WaitedOutText(e.waitedMs(), e.message()) : QString();
        RecordFailure(e.message(), unreached);
        if (!unreached.isEmpty())
            throw EJobUnreached(unreached);
        throw;
    } catch (const std::exception &e) {
        FHC->Close();
        RecordFailure(QString::fromStdString(e.what()));
        throw;
    }
    FHC->Close();
    if (OnSent)
        OnSent(this);
}

void TVqMessageSender::RecordFailure(const QString &message, const QString &unreached)
{
    // The form API's own shape for a transport failure.
    NameValueList reply = NameValueList::fromLines(FData.Section(SSmsResult));
    reply.setValue(u"result"_s, u"-1"_s);
    reply.setValue(u"description"_s, message + StatusTail);
    if (!unreached.isEmpty())
        reply.setValue(ReplyUnreachedName, unreached);
    FData.SetSection(SSmsResult, reply.lines());
}

// --- TVqSmsLog ---------------------------------------------------------------

TVqSmsLog::TVqSmsLog()
{
    SmsSenderClear();
}

QString TVqSmsLog::SktFolder()
{
    return platform::programFolder() + u"backup/skt/"_s;
}

QString TVqSmsLog::CatchFileName()
{
    return SktFolder() + u"SendCatch.ini"_s;
}

QString TVqSmsLog::TaskFileName(const QDateTime &start)
{
    return SktFolder() + u"发送任务_"_s + start.toString(u"yyyy-MM-dd HHmmss"_s) + u".skt"_s;
}

bool TVqSmsLog::ISLogCatchExists()
{
    return QFile::exists(CatchFileName());
}

TVqSmsLog::TCatchInfo TVqSmsLog::ReadCatch()
{
    return ReadCatch(QString());
}

TVqSmsLog::TCatchInfo TVqSmsLog::ReadCatch(const QString &task)
{
    const QString file = task.isEmpty() ? CatchFileName() : CatchOf(task);
    if (file.isEmpty())
        return {};
    const IniDocument catchDoc = IniFile(file).load();
    const QString pointed = catchDoc.readString(ProgressSection, u"sktpath"_s, QString());
    const int sent = catchDoc.readInteger(ProgressSection, u"Sent"_s, 0);
    const IniDocument taskDoc = LoadTaskHead(platform::nativePath(pointed));
    const int total = taskDoc.readInteger(ProgressSection, u"Count"_s, 0);
    const int batch = taskDoc.readInteger(ProgressSection, u"Batch"_s, 0);
    TCatchInfo info;
    info.total = qMax(0, total);
    info.notSent = qMax(0, total - sent);
    info.stopped = catchDoc.readString(ProgressSection, u"Stopped"_s, QString());
    // a stop a full disk took in place has its code alone
    if (info.stopped.isEmpty())
        info.stopped = StoppedOfHaltCode(catchDoc.readString(ProgressSection, u"Halt"_s, QString()));
    info.reason = UnescapeText(catchDoc.readString(ProgressSection, u"Reason"_s, QString()));
    // A file of an older version has no mark: the batch after the resume
    // point may have been out.
    const QString posting = catchDoc.readString(ProgressSection, u"Posting"_s, QString());
    if (!posting.isEmpty() && posting != u"1"_s)
        info.inFlight = 0;
    else if (batch <= 0)
        info.inFlight = -1;
    else
        info.inFlight = qBound(0, total - sent, batch);
    return info;
}

bool TVqSmsLog::IsMmsTask(const QString &task)
{
    return task.endsWith(MmsTaskExtension, Qt::CaseInsensitive);
}

QString TVqSmsLog::KeptPackageOf(const QString &task)
{
    QString path = platform::nativePath(task);
    if (IsMmsTask(path))
        path.chop(MmsTaskExtension.size());
    return path + u".tms"_s;
}

void TVqSmsLog::DropMmsTask(const QString &task)
{
    if (!IsMmsTask(task))
        return;
    QFile::remove(platform::nativePath(task));
    QFile::remove(KeptPackageOf(task));
}

QString TVqSmsLog::JobCatchFileName(const QString &task)
{
    QString path = platform::nativePath(task);
    if (path.endsWith(u".skt"_s, Qt::CaseInsensitive) || IsMmsTask(path))
        path.chop(4);
    return path + u".catch"_s;
}

namespace {

QString PointedTask(const QString &catchFile)
{
    return IniFile(catchFile).load().readString(ProgressSection, u"sktpath"_s, QString());
}

} // namespace

QString TVqSmsLog::CatchOf(const QString &task)
{
    if (task.isEmpty())
        return {};
    if (QFile::exists(CatchFileName()) && PointedTask(CatchFileName()) == task)
        return CatchFileName();
    const QString own = JobCatchFileName(task);
    return QFile::exists(own) ? own : QString();
}

QString TVqSmsLog::DropCatch(const QString &task)
{
    if (task.isEmpty())
        return {};
    QStringList removed;
    if (QFile::exists(CatchFileName()) && PointedTask(CatchFileName()) == task && QFile::remove(CatchFileName()))
        removed.append(CatchFileName());
    if (QFile::remove(JobCatchFileName(task)))
        removed.append(JobCatchFileName(task));
    // A power cut must not bring back a job let go or taken over: it would
    // be offered again beside the one that took it. A folder the disk
    // refuses to sync says so.
    QString refused;
    QStringList synced;
    for (const QString &file : std::as_const(removed)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (synced.contains(folder))
            continue;
        synced.append(folder);
        if (const QString cause = platform::SyncFolderOf(file); !cause.isEmpty())
            refused = cause;
    }
    return refused;
}

QString TVqSmsLog::CatchTarget() const
{
    // Where CatchOf reads it: a job that took "SendCatch.ini" back while its
    // own file stayed (a newer job's save crossed its own) writes there, or
    // a resume would read a count it no longer moves.
    const QString own = JobCatchFileName(SmsSktMobilePath);
    // an MMS job's is always its own
    if (IsMmsTask(SmsSktMobilePath))
        return own;
    if (SmsSktMobilePath.isEmpty() || !QFile::exists(own))
        return CatchFileName();
    return PointedTask(CatchFileName()) == SmsSktMobilePath ? CatchFileName() : own;
}

int TVqSmsLog::InFlightAtCatch()
{
    return ReadCatch().inFlight;
}

void TVqSmsLog::SmsSenderClear()
{
    SmsSktMobiles.clear();
    SmsSktNotSent.clear();
    SmsSktTexts.clear();
    SmsSktNotSentTexts.clear();
    SmsSktRows.clear();
    SmsSktNotSentRows.clear();
    SmsSktNames.clear();
    SmsSktNotSentNames.clear();
    SmsSktPackage.clear();
    SmsSktSent = 0;
    SmsSktTotal = 0;
    SmsSktBatch = 0;
    smsSktStat = 0;
    SmsSktPosting = false;
    SmsSktStopped.clear();
    SmsSktStopReason.clear();
    SmsSktContent.clear();
    SmsSktMobilePath.clear();
    smsSktStartTime.clear();
    SmsSktPath = SktFolder();
    FWrittenTask.clear();
    FTaskHead.clear();
    FTaskTail.clear();
}

QString TVqSmsLog::EscapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += u"\\\\"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else
            out += c;
    }
    // The profile reader trims values and takes off matching quotes.
    const bool quoted = out.size() >= 2 && (out.front() == u'"' || out.front() == u'\'')
                        && out.back() == out.front();
    if (out != out.trimmed() || quoted)
        out = u'"' + out + u'"';
    return out;
}

QString TVqSmsLog::UnescapeText(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == u'\\' && i + 1 < stored.size()) {
            const QChar next = stored.at(i + 1);
            if (next == u'\\' || next == u'r' || next == u'n') {
                out += next == u'\\' ? u'\\' : next == u'r' ? u'\r' : u'\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void TVqSmsLog::SmsSenderLogMobileSave()
{
    if (SmsSktMobiles.isEmpty())
        return;
    QStringList head{u"[Content]"_s, u"text="_s + EscapeText(SmsSktContent), u"Start="_s + smsSktStartTime};
    if (!SmsSktPackage.isEmpty())
        head.append(u"Package="_s + EscapeText(SmsSktPackage));
    head.append(u"[Progress]"_s);
    QStringList tail{u"Count="_s + QString::number(SmsSktTotal)};
    if (SmsSktBatch > 0)
        tail.append(u"Batch="_s + QString::number(SmsSktBatch));
    if (!SmsSktRows.isEmpty())
        tail.append(u"Rows="_s + RowsText(SmsSktRows));
    tail.append(RecieversHeader);
    tail += SmsSktMobiles;
    if (!SmsSktTexts.isEmpty()) {
        tail.append(TextsHeader);
        for (const QString &text : std::as_const(SmsSktTexts))
            tail.append(TextKey + EscapeText(text));
    }
    if (!SmsSktNames.isEmpty()) {
        tail.append(NamesHeader);
        for (const QString &name : std::as_const(SmsSktNames))
            tail.append(NameKey + EscapeText(name));
    }
    FWrittenTask = SmsSktMobilePath;
    FTaskHead = gbk::encode(head.join(u"\r\n"_s) + u"\r\n"_s);
    FTaskTail = gbk::encode(tail.join(u"\r\n"_s) + u"\r\n"_s);
    EnsureFolder(QFileInfo(platform::nativePath(SmsSktMobilePath)).absolutePath());
    SaveWrittenTask();
}

void TVqSmsLog::SaveWrittenTask()
{
    const QByteArray bytes = FTaskHead + "Sent=" + QByteArray::number(SmsSktSent) + "\r\n" + FTaskTail;
    if (const QString cause = platform::ReplaceFileWhole(platform::nativePath(FWrittenTask), bytes); !cause.isEmpty())
        throw FileError(FWrittenTask, cause);
}

namespace {

// The task file lists every receiver, so writing it whole after each batch
// cost more than posting the batch; "SendCatch.ini" is small, but a whole
// save (new file, disk sync, rename) still cost several times the batch.
// While a value keeps its number of characters, its characters are
// overwritten where they stand, in the order given; the file's bytes end up
// as a whole rewrite would leave them. `pointer`, when given, is the task the
// file must point to ("sktpath"), so that one job never moves another's
// count. `sync` waits until the bytes are on the disk. False, with nothing
// written, when that can't be done (a value grows a digit, a line is not as
// written or missing, the file points elsewhere): the caller rewrites the
// file whole.
using ProgressValues = std::initializer_list<std::pair<const char *, QByteArray>>;
bool OverwriteProgressValues(const QString &path, ProgressValues values, const QString &pointer = {},
                             bool sync = false)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    const QByteArray head = f.read(64 * 1024);
    if (!pointer.isEmpty() && (!f.atEnd() || IniDocument::fromBytes(head).readString(ProgressSection, u"sktpath"_s) != pointer))
        return false;
    const QByteArray progress = QByteArray("[") + ProgressSection.toLatin1() + ']';
    // where each value stands (-1: not found)
    QList<qsizetype> at(qsizetype(values.size()), -1);
    bool inProgress = false;
    bool seenProgress = false;
    for (qsizetype pos = 0; pos < head.size();) {
        const qsizetype end = head.indexOf('\n', pos);
        if (end < 0)
            break; // the line may go on past what was read
        QByteArray line = head.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray t = line.trimmed();
        if (t.startsWith('[')) {
            if (seenProgress)
                break; // the first section of the name is the one read
            inProgress = t.compare(progress, Qt::CaseInsensitive) == 0;
            seenProgress = inProgress;
        } else if (inProgress) {
            const qsizetype eq = line.indexOf('=');
            qsizetype i = 0;
            for (const auto &[key, value] : values) {
                if (eq > 0 && at[i] < 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                    const QByteArray old = line.mid(eq + 1);
                    if (old.size() != value.size() || old != old.trimmed())
                        return false;
                    at[i] = pos + eq + 1;
                }
                ++i;
            }
        }
        pos = end + 1;
    }
    if (at.contains(-1))
        return false;
    qsizetype i = 0;
    for (const auto &[key, value] : values) {
        if (!f.seek(at[i++]) || f.write(value) != value.size())
            return false;
    }
    if (!f.flush())
        return false;
    // Only the data: the file keeps its size, so nothing else needs to reach
    // the disk for these bytes to be read back.
    return !sync || ::fdatasync(f.handle()) == 0;
}

} // namespace

void TVqSmsLog::WriteTaskSent()
{
    if (SmsSktMobilePath.isEmpty() || !QFile::exists(platform::nativePath(SmsSktMobilePath)))
        return;
    if (OverwriteProgressValues(platform::nativePath(SmsSktMobilePath), {{"Sent", QByteArray::number(SmsSktSent)}}))
        return;
    if (FWrittenTask == SmsSktMobilePath)
        return SaveWrittenTask();
    if (!IniFile(platform::nativePath(SmsSktMobilePath)).writeInteger(ProgressSection, u"Sent"_s, SmsSktSent))
        throw FileError(SmsSktMobilePath);
}

void TVqSmsLog::SmsSenderLogCatchSave(bool syncCount)
{
    switch (smsSktStat) {
    case 1:
        // The pointer file first: it is what a resume reads. Once it points
        // to this job only its count and its posting mark move, on the disk
        // before the next batch goes out, as a whole save would be; a job's
        // stop is written whole, with its reason. A disk that takes no new
        // file (full) still takes the stop in place, without the reason: the
        // job's count, no batch out, and how it stopped.
        if (!SmsSktStopped.isEmpty()) {
            try {
                SaveCatchWhole();
            } catch (const FileError &) {
                if (!OverwriteProgressValues(CatchTarget(),
                                             {{"Sent", QByteArray::number(SmsSktSent)},
                                              {"Posting", SmsSktPosting ? "1" : "0"},
                                              {"Halt", HaltCode(SmsSktStopped)}},
                                             SmsSktMobilePath, true))
                    throw;
            }
        } else if (!OverwriteProgressValues(CatchTarget(),
                                            {{"Sent", QByteArray::number(SmsSktSent)},
                                             {"Posting", SmsSktPosting ? "1" : "0"}},
                                            SmsSktMobilePath, syncCount)) {
            SaveCatchWhole();
        }
        WriteTaskSent();
        break;
    case 2: {
        // The job ended: its resume data goes, and must not come back after
        // a power cut, or the job would be offered again.
        const QString notGone = DropCatch(SmsSktMobilePath);
        WriteTaskSent();
        if (!notGone.isEmpty())
            throw ResumeDataNotGone(CatchFileName(), notGone);
        DropMmsTask(SmsSktMobilePath);
        break;
    }
    default:
        break;
    }
}

void TVqSmsLog::SaveCatchWhole()
{
    EnsureFolder(SktFolder());
    const QString target = CatchTarget();
    // "SendCatch.ini" is the newest job's: one it pointed to, still to be
    // sent, keeps its resume data in a file of its own.
    if (target == CatchFileName() && QFile::exists(target)) {
        const QString older = PointedTask(target);
        if (!older.isEmpty() && older != SmsSktMobilePath
            && std::rename(QFile::encodeName(target).constData(), QFile::encodeName(JobCatchFileName(older)).constData()) != 0)
            throw FileError(JobCatchFileName(older), QString::fromLocal8Bit(std::strerror(errno)));
        // (the whole save below puts the folder, with this rename, on the disk)
    }
    IniDocument doc;
    doc.writeString(ProgressSection, u"sktpath"_s, SmsSktMobilePath);
    doc.writeInteger(ProgressSection, u"Sent"_s, SmsSktSent);
    doc.writeString(ProgressSection, u"Posting"_s, SmsSktPosting ? u"1"_s : u"0"_s);
    // One character, so that a full disk can still take the stop in place.
    doc.writeString(ProgressSection, u"Halt"_s, QString::fromLatin1(HaltCode(SmsSktStopped)));
    if (!SmsSktStopped.isEmpty()) {
        doc.writeString(ProgressSection, u"Stopped"_s, SmsSktStopped);
        if (!SmsSktStopReason.isEmpty())
            doc.writeString(ProgressSection, u"Reason"_s, EscapeText(SmsSktStopReason));
    }
    if (!IniFile(target).save(doc))
        throw FileError(target, IniFile::takeWriteFailure(target));
}

void TVqSmsLog::MarkBatchPosting()
{
    if (smsSktStat != 1)
        return;
    SmsSktPosting = true;
    // On the disk before the request goes out: a process or a machine that
    // dies while it is out leaves the mark.
    if (!OverwriteProgressValues(CatchTarget(), {{"Posting", "1"}}, SmsSktMobilePath, true))
        SaveCatchWhole();
}

void TVqSmsLog::LoadTask(const QString &taskFile, int sent)
{
    QFile f(platform::nativePath(taskFile));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    const IniDocument doc = IniDocument::fromBytes(bytes);
    SmsSktContent = UnescapeText(doc.readString(ContentSection, u"text"_s, SmsSktContent));
    SmsSktPackage = UnescapeText(doc.readString(ContentSection, u"Package"_s, QString()));
    smsSktStartTime = doc.readString(ContentSection, u"Start"_s, smsSktStartTime);
    SmsSktTotal = doc.readInteger(ProgressSection, u"Count"_s, SmsSktTotal);
    SmsSktBatch = doc.readInteger(ProgressSection, u"Batch"_s, 0);
    SmsSktSent = sent;
    SmsSktRows = ParseRows(doc.readString(ProgressSection, u"Rows"_s, QString()));
    SmsSktMobiles = SplitTextLines(gbk::decode(bytes));
    SmsSktNotSent.clear();
    SmsSktNotSentRows.clear();
    SmsSktTexts.clear();
    SmsSktNotSentTexts.clear();
    SmsSktNames.clear();
    SmsSktNotSentNames.clear();

    const qsizetype header = SmsSktMobiles.indexOf(RecieversHeader);
    if (header < 0)
        return;
    // The lines after `at` of `key`, read back as written: one for each
    // receiver, or none. The index past them.
    const auto readList = [this](qsizetype at, const QString &key, QStringList &into) {
        qsizetype i = at + 1;
        for (; i < SmsSktMobiles.size() && SmsSktMobiles.at(i).startsWith(key); ++i) {
            QString stored = SmsSktMobiles.at(i).mid(key.size());
            if (stored.size() >= 2 && stored.front() == u'"' && stored.back() == u'"')
                stored = stored.mid(1, stored.size() - 2);
            into.append(UnescapeText(stored));
        }
        if (into.size() != SmsSktTotal)
            into.clear();
        return i;
    };
    // A one-to-one job's texts, then an MMS job's names.
    qsizetype listAt = header + 1 + qsizetype(SmsSktTotal);
    if (SmsSktMobiles.value(listAt).trimmed().compare(TextsHeader, Qt::CaseInsensitive) == 0)
        listAt = readList(listAt, TextKey, SmsSktTexts);
    if (SmsSktMobiles.value(listAt).trimmed().compare(NamesHeader, Qt::CaseInsensitive) == 0)
        readList(listAt, NameKey, SmsSktNames);
    const qsizetype from = header + 1 + qMax(0, SmsSktSent);
    const qsizetype to = qMin(header + 1 + qsizetype(SmsSktTotal), SmsSktMobiles.size());
    for (qsizetype i = from; i < to; ++i) {
        SmsSktNotSent.append(SmsSktMobiles.at(i));
        // the rows of a task whose count of them matches its receivers
        const qsizetype receiver = i - header - 1;
        SmsSktNotSentRows.append(SmsSktRows.size() == SmsSktTotal ? SmsSktRows.value(receiver, -1) : -1);
        if (!SmsSktTexts.isEmpty())
            SmsSktNotSentTexts.append(SmsSktTexts.at(receiver));
        if (!SmsSktNames.isEmpty())
            SmsSktNotSentNames.append(SmsSktNames.at(receiver));
    }
}

void TVqSmsLog::SmsSenderLogLoad(const QString &task)
{
    const QString file = task.isEmpty() ? (ISLogCatchExists() ? CatchFileName() : QString()) : CatchOf(task);
    if (file.isEmpty())
        return;
    const IniDocument catchDoc = IniFile(file).load();
    SmsSktMobilePath = catchDoc.readString(ProgressSection, u"sktpath"_s, SmsSktMobilePath);
    const int sent = catchDoc.readInteger(ProgressSection, u"Sent"_s, SmsSktSent);
    LoadTask(SmsSktMobilePath, sent);
}

void TVqSmsLog::SmsSenderSktLoad()
{
    if (SmsSktMobilePath.isEmpty() || !QFile::exists(platform::nativePath(SmsSktMobilePath)))
        return;
    const int sent = IniFile(platform::nativePath(SmsSktMobilePath)).readInteger(ProgressSection, u"Sent"_s, 0);
    LoadTask(SmsSktMobilePath, sent);
}

void TVqSmsLog::BeginJob(const QStringList &mobiles, const QString &text, const QDateTime &start, int batch,
                         const QStringList &texts)
{
    SmsSenderClear();
    EnsureFolder(SktFolder());
    SmsSktMobiles = mobiles;
    if (texts.size() == mobiles.size())
        SmsSktTexts = texts;
    SmsSktTotal = int(mobiles.size());
    SmsSktBatch = batch;
    SmsSktContent = text;
    SmsSktMobilePath = UnusedTaskName(TaskFileName(start));
    smsSktStartTime = start.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    SmsSenderLogMobileSave();
    smsSktStat = 1;
}

QString TVqSmsLog::UnusedTaskName(const QString &named)
{
    // Two jobs started in the same second get task files of their own.
    QString name = named;
    for (int n = 2; QFile::exists(platform::nativePath(name)); ++n)
        name = named.chopped(4) + u'_' + QString::number(n) + named.right(4);
    return name;
}

void TVqSmsLog::BeginMmsJob(const QStringList &mobiles, const QStringList &names, const QString &subject,
                            const QByteArray &package, const QDateTime &start, int batch)
{
    SmsSenderClear();
    EnsureFolder(SktFolder());
    SmsSktMobiles = mobiles;
    SmsSktNames = names;
    while (SmsSktNames.size() < mobiles.size())
        SmsSktNames.append(QString());
    SmsSktNames = SmsSktNames.mid(0, mobiles.size());
    SmsSktTotal = int(mobiles.size());
    SmsSktBatch = batch;
    SmsSktContent = subject;
    SmsSktMobilePath = UnusedTaskName(SktFolder() + u"彩信任务_"_s + start.toString(u"yyyy-MM-dd HHmmss"_s)
                                      + MmsTaskExtension);
    smsSktStartTime = start.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // the package first: a task on the disk always has its package
    const QString kept = KeptPackageOf(SmsSktMobilePath);
    if (const QString cause = platform::ReplaceFileWhole(kept, package); !cause.isEmpty())
        throw FileError(kept, cause);
    SmsSktPackage = QFileInfo(kept).fileName();
    SmsSenderLogMobileSave();
    smsSktStat = 1;
}

void TVqSmsLog::SaveRows(const QList<qint64> &rows)
{
    SmsSktRows = rows;
    SmsSenderLogMobileSave();
    QFile f(platform::nativePath(SmsSktMobilePath));
    if (!f.open(QIODevice::ReadOnly) || ::fdatasync(f.handle()) != 0)
        throw FileError(SmsSktMobilePath);
}

QString TVqSmsLog::RowsText(const QList<qint64> &rows)
{
    QStringList runs;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        runs.append(j == i ? QString::number(rows[i])
                           : QString::number(rows[i]) + u'-' + QString::number(rows[j]));
        i = j + 1;
    }
    return runs.join(u',');
}

QList<qint64> TVqSmsLog::ParseRows(const QString &text)
{
    QList<qint64> rows;
    for (const QString &run : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = run.trimmed().split(u'-');
        bool ok1 = false, ok2 = false;
        const qint64 a = ends.value(0).toLongLong(&ok1);
        const qint64 b = ends.size() == 2 ? ends[1].toLongLong(&ok2) : a;
        if (ends.size() > 2 || !ok1 || (ends.size() == 2 && !ok2) || a <= 0 || b < a || b - a > 10000000)
            return {};
        for (qint64 id = a; id <= b; ++id)
            rows.append(id);
    }
    return rows;
}

} // namespace vq
