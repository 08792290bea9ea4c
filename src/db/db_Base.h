// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vq::db {

// Every failure of a database technology (connection, statement, file) is
// raised as this exception; message() is the provider's text.
class EDBError : public std::runtime_error
{
public:
    explicit EDBError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Names of the connection information list (name=value lines).
inline constexpr const char16_t *DBINFO_ENGINE = u"engine";
inline constexpr const char16_t *DBINFO_FILENAME = u"filename";
inline constexpr const char16_t *DBINFO_CONN = u"conn";
inline constexpr const char16_t *DBINFO_REALFILENAME = u"realFileName";

// Values of name=value lists, names compared without regard to case, the
// first line of a name wins (the list semantics every caller expects).
QString infoValue(const QStringList &list, const QString &name);
// The same, telling an absent name (nullopt) from an empty value.
std::optional<QString> findInfoValue(const QStringList &list, const QString &name);
void setInfoValue(QStringList &list, const QString &name, const QString &value);

// Row callback of ExecuteQuery: the sender given to ExecuteQuery and the row
// as "column=value" lines in result order. The list is valid during the call
// only. Returning true stops the query after this row.
using TDBQueryNotify = std::function<bool(void *sender, const QStringList &row)>;

class TDBEngine;
using TDBEngineFactory = std::function<std::unique_ptr<TDBEngine>()>;
using TDBFileCreator = std::function<bool(const QStringList &info)>;

// One database technology behind fourteen operations. Engines come from the
// registry (FromName, FromFilename); an engine and its connection belong to
// one thread at a time.
class TDBEngine
{
public:
    virtual ~TDBEngine();

    virtual void Open(const QStringList &info) = 0;
    virtual int ExecuteNonQuery(const QString &sql) = 0;
    virtual int ExecuteQuery(const QString &sql, const TDBQueryNotify &notify = {}, void *sender = nullptr) = 0;
    virtual int GetLastRowId(const QString &table) = 0;
    virtual void Close() = 0;
    // Appends the objects whose type equals types[i] to *lists[i].
    virtual void LoadTables(const QStringList &types, const QList<QStringList *> &lists) = 0;
    virtual void GetTableFields(const QString &table, QStringList &list) = 0;
    virtual void GetTableIndexes(const QString &table, QStringList &names, QStringList &columns) = 0;
    virtual bool GetTablePrimaryKey(const QString &table, QString &pkColumn, QString &pkName) = 0;
    virtual void GetTables(const QString &type, QStringList &list) = 0;
    virtual QString StrJoinOp() const = 0;
    virtual QString StrLengthFunc() const = 0;
    virtual QString StrSubstrFunc() const = 0;
    // A named maintenance action; args are name=value lines, which an action
    // may update. Undefined actions do nothing and give false.
    virtual bool Invoke(const QString &action, QStringList &args) = 0;
    // Inserts rows of values (text, or whole numbers) into the columns of a
    // table, as one "insert into table(columns) values(...)" each; returns
    // the rows inserted. Engines that can run the statement once prepared
    // with the values bound do so.
    virtual int InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

    // The engine's class name ("TDBAccessEngine"); the schema builder asks
    // whether it contains "sqlite".
    virtual QString ClassName() const = 0;

    // Registry: keys are engine names or extensions with their dot, compared
    // without regard to case, kept in registration order.
    static void AddEngine(const QString &name, TDBEngineFactory factory);
    static void AddFileEngine(const QString &name, TDBFileCreator creator);
    // A new engine of the name, or of the first entry when the name is not
    // registered; nullptr when nothing is registered. The caller owns it.
    static std::unique_ptr<TDBEngine> FromName(const QString &name);
    static std::unique_ptr<TDBEngine> FromFilename(const QString &fileName);
    // Creates an empty database file with the creator of info's "engine"
    // (the first creator when not registered). Returns the creator's result;
    // false when no creator is registered.
    static bool NewDatabase(const QStringList &info);

    // Registered keys in order (for diagnostics and tests).
    static QStringList EngineNames();
    static QStringList FileEngineNames();
    // Empties both tables (process end, tests).
    static void ClearRegistry();
};

// The statement InsertRows runs for one row: text values quoted (quotes
// doubled), numbers as written.
QString InsertStatement(const QString &table, const QStringList &columns, const QVariantList &row);

// Registers the program's engines in their fixed order: the ADO engines
// ("ado", ".mdb", ".xls", ".xlsx" and the Access file creator), then the
// SQLite engine ("sqlite", ".sqlite" and its creator). Called once at start.
void RegisterEngines();

} // namespace vq::db
