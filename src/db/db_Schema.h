// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The schema records the application describes its databases with (a
// database is a list of tables, a table a list of fields, indexes and
// start-up tasks), the literal rules of TDBTableHelper, the thread-safe log
// list of the access objects and the one way the data layer tells the user
// something without linking a window library.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

namespace vq::db {

// A text that the main thread may replace while workers read it (the
// extension columns of a table, the program folder of a database record).
// Copies take the value under the lock.
class LockedText
{
public:
    LockedText() = default;
    LockedText(const QString &value) : m_value(value) {}
    LockedText(const LockedText &other) : m_value(other.get()) {}
    LockedText &operator=(const LockedText &other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }
    LockedText &operator=(const QString &value)
    {
        set(value);
        return *this;
    }
    QString get() const
    {
        QMutexLocker lock(&m_lock);
        return m_value;
    }
    // const: the schema records are process-wide constants apart from these
    // texts, which may be replaced through a const reference.
    void set(const QString &value) const
    {
        QMutexLocker lock(&m_lock);
        m_value = value;
    }
    operator QString() const { return get(); }
    bool isEmpty() const { return get().isEmpty(); }

private:
    mutable QMutex m_lock;
    mutable QString m_value;
};

struct TDBTableField
{
    QString Name;
    QString Type_;    // as written into DDL: "varchar(50)", "integer", "Memo", "autoincrement(1,1)"
    int Width = 0;
    QString Attr;     // "not null", "primary key"
    QString Disp;     // caption shown instead of Name when not empty
    QString Rule;     // regular expression a value must match; empty: none
    int Order = 0;
    int MinSize = 0;  // -1: optional, the empty value is always valid
    int MaxSize = 0;
    QString Value;    // default as an SQL literal: "''", "0", "'否'"
    QString About;
    QString Hint;
};

struct TDBTableIndex
{
    QString Name;
    QString Fields; // as written between the parentheses of "create index"
};

enum TDBStartsTaskType {
    DB_ST_SQL,         // Data: one statement
    DB_ST_SQLLIST,     // Data: statements, one per line
    DB_ST_VALUES,      // Data: delimited rows with a header line
    DB_ST_RES_VALUES,  // Data: the name of a program resource holding such rows
    DB_ST_FILE_VALUES, // Data: the name of a file holding such rows
};

struct TDBStartsTask
{
    QString About; // logged before the task runs; empty: nothing logged
    TDBStartsTaskType Type_ = DB_ST_SQL;
    QString Data;  // empty: the task is skipped
};

struct TDBTable
{
    QString Name;
    QList<TDBTableField> Fields;
    QList<TDBTableIndex> Indexs;
    QList<TDBStartsTask> Starts;
    // The user-defined extension columns, one per line as "[name]"; filled at
    // run time, never dropped by the builder, written by the data writer.
    LockedText ExtFields;

    int FieldCount() const { return int(Fields.size()); }
    int IndexCount() const { return int(Indexs.size()); }
    int StartCount() const { return int(Starts.size()); }
    // The extension column names without their brackets.
    QStringList ExtFieldNames() const;
    // The names of the fixed columns, in order.
    QStringList FieldNames() const;
};

struct TDBDatabase
{
    QString Name;
    QString Filename;   // without folder: "data.mdb"
    LockedText WorkPath; // the program folder; the template lies in its "data/"
    QList<TDBTable> Tables;
    QList<TDBStartsTask> Starts; // database-level tasks (not run by the builder)
    QString Version;
    LockedText Password; // empty: none

    int TableCount() const { return int(Tables.size()); }
    int StartCount() const { return int(Starts.size()); }
    const TDBTable *TableByName(const QString &name) const; // case-blind; nullptr when absent
};

// Turning values into SQL literals by the field's type.
class TDBTableHelper
{
public:
    TDBTableHelper() = delete;

    // The literal of a value for the field: numbers as they are, dates in
    // "#", Booleans True/False ("是" is True), everything else quoted. An
    // empty number or date gives the field's default literal.
    static QString GetValueByField(const TDBTableField &field, const QString &value);
    static bool IsDigit(const TDBTableField &field);
    static bool IsDate(const TDBTableField &field);
    // The first field named exactly `name`, or nullptr.
    static const TDBTableField *GetFieldByName(const TDBTable &table, const QString &name);
};

// An extension column line without its surrounding brackets ("[部门]" → "部门").
QString ExtFieldName(const QString &line);

// A text as an SQL string literal: single quotes, inner quotes doubled.
QString QuotedStr(const QString &text);

// A column name as every statement writes a user's column: between brackets,
// so that a name like "select" or "order" stays a name.
QString BracketedName(const QString &name);
// A name a bare column of a statement cannot have: a word of the dialect
// ("select", "like", "null"…) or one of SQLite's names for a table's row key
// ("rowid", "oid", "_rowid_"), which a column of that name hides from every
// lookup of the key. Without regard to case.
bool IsReservedColumnName(const QString &name);
// A text as a LIKE pattern that matches only itself: each character the
// Access dialect reads as a wildcard or a class ("%", "_", "*", "?", "#",
// "[") stands in brackets of its own. Quote the pattern with QuotedStr.
QString LikeLiteral(const QString &text);

// A record number as it goes into a statement: a number as it is, anything
// else quoted (it comes from the first column of a caller's query).
QString RecordIdLiteral(const QString &id);

// Splits one delimited line by the paste rule: blanks separate values as the
// delimiter does, a value in double quotes may hold both ("" is a quote).
QStringList SplitDelimitedLine(const QString &line, QChar delimiter);

// The statement log of access objects: appended to from whichever thread runs
// the statement, so every operation takes the lock.
class TDBLogList
{
public:
    void append(const QString &line);
    QStringList lines() const;
    qsizetype count() const;
    void clear();
    // Called (on the appending thread) after every new line, for a window
    // that shows the log; set it before the list is attached.
    std::function<void(const QString &line)> lineAdded;

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};

// Information boxes of the data layer (the archive notice, a failed template
// copy, the end of the background sender). The shell installs a handler that
// shows the box on the main thread; without one the text goes to the debug
// output. Returns the previous handler. The handler is called on the threads
// of the scheduled-message poller and sender too, which the main thread joins
// at a user switch or at quitting: it must hand the box over to the main
// thread and return, never wait for the box to close.
using DBMessageHandler = std::function<void(const QString &text, const QString &caption)>;
DBMessageHandler SetDBMessageHandler(DBMessageHandler handler);
bool HasDBMessageHandler();
void ShowDBMessage(const QString &text, const QString &caption = {});

} // namespace vq::db
