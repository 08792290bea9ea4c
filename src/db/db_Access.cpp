// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_Access.h"

#include "Gbk.h"
#include "ProgramFolder.h"
#include "db_Ado.h"
#include "db_Builder.h"
#include "ut_Consts.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vq::db {

// Runs SQL through a database engine with logging, and prepares the file that engine opens. A
// manager turns a schema record into the connection information in DBInfo; Build then puts a file
// in place, and the Create methods hand DBInfo and the log list to new objects. An access object
// opens its own engine in its constructor, so Build has to come before the first access object on
// a new file. Rows travel back as lists of name=value strings, which the readers here cut at the
// first equals sign. TDBTransaction brackets statements on one access object. SourceFileExt is
// shared state, read when a connection string is built.
vq::SharedText SourceFileExt;

// ---------------------------------------------------------------------------
// TDBDatabaseAccess

TDBDatabaseAccess::TDBDatabaseAccess(const QStringList &info)
{
    // A named engine wins over the file name: with "engine" set, the extension of "filename" is
    // not looked at.
    const QString engine = infoValue(info, QString::fromUtf16(DBINFO_ENGINE));
    m_engine = engine.isEmpty() ? TDBEngine::FromFilename(infoValue(info, QString::fromUtf16(DBINFO_FILENAME)))
                                : TDBEngine::FromName(engine);
    if (!m_engine)
        throw EDBError(u"没有可用的数据库引擎"_s);
    // The destructor does not run for an object whose constructor throws, so a half-opened engine
    // is closed here. The bare throw passes the engine's own error on with its type intact.
    try {
        m_engine->Open(info);
    } catch (...) {
        m_engine->Close();
        m_engine.reset();
        throw;
    }
}

TDBDatabaseAccess::~TDBDatabaseAccess()
{
    if (m_engine)
        m_engine->Close();
}

// Logs is borrowed and may be null, which turns logging off. The method can be const because it
// changes the list pointed to, not this object.
void TDBDatabaseAccess::Log(const QString &text) const
{
    if (Logs)
        Logs->append(u'[' + QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s) + u"] "_s + text);
}

// The statement is logged before it runs. One that throws therefore leaves its text in the log
// without the closing line that gives the row count.
int TDBDatabaseAccess::ExecuteNonQuery(const QString &sql)
{
    Log(u"执行指令: "_s + sql);
    const int count = m_engine->ExecuteNonQuery(sql);
    Log(u"执行指令完毕, 共"_s + QString::number(count) + u"行记录受影响。"_s);
    return count;
}

int TDBDatabaseAccess::InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    // The logged statement shows the first row plus the number of rows, so 500 rows give one line
    // and not 500. The test on Logs saves building that text when nobody reads it, and
    // rows.first() needs a row to exist.
    if (Logs && !rows.isEmpty())
        Log(u"执行指令: "_s + InsertStatement(table, columns, rows.first()) + u" (共"_s + QString::number(rows.size())
            + u"行)"_s);
    const int count = m_engine->InsertRows(table, columns, rows);
    Log(u"执行指令完毕, 共"_s + QString::number(count) + u"行记录受影响。"_s);
    return count;
}

int TDBDatabaseAccess::ExecuteQuery(const QString &sql, const TDBQueryNotify &notify, void *sender)
{
    Log(u"查询数据: "_s + sql);
    const int count = m_engine->ExecuteQuery(sql, notify, sender);
    Log(u"查询数据完毕"_s);
    return count;
}

// Reads columns by position: lists[0] takes the first selected column, lists[1] the second. The
// lists are appended to and not cleared, so they stay the same length as one another only if they
// started that way.
void TDBDatabaseAccess::ReadColumns(const QString &sql, const QList<QStringList *> &lists)
{
    if (lists.isEmpty() || lists.contains(nullptr))
        return;
    ExecuteQuery(sql, [&lists](void *, const QStringList &row) {
        for (qsizetype i = 0; i < lists.size(); ++i) {
            // More lists than selected columns raises an error at the first row. A query that
            // returns no rows does not get here and raises nothing.
            if (i >= row.size())
                throw EDBError(u"List index out of bounds (%1)"_s.arg(i));
            const QString &line = row.at(i);
            // Cutting at the first equals sign keeps later ones in the value: "备注=a=b" gives
            // "a=b". An entry without the sign adds an empty string, so the lists stay aligned row
            // by row.
            const qsizetype eq = line.indexOf(u'=');
            lists.at(i)->append(eq < 0 ? QString() : line.mid(eq + 1));
        }
        // False asks the engine for the next row; true would end the query early.
        return false;
    });
}

