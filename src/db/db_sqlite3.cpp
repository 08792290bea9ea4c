// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_sqlite3.h"

#include "AdoHelper.h"
#include "QueryStop.h"
#include "SqliteErrors.h"

#include <QDateTime>
#include <QJSEngine>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace vq::db {

namespace {

// Runs SQL on an SQLite file through the C API and adds the SQL functions iff, now and eval to
// each connection it opens. Open comes first: it keeps the handle in m_db, or on failure the
// reason in m_openError, which the two Execute methods throw later. Query rows travel from
// sqlite3_exec through rowCallback to the caller's handler as "name=value" texts. The schema
// readers use prepared statements instead and report nothing when the connection is closed.
struct TSQLNativeApi
{
    const char *name;
    int args;
    int enc;
    void (*code)(sqlite3_context *, int, sqlite3_value **);
    void *env;
};

// An SQL function carried out by script: scriptTrampoline loads the code, then calls the global
// script function called name. SQLite keeps a pointer to the entry as user data, so entries must
// outlive the connections.
struct TSQLScriptApi
{
    int id;
    const char *name;
    int args;
    // Used twice: as the text encoding registered with SQLite and as the choice of how
    // scriptArgument reads text.
    int enc;
    const char *code; // script text added before the call
    void *env;
};

// The condition is read as an integer, so NULL, 'abc' and 0.5 all count as 0 and select the third
// argument. SQLite evaluates both alternatives before the call.
void sqlIff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 3) {
        sqlite3_result_error(ctx, "arguments not enougth", -1);
        return;
    }
    sqlite3_result_value(ctx, sqlite3_value_int(argv[0]) != 0 ? argv[1] : argv[2]);
}

void sqlNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Local time, unlike SQLite's own datetime('now'), which gives UTC.
    const QByteArray now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8();
    sqlite3_result_text(ctx, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

QJSValue scriptArgument(QJSEngine &engine, sqlite3_value *v, int enc)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        const qint64 i = sqlite3_value_int64(v);
        // A script number is a double, so an integer beyond 2^53 can lose its last digits here;
        // 3000000000 exceeds int but still passes exactly.
        return i >= INT_MIN && i <= INT_MAX ? QJSValue(int(i)) : QJSValue(double(i));
    }
    case SQLITE_FLOAT:
        return QJSValue(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QJSValue(QJSValue::UndefinedValue);
    case SQLITE_BLOB: {
        const QByteArray bytes(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        QJSValue array = engine.newArray(uint(bytes.size()));
        // Each byte becomes a number from 0 to 255; without the quint8 cast, 0xFF could arrive as
        // -1.
        for (int i = 0; i < bytes.size(); ++i)
            array.setProperty(quint32(i), int(quint8(bytes.at(i))));
        return array;
    }
    default:
        if (enc == SQLITE_UTF16LE || enc == SQLITE_UTF16BE || enc == SQLITE_UTF16) {
            // The text is fetched before its length because fetching may convert the value, and
            // the byte count must be that of the converted form. Half of it is the number of
            // UTF-16 units.
            const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(v));
            return QJSValue(QString::fromUtf16(text, sqlite3_value_bytes16(v) / 2));
        }
        return QJSValue(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                          sqlite3_value_bytes(v)));
    }
}

