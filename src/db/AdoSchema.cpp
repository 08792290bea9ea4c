// SPDX-License-Identifier: GPL-3.0-or-later
// Schema lists, table rebuilds, and the database creation and compaction that
// ADOX and JRO offer.
#include "AccessSqlLexer.h"
#include "AccessSqlTranslator.h"
#include "AdoHelper.h"
#include "ProgramFolder.h"
#include "SheetSource.h"
#include "SqliteErrors.h"
#include "db_Base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vq::db {

using accesssql::quoteIdent;
using accesssql::quoteString;

namespace {

// Runs a query and returns every row; raises on errors.
QList<QVariantList> queryRows(sqlite3 *db, const QString &sql, const QStringList &binds = {})
{
    // A failed prepare leaves the statement null, so raising before the guard exists leaks
    // nothing.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        throw EDBError(SqliteErrorText(db));
    auto finalize = qScopeGuard([&] { sqlite3_finalize(stmt); });
    // SQLITE_STATIC tells SQLite not to copy the bound bytes, so this list keeps them alive until
    // the last step. The list may grow while binding: the byte buffers stay where they are.
    QList<QByteArray> keep;
    for (int i = 0; i < binds.size(); ++i) {
        keep.append(binds.at(i).toUtf8());
        sqlite3_bind_text(stmt, i + 1, keep.last().constData(), int(keep.last().size()), SQLITE_STATIC);
    }
    QList<QVariantList> rows;
    const int n = sqlite3_column_count(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw EDBError(SqliteErrorText(db));
        QVariantList row;
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row.append(qlonglong(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(stmt, i));
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            }
        }
        rows.append(row);
    }
    return rows;
}

// Runs SQL that gives no rows the caller needs. A failure concerning the file itself is worded by
// SqliteFileErrorMessage; when that has nothing to say, SQLite's own text is used. The message is
// copied before the error buffer is freed.
void exec(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString mapped = SqliteFileErrorMessage(db, QString::fromUtf8(sqlite3_db_filename(db, "main")));
        const QString msg = !mapped.isEmpty() ? mapped : QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw EDBError(msg);
    }
}

// Tells which declared types count as text: VARCHAR(50) and TEXT do, INTEGER and DATETIME do not.
// rebuildTable uses it to decide which columns get their collation back.
bool textAffinity(const QString &type)
{
    const QString t = type.toUpper();
    return t.contains(u"CHAR"_s) || t.contains(u"CLOB"_s) || t.contains(u"TEXT"_s);
}

// Turns the default text that table_info reports back into a clause. SQLite accepts a bare literal
// after DEFAULT but wants an expression in parentheses: 0 gives DEFAULT 0, while datetime('now')
// gives DEFAULT (datetime('now')). A text that already starts with a parenthesis is left as it is,
// and an empty one gives no clause.
QString defaultClause(const QString &dflt)
{
    if (dflt.isEmpty())
        return {};
    const QChar c = dflt.at(0);
    const bool literal = c == u'\'' || c == u'(' || c.isDigit() || c == u'-' || c == u'+'
                         || dflt.compare(u"null", Qt::CaseInsensitive) == 0;
    return u" DEFAULT "_s + (literal ? dflt : u"("_s + dflt + u')');
}

} // namespace