int TDBDatabaseAccess::PasteData(const TDBTable &table, const QByteArray &text, QChar delimiter)
{
    return PasteData(table, vq::gbk::decode(text), delimiter);
}

int TDBDatabaseAccess::PasteData(const TDBTable &table, const QString &text, QChar delimiter)
{
    if (text.isEmpty())
        return 0;
    // The CRLF alternative stands first so that a Windows line end counts as one break and not
    // two. "a,b\r\n1,2\r\n" splits into three pieces; the empty last one is dropped below, leaving
    // the header and one row.
    QStringList lines = text.split(QRegularExpression(u"\r\n|\r|\n"_s));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2)
        return 0;
    const QStringList header = SplitDelimitedLine(lines.first(), delimiter);
    QList<const TDBTableField *> fields;
    bool anyMatch = false;
    for (const QString &name : header) {
        // An unknown header name is stored as nullptr and not skipped, so that fields[j] still
        // belongs to values[j]. With the header "x,Name" and x unknown, Name keeps index 1.
        fields.append(TDBTableHelper::GetFieldByName(table, name));
        anyMatch = anyMatch || fields.last() != nullptr;
    }
    if (!anyMatch)
        return 0;
    int total = 0;
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QStringList values = SplitDelimitedLine(lines.at(l), delimiter);
        QStringList columns, literals;
        // The shorter of header and line sets the end: surplus values are ignored, and columns
        // missing at the end of a line are left out of its insert, which leaves them to the
        // database.
        for (qsizetype j = 0; j < fields.size() && j < values.size(); ++j) {
            if (!fields.at(j))
                continue;
            columns.append(fields.at(j)->Name);
            literals.append(TDBTableHelper::GetValueByField(*fields.at(j), values.at(j)));
        }
        if (columns.isEmpty())
            continue;
        // Each line is its own statement, so an error stops the paste with the earlier lines
        // already executed. A caller that wants all or nothing holds a TDBTransaction around the
        // call.
        total += ExecuteNonQuery(u"insert into "_s + table.Name + u'(' + columns.join(u", "_s) + u") values("_s +
                                 literals.join(u", "_s) + u')');
    }
    return total;
}

// ---------------------------------------------------------------------------
// TDBDatabaseManager

TDBDatabaseManager::TDBDatabaseManager(TDBDatabase *database) : m_database(database)
{
    // Without a record DBInfo and the file name stay empty, and Build returns false at once.
    if (!m_database)
        return;
    const QString name = m_database->Filename;
    // nativePath serves the test alone; m_fileName keeps the name as given, and each file
    // operation below converts it again.
    m_fileName = QDir::isAbsolutePath(vq::platform::nativePath(name)) ? name : UserDataPath() + name;
    const bool ace = SourceFileExt() == u".xlsx"_s;
    DBInfo.append(u"conn="_s + AccessConnectionString(m_fileName, Password(), ace));
    DBInfo.append(u"realFileName="_s + m_fileName);
}

TDBDatabaseManager::~TDBDatabaseManager() = default;

QString TDBDatabaseManager::Password() const
{
    return m_database ? m_database->Password.get() : QString();
}

// Changes the record. The "conn" entry in DBInfo keeps the text built in the constructor, whereas
// carryIntoNewFile asks for the password afresh.
void TDBDatabaseManager::SetPassword(const QString &password)
{
    if (m_database)
        m_database->Password = password;
}

void TDBDatabaseManager::Log(const QString &text) const
{
    if (!Logs)
        return;
    QString prefix;
    if (m_database)
        prefix = u'(' + m_database->Name + u")<"_s + m_database->Filename + u'>';
    Logs->append(prefix + text);
}

QStringList TDBDatabaseManager::effectiveInfo(const QStringList &pairs) const
{
    // Pairs replace DBInfo completely and are not merged with it, so a caller that passes any must
    // include the connection too.
    if (pairs.isEmpty())
        return DBInfo;
    QStringList info;
    for (const QString &pair : pairs) {
        // The first equals sign ends the name, because a connection string holds more of them:
        // "conn=Provider=X" becomes the name conn and the value "Provider=X". Entries without one
        // are dropped.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        setInfoValue(info, pair.left(eq), pair.mid(eq + 1));
    }
    return info;
}

std::unique_ptr<TDBDatabaseAccess> TDBDatabaseManager::CreateDatabaseAccess(const QStringList &pairs) const
{
    return CreateDBAccess<TDBDatabaseAccess>(pairs);
}

std::unique_ptr<TDBDataWriter> TDBDatabaseManager::CreateDataWriter(const QStringList &pairs) const
{
    return CreateDBAccess<TDBDataWriter>(pairs);
}

