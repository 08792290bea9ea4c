// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessSqlFunctions.h"
#include "AccessSqlLexer.h"
#include "AccessSqlShape.h"
#include "AccessSqlTranslator.h"
#include "AdoHelper.h"
#include "ProgramFolder.h"
#include "QueryStop.h"
#include "SheetSource.h"
#include "SheetSourcePrivate.h"
#include "SqliteErrors.h"
#include "WholeFile.h"
#include "XlsWriter.h"
#include "db_Base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

using namespace Qt::StringLiterals;

namespace vq::db {

using accesssql::quoteIdent;
using accesssql::quoteString;

QMap<QString, QString> parseConnectionString(const QString &connectionString)
{
    QMap<QString, QString> out;
    const QString s = connectionString;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const int eq = int(s.indexOf(u'=', i));
        if (eq < 0)
            break;
        const QString name = s.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        while (j < n && s.at(j) == u' ')
            ++j;
        QString value;
        if (j < n && (s.at(j) == u'"' || s.at(j) == u'\'')) {
            // a quoted value: its quote written twice is one of the value
            const QChar q = s.at(j);
            int close = int(s.indexOf(q, j + 1));
            int from = j + 1;
            while (close >= 0 && close + 1 < n && s.at(close + 1) == q) {
                value += QStringView(s).mid(from, close + 1 - from);
                from = close + 2;
                close = int(s.indexOf(q, from));
            }
            value += QStringView(s).mid(from, close < 0 ? -1 : close - from);
            j = close < 0 ? n : close + 1;
            const int semi = int(s.indexOf(u';', j));
            j = semi < 0 ? n : semi + 1;
        } else {
            const int semi = int(s.indexOf(u';', j));
            value = s.mid(j, semi < 0 ? -1 : semi - j).trimmed();
            j = semi < 0 ? n : semi + 1;
        }
        if (!name.isEmpty() && !out.contains(name))
            out.insert(name, value);
        i = j;
    }
    return out;
}

// The texts callers recognise: Jet's own wording for an unknown column (a
// mapped column the source lacks), with SQLite's detail; a table the file
// lacks in the user's words, naming the file.
QString providerMessage(const QString &sqliteMessage, const QString &file)
{
    if (sqliteMessage.startsWith(u"no such column"_s))
        return u"至少一个参数没有被指定值。("_s + sqliteMessage + u')';
    if (sqliteMessage.startsWith(u"no such table: "_s)) {
        QString table = sqliteMessage.mid(15);
        if (table.startsWith(u"main."_s))
            table = table.mid(5);
        return MissingTableMessage(file, table);
    }
    return sqliteMessage;
}

namespace {

// The first `length` bytes of a file, read through SQLite's own file layer.
// A plain open and close of a database file would drop every lock this
// process holds on it (a close releases all of a process's locks on the
// file), so that another program on the same file would take it for unused,
// end its write-ahead log and remove it under this process's connections:
// their later reads miss what that program wrote, and their writes damage
// the file. SQLite's layer keeps such a handle open until its locks go.
QByteArray readFileHead(const QString &path, qint64 length)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    const QByteArray utf8 = path.toUtf8();
    sqlite3_filename name = sqlite3_create_filename(utf8.constData(), "", "", 0, nullptr);
    auto *file = static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile));
    auto release = qScopeGuard([&] {
        if (file && file->pMethods)
            file->pMethods->xClose(file);
        sqlite3_free(file);
        sqlite3_free_filename(name);
    });
    if (!name || !file)
        throw EDBError(u"无法打开文件 '%1': out of memory"_s.arg(path));
    memset(static_cast<void *>(file), 0, size_t(vfs->szOsFile));
    int flags = 0;
    if (vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags) != SQLITE_OK)
        throw EDBError(u"无法打开文件 '%1': %2"_s.arg(path, platform::FileErrorCause(errno)));
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw EDBError(u"无法打开文件 '%1': %2"_s.arg(path, platform::FileErrorCause(errno)));
    QByteArray head(qsizetype(qMin<sqlite3_int64>(size, length)), '\0');
    if (!head.isEmpty() && file->pMethods->xRead(file, head.data(), int(head.size()), 0) != SQLITE_OK)
        throw EDBError(u"无法打开文件 '%1': %2"_s.arg(path, platform::FileErrorCause(errno)));
    return head;
}

} // namespace

void checkAccessFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw EDBError(NoFileMessage(path));
    const QByteArray head = readFileHead(path, 32);
    if (head.isEmpty())
        throw EDBError(EmptyFileMessage(path)); // a new database has its header at once
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return;
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        throw EDBError(u"文件 '%1' 是 Microsoft Access (Jet) 格式的数据库，本程序不能直接打开；"
                       u"请用本程序重新建立或导入数据。"_s.arg(path));
    throw EDBError(SqliteFileErrorMessage(SQLITE_NOTADB, 0, path));
}

namespace {

// This process's connections to each database file. One that reads a file as
// one no one changes (SQLite's "immutable": no locks, no look at what others
// wrote) would read stale pages, or take them for damage, were the file
// written meanwhile: while such a connection is open the file's other
// connections are opened so too, and none is opened so beside one that
// writes. `code` and `systemError` are the cause the first one met.
struct FileUse
{
    int writers = 0;
    int unchanging = 0;
    int code = 0;
    int systemError = 0;
};

std::mutex g_usesLock;

QHash<QString, FileUse> &fileUses()
{
    static QHash<QString, FileUse> uses;
    return uses;
}

QString useKey(const QString &file)
{
    return QFileInfo(file).absoluteFilePath();
}

// One opening of a file at a time in the program: two connections opened
// at once on a file that may not be written would each count the other as
// a writer still opening and refuse to read the file unchanging, so the
// second to fail said the file could not be opened at all (a worker's read
// beside the window's own opening). The opening is a moment; what a
// connection does once open is not held.
std::mutex &openingLock(const QString &key)
{
    static std::map<QString, std::unique_ptr<std::mutex>> locks;
    std::lock_guard lock(g_usesLock);
    std::unique_ptr<std::mutex> &opening = locks[key];
    if (!opening)
        opening = std::make_unique<std::mutex>();
    return *opening;
}

// Whether an open's failure says that the file cannot be written (its log
// files cannot be made): a full disk, no permission, a folder that may not
// be written. Another failure (too many open files, a disk error) says
// nothing of writing.
bool isWriteFailure(int code, int systemError, const QString &file)
{
    switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
        return true;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        break;
    default:
        return false;
    }
    return IsWriteRefusal(systemError) || !QFileInfo(QFileInfo(file).absolutePath()).isWritable();
}

// The file of a text table ("name#txt") in a folder; names compare without
// regard to case, as on the system the program was written for.
QString textTableFile(const QString &folder, const QString &table)
{
    QString fileName = table;
    const qsizetype hash = fileName.lastIndexOf(u'#');
    if (hash >= 0)
        fileName[hash] = u'.';
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(fileName)))
        return dir.filePath(fileName);
    for (const QString &entry : dir.entryList(QDir::Files)) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(fileName);
}

} // namespace

std::unique_ptr<AdoConnection> CreateAdoConnection()
{
    return std::make_unique<AdoConnection>();
}

AdoConnection::AdoConnection() = default;

AdoConnection::~AdoConnection()
{
    Close();
}

void AdoConnection::fail(const QString &context) const
{
    QString msg = m_db ? SqliteErrorText(m_db) : u"连接没有打开"_s;
    if (!context.isEmpty())
        msg = context + u": "_s + msg;
    throw EDBError(msg);
}

void AdoConnection::requireOpen() const
{
    if (!m_db)
        throw EDBError(u"对象关闭时，不允许操作。"_s);
}

int AdoConnection::State() const
{
    return m_db ? adStateOpen : adStateClosed;
}

