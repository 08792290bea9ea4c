// SPDX-License-Identifier: GPL-3.0-or-later
// The ADO-like layer: connections, record sets and schema lists over SQLite.
// An Access database (".mdb") is an SQLite file under the same name; its
// statements are written in the Access dialect and translated before they
// run. Workbooks and text folders open as read-only sources whose tables are
// loaded into an in-memory database on first use.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vq::db {

namespace accesssql {
struct Translation;
struct Shape;
struct ExternalRef;
}
class SheetSource;
class SheetTable;

// OpenSchema kinds (the OLE DB numbers)
enum AdoSchemaEnum {
    adSchemaColumns = 4,
    adSchemaIndexes = 12,
    adSchemaTables = 20,
    adSchemaPrimaryKeys = 28,
};

// Execute options
enum AdoExecuteOptionEnum {
    adOptionUnspecified = -1,
    adCmdText = 1,
    adAsyncFetch = 32,
    adExecuteNoRecords = 128,
};

enum AdoObjectStateEnum {
    adStateClosed = 0,
    adStateOpen = 1,
};

// Seconds a statement waits for a lock another connection holds.
inline constexpr int kBusyTimeoutMs = 15000;

class AdoConnection;

class AdoRecordset
{
public:
    ~AdoRecordset();
    AdoRecordset(const AdoRecordset &) = delete;
    AdoRecordset &operator=(const AdoRecordset &) = delete;

    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveNext();
    int FieldCount() const;
    QString FieldName(int index) const;
    int FieldIndex(const QString &name) const; // -1 when absent (case-blind)
    QVariant Value(int index) const;           // null QVariant for Null
    QVariant Value(const QString &name) const; // raises EDBError for an unknown field
    // The value as the platform's variant-to-text conversion gives it ("" for Null).
    QString Text(int index) const;
    QString Text(const QString &name) const;
    // ADO filter: conditions "FIELD = 'value'" joined by AND, compared without
    // regard to case; the empty text removes the filter. Moves to the first row.
    void SetFilter(const QString &filter);
    void Close();
    int State() const;

    // built by the connection
    static std::unique_ptr<AdoRecordset> fromStatement(sqlite3_stmt *stmt, bool hasRow, AdoConnection *owner);
    static std::unique_ptr<AdoRecordset> fromRows(const QStringList &fields, QList<QVariantList> rows);

    // Reads the rows from the current one on into memory and ends the
    // statement (the connection does it before it writes); rows already
    // passed are no longer reachable by MoveFirst.
    void detach();

private:
    friend class AdoConnection;
    AdoRecordset() = default;
    void materialize();

    sqlite3_stmt *m_stmt = nullptr; // live rows
    bool m_stepped = false;         // live: a row is current
    QStringList m_fields;
    QList<QVariantList> m_all;  // materialized rows
    QList<int> m_visible;       // indexes into m_all after the filter
    int m_pos = 0;
    bool m_materialized = false;
    bool m_open = true;
    AdoConnection *m_owner = nullptr;  // live: the connection that knows this set
};

// Converts a value the way a variant becomes text (integers plainly, reals
// with up to 15 significant digits, Null as "").
QString adoValueText(const QVariant &value);

class AdoConnection
{
public:
    AdoConnection();
    ~AdoConnection();
    AdoConnection(const AdoConnection &) = delete;
    AdoConnection &operator=(const AdoConnection &) = delete;

    // Opens by an OLE DB connection string: an Access file ("Data Source"),
    // a workbook ("Extended Properties" naming Excel) or a text folder
    // ("Extended Properties" naming Text). User and password are unused.
    void Open(const QString &connectionString, const QString &user = {}, const QString &password = {},
              int options = adOptionUnspecified);
    // Runs one statement of the Access dialect. Returns the rows when the
    // statement gives rows and options lack adExecuteNoRecords, else nullptr.
    std::unique_ptr<AdoRecordset> Execute(const QString &sql, int *recordsAffected = nullptr,
                                          int options = adOptionUnspecified);
    // Inserts the rows (text or whole-number values) into the columns of the
    // table: the statement of the first row is translated and prepared once,
    // every row runs it with its values bound. Returns the rows inserted.
    int InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows);
    // The restriction, when given, names the one table whose rows are wanted
    // (a workbook or text folder then reads only that table).
    std::unique_ptr<AdoRecordset> OpenSchema(int kind, const QString &tableRestriction = {});
    QString ConnectionString() const { return m_connectionString; }
    int State() const;
    void Close();

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // The file of an Access connection, the workbook or the text folder.
    QString DataSource() const { return m_dataSource; }

