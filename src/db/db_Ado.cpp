// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_Ado.h"

#include "AccessSqlLexer.h"
#include "ProgramFolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace vq::db {

// Carries SQL, schema listings and compaction to Access files and other ADO sources.
// RegisterAdoEngines ties engine names and file extensions to factories, and an engine made that
// way needs Open with a non-empty connection string before its other work, since statements and
// listings go through connection(), which raises an error otherwise. Query rows leave as
// name=value strings, and the table, field, index and key listings share schemaListing. Compaction
// closes the engine's own connection, writes a temporary file, puts its content in place and
// reopens.
QString AccessConnectionString(const QString &fileName, const QString &password, bool ace)
{
    if (ace) {
        return password.isEmpty()
                   ? u"Provider=Microsoft.Ace.Oledb.12.0;Data Source=\"%1\";"_s.arg(fileName)
                   : u"Provider=Microsoft.Ace.Oledb.12.0;Data Source=\"%1\";Ace OLEDB:Database Password=%2"_s.arg(
                         fileName, password);
    }
    return password.isEmpty()
               ? u"Provider=Microsoft.Jet.Oledb.4.0;Data Source=\"%1\";"_s.arg(fileName)
               : u"Provider=Microsoft.Jet.Oledb.4.0;Data Source=\"%1\";Jet OLEDB:Database Password=%2"_s.arg(
                     fileName, password);
}

// Builds the bracketed name by which Access SQL reaches a table in another file. Quotes in the
// path are doubled first, then closing brackets in the whole connect part: source Text, path
// d:\x]y and table t give [Text;Database="d:\x]]y"].[t].
QString OutsideTable(const QString &source, const QString &database, const QString &table)
{
    const QString path = QString(database).replace(u'"', u"\"\""_s);
    const QString connect = source + u";Database=\""_s + path + u'"';
    return u'[' + QString(connect).replace(u']', u"]]"_s) + u"].["_s + QString(table).replace(u']', u"]]"_s) + u']';
}

TDBAdoEngine::TDBAdoEngine() = default;

TDBAdoEngine::~TDBAdoEngine()
{
    Close();
}

// The common gate to the connection: before Open, after Close, or after an Open without a
// connection string, it raises an error in place of a null access.
AdoConnection &TDBAdoEngine::connection() const
{
    if (!m_connection)
        throw EDBError(u"数据库连接没有打开。"_s);
    return *m_connection;
}

void TDBAdoEngine::Open(const QStringList &info)
{
    const QString conn = infoValue(info, QString::fromUtf16(DBINFO_CONN));
    // No connection string is not an error here; the first statement reports it.
    if (conn.isEmpty())
        return;
    // Opened in a local variable first, so a failed Open leaves m_connection as it was.
    auto c = CreateAdoConnection();
    c->Open(conn, {}, {}, adOptionUnspecified);
    m_connection = std::move(c);
}

int TDBAdoEngine::ExecuteNonQuery(const QString &sql)
{
    int affected = 0;
    // adExecuteNoRecords tells ADO not to build a record set for a statement that returns no rows.
    connection().Execute(sql, &affected, adExecuteNoRecords);
    return affected;
}

int TDBAdoEngine::InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    return connection().InsertRows(table, columns, rows);
}

int TDBAdoEngine::ExecuteQuery(const QString &sql, const TDBQueryNotify &notify, void *sender)
{
    int count = 0;
    auto rs = connection().Execute(sql, nullptr, adAsyncFetch);
    if (!rs)
        return 0;
    // Closes the record set on each way out from here, also when notify throws.
    auto close = qScopeGuard([&] { rs->Close(); });
    if (rs->Eof() || rs->Bof())
        return 0;
    QStringList row;
    const int fields = rs->FieldCount();
    // The "name=" parts are the same for each row, so they are built once before the loop.
    QStringList prefixes;
    for (int i = 0; i < fields; ++i)
        prefixes.append(rs->FieldName(i) + u'=');
    while (!rs->Eof()) {
        row.clear();
        for (int i = 0; i < fields; ++i)
            row.append(prefixes.at(i) + rs->Text(i));
        // The row is counted before notify sees it. If notify returns true on the second of three
        // rows, the result is 2 and the third is not fetched.
        ++count;
        if (notify && notify(sender, row))
            break;
        rs->MoveNext();
    }
    return count;
}

