// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendLedger.h"

#include "CrashPoints.h"
#include "KeptAnswers.h"
#include "SentResult.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::db {

namespace {

// The rows of receivers `from` to `to` - 1 as a condition: runs of row ids
// one after another as ranges.
QString RowsWhere(const QList<qint64> &ids, int from, int to)
{
    QStringList runs;
    to = qMin(to, int(ids.size()));
    for (int i = qMax(0, from); i < to;) {
        if (ids[i] < 0) {
            ++i;
            continue;
        }
        int k = i;
        while (k + 1 < to && ids[k + 1] == ids[k] + 1)
            ++k;
        runs.append(u"记录编号 between "_s + QString::number(ids[i]) + u" and "_s + QString::number(ids[k]));
        i = k + 1;
    }
    if (runs.isEmpty())
        return u"1 = 0"_s;
    return runs.size() == 1 ? runs[0] : u'(' + runs.join(u" or "_s) + u')';
}

QString Literal(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    default:
        return QuotedStr(value.toString());
    }
}

// A change of rows the database refused (a full disk), kept for the next
// try: the rows of receivers never posted go (`drop`), or the answer
// `result` goes into rows that still read "may have arrived".
struct Unwritten
{
    TDBDatabaseManager *logs;
    QString table;
    QList<qint64> ids;
    bool drop;
    QString result;
};

std::mutex g_unwrittenLock;
QList<Unwritten> g_unwritten;

// The rows the jobs of this process are sending (from their WriteRows to
// their EndJob): another job never answers one of them as its own.
std::mutex g_liveLock;
QHash<TDBDatabaseManager *, QSet<qint64>> g_liveRows;

void SetLive(TDBDatabaseManager *logs, const QList<qint64> &ids, bool live)
{
    std::lock_guard lock(g_liveLock);
    QSet<qint64> &rows = g_liveRows[logs];
    for (const qint64 id : ids) {
        if (id <= 0)
            continue;
        if (live)
            rows.insert(id);
        else
            rows.remove(id);
    }
    if (rows.isEmpty())
        g_liveRows.remove(logs);
}

bool IsLive(TDBDatabaseManager *logs, qint64 id)
{
    std::lock_guard lock(g_liveLock);
    const auto found = g_liveRows.constFind(logs);
    return found != g_liveRows.constEnd() && found->contains(id);
}

void KeepUnwritten(Unwritten change)
{
    std::lock_guard lock(g_unwrittenLock);
    g_unwritten.append(std::move(change));
}

void DropNeverPosted(TDBDatabaseAccess &db, const QString &table, const QList<qint64> &ids)
{
    db.ExecuteNonQuery(u"delete from "_s + table + u" where "_s + RowsWhere(ids, 0, int(ids.size()))
                       + u" and 发送结果 = "_s + QuotedStr(SSentNotPosted));
}

// The rows `ids` of `table` that still read never sent go, but not one a
// running job of this process took over since (the same number and text
// sent again): that row is the job's. A job takes rows over under the write
// lock and counts them its own before it lets the lock go: asked under the
// lock, the answer holds until the removal is done. Database errors are
// thrown.
void DropUnlessTakenOver(TDBDatabaseAccess &db, TDBDatabaseManager *logs, const QString &table,
                         QList<qint64> ids)
{
    TDBTransaction transaction(db);
    ids.removeIf([logs](qint64 id) { return IsLive(logs, id); });
    CrashPoint("drop-checked");
    if (ids.isEmpty())
        return;
    DropNeverPosted(db, table, ids);
    transaction.Commit();
}

void WriteAnswer(TDBDatabaseAccess &db, const QString &table, const QList<qint64> &ids, const QString &result)
{
    db.ExecuteNonQuery(u"update "_s + table + u" set 发送结果 = "_s + QuotedStr(result) + u" where "_s
                       + RowsWhere(ids, 0, int(ids.size())) + u" and 发送结果 = "_s + QuotedStr(SSentMayHaveArrived));
}

// The kept files of jobs still running in this process: what they keep is
// written by the next try all the same (each change touches only rows that
// still read as they did), but the file stays until its job ends.
std::mutex g_liveKeptLock;
QSet<QString> g_liveKept;

void SetKeptLive(const QString &path, bool live)
{
    std::lock_guard lock(g_liveKeptLock);
    if (live)
        g_liveKept.insert(path);
    else
        g_liveKept.remove(path);
}

bool IsKeptLive(const QString &path)
{
    std::lock_guard lock(g_liveKeptLock);
    return g_liveKept.contains(path);
}

// A kept file that keeps nothing more goes, once its job has ended.
void RemoveKeptWhenDone(const QString &path)
{
    if (!path.isEmpty() && !IsKeptLive(path) && !TKeptAnswersFile::KeepsAnything(path))
        QFile::remove(path);
}