// Builds the rows of one schema list and sets the field names that go with them. The table
// argument only decides which source tables are loaded; the rows may still cover other tables, and
// OpenSchema cuts them down afterwards.
QList<QVariantList> AdoConnection::schemaRows(int kind, const QString &table, QStringList *fields)
{
    requireOpen();
    // Column and index lists are queried from m_db, so the tables of a workbook or text folder
    // have to be loaded there first. The table list needs only their names, which spares reading
    // the data.
    if (m_kind != Kind::Access && kind != adSchemaTables) {
        // a table that cannot be read is left out of the listing, not fatal to it
        for (const QString &name : table.isEmpty() ? sourceTableNames() : QStringList{table}) {
            try {
                ensureSheetTables({name});
            } catch (const EDBError &) {
                // A table asked for by name raises its error, since the caller would otherwise
                // take an empty list for the answer.
                if (!table.isEmpty())
                    throw;
            }
        }
    }
    switch (kind) {
    case adSchemaTables: {
        *fields = {u"TABLE_CATALOG"_s, u"TABLE_SCHEMA"_s, u"TABLE_NAME"_s, u"TABLE_TYPE"_s, u"TABLE_GUID"_s,
                   u"DESCRIPTION"_s,   u"TABLE_PROPID"_s, u"DATE_CREATED"_s, u"DATE_MODIFIED"_s};
        QList<QVariantList> rows;
        // Only the name and the type are filled; the other seven fields stay Null but must be
        // present, so that each row matches the field list.
        auto add = [&](const QString &name, const QString &type) {
            rows.append({QVariant(), QVariant(), name, type, QVariant(), QVariant(), QVariant(), QVariant(),
                         QVariant()});
        };
        if (m_kind != Kind::Access) {
            for (const QString &name : sourceTableNames())
                add(name, u"TABLE"_s);
            return rows;
        }
        const auto found =
            queryRows(m_db, u"SELECT m.name, m.type FROM sqlite_master m WHERE m.type IN ('table', 'view') "
                             u"ORDER BY m.type, m.name"_s);
        for (const QVariantList &r : found) {
            const QString name = r.at(0).toString();
            // SQLite reserves the sqlite_ prefix for its own tables, such as sqlite_sequence, and
            // they are reported as system tables.
            if (name.startsWith(u"sqlite_"_s))
                add(name, u"SYSTEM TABLE"_s);
            else
                add(name, r.at(1).toString() == u"view" ? u"VIEW"_s : u"TABLE"_s);
        }
        return rows;
    }
    case adSchemaColumns: {
        *fields = {u"TABLE_NAME"_s,      u"COLUMN_NAME"_s, u"ORDINAL_POSITION"_s, u"COLUMN_HASDEFAULT"_s,
                   u"COLUMN_DEFAULT"_s,  u"IS_NULLABLE"_s, u"DATA_TYPE"_s};
        // cid counts from 0, so the first column gets ordinal 1. The underscore is escaped because
        // LIKE takes a bare one for any character, which would also hide a table called sqlitex1.
        return queryRows(m_db, u"SELECT m.name, p.name, p.cid + 1, p.dflt_value IS NOT NULL, p.dflt_value, "
                               u"NOT p.\"notnull\", p.type FROM sqlite_master m, pragma_table_info(m.name) p "
                               u"WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                               u"ORDER BY m.name, p.cid"_s);
    }
    case adSchemaIndexes: {
        *fields = {u"TABLE_NAME"_s, u"INDEX_NAME"_s, u"PRIMARY_KEY"_s, u"UNIQUE"_s, u"ORDINAL_POSITION"_s,
                   u"COLUMN_NAME"_s};
        QList<QVariantList> rows;
        // Key rows come from table_info rather than from the index list, because a key on an
        // INTEGER column that serves as the rowid has no index of its own in SQLite. The pk value
        // is the column's 1-based place in the key and becomes the ordinal.
        const auto pk = queryRows(m_db, u"SELECT m.name, p.name, p.pk FROM sqlite_master m, "
                                        u"pragma_table_info(m.name) p WHERE m.type = 'table' AND p.pk > 0 "
                                        u"ORDER BY m.name, p.pk"_s);
        for (const QVariantList &r : pk)
            rows.append({r.at(0), accesssql::primaryKeyIndexName(), true, true, r.at(2), r.at(1)});
        // Indexes that SQLite made for a primary key are left out here, as the key is already
        // listed above. An index over two columns gives two rows, with ordinals 1 and 2.
        const auto idx = queryRows(m_db, u"SELECT m.tbl_name, m.name, il.\"unique\", ii.seqno + 1, ii.name "
                                         u"FROM sqlite_master m JOIN pragma_index_list(m.tbl_name) il "
                                         u"ON il.name = m.name JOIN pragma_index_info(m.name) ii "
                                         u"WHERE m.type = 'index' AND il.origin <> 'pk' "
                                         u"ORDER BY m.tbl_name, m.name, ii.seqno"_s);
        for (const QVariantList &r : idx) {
            const QString table = r.at(0).toString();
            rows.append({table, accesssql::logicalIndexName(table, r.at(1).toString()), false,
                         r.at(2).toInt() != 0, r.at(3), r.at(4)});
        }
        return rows;
    }
    case adSchemaPrimaryKeys: {
        *fields = {u"TABLE_NAME"_s, u"COLUMN_NAME"_s, u"PK_NAME"_s, u"ORDINAL"_s};
        QList<QVariantList> rows;
        const auto pk = queryRows(m_db, u"SELECT m.name, p.name, p.pk FROM sqlite_master m, "
                                        u"pragma_table_info(m.name) p WHERE m.type = 'table' AND p.pk > 0 "
                                        u"ORDER BY m.name, p.pk"_s);
        for (const QVariantList &r : pk)
            rows.append({r.at(0), r.at(1), accesssql::primaryKeyIndexName(), r.at(2)});
        return rows;
    }
    default:
        throw EDBError(u"不支持的架构类型 %1"_s.arg(kind));
    }
}

std::unique_ptr<AdoRecordset> AdoConnection::OpenSchema(int kind, const QString &tableRestriction)
{
    QStringList fields;
    QList<QVariantList> rows = schemaRows(kind, tableRestriction, &fields);
    if (!tableRestriction.isEmpty()) {
        // Each list that schemaRows can return has a TABLE_NAME field, so the column is always
        // found. A new kind has to keep that, or the lookup would give -1 and the row access below
        // would fail.
        const int column = int(fields.indexOf(u"TABLE_NAME"_s));
        rows.removeIf([&](const QVariantList &row) {
            return row.at(column).toString().compare(tableRestriction, Qt::CaseInsensitive) != 0;
        });
    }
    return AdoRecordset::fromRows(fields, std::move(rows));
}

// Makes a new table with the changed column list, copies the rows, drops the old table and gives
// the new one its name. Everything that must survive, such as the key order, indexes and the
// autoincrement counter, is read before the first change, because dropping the table also drops
// its indexes and counter.
void rebuildTable(sqlite3 *db, const accesssql::Translation &tr)
{
    const auto master = queryRows(
        db, u"SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"_s, {tr.table});
    if (master.isEmpty())
        throw EDBError(u"找不到表 '%1'。"_s.arg(tr.table));
    // The name is looked up without regard to case, but the stored spelling is used from here on:
    // the later comparisons with tbl_name and sqlite_sequence are exact.
    const QString table = master.first().at(0).toString();
    // table_info does not report AUTOINCREMENT, so the text of the CREATE statement is searched
    // for it.
    const bool autoinc = master.first().at(1).toString().contains(u"AUTOINCREMENT"_s, Qt::CaseInsensitive);
    const auto info = queryRows(db, u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"_s,
                                {table});
    // For a rebuild the translation's sql field holds the operation, compared below with add, drop
    // and alter, and not a statement to run.
    const QString op = tr.sql;
    // Gets the column's stored spelling, or stays empty when the table has no such column. An add
    // needs it empty; the other operations need it set.
    QString target;
    for (const QVariantList &col : info) {
        if (col.at(0).toString().compare(tr.column, Qt::CaseInsensitive) == 0)
            target = col.at(0).toString();
    }
    if (op == u"add") {
        if (!target.isEmpty())
            throw EDBError(u"字段 '%1' 已经存在于表 '%2' 中。"_s.arg(tr.column, table));
    } else if (target.isEmpty()) {
        throw EDBError(u"在表 '%1' 中找不到字段 '%2'。"_s.arg(table, tr.column));
    }

    QStringList pkCols;
    QList<std::pair<int, QString>> pkOrder;
    for (const QVariantList &col : info) {
        if (col.at(4).toInt() > 0)
            pkOrder.append({col.at(4).toInt(), col.at(0).toString()});
    }
    // pk gives the place in the key, which may differ from the column order. For columns a and b
    // with PRIMARY KEY (b, a) the pairs are (2, a) and (1, b), and sorting gives b, a as declared.
    std::sort(pkOrder.begin(), pkOrder.end());
    for (const auto &p : std::as_const(pkOrder))
        pkCols.append(p.second);
    // In SQLite a single key column declared exactly INTEGER is the rowid itself and numbers new
    // rows on its own. A key declared INT or LONG does not, so the type name has to be compared in
    // full.
    bool rowidKey = false;
    if (pkCols.size() == 1) {
        for (const QVariantList &col : info) {
            if (col.at(0).toString() == pkCols.first())
                rowidKey = col.at(1).toString().compare(u"INTEGER", Qt::CaseInsensitive) == 0;
        }
    }

    // defs collects the column definitions of the new table, kept the names of the columns whose
    // values are copied. A dropped column enters neither; an added one enters only defs.
    QStringList defs;
    QStringList kept;
    bool keyInline = false;
    for (const QVariantList &col : info) {
        const QString name = col.at(0).toString();
        const QString type = col.at(1).toString();
        const bool isTarget = name == target;
        if (isTarget && op == u"drop")
            continue;
        kept.append(quoteIdent(name));
        QString def;
        if (isTarget && op == u"alter") {
            def = tr.columnDef;
            // A new definition that brings attributes of its own is taken as it stands; the former
            // NOT NULL and default are not mixed into it.
            if (!tr.columnDefHasAttributes) {
                // a bare type change keeps what the column promised before
                if (col.at(2).toInt())
                    def += u" NOT NULL"_s;
                def += defaultClause(col.at(3).toString());
            }
            if (def.contains(u"PRIMARY KEY"_s)) {
                keyInline = true;
                pkCols.clear();
            }
        } else {
            def = quoteIdent(name) + u' ' + type;
            if (rowidKey && pkCols.first() == name) {
                def += autoinc ? u" PRIMARY KEY AUTOINCREMENT"_s : u" PRIMARY KEY"_s;
                keyInline = true;
            }
            if (col.at(2).toInt())
                def += u" NOT NULL"_s;
            def += defaultClause(col.at(3).toString());
            // table_info does not report collations either, so text columns are given NOCASE
            // again. Without it, comparisons on the rebuilt column would become sensitive to case.
            if (textAffinity(type))
                def += u" COLLATE NOCASE"_s;
        }
        defs.append(def);
    }
    // An added column is placed after all existing ones, so their ordinals do not change.
    if (op == u"add")
        defs.append(tr.columnDef);
    // The remaining columns of a composite key still form the key; when the dropped column was the
    // whole key, the table is left without one.
    if (op == u"drop")
        pkCols.removeAll(target);
    // A key not written on its column becomes a table constraint. This covers composite keys and
    // single keys of other types, and writing both forms would make SQLite refuse the table.
    if (!pkCols.isEmpty() && !keyInline) {
        QStringList quoted;
        for (const QString &c : std::as_const(pkCols))
            quoted.append(quoteIdent(c));
        defs.append(u"PRIMARY KEY ("_s + quoted.join(u", "_s) + u')');
    }

    QStringList indexSql;
    // Indexes without SQL text are those SQLite makes by itself for constraints; they cannot be
    // created by statement, so they are not collected.
    const auto indexes = queryRows(
        db, u"SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"_s,
        {table});
    for (const QVariantList &idx : indexes) {
        bool usesDropped = false;
        // An index that uses the dropped column goes with it, even if it covers other columns too,
        // since its statement would fail on the new table.
        if (op == u"drop") {
            const auto cols = queryRows(db, u"SELECT name FROM pragma_index_info(?1)"_s, {idx.at(0).toString()});
            for (const QVariantList &c : cols)
                usesDropped = usesDropped || c.at(0).toString() == target;
        }
        if (!usesDropped)
            indexSql.append(idx.at(1).toString());
    }
    QVariant seq;
    // sqlite_sequence exists only after some AUTOINCREMENT table has been created in the database,
    // and reading it before that would be an error.
    if (!queryRows(db, u"SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'"_s).isEmpty()) {
        const auto s = queryRows(db, u"SELECT seq FROM sqlite_sequence WHERE name = ?1"_s, {table});
        if (!s.isEmpty())
            seq = s.first().at(0);
    }

    const QString temp = table + u"_vq_rebuild"_s;
    // With the legacy behaviour the rename neither rewrites nor checks views that mention the
    // table. Otherwise it could fail on a view whose table has just been dropped. The guard turns
    // the setting off again on every way out.
    exec(db, u"PRAGMA legacy_alter_table = ON"_s);
    auto legacyOff = qScopeGuard([&] { sqlite3_exec(db, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr); });
    // A savepoint also works inside a transaction the caller has already begun, where BEGIN would
    // fail.
    exec(db, u"SAVEPOINT vq_rebuild"_s);
    try {
        exec(db, u"CREATE TABLE %1 (%2)"_s.arg(quoteIdent(temp), defs.join(u", "_s)));
        const QString cols = kept.join(u", "_s); // an added column takes its default
        // Naming the columns on both sides pairs the values by name and not by position. Dropping
        // b from a, b, c copies a and c. The three arguments go in with one arg call, so a percent
        // sign in a name is not taken for a placeholder.
        exec(db, u"INSERT INTO %1 (%2) SELECT %2 FROM %3"_s.arg(quoteIdent(temp), cols, quoteIdent(table)));
        // The old table has to go first, because the rename needs its name to be free.
        exec(db, u"DROP TABLE "_s + quoteIdent(table));
        exec(db, u"ALTER TABLE %1 RENAME TO %2"_s.arg(quoteIdent(temp), quoteIdent(table)));
        // The copy sets the counter only to the highest key still present. If key 10 was handed
        // out and deleted and 7 is now the highest, restoring 10 makes the next row 11 instead of
        // using 8 again.
        if (seq.isValid()) {
            exec(db, u"DELETE FROM sqlite_sequence WHERE name = %1"_s.arg(quoteString(table)));
            exec(db, u"INSERT INTO sqlite_sequence (name, seq) VALUES (%1, %2)"_s.arg(quoteString(table),
                                                                                     seq.toString()));
        }
        // The index statements carry the table's real name, so they can run only after the rename.
        // Their own names became free when the old table was dropped.
        for (const QString &sql : std::as_const(indexSql))
            exec(db, sql);
        exec(db, u"RELEASE vq_rebuild"_s);
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow.
        // The result is not checked, as the first error is the one passed on.
        sqlite3_exec(db, "ROLLBACK TO vq_rebuild; RELEASE vq_rebuild", nullptr, nullptr, nullptr);
        throw;
    }
}

void AdoxCreateDatabase(const QString &connectionString)
{
    const QString path = platform::nativePath(parseConnectionString(connectionString).value(u"data source"_s));
    if (path.isEmpty())
        throw EDBError(u"连接字符串中没有指定数据源: "_s + connectionString);
    if (QFileInfo::exists(path))
        throw EDBError(u"数据库 '%1' 已经存在。"_s.arg(path));
    if (!QFileInfo(path).absoluteDir().exists())
        throw EDBError(u"'%1' 不是有效的路径。"_s.arg(QFileInfo(path).absolutePath()));
    // Made under another name and given its own once it has its header: an
    // empty file of the name, whatever ends the program meanwhile, is always
    // one that lost its rows.
    const QString making = path + u".new"_s;
    // What an interrupted earlier attempt left under the temporary name is removed, so that the
    // new file starts empty and no old log is applied to it.
    removeDatabaseSideFiles(making);
    QFile::remove(making);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(making.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    auto close = qScopeGuard([&] { sqlite3_close_v2(db); });
    // Guards run in reverse order, so on a failure this one closes the file before removing it. It
    // then sets the pointer to null, which makes the close of the outer guard do nothing.
    auto unmade = qScopeGuard([&] {
        sqlite3_close_v2(db);
        db = nullptr;
        QFile::remove(making);
    });
    if (rc != SQLITE_OK)
        throw EDBError(u"无法创建数据库 '%1': %2"_s.arg(path, SqliteErrorText(db)));
    // writes the header page, so the new file is recognisably a database
    exec(db, u"PRAGMA user_version = 1"_s);
    // The connection is closed before the rename, so SQLite has finished with the file and its
    // side files when the name changes.
    sqlite3_close_v2(db);
    db = nullptr;
    // QFile::rename does not overwrite, so a database that appeared under the name since the check
    // above is kept and the creation fails.
    if (!QFile::rename(making, path))
        throw EDBError(u"无法创建数据库 '%1'。"_s.arg(path));
    unmade.dismiss();
}

void JroCompactDatabase(const QString &sourceConnection, const QString &destConnection)
{
    const QString source = platform::nativePath(parseConnectionString(sourceConnection).value(u"data source"_s));
    const QString dest = platform::nativePath(parseConnectionString(destConnection).value(u"data source"_s));
    if (dest.isEmpty() || source.isEmpty())
        throw EDBError(u"连接字符串中没有指定数据源。"_s);
    if (QFileInfo::exists(dest))
        throw EDBError(u"数据库 '%1' 已经存在。"_s.arg(dest));
    checkAccessFile(source);
    sqlite3 *db = nullptr;
    // Opened without the create flag, so a source that disappears after the check gives an error
    // and not a new empty database.
    const int rc = sqlite3_open_v2(source.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto close = qScopeGuard([&] { sqlite3_close_v2(db); });
    if (rc != SQLITE_OK)
        throw EDBError(u"无法打开数据库 '%1': %2"_s.arg(source, SqliteErrorText(db)));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // VACUUM INTO writes the compacted copy to the new file and leaves the source's content as it
    // is. The path is passed as a quoted SQL string, so a quote in a folder name does not end the
    // statement early.
    exec(db, u"VACUUM INTO "_s + quoteString(dest));
}

void replaceDatabaseContent(const QString &target, const QString &source)
{
    sqlite3 *to = nullptr;
    sqlite3 *from = nullptr;
    // Both handles start as null and closing null does nothing, so the guard also fits the case
    // where only the first open was reached.
    auto close = qScopeGuard([&] {
        sqlite3_close_v2(from);
        sqlite3_close_v2(to);
    });
    if (sqlite3_open_v2(target.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw EDBError(u"无法打开数据库 '%1': %2"_s.arg(target, SqliteErrorText(to)));
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw EDBError(u"无法打开数据库 '%1': %2"_s.arg(source, SqliteErrorText(from)));
    // Either side may be the address book other connections of the program
    // hold open: both wait for their locks (also while one of them runs the
    // log's recovery on opening) rather than failing at once.
    sqlite3_busy_timeout(to, kBusyTimeoutMs);
    sqlite3_busy_timeout(from, kBusyTimeoutMs);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw EDBError(SqliteErrorText(to));
    int rc = SQLITE_OK;
    int waits = 0;
    // Extended codes (SQLITE_BUSY_RECOVERY, SQLITE_BUSY_SNAPSHOT, ...) are
    // waits as well.
    const auto waitable = [](int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; };
    // Each step asks for all remaining pages, so an undisturbed copy ends with SQLITE_DONE in one
    // round. A busy or locked answer sleeps 50 ms and tries again, and the loop gives up at the
    // 300th such answer (15000 / 50). This comes on top of the busy timeout set on both
    // connections. SQLITE_BUSY_RECOVERY is 261, and 261 & 0xff gives 5, which is SQLITE_BUSY.
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (waitable(rc))
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || (waitable(rc) && ++waits < kBusyTimeoutMs / 50));
    // Must run before the guard closes the connections, and on every outcome: when the copy did
    // not finish, it rolls back what was written to the target. rc keeps the step's result for the
    // message below.
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        return;
    // a damaged file is the one read (the target was read whole before);
    // a refused write is the target's
    const bool sourceFault = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
    const QString said = SqliteFileErrorMessage(rc, sqlite3_system_errno(sourceFault ? from : to),
                                                sourceFault ? source : target);
    throw EDBError(!said.isEmpty() ? said
                                   : u"无法压缩数据库 '%1': %2"_s.arg(target, QString::fromUtf8(sqlite3_errstr(rc))));
}

void removeDatabaseSideFiles(const QString &file)
{
    // The suffix is added to the full file name, extension included: book.mdb gives book.mdb-wal.
    for (const char16_t *suffix : {u"-wal", u"-shm", u"-journal"}) {
        const QString side = file + QString::fromUtf16(suffix);
        if (QFileInfo::exists(side))
            QFile::remove(side);
    }
}

} // namespace vq::db
