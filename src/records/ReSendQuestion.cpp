// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReSendQuestion.h"

#include "SendAgainQuestion.h"
#include "SentResult.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "MmsFolders.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "WorkerBox.h"

#include <QScopeGuard>

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

bool MayHaveArrived(const TVqListItem &row)
{
    return vq::ResultMayHaveArrived(row.Value(u"发送结果"_s));
}

namespace {

// What a sent table's rows say about their message and whether it went.
// Success is what the send statistics count as 成功条数.
struct SentTable
{
    QString content;   // the column that names the message
    QString succeeded; // the condition of a successful row
    QString what;      // "短信", "彩信"
    bool package;      // the content names an archived package
    bool (*rowSucceeded)(const QString &result); // the same condition on a loaded row's 发送结果
};

std::optional<SentTable> sentTable(const QString &table)
{
    // The automatic sender's queue keeps its results as the sent table does.
    if (table == STableSmsSent || table == STableSmsRecords)
        return SentTable{u"发送内容"_s, vq::SmsSucceededCondition(), u"短信"_s, false, &vq::SmsSucceeded};
    if (table == STableMmsSent)
        return SentTable{u"彩信路径"_s, vq::MmsSucceededCondition(), u"彩信"_s, true, &vq::MmsSucceeded};
    return std::nullopt;
}

// The message a row's content stands for. Every MMS job archives its own
// copy of the package, so a re-sent package has a path of its own: packages
// are the same when their archived bytes are; one whose copy is gone is
// known by its path only.
class MessageKeys
{
public:
    explicit MessageKeys(bool package) : m_package(package) {}
    QString operator()(const QString &content)
    {
        if (!m_package)
            return content;
        const QString path = content.trimmed();
        auto known = m_keys.constFind(path);
        if (known != m_keys.constEnd())
            return *known;
        QString key = u"path:"_s + path;
        QFile file(vq::mms::ArchivedPackagePath(path));
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (hash.addData(&file))
                key = u"bytes:"_s + QString::fromLatin1(hash.result().toHex());
        }
        m_keys.insert(path, key);
        return key;
    }

private:
    bool m_package;
    QHash<QString, QString> m_keys;
};

using Message = std::pair<QString, QString>; // number, message key

// The last successful row of each number and message among `numbers`.
struct LastSuccess
{
    qint64 id = -1;
    QString time;
};

std::function<void(qsizetype)> g_lookupStep;

// Fills `last` with the last successful row of each number and message
// among `numbers`; ends early (leaving `last` short) when stopped.
void lastSuccesses(vq::db::TDBDatabaseManager *database, const QString &table, const SentTable &sent,
                   const QSet<QString> &numbers, MessageKeys &keys, QHash<Message, LastSuccess> &last,
                   WorkerRun &lookup)
{
    if (numbers.isEmpty())
        return;
    // A few statements for thousands of rows, none per row: each reads the
    // table once (the numbers have no index), so a year's failed numbers go
    // in a handful of statements of 10,000 numbers, not in one statement per
    // few hundred.
    constexpr qsizetype chunk = 10000;
    const QStringList all(numbers.cbegin(), numbers.cend());
    lookup.total = all.size();
    QStringList ids, mobiles, contents, times;
    auto access = database->CreateDatabaseAccess();
    for (qsizetype from = 0; from < all.size(); from += chunk) {
        if (g_lookupStep)
            g_lookupStep(from);
        if (lookup.Stopping())
            return;
        QStringList quoted;
        for (const QString &number : all.mid(from, chunk))
            quoted.append(vq::db::QuotedStr(number));
        access->ReadColumns(u"select 记录编号, 手机号码, "_s + sent.content + u", 提交时间 from "_s + table
                                + u" where ("_s + sent.succeeded + u") and 手机号码 in ("_s + quoted.join(u',')
                                + u')',
                            {&ids, &mobiles, &contents, &times});
        lookup.done = std::min(all.size(), from + chunk);
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        LastSuccess &l = last[{mobiles[i].trimmed(), keys(contents.value(i))}];
        bool ok = false;
        const qint64 id = ids[i].toLongLong(&ok);
        if (ok)
            l.id = std::max(l.id, id);
        l.time = std::max(l.time, times.value(i));
    }
}

} // namespace