// The kept file `path` when it is one of the log database `logs` (another
// user's, or a file that is not one of ours, is left as it is).
std::optional<KeptAnswers> KeptFor(const QString &path, const QString &logs)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<KeptAnswers> kept = ParseKeptAnswers(f.readAll());
    if (!kept || QFileInfo(kept->logs).absoluteFilePath() != logs
        || (kept->table != STableSmsSent && kept->table != STableMmsSent))
        return std::nullopt;
    return kept;
}

// What the kept files of jobs of `logs` (of this run or an earlier one) keep,
// written now; what the database still refuses stays kept.
void WriteKeptFiles(TDBDatabaseManager *logs, TDBDatabaseAccess &db)
{
    const QString folder = TVqSmsLog::SktFolder();
    const QStringList names = QDir(folder).entryList({TKeptAnswersFile::NameFilter()}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        return;
    const QString mine = QFileInfo(logs->FileName()).absoluteFilePath();
    for (const QString &name : names) {
        const QString path = folder + name;
        const std::optional<KeptAnswers> kept = KeptFor(path, mine);
        if (!kept)
            continue;
        QMap<quint8, QList<int>> receivers;
        for (qsizetype i = 0; i < kept->kept.size(); ++i) {
            const quint8 code = quint8(kept->kept[i]);
            if (code != 0 && kept->ids.value(i) > 0)
                receivers[code].append(int(i));
        }
        for (auto it = receivers.cbegin(); it != receivers.cend(); ++it) {
            const quint8 code = it.key();
            const QString answer = code == KeptAnswers::Drop ? QString() : kept->answers.value(code - 1);
            if (code != KeptAnswers::Drop && answer.isEmpty())
                continue;
            // A row a job of this process is sending now is that job's: the
            // file of a job that ended answers none of them (a later send
            // took it over), its own job's file answers its own rows. A
            // removal its job is still ending with waits for that end: its
            // rows may already be another job's.
            const bool ownJob = IsKeptLive(path);
            if (ownJob && code == KeptAnswers::Drop)
                continue;
            QList<qint64> ids;
            for (const int i : it.value()) {
                if (code == KeptAnswers::Drop || ownJob || !IsLive(logs, kept->ids[i]))
                    ids.append(kept->ids[i]);
            }
            try {
                if (!ids.isEmpty() && code == KeptAnswers::Drop)
                    DropUnlessTakenOver(db, logs, kept->table, ids);
                else if (!ids.isEmpty())
                    WriteAnswer(db, kept->table, ids, answer);
            } catch (const std::exception &) {
                continue; // still refused: kept for the next try
            }
            TKeptAnswersFile::Forget(path, it.value(), code);
        }
        RemoveKeptWhenDone(path);
    }
}

// The kept file of a new job: "发送记录_" + the time + a number of this
// process, beside the resume data.
QString NewKeptFileName()
{
    static std::atomic<int> made{0};
    return TVqSmsLog::SktFolder() + u"发送记录_"_s
           + QDateTime::currentDateTime().toString(u"yyyy-MM-dd hhmmsszzz"_s) + u'_'
           + QString::number(QCoreApplication::applicationPid()) + u'_' + QString::number(++made) + u".ans"_s;
}

SendOutcome OutcomeOf(const NameValueList &reply, const QString &result)
{
    if (ReplyAccepted(reply))
        return SendOutcome::Taken;
    return ResultMayHaveArrived(result) ? SendOutcome::MayHaveArrived : SendOutcome::Failed;
}

} // namespace

RowsNotWritten::RowsNotWritten(const QString &error, const QString &what)
    : std::runtime_error(((what == u"彩信"_s ? what : QString()) + u"发送记录未能写入（"_s + error
                          + u"），没有发送任何"_s + what)
                             .toStdString())
    , m_error(error)
{
}

InFlightNotMarked::InFlightNotMarked(const QString &error)
    : std::runtime_error((u"发送记录未能写入（"_s + error + u"）"_s).toStdString())
    , m_error(error)
{
}

QString InFlightNotMarked::Summary(int first) const
{
    return u"第%1个号码的发送记录未能写入（"_s.arg(first + 1) + m_error + u"），从它起的号码没有发送"_s;
}

// ---------------------------------------------------------------------------

TVqSendLedger::TVqSendLedger(TDBDatabaseManager *logs, const QString &table, const QStringList &columns,
                             const QString &what)
    : m_logs(logs)
    , m_table(table)
    , m_columns(columns)
    , m_what(what)
{
}

TVqSendLedger::~TVqSendLedger()
{
    SetLive(m_logs, m_ids, false);
    CloseKeptFile();
}

