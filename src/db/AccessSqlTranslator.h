// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vq::db::accesssql {

// A reference to an outside source inside a statement, as
// "[Excel 8.0;HDR=NO;IMEX=1;Database=X].[Sheet1$]" or
// "[Text;Database=folder].[file#txt]".
struct ExternalRef
{
    QString connect;  // the text of the first brackets
    QString table;    // the sheet or file table ("Sheet1$", "temp#txt")
    QString tempName; // the SQLite table the reference was rewritten to
};

// What a statement becomes on SQLite.
struct Translation
{
    enum Kind {
        Plain,        // run `sql` as it is
        SelectInto,   // "select … into T": `sql` is the select that fills the new table `table`
        IntoExternal, // "select … into [Text;…].[f]": run `sql`, write its rows to `into`
        AlterRebuild, // drop or alter column: rebuild `table` (see AccessDdl)
        DropIndex,    // "drop index I on T": `indexName` on `table`
        NoOp,         // nothing to run (a statement SQLite needs no counterpart for)
    };
    Kind kind = Plain;
    QString sql;
    bool isQuery = false;        // a select that returns rows
    QList<ExternalRef> sources;  // outside sources to load before running
    QStringList tables;          // plain table names the statement reads (sheet connections load them)
    ExternalRef into;            // IntoExternal target
    QString table;               // AlterRebuild, DropIndex, SelectInto
    QString column;              // AlterRebuild: the column dropped or altered
    QString columnDef;           // AlterRebuild (alter): the new definition; empty when dropping
    bool columnDefHasAttributes = false; // the new definition names constraints or a default
    QString indexName;           // DropIndex
};

// Translates one statement of the Access dialect into SQLite. Raises EDBError
// with a message naming the statement when it cannot be read.
Translation translate(const QString &sql);

// The physical SQLite name of an index the dialect names per table.
QString physicalIndexName(const QString &table, const QString &index);
// The index name the dialect shows for a physical one (the part after the
// table prefix, or the name itself).
QString logicalIndexName(const QString &table, const QString &physical);
// The name under which schema listings show a table's primary key.
inline QString primaryKeyIndexName()
{
    return QStringLiteral("PrimaryKey");
}

// SQLite column type and attributes of an Access column type ("varchar(50)",
// "Memo", "autoincrement(1,1)", "yesno", …).
struct ColumnType
{
    QString sqlType;        // declared SQLite type
    bool text = false;      // compares without regard to case
    bool counter = false;   // autoincrement / counter
};
ColumnType mapColumnType(const QString &name, const QStringList &args);

} // namespace vq::db::accesssql