int TDBAdoEngine::GetLastRowId(const QString &table)
{
    // @@identity holds the last automatic number given on this connection; the table name does not
    // narrow it. Call this on the engine that did the insert, before it inserts anything else.
    auto rs = connection().Execute(u"select @@identity from "_s + table, nullptr, adAsyncFetch);
    if (!rs || rs->Eof())
        return 0;
    const int id = rs->Value(0).toInt();
    rs->Close();
    return id;
}

// May be called repeatedly. The state is checked because ADO raises an error when a closed
// connection is closed again.
void TDBAdoEngine::Close()
{
    if (m_connection) {
        if (m_connection->State() != adStateClosed)
            m_connection->Close();
        m_connection.reset();
    }
}

// types[i] belongs to lists[i]: with the types TABLE and VIEW, a view's name goes to lists[1]. A
// null list skips its type, and names are added without clearing the list first.
void TDBAdoEngine::LoadTables(const QStringList &types, const QList<QStringList *> &lists)
{
    auto rs = connection().OpenSchema(adSchemaTables);
    if (rs->Eof() && rs->Bof())
        return;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        const QString type = rs->Text(u"TABLE_TYPE"_s);
        for (int i = 0; i < types.size() && i < lists.size(); ++i) {
            if (type == types.at(i)) { // exact, case-sensitive
                if (lists.at(i))
                    lists.at(i)->append(rs->Text(u"TABLE_NAME"_s));
                break;
            }
        }
    }
}

// Column i of the listing fills list i, so columns needs at least as many entries as lists, and no
// list may be null. The lists are cleared first, so an empty result does not leave old names
// behind.
void TDBAdoEngine::schemaListing(const QString &filter, int kind, const QList<QStringList *> &lists,
                                 const QStringList &columns, const QString &table)
{
    for (QStringList *list : lists)
        list->clear();
    auto rs = connection().OpenSchema(kind, table);
    auto close = qScopeGuard([&] { rs->Close(); });
    rs->SetFilter(filter);
    if (rs->Eof() && rs->Bof())
        return;
    for (; !rs->Eof(); rs->MoveNext()) {
        for (int i = 0; i < lists.size(); ++i)
            lists.at(i)->append(rs->Text(columns.at(i)));
    }
}

void TDBAdoEngine::GetTableFields(const QString &table, QStringList &list)
{
    schemaListing(u"TABLE_NAME = "_s + accesssql::quoteString(table), adSchemaColumns, {&list}, {u"COLUMN_NAME"_s}, table);
}

// An index over two columns gives two entries with the same name; names[i] and columns[i] describe
// one row together.
void TDBAdoEngine::GetTableIndexes(const QString &table, QStringList &names, QStringList &columns)
{
    schemaListing(u"TABLE_NAME = "_s + accesssql::quoteString(table), adSchemaIndexes, {&names, &columns},
                  {u"INDEX_NAME"_s, u"COLUMN_NAME"_s}, table);
}

bool TDBAdoEngine::GetTablePrimaryKey(const QString &table, QString &pkColumn, QString &pkName)
{
    pkColumn.clear();
    pkName.clear();
    QStringList columns;
    QStringList names;
    schemaListing(u"TABLE_NAME = "_s + accesssql::quoteString(table), adSchemaPrimaryKeys, {&columns, &names},
                  {u"COLUMN_NAME"_s, u"PK_NAME"_s}, table);
    if (columns.isEmpty())
        return false;
    // Each entry ends in a line break, even a single one. A key PK over A and B gives "A\r\nB\r\n"
    // as columns and "PK\r\nPK\r\n" as names.
    for (const QString &c : std::as_const(columns))
        pkColumn += c + u"\r\n"_s;
    for (const QString &n : std::as_const(names))
        pkName += n + u"\r\n"_s;
    return true;
}

void TDBAdoEngine::GetTables(const QString &type, QStringList &list)
{
    schemaListing(u"TABLE_TYPE = "_s + accesssql::quoteString(type), adSchemaTables, {&list}, {u"TABLE_NAME"_s});
}

