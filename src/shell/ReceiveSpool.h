// SPDX-License-Identifier: GPL-3.0-or-later
// The spool of received messages. The service hands each message out once:
// what a receive took is written here, flushed to disk, before anything else
// happens to it, and an entry goes only once its row is in "短信接收表" and
// its answer (if any) is queued. What a closed window, a killed program or a
// failing database left behind is stored at the next chance; storing is
// idempotent per message (number, time and text), so nothing is stored or
// answered twice.
#pragma once

#include "ut_SmsClient.h"

#include <QList>
#include <QString>

#include <optional>

namespace vq::shell {

struct ReceivedItem
{
    QString number;
    QString text;
    QString time;
    // Taken by the automatic receive: shown in a pop-up, and answered when
    // automatic answers are on.
    bool automatic = false;
    // Its row is in "短信接收表".
    bool stored = false;
    // The time its answer was queued with, written before the queueing: a
    // spool left with it set may hold an answer that is already queued.
    QString answerAt{};
    // Set (and written) just before its row is inserted: only such an entry
    // may have a row already, left by a crash before `stored` was written.
    // Without it the row is made whatever the inbox holds, so two alike
    // messages of one second both get theirs.
    bool storing = false;
    // The entry's own name in the spool, given by `add`: alike messages are
    // distinct entries.
    QString id{};

    QString key() const;
};

// "number TAB text SEP yyyy-mm-dd hh:nn:ss"; nothing for an item of another
// shape.
std::optional<ReceivedItem> ParseReceivedItem(const QString &item);
// The well-formed items of a receive reply, in order.
QList<ReceivedItem> ParseReceiveReply(const vq::NameValueList &reply, bool automatic);

// One user's spool, "RecvSpool.json" in the user's data folder. Every change
// rewrites the file whole through a flushed temporary file, so a crash leaves
// the old or the new state, never a torn one; the changes are serialised
// across threads (a receive's worker adds while the window may store) and,
// through "RecvSpool.json.lock", across programs of the same user.
class ReceiveSpool
{
public:
    explicit ReceiveSpool(QString userDataPath);

    QString fileName() const { return m_fileName; }
    // Raises vq::FileError when the spool cannot be written.
    void add(const QList<ReceivedItem> &items);
    // Every entry, oldest first; an unreadable spool is moved aside (so it is
    // kept for the user, and not retried for good) and gives nothing. One
    // that cannot be moved stays, and changes raise vq::FileError until it
    // goes rather than write over it.
    QList<ReceivedItem> items() const;
    // Rewrites the item's entry (by its id; an item without one, the first
    // entry of its key); `drop` removes it. Raises vq::FileError when the spool cannot be written.
    void update(const ReceivedItem &item);
    void drop(const ReceivedItem &item);

private:
    QString m_fileName;
};

} // namespace vq::shell