// Runs the function's script in a fresh engine: nothing survives between calls.
void scriptTrampoline(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto *api = static_cast<const TSQLScriptApi *>(sqlite3_user_data(ctx));
    QJSEngine engine;
    QJSValueList args;
    for (int i = 0; i < argc; ++i)
        args.append(scriptArgument(engine, argv[i], api->enc));
    if (api->code && *api->code) {
        const QJSValue loaded = engine.evaluate(QString::fromUtf8(api->code));
        if (loaded.isError()) {
            const QByteArray msg = loaded.toString().toUtf8();
            sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
            return;
        }
    }
    QJSValue result;
    if (qstrcmp(api->name, "eval") == 0 && !(api->code && *api->code)) {
        // the language's own global eval: a text is run as a script, anything else comes back
        const QJSValue arg = args.value(0);
        // eval('1+2') gives 3, and eval(5) gives 5 without running anything.
        result = arg.isString() ? engine.evaluate(arg.toString()) : arg;
    } else {
        result = engine.globalObject().property(QString::fromUtf8(api->name)).call(args);
    }
    // An error object that the script merely returns fails the SQL statement just as a thrown one
    // does.
    if (result.isError() || engine.hasError()) {
        const QJSValue error = result.isError() ? result : engine.catchError();
        const QByteArray msg = error.toString().toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
        return;
    }
    // As a result eval('2>1') works as a condition, but comparing it with 1 is false.
    if (result.isBool()) {
        // a script Boolean is 16 bits read unsigned: true is 65535
        sqlite3_result_int(ctx, result.toBool() ? 65535 : 0);
    } else if (result.isNumber()) {
        // Whole results within int range become SQL integers, so a script's 4/2 yields 2 and not
        // 2.0; 0.5 and 3000000000 become reals.
        const double d = result.toNumber();
        if (d == std::floor(d) && d >= INT_MIN && d <= INT_MAX)
            sqlite3_result_int(ctx, int(d));
        else
            sqlite3_result_double(ctx, d);
    } else if (result.isString()) {
        const QByteArray text = result.toString().toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else {
        // Undefined, null, arrays and other objects all end as SQL NULL.
        sqlite3_result_null(ctx);
    }
}

const TSQLNativeApi kNativeApis[] = {
    {"iff", 3, SQLITE_UTF8, sqlIff, nullptr},
    {"now", 0, 0, sqlNow, nullptr},
};

const TSQLScriptApi kScriptApis[] = {
    {1, "eval", 1, SQLITE_UTF8, "", nullptr},
};

// SQLite ties functions to one connection, so every Open must repeat this. They are not flagged
// deterministic, so now may return a later time further down a long result.
void registerFunctions(sqlite3 *db)
{
    for (const TSQLNativeApi &api : kNativeApis) {
        // An entry with encoding 0, such as now, is registered as UTF-8.
        sqlite3_create_function(db, api.name, api.args, api.enc ? api.enc : SQLITE_UTF8,
                                const_cast<TSQLNativeApi *>(&api), api.code, nullptr, nullptr);
    }
    for (const TSQLScriptApi &api : kScriptApis) {
        sqlite3_create_function(db, api.name, api.args, api.enc, const_cast<TSQLScriptApi *>(&api),
                                scriptTrampoline, nullptr, nullptr);
    }
}

// Lives on ExecuteQuery's stack for one sqlite3_exec call; notify is borrowed from that caller.
struct QueryContext
{
    const TDBQueryNotify *notify;
    void *sender;
    int count;
    // Holds an exception of the handler, which must not unwind through SQLite's C frames.
    std::exception_ptr error;
};

// A nonzero return makes sqlite3_exec stop with SQLITE_ABORT. NULL and empty text look alike to
// the handler: both arrive as "name=".
int rowCallback(void *data, int columns, char **values, char **names)
{
    auto *ctx = static_cast<QueryContext *>(data);
    QStringList row;
    for (int i = 0; i < columns; ++i)
        row.append(QString::fromUtf8(names[i]) + u'=' + (values[i] ? QString::fromUtf8(values[i]) : QString()));
    // Counted before the handler runs, so a handler that stops at the third row yields a count of
    // 3.
    ++ctx->count;
    if (ctx->notify && *ctx->notify) {
        try {
            if ((*ctx->notify)(ctx->sender, row))
                return 1;
        } catch (...) {
            ctx->error = std::current_exception();
            return 1;
        }
    }
    return 0;
}

} // namespace

TDBSqlite3Engine::TDBSqlite3Engine() = default;

TDBSqlite3Engine::~TDBSqlite3Engine()
{
    Close();
}