std::unique_ptr<TDBDatabaseBuilder> TDBDatabaseManager::CreateDatabaseBuilder(const QStringList &pairs) const
{
    return CreateDBAccess<TDBDatabaseBuilder>(pairs);
}

QString TDBDatabaseManager::ArchiveFileName(const QString &fileName)
{
    // Takes off four characters, so the name must end in a dot and three letters, such as ".mdb".
    // "logs.mdb" becomes "logs" plus today's date, and if that exists, the same name with "_2",
    // then "_3".
    const QString base = fileName.left(fileName.size() - 4) + QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QString name = base + u".mdb"_s;
    for (int n = 2; QFileInfo::exists(vq::platform::nativePath(name)); ++n)
        name = base + u'_' + QString::number(n) + u".mdb"_s;
    return name;
}

// The order matters: the size check comes before the existence check, which would otherwise return
// at once for an oversized file. A missing file is then copied from the template, or created empty
// if there is none or the copy fails.
bool TDBDatabaseManager::Build()
{
    if (!m_database)
        return false;
    if (infoValue(DBInfo, QString::fromUtf16(DBINFO_FILENAME)) == u"logs.mdb"_s && archiveOversizedLogs())
        return false;
    const QString file = vq::platform::nativePath(m_fileName);
    if (QFileInfo::exists(file))
        return true;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // the log of a file that vanished must not be applied to the new one
    removeDatabaseSideFiles(file);
    const QString templ = vq::platform::nativePath(m_database->WorkPath.get() + u"data/"_s + m_database->Filename);
    if (QFileInfo::exists(templ)) {
        if (QFile::copy(templ, file)) {
            // QFile::copy carries the permissions of the template over, so one installed read-only
            // would give a database that cannot be written.
            QFile(file).setPermissions(QFile(file).permissions() | QFileDevice::WriteOwner);
            return false;
        }
        ShowDBMessage(u"复制数据库文件错误！"_s, u"复制数据库文件"_s);
    }
    Log(u"正在创建数据文件..."_s);
    TDBEngine::NewDatabase(DBInfo);
    Log(u"创建数据文件成功。"_s);
    return false;
}

// The size is read in 64 bits (a file past 2 GB must not read as negative),
// the file is moved aside rather than copied and deleted (no half-written
// archive, and no second copy of 1.8 GB on the disk), an archive of the same
// day is never overwritten, and the automatic answers and the messages still
// waiting to be sent move into the new file.
bool TDBDatabaseManager::archiveOversizedLogs()
{
    const QString file = vq::platform::nativePath(m_fileName);
    const QFileInfo info(file);
    // The limit is 1.8 times 1073741824 bytes, rounded down to 1932735283. A file of exactly that
    // size stays; one byte more is archived.
    if (!info.exists() || info.size() <= ArchiveThreshold)
        return false;
    const QString archive = ArchiveFileName(m_fileName);
    ShowDBMessage(u"发送记录数据库已经超过1.8G，将自动备份为"_s + archive + u"\r\n"_s +
                      u"可以通过历史记录->浏览历史备份查看备份的记录"_s,
                  u"自动数据库备份"_s);
    const QString target = vq::platform::nativePath(archive);
    // Copying is the fallback when the file cannot be renamed. If the original then cannot be
    // removed, the copy is deleted again so that the same records do not exist in two files. On
    // these early returns the original stays in use and no new file is made.
    if (!QFile::rename(file, target)) {
        if (!QFile::copy(file, target))
            return true;
        if (!QFile::remove(file)) {
            QFile::remove(target);
            return true;
        }
    }
    TDBEngine::NewDatabase(DBInfo);
    carryIntoNewFile(archive);
    return true;
}