void TVqSendLedger::AdoptNeverPosted(TDBDatabaseAccess &db, const QList<QVariantList> &rows, QList<qint64> &ids)
{
    const qsizetype textColumn = m_columns.indexOf(u"发送内容"_s);
    if (textColumn < 0)
        return;
    QStringList texts;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (ids[i] <= 0)
            texts.append(rows[i].value(textColumn).toString());
    }
    texts.removeDuplicates();
    if (texts.isEmpty())
        return;
    const QSet<qint64> taken(ids.cbegin(), ids.cend());
    // The rows of each number and text, oldest first.
    QHash<std::pair<QString, QString>, QList<qint64>> left;
    constexpr qsizetype chunk = 100;
    for (qsizetype from = 0; from < texts.size(); from += chunk) {
        QStringList quoted;
        for (const QString &t : texts.mid(from, chunk))
            quoted.append(QuotedStr(t));
        QStringList found, foundNumbers, foundTexts;
        db.ReadColumns(u"select 记录编号, 手机号码, 发送内容 from "_s + m_table + u" where 发送内容 in ("_s
                           + quoted.join(u',') + u") and 发送结果 = "_s + QuotedStr(SSentNotPosted)
                           + u" order by 记录编号"_s,
                       {&found, &foundNumbers, &foundTexts});
        for (qsizetype k = 0; k < found.size(); ++k) {
            const qint64 id = found[k].toLongLong();
            if (id > 0 && !taken.contains(id) && !IsLive(m_logs, id))
                left[{foundNumbers[k].trimmed(), foundTexts.value(k)}].append(id);
        }
    }
    if (left.isEmpty())
        return;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (ids[i] > 0)
            continue;
        const auto found = left.find({rows[i].value(0).toString().trimmed(), rows[i].value(textColumn).toString()});
        if (found != left.end() && !found->isEmpty())
            ids[i] = found->takeFirst();
    }
}

TDBDatabaseAccess &TVqSendLedger::Db()
{
    if (!m_db)
        m_db = m_logs->CreateDatabaseAccess();
    return *m_db;
}

void TVqSendLedger::Close()
{
    m_db.reset();
}

QString MessageOf(const QStringList &messages, qsizetype i)
{
    return messages.size() == 1 ? messages[0] : messages.value(i);
}

QString TVqSendLedger::Message(int i) const
{
    return MessageOf(m_messages, i);
}

