// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db_Base.h"

struct sqlite3;

namespace vq::db {

// The engine over an SQLite database file used directly (SQLite's own
// dialect), with the SQL functions iff, now and eval on every connection.
class TDBSqlite3Engine : public TDBEngine
{
public:
    TDBSqlite3Engine();
    ~TDBSqlite3Engine() override;

    void Open(const QStringList &info) override;
    int ExecuteNonQuery(const QString &sql) override;
    int ExecuteQuery(const QString &sql, const TDBQueryNotify &notify = {}, void *sender = nullptr) override;
    int GetLastRowId(const QString &table) override;
    void Close() override;
    void LoadTables(const QStringList &types, const QList<QStringList *> &lists) override;
    void GetTableFields(const QString &table, QStringList &list) override;
    void GetTableIndexes(const QString &table, QStringList &names, QStringList &columns) override;
    bool GetTablePrimaryKey(const QString &table, QString &pkColumn, QString &pkName) override;
    void GetTables(const QString &type, QStringList &list) override;
    QString StrJoinOp() const override;
    QString StrLengthFunc() const override;
    QString StrSubstrFunc() const override;
    bool Invoke(const QString &action, QStringList &args) override;
    QString ClassName() const override { return QStringLiteral("TDBSqlite3Engine"); }

private:
    sqlite3 *m_db = nullptr;
    QString m_openError;
};

// Creates an empty SQLite file at the info's "realFileName".
bool Sqlite3FileCreator(const QStringList &info);

// Registers "sqlite", ".sqlite" and the SQLite file creator.
void RegisterSqlite3Engines();

} // namespace vq::db