void AdoConnection::Open(const QString &connectionString, const QString &, const QString &, int)
{
    if (m_db)
        throw EDBError(u"对象打开时，不允许操作。"_s);
    const QMap<QString, QString> props = parseConnectionString(connectionString);
    const QString source = platform::nativePath(props.value(u"data source"_s));
    const QString extended = props.value(u"extended properties"_s);
    const QMap<QString, QString> ext = parseConnectionString(u"type="_s + extended);
    const QString type = ext.value(u"type"_s).trimmed().toLower();
    m_header = ext.value(u"hdr"_s, u"yes"_s).trimmed().compare(u"no", Qt::CaseInsensitive) != 0;
    if (source.isEmpty())
        throw EDBError(u"连接字符串中没有指定数据源: "_s + connectionString);

    QString file = source;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    std::unique_lock<std::mutex> opening;
    if (type.startsWith(u"excel")) {
        m_kind = Kind::Workbook;
        QString error;
        m_sheet = SheetSource::open(source, &error);
        if (!m_sheet)
            throw EDBError(error.isEmpty() ? u"无法打开文件 '%1'。"_s.arg(source) : error);
        file = u":memory:"_s;
        flags |= SQLITE_OPEN_CREATE;
    } else if (type.startsWith(u"text")) {
        m_kind = Kind::TextFolder;
        if (!QFileInfo(source).isDir())
            throw EDBError(u"'%1' 不是有效的路径。"_s.arg(source));
        file = u":memory:"_s;
        flags |= SQLITE_OPEN_CREATE;
    } else {
        m_kind = Kind::Access;
        checkAccessFile(source);
        opening = std::unique_lock(openingLock(useKey(source)));
        // counted as a writer before it opens, so that no other connection
        // reads the file as unchanging meanwhile; beside one that does, it
        // reads it so too
        releaseUse();
        FileUse unchanging;
        {
            std::lock_guard lock(g_usesLock);
            FileUse &use = fileUses()[useKey(source)];
            if (use.unchanging > 0) {
                unchanging = use;
            } else {
                ++use.writers;
                m_use = useKey(source);
            }
        }
        if (unchanging.unchanging > 0) {
            if (!openForReadingOnly(source, unchanging.code, unchanging.systemError))
                throw EDBError(SqliteFileErrorMessage(unchanging.code, unchanging.systemError, source));
            m_dataSource = source;
            m_connectionString = connectionString;
            return;
        }
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString mapped = SqliteFileErrorMessage(db, source);
        const QString msg = !mapped.isEmpty() ? mapped
                            : u"无法打开数据库 '%1': %2"_s.arg(source, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                                                           : u"out of memory"_s);
        sqlite3_close_v2(db);
        m_sheet.reset();
        releaseUse();
        throw EDBError(msg);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    TDBQueryStop::Watch(db);
    // a misspelt column must fail, not turn into a text literal
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    accesssql::registerAccessFunctions(db);
    m_db = db;
    m_dataSource = source;
    m_connectionString = connectionString;
    m_loaded.clear();
    if (m_kind == Kind::Access) {
        // Reading the schema proves the file is a database, not just named like one.
        // Write-ahead logging: a reader never holds up a writer (a list that loads
        // for a long time must not make the sender's update fail), and a commit
        // needs no disk sync of its own (statements commit one by one, as the
        // program posts them), while a power cut still leaves a sound file.
        char *err = nullptr;
        if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_master",
                         nullptr, nullptr, &err)
            != SQLITE_OK) {
            // A full disk or a read-only file fails here too (the log files
            // are made now): only SQLite's "not a database" calls the file one.
            const QString mapped = SqliteFileErrorMessage(db, source);
            const QString msg = !mapped.isEmpty() ? mapped
                                : u"无法打开数据库文件 '%1'：%2"_s.arg(source, QString::fromUtf8(err ? err : ""));
            const int code = sqlite3_extended_errcode(db);
            const int systemError = sqlite3_system_errno(db);
            sqlite3_free(err);
            Close();
            if (!openForReadingOnly(source, code, systemError))
                throw EDBError(msg);
            m_dataSource = source;
            m_connectionString = connectionString;
        } else if (sqlite3_db_readonly(db, "main") == 1) {
            RememberWriteCause(db, source, SQLITE_READONLY, 0); // a file the user may not write
        }
    }
}

// A database file whose log files cannot be made (a full disk, a folder the
// user may not write) is still read: opened as a file no one changes, which
// needs no log files. Its writes fail, each saying the cause the opening
// met. A file that is no database, or damaged, is not opened so.
//
// Such a connection never sees the log: a log that holds writes not yet
// carried into the file (a program that ended without closing it) would be
// passed over, and the file shown as it was before them; that file is not
// opened so.
bool AdoConnection::openForReadingOnly(const QString &source, int code, int systemError)
{
    if (!isWriteFailure(code, systemError, source))
        return false;
    if (QFileInfo(source + u"-wal"_s).size() > 0)
        return false;
    const QString key = useKey(source);
    std::lock_guard lock(g_usesLock);
    if (const auto use = fileUses().constFind(key); use != fileUses().cend() && use->writers > 0)
        return false;
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(source, "/") + "?immutable=1";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr)
            != SQLITE_OK
        || sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    TDBQueryStop::Watch(db);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    accesssql::registerAccessFunctions(db);
    RememberWriteCause(db, source, code, systemError);
    FileUse &use = fileUses()[key];
    if (use.unchanging++ == 0) {
        use.code = code;
        use.systemError = systemError;
    }
    m_use = key;
    m_unchanging = true;
    m_db = db;
    m_loaded.clear();
    return true;
}

void AdoConnection::releaseUse()
{
    if (m_use.isEmpty())
        return;
    std::lock_guard lock(g_usesLock);
    if (const auto use = fileUses().find(m_use); use != fileUses().end()) {
        --(m_unchanging ? use->unchanging : use->writers);
        if (use->unchanging <= 0 && use->writers <= 0)
            fileUses().erase(use);
    }
    m_use.clear();
    m_unchanging = false;
}