std::optional<QList<bool>> AskReSend(vq::db::TDBDatabaseManager *database, const QString &table,
                                     const QList<const TVqListItem *> &rows)
{
    const std::optional<SentTable> sent = sentTable(table);
    MessageKeys keys(sent && sent->package);
    const QString contentColumn = sent ? sent->content : u"发送内容"_s;
    QList<Message> messages;
    // A row that reads sent is a message its number has: as one sent since.
    QSet<Message> mayHaveArrived, sentSince;
    QHash<Message, QString> causes; // what happened to the requests of those that may have arrived
    // The rows an answer of 否 leaves out, weighed with the rest: a year's
    // rows looked up one by one after the question held the window.
    QList<bool> leftIfNo;
    vq::MayHaveArrivedCount mayHaveArrivedCauses;
    const auto freed = qScopeGuard([&] {
        FreeOnWorker(std::move(messages), std::move(mayHaveArrived), std::move(sentSince), std::move(causes),
                     std::move(leftIfNo));
    });
    bool rowsSent = false;
    // Every row weighed: its message (an MMS package's bytes read), the
    // lookup of the numbers' later successes (with `run`), the sets asked
    // about. Touches no widget; the rows are the caller's copies.
    const auto weigh = [&](WorkerRun *run) {
        messages.reserve(rows.size());
        QSet<QString> numbers;
        for (const TVqListItem *row : rows) {
            messages.append({row->Value(u"手机号码"_s).trimmed(), keys(row->Value(contentColumn))});
            if (!messages.last().first.isEmpty())
                numbers.insert(messages.last().first);
        }
        QHash<Message, LastSuccess> last;
        if (run) {
            lastSuccesses(database, table, *sent, numbers, keys, last, *run);
            if (run->Stopping())
                return;
        }
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const TVqListItem &row = *rows[i];
            if (MayHaveArrived(row)) {
                mayHaveArrived.insert(messages[i]);
                // a message asked about once: its first row names what happened
                if (!causes.contains(messages[i]))
                    causes.insert(messages[i], vq::MayHaveArrivedCause(row.Value(u"发送结果"_s)));
            }
            if (sent && sent->rowSucceeded(row.Value(u"发送结果"_s))) {
                sentSince.insert(messages[i]);
                rowsSent = true;
                continue;
            }
            const auto success = last.constFind(messages[i]);
            if (success == last.constEnd())
                continue;
            bool ok = false;
            const qint64 id = row.Value(u"记录编号"_s).toLongLong(&ok);
            const QString time = row.Value(u"提交时间"_s);
            if ((ok && success->id > id) || (!time.isEmpty() && success->time > time))
                sentSince.insert(messages[i]);
        }
        mayHaveArrived.subtract(sentSince);
        if (mayHaveArrived.isEmpty() && sentSince.isEmpty())
            return;
        leftIfNo.resize(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            leftIfNo[i] = mayHaveArrived.contains(messages[i]) || sentSince.contains(messages[i]);
        for (const Message &m : std::as_const(mayHaveArrived))
            mayHaveArrivedCauses.Add(causes.value(m));
    };
    if (sent && database && !rows.isEmpty()) {
        // While it runs, the user's clicks and keys reach only its box: the
        // window keeps painting, but cannot start a second 重发 or close
        // under the one that waits here.
        const qsizetype count = rows.size();
        const bool weighed = RunOnWorkerWithBox(
            {u"ReSendLookup"_s, u"重发"_s, 0,
             [count](qint64 done, qint64 total) {
                 if (total == 0)
                     return u"正在查看所选的%1条记录..."_s.arg(count);
                 return u"正在查找所选号码之后的发送记录,已查%1个号码,共%2个..."_s.arg(done).arg(total);
             }},
            [&](WorkerRun &run) { weigh(&run); });
        if (!weighed)
            return std::nullopt; // stopped: nothing is filled or sent
    } else {
        weigh(nullptr);
    }

    if (mayHaveArrived.isEmpty() && sentSince.isEmpty())
        return QList<bool>(rows.size(), false);
    const std::optional<bool> sendAll =
        vq::compose::AskSendAgain(vq::compose::SendAgainScope::SelectedRows, mayHaveArrivedCauses,
                                  int(sentSince.size()), sent ? sent->what : u"短信"_s, rowsSent);
    if (!sendAll)
        return std::nullopt;
    if (!*sendAll)
        return std::exchange(leftIfNo, {});
    return QList<bool>(rows.size(), false);
}

void TellNothingReSent(qsizetype rows)
{
    ShowInfoBox(u"选中的%1条记录都已留下不发(可能已送达或之后已发送成功),没有重发任何记录。"_s.arg(rows),
                vq::ApplicationTitle());
}

bool TellNothingLeftToReSend(const QStringList &numbers, const QList<bool> &leftOut, qsizetype rows,
                             const vq::compose::LeftOut &black)
{
    if (!numbers.isEmpty())
        return false;
    if (leftOut.contains(true) && black.blacklisted == 0)
        TellNothingReSent(rows);
    else
        vq::compose::TellLeftOut(0, black);
    return true;
}

void SetReSendLookupStep(std::function<void(qsizetype)> step)
{
    g_lookupStep = std::move(step);
}
