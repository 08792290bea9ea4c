// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The database builder (creates the tables a file lacks and brings existing
// ones in line with the schema records) and the data writer (one insert or
// update of a schema table from name=value pairs).

#include "db_Access.h"

namespace vq::db {

class TDBDatabaseBuilder : public TDBDatabaseAccess
{
public:
    explicit TDBDatabaseBuilder(const QStringList &info);
    ~TDBDatabaseBuilder() override;

    QStringList Tables;       // user tables found ("TABLE")
    QStringList SysTables;    // "SYSTEM TABLE"
    QStringList Views;        // "VIEW"
    QStringList AccessTables; // "ACCESS TABLE"
    QStringList NewTables;    // schema tables created by BuildUserTables
    QStringList WasteTables;  // tables of the file the schema does not know

    void LoadTablenames();
    // Reviews every table of the database against the file. The summary line
    // is logged also when a step fails; the failure goes on to the caller.
    void BuildUserTables(const TDBDatabase &database);
    void BuildUserTable(const TDBTable &table);
    void BuildTableIndex(const TDBTable &table);
    void CheckFields(const TDBTable &table);
    void StartTableTasks(const TDBTable &table);

    // The "create table" statement of a table for this builder's engine.
    QString CreateTableStatement(const TDBTable &table) const;
};

class TDBDataWriter : public TDBDatabaseAccess
{
public:
    using TDBDatabaseAccess::TDBDatabaseAccess;

    // Inserts one row (autoincrement columns left out, a missing value gives
    // the column's default) and returns its id.
    int AddRow(const TDBTable &table, const QStringList &values);
    // Updates the rows matching `filter` (an SQL condition without "where";
    // empty: every row) with the columns the values name.
    int UpdateRow(const TDBTable &table, const QString &filter, const QStringList &values);
};

} // namespace vq::db