void AdoConnection::detachReaders()
{
    const QList<AdoRecordset *> live = m_live;
    for (AdoRecordset *rs : live)
        rs->detach();
    m_live.clear();
}

void AdoConnection::Close()
{
    // record sets still open read their rows into memory and stay usable
    detachReaders();
    finalizePrepared();
    if (m_db) {
        ForgetWriteCause(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    releaseUse();
    m_sheet.reset();
    m_loaded.clear();
}

void AdoConnection::BeginTrans()
{
    // the write lock up front: a transaction that first reads and then writes
    // would otherwise fail outright when another connection wrote in between
    Execute(u"BEGIN IMMEDIATE"_s, nullptr, adExecuteNoRecords);
}

void AdoConnection::CommitTrans()
{
    Execute(u"COMMIT"_s, nullptr, adExecuteNoRecords);
}

void AdoConnection::RollbackTrans()
{
    Execute(u"ROLLBACK"_s, nullptr, adExecuteNoRecords);
}

QStringList AdoConnection::sourceTableNames() const
{
    if (m_kind == Kind::Workbook)
        return m_sheet->tableNames();
    QStringList names;
    if (m_kind == Kind::TextFolder) {
        const QStringList files =
            QDir(m_dataSource).entryList({u"*.txt"_s, u"*.csv"_s, u"*.tab"_s, u"*.asc"_s}, QDir::Files, QDir::Name);
        for (QString f : files) {
            const qsizetype dot = f.indexOf(u'.');
            names.append(f.replace(dot, 1, u'#'));
        }
    }
    return names;
}

bool AdoConnection::readSourceTable(const QString &table, SheetTable *rows, QString *file, QString *error)
{
    if (m_kind == Kind::Workbook) {
        *file = m_dataSource;
        return m_sheet->readTable(table, rows, error);
    }
    *file = textTableFile(m_dataSource, table);
    const auto source = SheetSource::open(*file, error);
    if (!source)
        return false;
    return source->readTable(source->tableNames().value(0), rows, error);
}

namespace {

// The most columns a table read from a sheet or a text keeps where they
// stand (SQLite's usual limit on a table's columns). A wider one keeps only
// the columns that hold text in some row, each under its own name
// ("F16384"): the empty run before a cell far to the right is never a column
// of the table, which would cost a byte of every row.
constexpr qsizetype MostSourceColumns = 2000;

} // namespace

// Creates schema.name with text columns and fills it; returns the name used.
// The rows cost their cells that hold text: an empty cell is bound as Null.
QString AdoConnection::loadSourceTable(const QString &schema, const QString &name, const SheetTable &rows,
                                       bool header, const QString &file, const QString &table)
{
    const qsizetype width = rows.width();
    const qsizetype most = std::min<qsizetype>(MostSourceColumns, sqlite3_limit(m_db, SQLITE_LIMIT_COLUMN, -1));
    // the sheet's columns the table keeps, in order
    std::vector<qsizetype> kept;
    if (width <= most) {
        kept.resize(size_t(width));
        std::iota(kept.begin(), kept.end(), qsizetype(0));
    } else {
        std::vector<bool> filled(size_t(width), false);
        for (const SheetTable::Row row : rows) {
            for (qsizetype i = 0; i < row.filled(); ++i)
                filled[size_t(row.columnOf(i))] = true;
        }
        for (qsizetype c = 0; c < width; ++c) {
            if (filled[size_t(c)])
                kept.push_back(c);
        }
        if (qsizetype(kept.size()) > most)
            throw EDBError(sheets::fileError(
                file, u"表 '%1' 有 %2 列写有文字，最多能读取 %3 列"_s.arg(table).arg(kept.size()).arg(most)));
    }
    // each sheet column's place among the table's (-1: left out)
    std::vector<int> place(size_t(width), -1);
    QStringList columns;
    const SheetTable::Row first = rows.value(0);
    for (const qsizetype c : kept) {
        place[size_t(c)] = int(columns.size());
        QString col = header ? first.value(c).trimmed() : QString();
        if (col.isEmpty() || columns.contains(col, Qt::CaseInsensitive))
            col = u"F%1"_s.arg(c + 1);
        columns.append(col);
    }
    if (columns.isEmpty())
        columns.append(u"F1"_s);
    QStringList defs;
    for (const QString &c : std::as_const(columns))
        defs.append(quoteIdent(c) + u" TEXT COLLATE NOCASE"_s);
    const QString target = schema + u'.' + quoteIdent(name);
    runPlain(u"CREATE TABLE %1 (%2)"_s.arg(target, defs.join(u", "_s)), false, nullptr, adExecuteNoRecords);

    QStringList marks(columns.size(), u"?"_s);
    const QByteArray insert = u"INSERT INTO %1 VALUES (%2)"_s.arg(target, marks.join(u',')).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail();
    auto finalize = qScopeGuard([&] { sqlite3_finalize(stmt); });
    const bool own = sqlite3_get_autocommit(m_db);
    if (own)
        sqlite3_exec(m_db, "SAVEPOINT vq_load", nullptr, nullptr, nullptr);
    for (qsizetype r = header ? 1 : 0; r < rows.size(); ++r) {
        // an empty cell reads as Null: only the cells that hold text are bound
        sqlite3_clear_bindings(stmt);
        const SheetTable::Row row = rows.at(r);
        for (qsizetype i = 0; i < row.filled(); ++i) {
            const int at = place[size_t(row.columnOf(i))];
            if (at < 0)
                continue;
            const QByteArray utf8 = row.textOf(i).toString().toUtf8();
            sqlite3_bind_text(stmt, at + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            if (own)
                sqlite3_exec(m_db, "ROLLBACK TO vq_load; RELEASE vq_load", nullptr, nullptr, nullptr);
            fail();
        }
        sqlite3_reset(stmt);
    }
    if (own)
        sqlite3_exec(m_db, "RELEASE vq_load", nullptr, nullptr, nullptr);
    return name;
}

void AdoConnection::ensureSheetTables(const QStringList &tables)
{
    if (m_kind == Kind::Access)
        return;
    const QStringList known = sourceTableNames();
    for (const QString &table : tables) {
        const QString key = table.toLower();
        if (m_loaded.contains(key))
            continue;
        bool isSource = false;
        for (const QString &k : known)
            isSource = isSource || k.compare(table, Qt::CaseInsensitive) == 0;
        if (!isSource && m_kind == Kind::TextFolder)
            isSource = QFileInfo::exists(textTableFile(m_dataSource, table));
        if (!isSource && m_kind == Kind::Workbook)
            isSource = true; // the reader knows the other spellings of a sheet's name
        if (!isSource)
            continue;
        SheetTable rows;
        QString file;
        QString error;
        if (!readSourceTable(table, &rows, &file, &error)) {
            if (m_kind == Kind::Workbook && !known.isEmpty() && error.isEmpty())
                continue;
            throw EDBError(error.isEmpty() ? u"找不到表 '%1'。"_s.arg(table) : error);
        }
        loadSourceTable(u"main"_s, table, rows, m_header, file, table);
        m_loaded.insert(key);
    }
}

void AdoConnection::loadExternal(const accesssql::ExternalRef &ref)
{
    const QMap<QString, QString> props = parseConnectionString(u"type="_s + ref.connect);
    const QString type = props.value(u"type"_s).trimmed().toLower();
    const QString database = platform::nativePath(props.value(u"database"_s));
    const bool header = props.value(u"hdr"_s, u"yes"_s).trimmed().compare(u"no", Qt::CaseInsensitive) != 0;
    if (database.isEmpty())
        throw EDBError(u"外部数据源没有指定 Database: "_s + ref.connect);
    SheetTable rows;
    QString file;
    QString error;
    if (type.startsWith(u"excel")) {
        file = database;
        const auto sheet = SheetSource::open(database, &error);
        if (!sheet || !sheet->readTable(ref.table, &rows, &error))
            throw EDBError(error.isEmpty() ? u"无法读取 '%1'。"_s.arg(database) : error);
    } else if (type.startsWith(u"text")) {
        file = textTableFile(database, ref.table);
        const auto text = SheetSource::open(file, &error);
        if (!text || !text->readTable(text->tableNames().value(0), &rows, &error))
            throw EDBError(error.isEmpty() ? u"无法读取 '%1'。"_s.arg(file) : error);
    } else {
        throw EDBError(u"不支持的外部数据源: "_s + ref.connect);
    }
    loadSourceTable(u"temp"_s, ref.tempName, rows, header, file, ref.table);
}

std::unique_ptr<AdoRecordset> AdoConnection::runPlain(const QString &sql, bool materialize, int *affected,
                                                      int options)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        throw EDBError(providerMessage(SqliteErrorText(m_db), m_dataSource));
    if (!stmt) { // nothing but blanks or a comment
        if (affected)
            *affected = 0;
        return nullptr;
    }
    return runPrepared(stmt, materialize, affected, options);
}

std::unique_ptr<AdoRecordset> AdoConnection::runPrepared(sqlite3_stmt *stmt, bool materialize, int *affected,
                                                         int options)
{
    const bool rows = sqlite3_column_count(stmt) > 0;
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const QString msg = SqliteErrorText(m_db);
        sqlite3_finalize(stmt);
        throw EDBError(providerMessage(msg, m_dataSource));
    }
    if (rows && !(options != adOptionUnspecified && (options & adExecuteNoRecords))) {
        if (affected)
            *affected = -1;
        auto rs = AdoRecordset::fromStatement(stmt, rc == SQLITE_ROW, this);
        if (materialize)
            rs->SetFilter({});
        return rs;
    }
    int step = rc;
    while (step == SQLITE_ROW)
        step = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (step != SQLITE_DONE)
        fail();
    if (affected)
        *affected = rows ? -1 : int(sqlite3_total_changes64(m_db) - before);
    return nullptr;
}

int AdoConnection::runSelectInto(const accesssql::Translation &tr)
{
    // The new table takes the kinds of what is selected, as Jet's does: text columns
    // stay case-blind and number columns numeric, so that comparisons and the
    // indexes made on the table later (the duplicate sweeps) behave as on any table.
    QStringList defs;
    {
        const QByteArray utf8 = tr.sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK || !stmt)
            throw EDBError(providerMessage(SqliteErrorText(m_db), m_dataSource));
        auto finalize = qScopeGuard([&] { sqlite3_finalize(stmt); });
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw EDBError(providerMessage(SqliteErrorText(m_db), m_dataSource));
        QStringList names;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
            for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
                name = QString::fromUtf8(sqlite3_column_name(stmt, i)) + u':' + QString::number(n);
            names.append(name);
            QString type = QString::fromUtf8(sqlite3_column_decltype(stmt, i));
            if (type.isEmpty() && rc == SQLITE_ROW) {
                const int kind = sqlite3_column_type(stmt, i);
                type = kind == SQLITE_INTEGER ? u"INTEGER"_s
                       : kind == SQLITE_FLOAT ? u"REAL"_s
                       : kind == SQLITE_TEXT  ? u"TEXT"_s
                                              : QString();
            }
            const QString upper = type.toUpper();
            if (upper.contains(u"CHAR"_s) || upper.contains(u"CLOB"_s) || upper.contains(u"TEXT"_s))
                type += u" COLLATE NOCASE"_s;
            defs.append(quoteIdent(name) + u' ' + type);
        }
    }
    runPlain(u"CREATE TABLE %1 (%2)"_s.arg(quoteIdent(tr.table), defs.join(u", "_s)), false, nullptr,
             adExecuteNoRecords);
    int affected = 0;
    runPlain(u"INSERT INTO "_s + quoteIdent(tr.table) + u' ' + tr.sql, false, &affected, adExecuteNoRecords);
    return affected;
}

