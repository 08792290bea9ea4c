// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardData.h"

#include "db_Access.h"
#include "db_Ado.h"
#include "db_Vorqline.h"

using namespace Qt::StringLiterals;

namespace vq::cards {

// Quotes inside the text are doubled before the outer pair is added, so O'Neil becomes 'O''Neil'.
QString Q(const QString &text)
{
    QString v = text;
    return u'\'' + v.replace(u'\'', u"''"_s) + u'\'';
}

QString BelowPath(const QString &column, const QString &path)
{
    // The closing separator keeps siblings out: for path A\B the first four characters must be
    // A\B\, which A\BC and A\B itself fail.
    const QString prefix = path + u'\\';
    return u"left("_s + column + u", "_s + QString::number(prefix.size()) + u") = "_s + Q(prefix);
}

QString AtOrBelowPath(const QString &column, const QString &path)
{
    return u"("_s + column + u" = "_s + Q(path) + u" or "_s + BelowPath(column, path) + u')';
}

void SetValue(QStringList &row, const QString &name, const QString &value)
{
    // The "=" belongs to the key, so setting "a" leaves a line "ab=1" alone.
    const QString key = name + u'=';
    for (QString &line : row)
        if (line.startsWith(key)) {
            line = key + value;
            return;
        }
    row.append(key + value);
}

std::unique_ptr<db::TDBDatabaseAccess> DataAccess()
{
    return db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
}

} // namespace vq::cards