// Does not throw for a file that fails to open; the stored reason surfaces at the first Execute
// call.
void TDBSqlite3Engine::Open(const QStringList &info)
{
    Close();
    const QString file = infoValue(info, QString::fromUtf16(DBINFO_REALFILENAME));
    sqlite3 *db = nullptr;
    // Without the create flag a missing file is an error instead of a new empty database.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        m_openError = SqliteFileErrorMessage(db, file);
        if (m_openError.isEmpty())
            m_openError = u"无法打开数据库 '%1': %2"_s.arg(file, QString::fromUtf8(sqlite3_errmsg(db)));
        // SQLite usually supplies a handle even when opening fails. It has to be closed, but only
        // after the error text was read from it.
        sqlite3_close_v2(db);
        return;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    TDBQueryStop::Watch(db);
    registerFunctions(db);
    m_db = db;
    m_openError.clear();
}

int TDBSqlite3Engine::ExecuteNonQuery(const QString &sql)
{
    if (!m_db)
        throw EDBError(m_openError.isEmpty() ? u"数据库没有打开。"_s : m_openError);
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        // SQLite's text, or a failure of the file itself in the user's words.
        const QString msg = SqliteErrorText(m_db);
        sqlite3_free(err);
        throw EDBError(msg);
    }
    // This is the count of the latest INSERT, UPDATE or DELETE on the connection; a CREATE TABLE
    // leaves the earlier number standing.
    return sqlite3_changes(m_db);
}

int TDBSqlite3Engine::ExecuteQuery(const QString &sql, const TDBQueryNotify &notify, void *sender)
{
    if (!m_db)
        throw EDBError(m_openError.isEmpty() ? u"数据库没有打开。"_s : m_openError);
    QueryContext ctx{&notify, sender, 0, nullptr};
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), rowCallback, &ctx, &err);
    // SQLITE_ABORT is how a handler's stop comes back, so it counts as a normal end and gets no
    // message.
    const QString msg = rc == SQLITE_OK || rc == SQLITE_ABORT ? QString() : SqliteErrorText(m_db);
    sqlite3_free(err);
    // Must precede the result test: a throwing handler also ends in SQLITE_ABORT, and its
    // exception would otherwise be lost as an ordinary stop.
    if (ctx.error)
        std::rethrow_exception(ctx.error);
    if (rc == SQLITE_OK || rc == SQLITE_ABORT)
        return ctx.count;
    throw EDBError(u"code=%1,msg=%2"_s.arg(rc).arg(msg));
}

// The table name is ignored: the id belongs to the connection's latest insert into whichever
// table. Gives 0 when closed.
int TDBSqlite3Engine::GetLastRowId(const QString &)
{
    return m_db ? int(sqlite3_last_insert_rowid(m_db)) : 0;
}

void TDBSqlite3Engine::Close()
{
    // The check and the reset let Open, the destructor and callers close repeatedly.
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

namespace {

// Steps a prepared statement; false when it does not prepare.
bool forEachRow(sqlite3 *db, const QString &sql, const std::function<void(sqlite3_stmt *)> &row)
{
    if (!db)
        return false;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW)
        row(stmt);
    sqlite3_finalize(stmt);
    // True tells only that the statement prepared; a result without rows gives true as well.
    return true;
}

// Copies the text, since SQLite's pointer is valid only until the next step. NULL becomes a null
// QString.
QString columnText(sqlite3_stmt *stmt, int i)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// types and lists are parallel: entry i of one belongs to entry i of the other, and a null list
// drops its names. Type names match in any letter case. SQLite's own sqlite_sequence table is left
// out.
void TDBSqlite3Engine::LoadTables(const QStringList &types, const QList<QStringList *> &lists)
{
    forEachRow(m_db,
               u"select type, name from sqlite_master where not (name = 'sqlite_sequence' and type = 'table')"_s,
               [&](sqlite3_stmt *stmt) {
                   const QString type = columnText(stmt, 0).toLower();
                   for (int i = 0; i < types.size() && i < lists.size(); ++i) {
                       if (types.at(i).toLower() == type) {
                           if (lists.at(i))
                               lists.at(i)->append(columnText(stmt, 1));
                           break;
                       }
                   }
               });
}

// The statement is prepared but never stepped, so the column names come without reading a row,
// even from an empty table. Names are appended; the list is not cleared.
void TDBSqlite3Engine::GetTableFields(const QString &table, QStringList &list)
{
    if (!m_db)
        return;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, (u"select * from "_s + table).toUtf8().constData(), -1, &stmt, nullptr)
        == SQLITE_OK) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            list.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    }
    sqlite3_finalize(stmt);
}

