// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReceiveSpool.h"

#include "WholeFile.h"
#include "ut_Base.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QUuid>

#include <functional>

using namespace Qt::StringLiterals;

namespace vq::shell {

namespace {

// One lock for every spool: the file is small and the calls are rare.
QMutex g_spoolLock;

// A change reads the spool and writes it back: it holds the threads' lock and
// the file's own, which another program of the same user (started twice)
// honours too, or its entries written in between would be lost.
class ChangeLock
{
public:
    explicit ChangeLock(const QString &fileName) : m_threads(&g_spoolLock), m_file(fileName + u".lock"_s)
    {
        if (!m_file.lock())
            throw vq::FileError(fileName + u".lock"_s);
    }

private:
    QMutexLocker<QMutex> m_threads;
    QLockFile m_file;
};

QJsonObject ToJson(const ReceivedItem &item)
{
    QJsonObject o{{u"number"_s, item.number}, {u"text"_s, item.text}, {u"time"_s, item.time}};
    if (item.automatic)
        o.insert(u"automatic"_s, true);
    if (item.stored)
        o.insert(u"stored"_s, true);
    if (!item.answerAt.isEmpty())
        o.insert(u"answerAt"_s, item.answerAt);
    if (item.storing)
        o.insert(u"storing"_s, true);
    o.insert(u"id"_s, item.id);
    return o;
}

ReceivedItem FromJson(const QJsonObject &o)
{
    ReceivedItem item;
    item.number = o.value(u"number"_s).toString();
    item.text = o.value(u"text"_s).toString();
    item.time = o.value(u"time"_s).toString();
    item.automatic = o.value(u"automatic"_s).toBool();
    item.stored = o.value(u"stored"_s).toBool();
    item.answerAt = o.value(u"answerAt"_s).toString();
    item.storing = o.value(u"storing"_s).toBool();
    item.id = o.value(u"id"_s).toString();
    return item;
}

bool IsReceiveTime(const QString &time)
{
    return time.size() == 19 && QDateTime::fromString(time, u"yyyy-MM-dd hh:mm:ss"_s).isValid();
}

QList<ReceivedItem> Load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return {};
    QJsonParseError error{};
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!file.isOpen() || error.error != QJsonParseError::NoError || !doc.isArray()) {
        file.close();
        // Kept for the user under another name; a spool that cannot be read
        // would otherwise stop every later receive from being stored.
        // A second one in the same second takes a numbered name: the next
        // write would otherwise replace it.
        const QString stamp = fileName + u"."_s + QDateTime::currentDateTime().toString(u"yyyyMMddhhmmss"_s);
        QString aside = stamp;
        for (int n = 1; QFileInfo::exists(aside); ++n)
            aside = stamp + u"-"_s + QString::number(n);
        if (!QFile::rename(fileName, aside))
            throw vq::FileError(fileName);
        qWarning().noquote() << "Unreadable spool of received messages moved to" << aside;
        return {};
    }
    QList<ReceivedItem> items;
    for (const QJsonValue &v : doc.array()) {
        // Only entries a receive could have written: the time goes into the
        // inbox and moves the receive date, and one far ahead would make the
        // service skip every message until then.
        ReceivedItem item = FromJson(v.toObject());
        if (!item.number.trimmed().isEmpty() && IsReceiveTime(item.time))
            items.append(item);
    }
    return items;
}

void Save(const QString &fileName, const QList<ReceivedItem> &items)
{
    if (items.isEmpty()) {
        if (QFile::exists(fileName) && !QFile::remove(fileName))
            throw vq::FileError(fileName);
        return;
    }
    QJsonArray array;
    for (const ReceivedItem &item : items)
        array.append(ToJson(item));
    // Whole or not at all: a full disk keeps the old spool, and the new name
    // reaches the disk with its folder.
    if (const QString cause =
            vq::platform::ReplaceFileWhole(fileName, QJsonDocument(array).toJson(QJsonDocument::Compact));
        !cause.isEmpty())
        throw vq::FileError(fileName, cause);
}

void Change(const QString &fileName, const ReceivedItem &item, const std::function<void(QList<ReceivedItem> &, qsizetype)> &change)
{
    ChangeLock lock(fileName);
    QList<ReceivedItem> items = Load(fileName);
    const QString key = item.key();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (item.id.isEmpty() ? items[i].key() == key : items[i].id == item.id) {
            change(items, i);
            Save(fileName, items);
            return;
        }
    }
}

} // namespace

QString ReceivedItem::key() const
{
    return number + u'\t' + time + u'\t' + text.trimmed();
}

std::optional<ReceivedItem> ParseReceivedItem(const QString &item)
{
    const qsizetype tab = item.indexOf(u'\t');
    if (tab <= 0 || item.size() < tab + 1 + 20)
        return std::nullopt;
    ReceivedItem r;
    r.number = item.left(tab);
    const qsizetype nul = r.number.indexOf(QChar(0));
    if (nul >= 0)
        r.number.truncate(nul);
    r.time = item.right(19);
    r.text = item.mid(tab + 1, item.size() - 20 - (tab + 1));
    if (r.number.trimmed().isEmpty() || !IsReceiveTime(r.time))
        return std::nullopt;
    return r;
}

QList<ReceivedItem> ParseReceiveReply(const vq::NameValueList &reply, bool automatic)
{
    // The items the reply holds, not one lookup per number up to its count: a
    // damaged count (say 800000001) must not keep the receive busy for minutes.
    QList<ReceivedItem> items;
    for (const QString &text : vq::ReplyItems(reply)) {
        std::optional<ReceivedItem> item = ParseReceivedItem(text);
        if (!item)
            continue;
        item->automatic = automatic;
        items.append(*item);
    }
    return items;
}

ReceiveSpool::ReceiveSpool(QString userDataPath) : m_fileName(std::move(userDataPath) + u"RecvSpool.json"_s) {}

void ReceiveSpool::add(const QList<ReceivedItem> &items)
{
    if (items.isEmpty())
        return;
    QList<ReceivedItem> named = items;
    for (ReceivedItem &item : named) {
        if (item.id.isEmpty())
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    ChangeLock lock(m_fileName);
    Save(m_fileName, Load(m_fileName) + named);
}

QList<ReceivedItem> ReceiveSpool::items() const
{
    QMutexLocker lock(&g_spoolLock);
    try {
        return Load(m_fileName);
    } catch (const vq::FileError &e) {
        qWarning().noquote() << "Spool of received messages not read:" << e.what();
        return {};
    }
}

void ReceiveSpool::update(const ReceivedItem &item)
{
    Change(m_fileName, item, [&](QList<ReceivedItem> &items, qsizetype i) { items[i] = item; });
}

void ReceiveSpool::drop(const ReceivedItem &item)
{
    Change(m_fileName, item, [](QList<ReceivedItem> &items, qsizetype i) { items.removeAt(i); });
}

} // namespace vq::shell