QString TDBAdoEngine::StrJoinOp() const
{
    // In Access SQL, + gives Null as soon as one operand is Null, unlike &, which treats it as
    // empty text.
    return u"+"_s;
}

QString TDBAdoEngine::StrLengthFunc() const
{
    return u"len"_s;
}

QString TDBAdoEngine::StrSubstrFunc() const
{
    return u"mid"_s;
}

// False tells the caller that the action is unknown to this engine.
bool TDBAdoEngine::Invoke(const QString &, QStringList &)
{
    return false;
}

// Action names must match exactly, including case. True means the action ran to its end; failures
// arrive as exceptions.
bool TDBAccessEngine::Invoke(const QString &action, QStringList &args)
{
    if (action == u"Compact") {
        compact(args, false);
        return true;
    }
    if (action == u"Encrypt") {
        compact(args, true);
        return true;
    }
    return TDBAdoEngine::Invoke(action, args);
}

void TDBAccessEngine::compact(QStringList &args, bool encrypt)
{
    // No separator is added between the folder and the time stamp, so temppath has to bring its
    // own at the end.
    const QString temp = platform::nativePath(infoValue(args, u"temppath"_s))
                         + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s) + u".tmp"_s;
    const QString target = platform::nativePath(infoValue(args, u"filename"_s));
    const QString password = infoValue(args, encrypt ? u"newpassword"_s : u"password"_s);
    // Guards run in reverse order, so the connection is reopened before the temporary file is
    // removed.
    auto removeTemp = qScopeGuard([&] {
        if (QFile::exists(temp))
            QFile::remove(temp);
        removeDatabaseSideFiles(temp);
    });
    // Both texts must be read before Close, after which connection() raises an error.
    const QString source = connection().ConnectionString();
    const QString sourceFile = connection().DataSource();
    // The file is never compacted or replaced while this engine holds it open.
    Close();
    auto reopen = qScopeGuard([&] {
        auto c = CreateAdoConnection();
        c->Open(source);
        m_connection = std::move(c);
    });
    // Compacts into the temporary file, so a failure here leaves the target untouched.
    JroCompactDatabase(source, AccessConnectionString(temp, password));
    // Canonical paths make two spellings of one file compare equal. A target that does not exist
    // yet has an empty canonical path and takes the copying branch.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(sourceFile).canonicalFilePath()) {
        // other connections may still hold the file: rewrite it through the
        // database's own locking instead of copying bytes under them
        replaceDatabaseContent(target, temp);
    } else {
        if (QFile::exists(target) && !QFile::remove(target))
            throw EDBError(u"无法替换文件 '%1'。"_s.arg(target));
        removeDatabaseSideFiles(target);
        if (!QFile::copy(temp, target))
            throw EDBError(u"无法复制文件 '%1' 到 '%2'。"_s.arg(temp, target));
    }
    // Done last, so the caller finds the new password in args after the file has really been
    // replaced.
    if (encrypt)
        setInfoValue(args, u"password"_s, password);
}

// The file created is the one named by Data Source inside "conn"; "realFileName" is not consulted.
bool AccessFileCreator(const QStringList &info)
{
    AdoxCreateDatabase(infoValue(info, QString::fromUtf16(DBINFO_CONN)));
    return true;
}

// The .mdb engine alone adds Compact and Encrypt to the plain ADO one. The Excel extensions get an
// engine but no file creator here.
void RegisterAdoEngines()
{
    TDBEngine::AddEngine(u"ado"_s, [] { return std::make_unique<TDBAdoEngine>(); });
    TDBEngine::AddEngine(u".mdb"_s, [] { return std::make_unique<TDBAccessEngine>(); });
    TDBEngine::AddEngine(u".xls"_s, [] { return std::make_unique<TDBAdoEngine>(); });
    TDBEngine::AddEngine(u".xlsx"_s, [] { return std::make_unique<TDBAdoEngine>(); });
    TDBEngine::AddFileEngine(u"ado"_s, AccessFileCreator);
    TDBEngine::AddFileEngine(u".mdb"_s, AccessFileCreator);
}

} // namespace vq::db
