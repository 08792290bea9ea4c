// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The mark a sending path writes into a request's rows right before the
// request goes out ("发送失败:发送中断(可能已送达)"): a job killed before the
// answer leaves them apart from the rows never tried, and a re-send asks
// about them. Every path marks through MarkInFlight and follows one policy
// when the mark cannot be written: that request is not sent, the job stops
// there, and its end summary says why (InFlightNotMarked::Summary).

#include <QString>

#include <stdexcept>

namespace vq::db {
class TDBDatabaseAccess;
}

namespace vq::compose {

class InFlightNotMarked : public std::runtime_error
{
public:
    // `error`: the database's text.
    explicit InFlightNotMarked(const QString &error);
    const QString &error() const { return m_error; }
    // What the job's end says when it stopped before receiver `first`
    // (counted from 0) for this.
    QString Summary(int first) const;

private:
    QString m_error;
};

// Marks the rows `firstId` to `lastId` (记录编号) of `table` as on their way.
// Raises InFlightNotMarked.
void MarkInFlight(db::TDBDatabaseAccess &db, const QString &table, qint64 firstId, qint64 lastId);
// The same for the rows `where` (a condition on the table) selects.
void MarkInFlight(db::TDBDatabaseAccess &db, const QString &table, const QString &where);

} // namespace vq::compose