void TVqSendLedger::WriteRows(const QList<QVariantList> &rows, const QStringList &messages,
                              const QList<qint64> &adopted, int posting)
{
    auto resultOf = [posting](qsizetype i) { return i < posting ? SSentMayHaveArrived : SSentNotPosted; };
    QList<qint64> ids(rows.size(), -1);
    QStringList numbers;
    numbers.reserve(rows.size());
    for (const QVariantList &row : rows)
        numbers.append(row.value(0).toString());
    const QStringList columns = m_columns + QStringList{u"发送结果"_s};
    // What this job may learn and not be able to write (a full disk later
    // on) is kept in a file made now, while the disk has room.
    // (The job's before it exists: another job's try leaves it alone.)
    m_kept = std::make_unique<TKeptAnswersFile>();
    const QString keptPath = NewKeptFileName();
    SetKeptLive(keptPath, true);
    if (!QDir().mkpath(TVqSmsLog::SktFolder())
        || !m_kept->Create(keptPath, QFileInfo(m_logs->FileName()).absoluteFilePath(), m_table, int(rows.size())))
        SetKeptLive(keptPath, false);
    try {
        TDBDatabaseAccess &db = Db();
        // What an earlier job could not write, first: its never posted
        // rows gone before these receivers get their own.
        RetryUnwritten(m_logs, db);
        TDBTransaction transaction(db);
        // The rows an interrupted job left for these receivers, answered
        // while they read failed and never went out: a row whose request
        // was out keeps what it says, and the new send gets its own.
        QStringList wanted;
        for (qsizetype i = 0; i < adopted.size() && i < rows.size(); ++i) {
            if (adopted[i] > 0)
                wanted.append(QString::number(adopted[i]));
        }
        if (!wanted.isEmpty()) {
            // A row answers its receiver's message only: the same number and,
            // where each receiver has a text of its own, the same text.
            const qsizetype textColumn = m_columns.indexOf(u"发送内容"_s);
            QStringList found, foundNumbers, foundTexts;
            db.ReadColumns(u"select 记录编号, 手机号码, "_s + (textColumn < 0 ? u"''"_s : u"发送内容"_s) + u" from "_s
                               + m_table + u" where 记录编号 in ("_s + wanted.join(u',')
                               + u") and 发送结果 like '发送失败:%' and 发送结果 not like "_s
                               + QuotedStr(u"%(可能已送达)"_s),
                           {&found, &foundNumbers, &foundTexts});
            QHash<qint64, std::pair<QString, QString>> answerable;
            for (qsizetype i = 0; i < found.size(); ++i)
                answerable.insert(found[i].toLongLong(), {foundNumbers.value(i), foundTexts.value(i)});
            for (qsizetype i = 0; i < adopted.size() && i < rows.size(); ++i) {
                const qint64 id = adopted[i];
                const auto row = answerable.constFind(id);
                if (id <= 0 || numbers[i].isEmpty() || row == answerable.cend() || row->first != numbers[i]
                    || (textColumn >= 0 && row->second != rows[i].value(textColumn).toString())
                    || IsLive(m_logs, id))
                    continue;
                answerable.remove(id);
                ids[i] = id;
            }
        }
        // A receiver's row that an earlier job of the same message left never
        // sent ("发送中断": the job quit, was killed, or a full disk kept its
        // removal back) becomes its row in this job too, whichever page or
        // run wrote it: a resumed or re-sent receiver has one row.
        AdoptNeverPosted(db, rows, ids);
        // It is this job's row now: its values (the number is the same), and
        // never sent. One statement for the rows of the same values.
        QHash<QString, QStringList> bySets;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (ids[i] <= 0)
                continue;
            QStringList sets;
            for (qsizetype c = 1; c < m_columns.size(); ++c)
                sets.append(m_columns[c] + u" = "_s + Literal(rows[i].value(c)));
            sets.append(u"发送结果 = "_s + QuotedStr(resultOf(i)));
            bySets[sets.join(u", "_s)].append(QString::number(ids[i]));
        }
        for (auto it = bySets.cbegin(); it != bySets.cend(); ++it) {
            for (qsizetype from = 0; from < it.value().size(); from += 500)
                db.ExecuteNonQuery(u"update "_s + m_table + u" set "_s + it.key() + u" where 记录编号 in ("_s
                                   + it.value().mid(from, 500).join(u',') + u')');
        }
        QList<QVariantList> fresh;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (ids[i] < 0)
                fresh.append(rows[i] + QVariantList{resultOf(i)});
        }
        // One prepared statement for the rows, the values bound row by row.
        if (!fresh.isEmpty())
            db.InsertRows(m_table, columns, fresh);
        CrashPoint("rows-insert");
        if (!fresh.isEmpty()) {
            // The rows of one transaction are numbered one after another.
            QStringList last;
            db.ReadColumns(u"select max(记录编号) from "_s + m_table, {&last});
            qint64 next = last.value(0).toLongLong() - fresh.size() + 1;
            for (qint64 &id : ids) {
                if (id < 0)
                    id = next++;
            }
        }
        if (OnRowsNumbered)
            OnRowsNumbered(ids);
        if (m_kept->IsOpen() && !m_kept->SetIds(ids))
            CloseKeptFile(false);
        // Its rows are this job's before another job can read them.
        SetLive(m_logs, ids, true);
        try {
            transaction.Commit();
        } catch (...) {
            SetLive(m_logs, ids, false);
            throw;
        }
    } catch (const std::exception &e) {
        CloseKeptFile(false);
        throw RowsNotWritten(QString::fromUtf8(e.what()), m_what);
    }
    CrashPoint("rows-written");
    m_ids = std::move(ids);
    m_numbers = std::move(numbers);
    m_messages = messages;
    std::lock_guard lock(m_lock);
    m_outcomes = QList<SendOutcome>(m_ids.size(), SendOutcome::NotSent);
    m_results = QStringList(m_ids.size(), SSentNotPosted);
    for (qsizetype i = 0; i < posting && i < m_ids.size(); ++i) {
        m_outcomes[i] = SendOutcome::MayHaveArrived;
        m_results[i] = SSentMayHaveArrived;
    }
    // The first request is marked as MarkPosting marks one: should it never
    // go out after all, Unpost returns its rows too.
    if (posting > 0)
        m_posting = {0, int(qMin<qsizetype>(posting, m_ids.size()))};
}

void TVqSendLedger::MarkPosting(int first, int count)
{
    if (count <= 0 || first >= m_ids.size())
        return;
    try {
        Db().ExecuteNonQuery(u"update "_s + m_table + u" set 发送结果 = "_s + QuotedStr(SSentMayHaveArrived)
                             + u" where "_s + RowsWhere(m_ids, first, first + count));
    } catch (const std::exception &e) {
        throw InFlightNotMarked(QString::fromUtf8(e.what()));
    }
    SetOutcome(first, count, SendOutcome::MayHaveArrived, SSentMayHaveArrived);
    m_posting = {first, count};
}

