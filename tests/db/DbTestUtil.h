// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AdoHelper.h"

#include "QtPrinters.h"

#include <QStringList>

namespace vq::test {

// Every row of a query as "name=value" lines joined by "|".
inline QStringList queryRows(vq::db::AdoConnection &c, const QString &sql)
{
    QStringList out;
    auto rs = c.Execute(sql);
    // A statement without a recordset gives an empty list, just like a query that finds no rows.
    if (!rs)
        return out;
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs->FieldCount(); ++i)
            cells.append(rs->FieldName(i) + u'=' + rs->Text(i));
        out.append(cells.join(u'|'));
    }
    return out;
}

// For statements that return no rows: Execute writes the number of affected rows through the
// pointer, and that count is the result.
inline int execute(vq::db::AdoConnection &c, const QString &sql)
{
    int affected = 0;
    c.Execute(sql, &affected, vq::db::adExecuteNoRecords);
    return affected;
}

} // namespace vq::test