int AdoConnection::runIntoExternal(const accesssql::Translation &tr)
{
    auto rs = runPlain(tr.sql, true, nullptr, adOptionUnspecified);
    QStringList columns;
    QList<QStringList> rows;
    if (rs) {
        for (int i = 0; i < rs->FieldCount(); ++i)
            columns.append(rs->FieldName(i));
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->FieldCount(); ++i)
                row.append(rs->Text(i));
            rows.append(row);
        }
    }
    const QMap<QString, QString> props = parseConnectionString(u"type="_s + tr.into.connect);
    const QString type = props.value(u"type"_s).trimmed().toLower();
    const QString database = platform::nativePath(props.value(u"database"_s));
    QString error;
    if (type.startsWith(u"text")) {
        QString fileName = tr.into.table;
        const qsizetype hash = fileName.lastIndexOf(u'#');
        if (hash >= 0)
            fileName[hash] = u'.';
        const QString path = QDir(database).filePath(fileName);
        if (!writeTextTable(path, columns, rows, &error))
            throw EDBError(error.isEmpty() ? u"无法写入文件 '%1'。"_s.arg(path) : error);
        return int(rows.size());
    }
    if (type.startsWith(u"excel")) {
        // a new workbook with one sheet: a header row of the column names, then text cells
        if (QFileInfo::exists(database))
            throw EDBError(u"文件 '%1' 已经存在。"_s.arg(database));
        // ".xls" names get the 97-2003 format, ".xlsx" names the 2007 one
        if (!writeWorkbook(database, tr.into.table, columns, rows, &error))
            throw EDBError(error);
        return int(rows.size());
    }
    throw EDBError(u"不支持的外部数据源: "_s + tr.into.connect);
}