void TVqSendLedger::Unpost()
{
    const auto [first, count] = std::exchange(m_posting, {0, 0});
    if (count <= 0)
        return;
    try {
        Db().ExecuteNonQuery(u"update "_s + m_table + u" set 发送结果 = "_s + QuotedStr(SSentNotPosted) + u" where "_s
                             + RowsWhere(m_ids, first, first + count) + u" and 发送结果 = "_s
                             + QuotedStr(SSentMayHaveArrived));
    } catch (const std::exception &) {
        // They keep reading "may have arrived": a re-send asks, nothing is lost.
        return;
    }
    SetOutcome(first, count, SendOutcome::NotSent, SSentNotPosted);
}

bool TVqSendLedger::Record(int first, int count, const NameValueList &reply)
{
    m_posting = {0, 0};
    const QString result = SentResult(reply);
    const SendOutcome outcome = OutcomeOf(reply, result);
    bool written = true;
    QString error;
    // One transaction per request: a commit per row would cost the batch
    // more than its request.
    try {
        TDBDatabaseAccess &db = Db();
        TDBTransaction transaction(db);
        db.ExecuteNonQuery(u"update "_s + m_table + u" set 发送结果 = "_s + QuotedStr(result) + u" where "_s
                           + RowsWhere(m_ids, first, first + count));
        CrashPoint("rows-insert");
        transaction.Commit();
    } catch (const std::exception &e) {
        written = false;
        error = QString::fromUtf8(e.what());
        // written once the database takes it, by this process or, should it
        // end first, at the next start
        if (!m_kept || !m_kept->KeepAnswer(first, count, result))
            KeepUnwritten({m_logs, m_table, m_ids.mid(first, count), false, result});
        if (m_db)
            m_db->Log(u"第%1至%2个号码"_s.arg(first + 1).arg(first + count) + u"的发送记录未能写入（"_s + error
                      + u"）"_s);
    }
    {
        std::lock_guard lock(m_lock);
        if (!written) {
            if (outcome == SendOutcome::Taken)
                m_unrecorded += count;
            if (m_rowError.isEmpty())
                m_rowError = error;
        }
        if (outcome == SendOutcome::Failed && m_firstFailure.isEmpty()) {
            const QString description = reply.value(u"description"_s);
            m_firstFailure = description.isEmpty() ? reply.value(u"result"_s) : description;
        }
    }
    // A row that could not be written keeps what it said before the answer;
    // the ledger knows the answer all the same.
    SetOutcome(first, count, outcome, written ? result : QString(), MayHaveArrivedCause(result));
    CrashPoint("rows-written");
    return written;
}

bool TVqSendLedger::RecordBatch(int sent, int batch, const NameValueList &reply)
{
    const int first = qMax(0, sent - batch);
    return Record(first, sent - first, reply);
}

void TVqSendLedger::SetOutcome(int first, int count, SendOutcome outcome, const QString &result,
                               const QString &cause)
{
    std::lock_guard lock(m_lock);
    for (int i = qMax(0, first); i < first + count && i < m_outcomes.size(); ++i) {
        m_outcomes[i] = outcome;
        if (!result.isEmpty())
            m_results[i] = result;
        if (cause.isEmpty())
            m_causes.remove(i);
        else
            m_causes.insert(i, cause);
    }
}

void TVqSendLedger::EndJob(bool reachedEnd, bool offeredAgain)
{
    QList<qint64> unposted;
    QList<int> receivers;
    if (!reachedEnd && !(WorkersStopping() && !offeredAgain)) {
        std::lock_guard lock(m_lock);
        for (qsizetype i = 0; i < m_outcomes.size(); ++i) {
            if (m_outcomes[i] == SendOutcome::NotSent) {
                unposted.append(m_ids[i]);
                receivers.append(int(i));
            }
        }
    }
    bool keptHere = false;
    if (!unposted.isEmpty()) {
        // Removed while they are still this job's: no other job takes one
        // over meanwhile.
        CrashPoint("drop-checked");
        try {
            DropNeverPosted(Db(), m_table, unposted);
        } catch (const std::exception &) {
            // They read failed until the database takes their removal:
            // nothing is lost meanwhile, and the next start removes them
            // should this process end first.
            keptHere = !m_kept || !m_kept->KeepDrop(receivers);
        }
    }
    // Its rows are the history's now: a later send of the same message may
    // answer those it never posted. A removal kept for later leaves the
    // rows such a send took over by then.
    SetLive(m_logs, m_ids, false);
    if (keptHere)
        KeepUnwritten({m_logs, m_table, unposted, true, QString()});
    CloseKeptFile();
}

void TVqSendLedger::CloseKeptFile(bool rowsWritten)
{
    if (!m_kept || !m_kept->IsOpen())
        return;
    const QString path = m_kept->Path();
    m_kept.reset();
    SetKeptLive(path, false);
    if (rowsWritten)
        RemoveKeptWhenDone(path);
    else
        QFile::remove(path);
}

