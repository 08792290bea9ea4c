// SPDX-License-Identifier: GPL-3.0-or-later
#include "InFlightMark.h"

#include "ReceiverTree.h"
#include "db_Access.h"
#include "ut_Consts.h"

using namespace Qt::StringLiterals;

namespace vq::compose {

// Marks rows as possibly delivered before a request goes out and turns a database failure into its
// own exception. The id-range overload only builds a condition for the other overload, which runs
// the update; the exception keeps the database's text for the end summary.
InFlightNotMarked::InFlightNotMarked(const QString &error)
    : std::runtime_error((u"发送记录未能写入（"_s + error + u"）"_s).toStdString())
    , m_error(error)
{
}

QString InFlightNotMarked::Summary(int first) const
{
    // Receivers count from 0 in the code but from 1 for the user: first = 4 reads 第5个号码.
    return u"第%1个号码的发送记录未能写入（"_s.arg(first + 1) + m_error + u"），从它起的号码没有发送"_s;
}

void MarkInFlight(db::TDBDatabaseAccess &db, const QString &table, qint64 firstId, qint64 lastId)
{
    MarkInFlight(db, table, u"记录编号 between "_s + QString::number(firstId) + u" and "_s + QString::number(lastId));
}

void MarkInFlight(db::TDBDatabaseAccess &db, const QString &table, const QString &where)
{
    try {
        db.ExecuteNonQuery(u"update "_s + table + u" set 发送结果 = "_s + SqlQuoted(SSentMayHaveArrived)
                           + u" where "_s + where);
    } catch (const std::exception &e) {
        throw InFlightNotMarked(QString::fromUtf8(e.what()));
    }
}

} // namespace vq::compose