void TDBDatabaseManager::carryIntoNewFile(const QString &archive)
{
    struct Carry
    {
        const QString &table;
        QString condition;
    };
    const Carry carries[] = {
        {STableReplies, QString()},
        {STableSmsRecords, u" where 处理状态 <> 2"_s},
    };
    try {
        QStringList sourceInfo = DBInfo;
        // Works on a copy of DBInfo and points both entries at the archive. The builder below is
        // created without pairs and so opens the new file.
        setInfoValue(sourceInfo, QString::fromUtf16(DBINFO_CONN),
                     AccessConnectionString(archive, Password(), SourceFileExt() == u".xlsx"_s));
        setInfoValue(sourceInfo, QString::fromUtf16(DBINFO_REALFILENAME), archive);
        auto source = CreateDatabaseAccess(sourceInfo);
        auto target = CreateDatabaseBuilder();
        QStringList existing;
        source->Engine()->GetTables(u"TABLE"_s, existing);
        for (const Carry &carry : carries) {
            const TDBTable *table = m_database->TableByName(carry.table);
            if (!table)
                continue;
            // Comes before the check on the archive, so the new file gets the table even when the
            // archive has none to copy from.
            target->BuildUserTable(*table);
            if (!existing.contains(carry.table, Qt::CaseInsensitive))
                continue;
            QStringList sourceColumns;
            source->Engine()->GetTableFields(table->Name, sourceColumns);
            QList<const TDBTableField *> fields;
            QStringList names;
            for (const TDBTableField &field : table->Fields) {
                // Takes the columns that the schema and the archive share, because selecting one
                // the archive lacks would fail the whole query. fields and names grow together, so
                // index i means the same column in both and in each row read.
                if (sourceColumns.contains(field.Name, Qt::CaseInsensitive)) {
                    fields.append(&field);
                    names.append(field.Name);
                }
            }
            if (names.isEmpty())
                continue;
            // The rows are gathered in memory first, so the inserts start after the query on the
            // archive has ended.
            QList<QStringList> rows;
            source->ExecuteQuery(u"select "_s + names.join(u", "_s) + u" from "_s + table->Name + carry.condition,
                                 [&rows](void *, const QStringList &row) {
                                     QStringList values;
                                     for (const QString &line : row)
                                         values.append(line.mid(line.indexOf(u'=') + 1));
                                     rows.append(values);
                                     return false;
                                 });
            for (const QStringList &row : rows) {
                QStringList literals;
                for (qsizetype i = 0; i < fields.size(); ++i) {
                    const TDBTableField &field = *fields.at(i);
                    // Numbers of an autoincrement column go into the statement as read, so a row
                    // keeps its old number in the new file. Other values become SQL literals
                    // suited to their field.
                    literals.append(field.Type_.contains(u"autoincrement"_s, Qt::CaseInsensitive)
                                        ? row.at(i)
                                        : TDBTableHelper::GetValueByField(field, row.at(i)));
                }
                target->ExecuteNonQuery(u"insert into "_s + table->Name + u'(' + names.join(u", "_s) +
                                        u") values("_s + literals.join(u", "_s) + u')');
            }
            Log(u"已将"_s + QString::number(rows.size()) + u"行记录从["_s + table->Name + u"]转入新的数据文件。"_s);
        }
    } catch (const std::exception &e) {
        // the rows are still in the archive; the new file is usable anyway
        Log(u"转入备份中的记录失败: "_s + ExceptionText(e));
    }
}

// The pointer form of dynamic_cast gives null for other exception types, whose what() text is then
// read as UTF-8.
QString ExceptionText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const EDBError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

namespace {
// Null means the engine is not an ADO one; the transaction then falls back to plain SQL
// statements.
AdoConnection *adoConnectionOf(TDBDatabaseAccess &access)
{
    auto *engine = dynamic_cast<TDBAdoEngine *>(access.Engine());
    return engine ? engine->Connection() : nullptr;
}
} // namespace

// Keeps a reference, so the access object must outlive the transaction.
TDBTransaction::TDBTransaction(TDBDatabaseAccess &access) : m_access(access)
{
    // an Access file takes the write lock up front, so a transaction that
    // reads before it writes cannot fail when another connection wrote meanwhile
    if (AdoConnection *c = adoConnectionOf(m_access))
        c->BeginTrans();
    else
        m_access.ExecuteNonQuery(QStringLiteral("begin transaction"));
    // Reached when the transaction has really begun. If beginning it throws, the destructor does
    // not run and nothing is rolled back.
    m_open = true;
}

TDBTransaction::~TDBTransaction()
{
    if (!m_open)
        return;
    // An exception leaving a destructor ends the program, so errors of the rollback stop here.
    try {
        if (AdoConnection *c = adoConnectionOf(m_access))
            c->RollbackTrans();
        else
            m_access.ExecuteNonQuery(QStringLiteral("rollback"));
    } catch (...) {
    }
}

// Closed only once COMMIT has gone through: a COMMIT that fails (a full disk,
// a deferred constraint) leaves the transaction open with its write lock,
// and the destructor rolls it back.
void TDBTransaction::Commit()
{
    // A second Commit does nothing, as the first successful one cleared the flag.
    if (!m_open)
        return;
    if (AdoConnection *c = adoConnectionOf(m_access))
        c->CommitTrans();
    else
        m_access.ExecuteNonQuery(QStringLiteral("commit"));
    m_open = false;
}

} // namespace vq::db