bool TVqSendLedger::HasUnwritten(TDBDatabaseManager *logs)
{
    {
        std::lock_guard lock(g_unwrittenLock);
        if (std::any_of(g_unwritten.cbegin(), g_unwritten.cend(),
                        [logs](const Unwritten &change) { return change.logs == logs; }))
            return true;
    }
    const QString folder = TVqSmsLog::SktFolder();
    const QString mine = QFileInfo(logs->FileName()).absoluteFilePath();
    const QStringList names = QDir(folder).entryList({TKeptAnswersFile::NameFilter()}, QDir::Files);
    return std::any_of(names.cbegin(), names.cend(), [&folder, &mine](const QString &name) {
        if (IsKeptLive(folder + name))
            return false;
        const std::optional<KeptAnswers> kept = KeptFor(folder + name, mine);
        return kept && kept->kept.count('\0') != kept->kept.size();
    });
}

void TVqSendLedger::RetryUnwritten(TDBDatabaseManager *logs)
{
    {
        std::lock_guard lock(g_unwrittenLock);
        if (std::none_of(g_unwritten.cbegin(), g_unwritten.cend(),
                         [logs](const Unwritten &change) { return change.logs == logs; })
            && QDir(TVqSmsLog::SktFolder()).entryList({TKeptAnswersFile::NameFilter()}, QDir::Files).isEmpty())
            return;
    }
    const std::unique_ptr<TDBDatabaseAccess> db = logs->CreateDatabaseAccess();
    RetryUnwritten(logs, *db);
}

void TVqSendLedger::RetryUnwritten(TDBDatabaseManager *logs, TDBDatabaseAccess &db)
{
    QList<Unwritten> mine;
    {
        std::lock_guard lock(g_unwrittenLock);
        for (qsizetype i = g_unwritten.size() - 1; i >= 0; --i) {
            if (g_unwritten[i].logs == logs)
                mine.prepend(g_unwritten.takeAt(i));
        }
    }
    for (const Unwritten &change : std::as_const(mine)) {
        try {
            // A job that ended keeps a removal: a row a running job took
            // over since is that job's.
            if (change.drop)
                DropUnlessTakenOver(db, logs, change.table, change.ids);
            else
                WriteAnswer(db, change.table, change.ids, change.result);
        } catch (const std::exception &) {
            KeepUnwritten(change);
        }
    }
    WriteKeptFiles(logs, db);
}

void TVqSendLedger::TakeBackNeverPosted(TDBDatabaseManager *logs, const QString &table, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    const std::unique_ptr<TDBDatabaseAccess> db = logs->CreateDatabaseAccess();
    DropUnlessTakenOver(*db, logs, table, ids);
}

SendOutcome TVqSendLedger::Outcome(int i) const
{
    std::lock_guard lock(m_lock);
    return m_outcomes.value(i, SendOutcome::NotSent);
}

QString TVqSendLedger::Result(int i) const
{
    std::lock_guard lock(m_lock);
    return m_results.value(i);
}

TVqSendLedger::Tally TVqSendLedger::Counts() const
{
    std::lock_guard lock(m_lock);
    Tally t;
    for (qsizetype i = 0; i < m_outcomes.size(); ++i) {
        switch (m_outcomes[i]) {
        case SendOutcome::NotSent:
            ++t.notSent;
            break;
        case SendOutcome::Failed:
            ++t.failed;
            break;
        case SendOutcome::MayHaveArrived:
            ++t.mayHaveArrived;
            // a request still out, or cut off there, has had no answer
            t.mayHaveArrivedCauses.Add(m_causes.value(int(i), NoAnswerCause));
            break;
        case SendOutcome::Taken:
            ++t.taken;
            break;
        }
    }
    t.unrecorded = m_unrecorded;
    t.firstFailure = m_firstFailure;
    t.rowError = m_rowError;
    return t;
}

QStringList TVqSendLedger::LeavingNumbers(bool reachedEnd, bool emptyAfterSend) const
{
    std::lock_guard lock(m_lock);
    if (!emptyAfterSend && reachedEnd && m_unrecorded == 0)
        return {};
    QStringList leaving;
    for (qsizetype i = 0; i < m_outcomes.size(); ++i) {
        const SendOutcome o = m_outcomes[i];
        if (o == SendOutcome::Taken || (emptyAfterSend && o == SendOutcome::MayHaveArrived))
            leaving.append(m_numbers.value(i));
    }
    return leaving;
}

QString MayHaveArrivedLine(const MayHaveArrivedCount &count)
{
    if (count.IsEmpty())
        return {};
    return u"\r\r"_s + count.Words(u"%1条%2"_s) + u",可能已送达,重发前会询问"_s;
}

// ---------------------------------------------------------------------------