void AdoConnection::dropIndex(const accesssql::Translation &tr)
{
    // the primary key stays: SQLite keeps it in the table itself, and dropping it
    // before dropping columns is only needed by Jet
    if (tr.indexName.compare(accesssql::primaryKeyIndexName(), Qt::CaseInsensitive) == 0)
        return;
    QString physical = tr.table.isEmpty() ? tr.indexName : accesssql::physicalIndexName(tr.table, tr.indexName);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray find = "SELECT name FROM sqlite_master WHERE type = 'index' AND (name = ?1 COLLATE NOCASE "
                            "OR (name = ?2 COLLATE NOCASE AND tbl_name = ?3 COLLATE NOCASE))";
    sqlite3_prepare_v2(m_db, find.constData(), -1, &stmt, nullptr);
    const QByteArray p1 = physical.toUtf8(), p2 = tr.indexName.toUtf8(), p3 = tr.table.toUtf8();
    sqlite3_bind_text(stmt, 1, p1.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, p2.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, p3.constData(), -1, SQLITE_STATIC);
    QString found;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        found = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (found.isEmpty()) {
        // an automatic index of a primary key or unique column has no SQL of its own
        throw EDBError(u"在表 '%1' 中找不到索引 '%2'。"_s.arg(tr.table, tr.indexName));
    }
    runPlain(u"DROP INDEX "_s + quoteIdent(found), false, nullptr, adExecuteNoRecords);
}

