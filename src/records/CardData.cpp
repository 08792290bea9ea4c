// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardData.h"

#include "db_Access.h"
#include "db_Ado.h"


using namespace Qt::StringLiterals;

namespace vq::cards {

QString Q(const QString &text)
{
    QString v = text;
    return u'\'' + v.replace(u'\'', u"''"_s) + u'\'';
}

QString BelowPath(const QString &column, const QString &path)
{
    const QString prefix = path + u'\\';
    return u"left("_s + column + u", "_s + QString::number(prefix.size()) + u") = "_s + Q(prefix);
}

QString AtOrBelowPath(const QString &column, const QString &path)
{
    return u"("_s + column + u" = "_s + Q(path) + u" or "_s + BelowPath(column, path) + u')';
}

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

void SetValue(QStringList &row, const QString &name, const QString &value)
{
    const QString key = name + u'=';
    for (QString &line : row)
        if (line.startsWith(key)) {
            line = key + value;
            return;
        }
    row.append(key + value);
}

} // namespace vq::cards