namespace {

// The condition of a row submitted at `since` or later whose message the
// service took (`taken`) or may have taken.
QString SentSinceWhere(const QDateTime &since, const QString &taken)
{
    return u"提交时间 >= "_s + QuotedStr(since.toString(u"yyyy-MM-dd HH:mm:ss"_s)) + u" and ("_s + taken + u" or "_s
           + MayHaveArrivedCondition() + u')';
}

SendOutcome RowOutcome(const QString &result)
{
    return ResultMayHaveArrived(result) ? SendOutcome::MayHaveArrived : SendOutcome::Taken;
}

} // namespace

TVqSentHistory TVqSentHistory::ReadSms(TDBDatabaseManager *logs, const QStringList &messages, const QDateTime &since)
{
    TVqSentHistory history;
    QStringList distinct = messages;
    distinct.removeDuplicates();
    if (distinct.isEmpty())
        return history;
    // The texts are named in the statement (an index on text and time finds
    // their rows) while they are few; a job of many texts reads the day's
    // rows and picks its own. Each row gives its number, whether it may have
    // arrived (else it was taken), and its text when there are several.
    constexpr qsizetype named = 1000, chunk = 100;
    const bool one = distinct.size() == 1;
    const QString where = SentSinceWhere(since, SmsSucceededCondition());
    QStringList mobiles, mayHaveArrived, contents; // mayHaveArrived: the row's result when it may have, else empty
    QList<QStringList *> lists{&mobiles, &mayHaveArrived};
    if (!one)
        lists.append(&contents);
    auto access = logs->CreateDatabaseAccess();
    const QString select = u"select 手机号码, iif("_s + MayHaveArrivedCondition() + u", 发送结果, '')"_s
                           + (one ? QString() : u", 发送内容"_s) + u" from "_s + STableSmsSent + u" where "_s;
    if (distinct.size() > named) {
        access->ReadColumns(select + where, lists);
    } else {
        for (qsizetype from = 0; from < distinct.size(); from += chunk) {
            QStringList quoted;
            for (const QString &m : distinct.mid(from, chunk))
                quoted.append(QuotedStr(m));
            access->ReadColumns(select + u"发送内容 in ("_s + quoted.join(u',') + u") and "_s + where, lists);
        }
    }
    const QSet<QString> wanted(distinct.cbegin(), distinct.cend());
    history.m_outcomes.reserve(mobiles.size());
    for (qsizetype i = 0; i < mobiles.size(); ++i) {
        const QString &content = one ? distinct.first() : contents.at(i);
        if (one || wanted.contains(content))
            history.Add(mobiles[i].trimmed(), content,
                        mayHaveArrived.at(i).isEmpty() ? SendOutcome::Taken : SendOutcome::MayHaveArrived,
                        mayHaveArrived.at(i));
    }
    return history;
}

TVqSentHistory TVqSentHistory::ReadMms(TDBDatabaseManager *logs, const QString &subject, const QDateTime &since,
                                       const std::function<QString(const QString &, const QString &)> &message)
{
    TVqSentHistory history;
    QStringList mobiles, subjects, paths, results;
    logs->CreateDatabaseAccess()->ReadColumns(
        u"select 手机号码, 彩信主题, 彩信路径, 发送结果 from "_s + STableMmsSent + u" where 彩信主题 = "_s
            + QuotedStr(subject) + u" and "_s + SentSinceWhere(since, MmsSucceededCondition()),
        {&mobiles, &subjects, &paths, &results});
    // The rows of a job share its package: each is read once.
    QHash<QString, QString> messages;
    for (qsizetype i = 0; i < mobiles.size(); ++i) {
        const QString path = paths.value(i).trimmed();
        auto known = messages.constFind(path);
        if (known == messages.constEnd())
            known = messages.insert(path, message(subjects.value(i), path));
        history.Add(mobiles[i].trimmed(), *known, RowOutcome(results.value(i)), results.value(i));
    }
    return history;
}

void TVqSentHistory::Add(const QString &number, const QString &message, SendOutcome outcome, const QString &result)
{
    if (outcome != SendOutcome::Taken && outcome != SendOutcome::MayHaveArrived)
        return;
    SendOutcome &kept = m_outcomes[{number, message}];
    // Taken stays taken; a row that may have got it out says so.
    if (kept == SendOutcome::Taken)
        return;
    kept = outcome;
    if (outcome == SendOutcome::MayHaveArrived) {
        const QString cause = MayHaveArrivedCause(result);
        m_causes.insert({number, message}, cause.isEmpty() ? NoAnswerCause : cause);
    } else {
        m_causes.remove({number, message});
    }
}

void TVqSentHistory::Forget(const QSet<QString> &numbers)
{
    if (numbers.isEmpty())
        return;
    m_outcomes.removeIf([&numbers](const auto &entry) { return numbers.contains(entry.key().first); });
    m_causes.removeIf([&numbers](const auto &entry) { return numbers.contains(entry.key().first); });
}

