// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardRows.h"

#include "db_Access.h"
#include "ut_Info.h"

#include <QDateTime>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace vq::cards {

int RemoveDuplicateCards(db::TDBDatabaseAccess &access, bool perGroup)
{
    // Sweeps of several windows and workers, each on a connection of its own,
    // are put one after the other by the database's write lock: a lock of the
    // program's own could be held by a worker waiting for the write lock of a
    // transaction whose next sweep would then wait for the worker.
    const QString key = perGroup ? u"手机号码, 类别"_s : u"手机号码"_s;
    return access.ExecuteNonQuery(u"delete from 名片信息表 where 手机号码 <> '' and 记录编号 not in "
                                  u"(select min(记录编号) from 名片信息表 where 手机号码 <> '' group by "_s +
                                  key + u')');
}

SavedNumbers SaveNumbersToGroup(db::TDBDatabaseAccess &access, const QStringList &numbers, const QString &group,
                                const SaveProgress &progress)
{
    // rows are bound, not spliced into the statement: a group or number
    // holding quotes is written as it is
    constexpr int RunLength = 1000;
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    const QStringList columns{u"手机号码"_s, u"录入时间"_s, u"修改时间"_s, u"类别"_s};
    QList<QVariantList> rows;
    for (const QString &written : numbers) {
        const QString read = NormalizeMobile(written);
        const QString number = read.isEmpty() ? written.trimmed() : read;
        if (!number.isEmpty())
            rows.append({number, now, now, group});
    }
    const int total = int(rows.size());
    SavedNumbers saved;
    db::TDBTransaction transaction(access);
    for (int first = 0; first < total; first += RunLength) {
        saved.Written += access.InsertRows(u"名片信息表"_s, columns, rows.mid(first, RunLength));
        if (progress)
            progress(saved.Written, total);
    }
    saved.Removed = RemoveDuplicateCards(access, true);
    transaction.Commit();
    if (progress)
        progress(saved.Written, total);
    return saved;
}

} // namespace vq::cards