void TDBSqlite3Engine::GetTableIndexes(const QString &table, QStringList &names, QStringList &columns)
{
    forEachRow(m_db,
               u"select name, sql from sqlite_master where type = 'index' and tbl_name='"_s + table + u'\'',
               [&](sqlite3_stmt *stmt) {
                   names.append(columnText(stmt, 0));
                   const QString sql = columnText(stmt, 1);
                   // From "create index i on t (a asc, b asc)" this takes "a asc, b asc". An index
                   // SQLite made itself has no SQL text and adds an empty entry, which keeps names
                   // and columns the same length.
                   const qsizetype open = sql.lastIndexOf(u'(');
                   const qsizetype close = open < 0 ? -1 : sql.indexOf(u')', open);
                   columns.append(open < 0 || close < 0 ? QString() : sql.mid(open + 1, close - open - 1));
               });
}

bool TDBSqlite3Engine::GetTablePrimaryKey(const QString &table, QString &pkColumn, QString &pkName)
{
    // Cleared first so that a false return leaves both texts empty.
    pkColumn.clear();
    pkName.clear();
    if (!m_db)
        return false;
    // The row key every rowid table has: SQLite names the column after the
    // INTEGER PRIMARY KEY that stands for it, else "rowid". A table without
    // rowid (or none at all) fails to prepare.
    sqlite3_stmt *stmt = nullptr;
    const bool ok = sqlite3_prepare_v2(m_db, (u"select rowid from "_s + table).toUtf8().constData(), -1, &stmt,
                                       nullptr)
                        == SQLITE_OK
                    && stmt && sqlite3_column_count(stmt) == 1;
    if (ok)
        pkColumn = pkName = QString::fromUtf8(sqlite3_column_name(stmt, 0));
    sqlite3_finalize(stmt);
    return ok;
}

void TDBSqlite3Engine::GetTables(const QString &type, QStringList &list)
{
    LoadTables({type}, {&list});
}

// Lets callers build SQL for the engine's dialect. In SQLite + is numeric, so 'a' + 'b' would give
// 0.
QString TDBSqlite3Engine::StrJoinOp() const
{
    return u"||"_s;
}

QString TDBSqlite3Engine::StrLengthFunc() const
{
    return u"Length"_s;
}

QString TDBSqlite3Engine::StrSubstrFunc() const
{
    return u"substr"_s;
}

// Knows only "Compact", in exactly this spelling; false means the action is unknown. VACUUM fails
// inside an open transaction, and ExecuteNonQuery then throws.
bool TDBSqlite3Engine::Invoke(const QString &action, QStringList &)
{
    if (action == u"Compact") {
        ExecuteNonQuery(u"VACUUM"_s);
        return true;
    }
    return false;
}

// An existing file is opened with its content kept, and that also returns true.
bool Sqlite3FileCreator(const QStringList &info)
{
    const QString file = infoValue(info, QString::fromUtf16(DBINFO_REALFILENAME));
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}

void RegisterSqlite3Engines()
{
    // Both names lead to the same class, and each call of the factory makes a separate engine with
    // its own connection.
    TDBEngine::AddEngine(u"sqlite"_s, [] { return std::make_unique<TDBSqlite3Engine>(); });
    TDBEngine::AddEngine(u".sqlite"_s, [] { return std::make_unique<TDBSqlite3Engine>(); });
    TDBEngine::AddFileEngine(u"sqlite"_s, Sqlite3FileCreator);
    TDBEngine::AddFileEngine(u".sqlite"_s, Sqlite3FileCreator);
}

} // namespace vq::db
