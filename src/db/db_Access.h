// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The access object through which the application's SQL runs, and the
// database manager that stands for one database file of the current user.

#include "db_Base.h"
#include "db_Schema.h"
#include "ut_Vorqline.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vq::db {

// The extension (lower case, with its dot) of the outside source last chosen
// in an import window: ".xls", ".xlsx", ".txt", ".csv". While it is ".xlsx"
// managers made afterwards build their connections with the ACE provider.
extern vq::SharedText SourceFileExt;

// The message of any exception the data layer passes on (the provider's text
// for EDBError).
QString ExceptionText(const std::exception &e);

// Opens its own engine from a connection information list and runs
// statements on it; logs each statement when a log list is attached. One
// object belongs to one thread; whoever creates it frees it.
class TDBDatabaseAccess
{
public:
    // Chooses the engine ("engine", else the extension of "filename", else
    // the first registered) and opens it. Raises EDBError "没有可用的数据库引擎"
    // when there is none, or the engine's error when it cannot open.
    explicit TDBDatabaseAccess(const QStringList &info);
    virtual ~TDBDatabaseAccess();
    TDBDatabaseAccess(const TDBDatabaseAccess &) = delete;
    TDBDatabaseAccess &operator=(const TDBDatabaseAccess &) = delete;

    TDBLogList *Logs = nullptr;
    TDBEngine *Engine() const { return m_engine.get(); }

    // Appends "[yyyy-mm-dd hh:nn:ss] " + text to Logs when attached.
    void Log(const QString &text) const;
    int ExecuteNonQuery(const QString &sql);
    int ExecuteQuery(const QString &sql, const TDBQueryNotify &notify = {}, void *sender = nullptr);
    // The engine's InsertRows, logged as one step.
    int InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows);
    // Appends the value of column i of every row to *lists[i]. Nothing
    // happens when the list is empty or holds a nullptr.
    void ReadColumns(const QString &sql, const QList<QStringList *> &lists);
    // Inserts the rows of a delimited text whose first line names the
    // columns; returns the rows inserted. `text` is GBK bytes.
    int PasteData(const TDBTable &table, const QByteArray &text, QChar delimiter);
    int PasteData(const TDBTable &table, const QString &text, QChar delimiter);

private:
    std::unique_ptr<TDBEngine> m_engine;
};

// A transaction on the access object's connection, taking the write lock at
// once on an Access file: committed by Commit, rolled back when it goes out
// of scope without a commit that went through, also after a failed COMMIT
// (a failing rollback is not reported: the failure that brought it about is
// the one to tell).
class TDBTransaction
{
public:
    explicit TDBTransaction(TDBDatabaseAccess &access);
    ~TDBTransaction();
    TDBTransaction(const TDBTransaction &) = delete;
    TDBTransaction &operator=(const TDBTransaction &) = delete;
    void Commit();

private:
    TDBDatabaseAccess &m_access;
    bool m_open = false;
};

class TDBDatabaseBuilder;
class TDBDataWriter;

// One database file of the current user: its schema record and connection
// information; makes sure the file exists and creates access objects over
// it. Read from several threads at once once built; Logs, when attached, is
// appended to from any of them.
class TDBDatabaseManager
{
public:
    // With a record: DBInfo gets "conn" (Jet, or ACE while SourceFileExt is
    // ".xlsx", with the record's password) and "realFileName" = FileName().
    // The file name and connection are fixed now: a later user switch does
    // not move an existing manager.
    explicit TDBDatabaseManager(TDBDatabase *database = nullptr);
    virtual ~TDBDatabaseManager();
    TDBDatabaseManager(const TDBDatabaseManager &) = delete;
    TDBDatabaseManager &operator=(const TDBDatabaseManager &) = delete;

    TDBDatabase *Database() const { return m_database; }
    // Connection information; empty for a manager without a database record.
    QStringList DBInfo;
    bool HasDBInfo() const { return m_database != nullptr; }
    TDBLogList *Logs = nullptr;

    QString Password() const;
    void SetPassword(const QString &password);
    // The database file: the per-user folder when the manager was made +
    // the record's file name (an absolute file name stands as it is).
    QString FileName() const { return m_fileName; }

    // Makes sure the file exists: archives an oversized "logs.mdb", else
    // copies the template or creates an empty file. True when the file that
    // was there stays (nothing made, archived or copied).
    bool Build();

    // Each returns a new object over DBInfo, or over the given name=value
    // pairs only (the last of a repeated name wins); the caller owns it.
    std::unique_ptr<TDBDatabaseAccess> CreateDatabaseAccess(const QStringList &pairs = {}) const;
    std::unique_ptr<TDBDataWriter> CreateDataWriter(const QStringList &pairs = {}) const;
    std::unique_ptr<TDBDatabaseBuilder> CreateDatabaseBuilder(const QStringList &pairs = {}) const;

    template<class T>
    std::unique_ptr<T> CreateDBAccess(const QStringList &pairs = {}) const
    {
        auto object = std::make_unique<T>(effectiveInfo(pairs));
        object->Logs = Logs;
        return object;
    }

    // Logs "(" + name + ")<" + file + ">" + text, without a time stamp.
    void Log(const QString &text) const;

    // A "logs.mdb" larger than this is archived at Build.
    static constexpr qint64 ArchiveThreshold = 1932735283;
    // The archive name Build uses today for `fileName` (one that does not
    // exist yet: a second archive of the day gets a number).
    static QString ArchiveFileName(const QString &fileName);

private:
    QStringList effectiveInfo(const QStringList &pairs) const;
    bool archiveOversizedLogs();
    void carryIntoNewFile(const QString &archive);

    TDBDatabase *m_database = nullptr;
    QString m_fileName;
};

} // namespace vq::db