namespace {

// Binds the lifted literals: text as text, a number as SQLite reads it
// written (a whole number that fits as an integer, else a real).
void bindLiterals(sqlite3_stmt *stmt, const accesssql::Shape &shape, const QList<int> &bound)
{
    for (int p = 0; p < bound.size(); ++p) {
        const accesssql::Literal &l = shape.literals.at(bound.at(p));
        if (l.text) {
            sqlite3_bind_text16(stmt, p + 1, l.value.utf16(), int(l.value.size() * 2), SQLITE_TRANSIENT);
            continue;
        }
        bool whole = false;
        const qint64 n = l.value.contains(u'.') || l.value.contains(u'e', Qt::CaseInsensitive)
                             ? 0
                             : l.value.toLongLong(&whole);
        if (whole)
            sqlite3_bind_int64(stmt, p + 1, n);
        else
            sqlite3_bind_double(stmt, p + 1, l.value.toDouble());
    }
}

// The statement's parameters are exactly "?1".."?N" for the N bound literals.
bool parametersMatch(sqlite3_stmt *stmt, int bound)
{
    if (sqlite3_bind_parameter_count(stmt) != bound)
        return false;
    for (int p = 1; p <= bound; ++p) {
        const char *name = sqlite3_bind_parameter_name(stmt, p);
        if (!name || QByteArray(name) != '?' + QByteArray::number(p))
            return false;
    }
    return true;
}

bool isWrite(const QString &sql)
{
    const QString head = sql.left(7).trimmed();
    return head.compare(u"INSERT"_s, Qt::CaseInsensitive) == 0 || head.compare(u"UPDATE"_s, Qt::CaseInsensitive) == 0
           || head.compare(u"DELETE"_s, Qt::CaseInsensitive) == 0;
}

// Prepared writes kept per connection.
constexpr int PreparedCapacity = 64;

} // namespace

void AdoConnection::finalizePrepared()
{
    for (const PreparedShape &p : std::as_const(m_prepared))
        sqlite3_finalize(p.stmt);
    m_prepared.clear();
}

bool AdoConnection::executeByShape(const QString &sql, int *affected, int options,
                                   std::unique_ptr<AdoRecordset> &rs)
{
    accesssql::Shape shape;
    if (!accesssql::shapeCacheEnabled() || !accesssql::liftLiterals(sql, shape))
        return false;
    // A statement of thousands of values (a condition naming a selection's
    // rows) is seldom run twice and would bind as many parameters, each
    // found by a search of them all: it is translated on its own.
    constexpr qsizetype MaxShapeLiterals = 256;
    if (shape.literals.size() > MaxShapeLiterals)
        return false;
    return executeShape(sql, shape, affected, options, rs);
}