private:
    enum class Kind { Access, Workbook, TextFolder };
    void requireOpen() const;
    [[noreturn]] void fail(const QString &context = {}) const;
    void ensureSheetTables(const QStringList &tables);
    // `file` and `table` name the file the rows were read from and the table
    // as the statement names it, for the words of a refusal.
    QString loadSourceTable(const QString &schema, const QString &name, const SheetTable &rows, bool header,
                            const QString &file, const QString &table);
    void loadExternal(const accesssql::ExternalRef &ref);
    bool readSourceTable(const QString &table, SheetTable *rows, QString *file, QString *error);
    std::unique_ptr<AdoRecordset> runPlain(const QString &sql, bool materialize, int *affected, int options);
    // Runs a prepared statement it takes over (see runPlain).
    std::unique_ptr<AdoRecordset> runPrepared(sqlite3_stmt *stmt, bool materialize, int *affected, int options);
    // Runs the statement by its shape (literals bound to the cached
    // translation); false when the shape is not cacheable and the statement
    // is to be translated on its own.
    bool executeByShape(const QString &sql, int *affected, int options, std::unique_ptr<AdoRecordset> &rs);
    bool executeShape(const QString &sql, const accesssql::Shape &shape, int *affected, int options,
                      std::unique_ptr<AdoRecordset> &rs);
    void finalizePrepared();
    int runIntoExternal(const accesssql::Translation &tr);
    int runSelectInto(const accesssql::Translation &tr);
    void dropIndex(const accesssql::Translation &tr);
    QStringList sourceTableNames() const;
    QList<QVariantList> schemaRows(int kind, const QString &table, QStringList *fields);
    friend class AdoRecordset;
    // Live record sets hold a read snapshot; a write on the same connection
    // first moves their rows into memory, so the write never meets a stale
    // snapshot (which would fail at once instead of waiting for the lock).
    void detachReaders();
    QList<AdoRecordset *> m_live;
    // Opens an Access file that could not be opened for writing (`code` and
    // `systemError`: that failure) for reading only; false when the failure
    // is not one of writing, when the file's log holds writes not yet in the
    // file, when another connection of this process writes it, or when the
    // file cannot be read either.
    bool openForReadingOnly(const QString &source, int code, int systemError);
    // The Access file this connection counts in this process's uses of it
    // (empty: none), and whether it reads it as a file no one changes.
    void releaseUse();
    QString m_use;
    bool m_unchanging = false;

    sqlite3 *m_db = nullptr;
    Kind m_kind = Kind::Access;
    QString m_connectionString;
    QString m_dataSource;
    bool m_header = true;
    std::unique_ptr<SheetSource> m_sheet;
    QSet<QString> m_loaded; // lower-case names of source tables already loaded
    // Writes by shape kept prepared on this connection (bounded), with the
    // literals they bind.
    struct PreparedShape
    {
        sqlite3_stmt *stmt = nullptr;
        int literals = 0;
    };
    QHash<QString, PreparedShape> m_prepared;
};

// CreateAdoConnection: a new, closed connection.
std::unique_ptr<AdoConnection> CreateAdoConnection();

// ADOX Catalog.Create: a new empty Access database (an SQLite file) at the
// connection string's Data Source. Raises EDBError when the file exists or
// cannot be made.
void AdoxCreateDatabase(const QString &connectionString);

// JRO CompactDatabase: writes a compacted copy of the source database to the
// destination file, which must not exist yet.
void JroCompactDatabase(const QString &sourceConnection, const QString &destConnection);

// Replaces the content of the database file `target` with that of the
// database file `source` through SQLite's own locking (safe while other
// connections hold `target` open; they wait for the copy).
void replaceDatabaseContent(const QString &target, const QString &source);

// Name=value pairs of a connection string ("Data Source", "Extended
// Properties", …), names in lower case, quotes removed.
QMap<QString, QString> parseConnectionString(const QString &connectionString);

// Rebuilds a table to drop or change a column, keeping rows, indexes and the
// primary key (SQLite cannot do either in place).
void rebuildTable(sqlite3 *db, const accesssql::Translation &tr);

// Deletes the log files SQLite keeps beside a database file ("-wal", "-shm",
// "-journal"). A database file is copied only while no connection holds it
// open (then these files are gone or empty); whoever copies a file over a
// database (a restore) removes the target's side files first, so that a log
// left by a crash is never applied to the restored file.
void removeDatabaseSideFiles(const QString &file);

// An SQLite error text in the words the program's callers look for; `file`
// is the connection's file, named when a table is missing from it.
QString providerMessage(const QString &sqliteMessage, const QString &file);

// Checks that a file holds a database this layer can open; raises EDBError
// naming the file otherwise (missing, a real Access file, anything else).
void checkAccessFile(const QString &path);

} // namespace vq::db