void TVqSentHistory::Forget(const QSet<std::pair<QString, QString>> &messages)
{
    for (const auto &m : messages) {
        m_outcomes.remove(m);
        m_causes.remove(m);
    }
}

SendOutcome TVqSentHistory::Outcome(const QString &number, const QString &message) const
{
    return m_outcomes.value({number, message}, SendOutcome::NotSent);
}

QString TVqSentHistory::Cause(const QString &number, const QString &message) const
{
    return m_causes.value({number, message});
}

// ---------------------------------------------------------------------------

TVqQueueLedger::TVqQueueLedger(TDBDatabaseManager *logs) : m_logs(logs) {}

void TVqQueueLedger::MarkPosting(const QString &id)
{
    try {
        m_logs->CreateDatabaseAccess()->ExecuteNonQuery(u"update "_s + STableSmsRecords + u" set 发送结果 = "_s
                                                        + QuotedStr(SSentMayHaveArrived) + u" where 记录编号 = "_s
                                                        + RecordIdLiteral(id));
    } catch (const std::exception &e) {
        throw InFlightNotMarked(QString::fromUtf8(e.what()));
    }
}

void TVqQueueLedger::Record(const QString &id, const NameValueList &reply)
{
    auto access = m_logs->CreateDatabaseAccess();
    TDBTransaction transaction(*access);
    access->ExecuteNonQuery(u"update "_s + STableSmsRecords + u" set 处理状态 = 2, 发送结果 = "_s
                            + QuotedStr(SentResult(reply)) + u", 提交时间 = "_s
                            + QuotedStr(QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s))
                            + u" where 记录编号 = "_s + RecordIdLiteral(id));
    CrashPoint("rows-insert");
    transaction.Commit();
    CrashPoint("rows-written");
}

namespace {

QString RowList(const QStringList &ids)
{
    QStringList literals;
    for (const QString &id : ids)
        literals.append(RecordIdLiteral(id));
    return u'(' + literals.join(u',') + u')';
}

} // namespace

void TVqQueueLedger::Take(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    m_logs->CreateDatabaseAccess()->ExecuteNonQuery(u"update "_s + STableSmsRecords
                                                    + u" set 处理状态 = 1 where 记录编号 in "_s + RowList(ids));
}

void TVqQueueLedger::Release(const QString &id)
{
    m_logs->CreateDatabaseAccess()->ExecuteNonQuery(
        u"update "_s + STableSmsRecords + u" set 处理状态 = 0, 发送结果 = '' where 处理状态 = 1 and 记录编号 = "_s
        + RecordIdLiteral(id));
}

void TVqQueueLedger::ReleaseQueued(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    m_logs->CreateDatabaseAccess()->ExecuteNonQuery(u"update "_s + STableSmsRecords
                                                    + u" set 处理状态 = 0 where 处理状态 = 1 and 记录编号 in "_s
                                                    + RowList(ids));
}

void TVqQueueLedger::ReQueue(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    const QStringList copied{u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"定时时间"_s, u"提醒类型"_s};
    auto access = m_logs->CreateDatabaseAccess();
    QList<QStringList> columns(copied.size());
    QList<QStringList *> lists;
    for (QStringList &c : columns)
        lists.append(&c);
    access->ReadColumns(u"select "_s + copied.join(u", "_s) + u" from "_s + STableSmsRecords
                            + u" where 处理状态 = 2 and 记录编号 in "_s + RowList(ids) + u" order by 记录编号"_s,
                        lists);
    if (columns[0].isEmpty())
        return;
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    QList<QVariantList> rows;
    for (qsizetype r = 0; r < columns[0].size(); ++r) {
        QVariantList row;
        for (const QStringList &c : std::as_const(columns))
            row.append(c.value(r));
        row << now << 0 << QString();
        rows.append(row);
    }
    TDBTransaction transaction(*access);
    access->InsertRows(STableSmsRecords, copied + QStringList{u"提交时间"_s, u"处理状态"_s, u"发送结果"_s}, rows);
    transaction.Commit();
}

void TVqQueueLedger::CloseInterrupted(const QStringList &busy)
{
    const QString notBusy = busy.isEmpty() ? QString() : u" and 记录编号 not in "_s + RowList(busy);
    auto access = m_logs->CreateDatabaseAccess();
    TDBTransaction transaction(*access);
    access->ExecuteNonQuery(u"update "_s + STableSmsRecords + u" set 处理状态 = 2 where 处理状态 = 1 and 发送结果 = "_s
                            + QuotedStr(SSentMayHaveArrived) + notBusy);
    access->ExecuteNonQuery(u"update "_s + STableSmsRecords + u" set 处理状态 = 0 where 处理状态 = 1"_s + notBusy);
    transaction.Commit();
}

} // namespace vq::db