bool AdoConnection::executeShape(const QString &sql, const accesssql::Shape &shape, int *affected, int options,
                                 std::unique_ptr<AdoRecordset> &rs)
{
    sqlite3_stmt *stmt = nullptr;
    bool keep = false;
    const auto found = m_prepared.constFind(shape.key);
    if (found != m_prepared.cend() && found->literals == shape.literals.size()) {
        stmt = found->stmt;
        keep = true;
        QList<int> all(shape.literals.size());
        std::iota(all.begin(), all.end(), 0);
        bindLiterals(stmt, shape, all);
    } else {
        const accesssql::ShapeTranslation tr = accesssql::translateShape(sql, shape);
        if (!tr.cacheable)
            return false;
        const QByteArray utf8 = tr.sql.toUtf8();
        // Any failure here is left to the statement's own translation, which
        // reports it as it always has.
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK || !stmt
            || !parametersMatch(stmt, int(tr.bound.size()))) {
            sqlite3_finalize(stmt);
            return false;
        }
        bindLiterals(stmt, shape, tr.bound);
        keep = !tr.isQuery && tr.bound.size() == shape.literals.size() && sqlite3_column_count(stmt) == 0
               && isWrite(tr.sql);
        if (keep) {
            if (m_prepared.size() >= PreparedCapacity)
                finalizePrepared();
            m_prepared.insert(shape.key, {stmt, int(shape.literals.size())});
        }
        if (!tr.isQuery)
            detachReaders();
    }
    if (!keep) {
        int count = 0;
        rs = runPrepared(stmt, false, &count, options);
        if (affected)
            *affected = count;
        return true;
    }
    // a kept write: run it, then make it ready for the next values
    detachReaders();
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    const QString message = rc == SQLITE_DONE ? QString() : SqliteErrorText(m_db);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        throw EDBError(providerMessage(message, m_dataSource));
    if (affected)
        *affected = int(sqlite3_total_changes64(m_db) - before);
    return true;
}

int AdoConnection::InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    requireOpen();
    int total = 0;
    // The first row's statement gives the shape every row shares; the
    // others only put their values in its literals, never lexed again.
    accesssql::Shape shape;
    bool byShape = false;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows.at(r);
        bool same = byShape && row.size() == shape.literals.size();
        for (qsizetype i = 0; same && i < row.size(); ++i) {
            accesssql::Literal &literal = shape.literals[i];
            same = literal.text == (row.at(i).typeId() == QMetaType::QString);
            literal.value = literal.text ? row.at(i).toString() : QString::number(row.at(i).toLongLong());
        }
        int count = 0;
        std::unique_ptr<AdoRecordset> rs;
        if (same && m_prepared.contains(shape.key) && executeShape(QString(), shape, &count, adExecuteNoRecords, rs)) {
            total += count;
            continue;
        }
        const QString sql = InsertStatement(table, columns, row);
        byShape = m_kind == Kind::Access && accesssql::shapeCacheEnabled() && accesssql::liftLiterals(sql, shape)
                  && shape.literals.size() == row.size();
        Execute(sql, &count, adExecuteNoRecords);
        total += count;
    }
    return total;
}

std::unique_ptr<AdoRecordset> AdoConnection::Execute(const QString &sql, int *recordsAffected, int options)
{
    requireOpen();
    if (m_kind == Kind::Access) {
        std::unique_ptr<AdoRecordset> rs;
        if (executeByShape(sql, recordsAffected, options, rs))
            return rs;
    }
    const accesssql::Translation tr = accesssql::translate(sql);
    if (!tr.isQuery || !tr.sources.isEmpty())
        detachReaders();
    ensureSheetTables(tr.tables);
    // outside sources live in temporary tables for this one statement
    QStringList temps;
    auto dropTemps = qScopeGuard([&] {
        for (const QString &t : std::as_const(temps)) {
            const QByteArray drop = (u"DROP TABLE IF EXISTS temp."_s + quoteIdent(t)).toUtf8();
            sqlite3_exec(m_db, drop.constData(), nullptr, nullptr, nullptr);
        }
    });
    for (const accesssql::ExternalRef &ref : tr.sources) {
        temps.append(ref.tempName);
        loadExternal(ref);
    }
    int affected = 0;
    std::unique_ptr<AdoRecordset> rs;
    switch (tr.kind) {
    case accesssql::Translation::Plain:
        rs = runPlain(tr.sql, !temps.isEmpty(), &affected, options);
        break;
    case accesssql::Translation::SelectInto:
        affected = runSelectInto(tr);
        break;
    case accesssql::Translation::IntoExternal:
        affected = runIntoExternal(tr);
        break;
    case accesssql::Translation::AlterRebuild:
        rebuildTable(m_db, tr);
        break;
    case accesssql::Translation::DropIndex:
        dropIndex(tr);
        break;
    case accesssql::Translation::NoOp:
        break;
    }
    if (recordsAffected)
        *recordsAffected = affected;
    return rs;
}

} // namespace vq::db
