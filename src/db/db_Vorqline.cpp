// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_Vorqline.h"

#include "AdoHelper.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SqliteErrors.h"
#include "WholeFile.h"
#include "db_Ado.h"
#include "ut_Consts.h"
#include "ut_Regex.h"
#include "ut_Vorqline.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vq::db {

std::atomic<int> SheetStartIndex{0};

namespace {

std::mutex g_instancesLock;
// One helper per (per-user folder, source extension), kept for the process:
// callers hold on to its managers for as long as they like, a sender let go
// at quitting included, so the table is never destroyed.
auto &instances()
{
    static auto *table = new std::map<std::pair<QString, QString>, std::unique_ptr<TVqDBHelper>>;
    return *table;
}

QString tempFolder()
{
    return vq::platform::programFolder() + u"temp/"_s;
}

// A user's own column of a name that the table's fixed columns now have
// (a column the program added later, or one made before names were
// checked): the file has one column of that name, holding the user's
// values, and it stays as it is, values and all; it is the fixed column from
// now on, so its row in "字段控制表" goes and the editors show it once.
bool CarryOverFixedColumn(TDBDatabaseAccess &access, const TDBTable &table, const QString &column)
{
    if (!table.FieldNames().contains(column, Qt::CaseInsensitive))
        return false;
    access.ExecuteNonQuery(u"delete from "_s + STableFields + u" where 隶属表名 = "_s + QuotedStr(table.Name) +
                           u" and 字段名称 = "_s + QuotedStr(column));
    access.Log(u"自定义字段["_s + column + u"]与固定字段同名, 其数据留作固定字段的数据"_s);
    return true;
}

// An empty or missing database file whose side file holds bytes: the
// write-ahead log may hold the whole database, a journal what a write had
// not finished. Each is first opened with the file, on copies beside it, so
// that SQLite reads what it holds; what cannot be read is moved aside under
// a dated name, never deleted.
struct SideFiles
{
    QStringList recovered;  // main files read back whole from a side file
    QStringList movedAside; // "side file → where it went"
};

QStringList sideFilesWithBytes(const QString &path)
{
    QStringList found;
    for (const QString &suffix : {u"-wal"_s, u"-journal"_s}) {
        const QFileInfo side(path + suffix);
        if (side.exists() && side.size() > 0)
            found << side.filePath();
    }
    return found;
}

int firstColumn(void *out, int columns, char **values, char **)
{
    if (columns > 0 && values[0])
        *static_cast<QByteArray *>(out) = values[0];
    return 0;
}

// How a side file's reading went.
enum class SideRead {
    Read,       // its database is now whole in `whole`
    Unreadable, // it holds no database SQLite can read
    NotNow      // the copies could not be made or written (a full disk, a
                // folder that may not be written): it may still hold one
};

// The database `side` holds, read with an empty file and written whole to
// `whole`. SQLite takes a main file without pages for a new one and drops
// its log: a file of zeros the size of the largest page stands in for it,
// and the pages come from the side file.
SideRead readSideFile(const QString &side, const QString &suffix, const QString &base, const QString &whole)
{
    {
        QFile zeros(base);
        if (!zeros.open(QIODevice::WriteOnly | QIODevice::Truncate) || zeros.write(QByteArray(65536, '\0')) != 65536
            || !zeros.flush())
            return SideRead::NotNow;
    }
    if (!QFile::copy(side, base + suffix))
        return SideRead::NotNow;
    sqlite3 *db = nullptr;
    SideRead read = SideRead::NotNow;
    if (sqlite3_open_v2(QFile::encodeName(base).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        QByteArray tables, check;
        const bool good = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", firstColumn, &tables, nullptr)
                              == SQLITE_OK
                          && tables.toInt() > 0
                          && sqlite3_exec(db, "PRAGMA quick_check(1)", firstColumn, &check, nullptr) == SQLITE_OK
                          && check == "ok";
        const int primary = sqlite3_extended_errcode(db) & 0xFF;
        if (good)
            read = sqlite3_exec(db, ("VACUUM INTO " + QuotedStr(whole).toUtf8()).constData(), nullptr, nullptr,
                                nullptr)
                           == SQLITE_OK
                       ? SideRead::Read
                       : SideRead::NotNow;
        else if (primary == SQLITE_OK || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            read = SideRead::Unreadable;
    }
    sqlite3_close(db);
    return read;
}

SideFiles takeSideFiles(const QString &path)
{
    SideFiles done;
    const QStringList sides = sideFilesWithBytes(path);
    if (sides.isEmpty())
        return done;
    const QString base = path + u".recover"_s;
    const QString whole = path + u".whole"_s;
    auto clean = [&] {
        for (const QString &suffix : {QString(), u"-wal"_s, u"-journal"_s, u"-shm"_s})
            QFile::remove(base + suffix);
        QFile::remove(whole);
    };
    for (const QString &side : sides) {
        clean();
        if (done.recovered.isEmpty()) {
            SideRead read = readSideFile(side, side.mid(path.size()), base, whole);
            if (read == SideRead::Read
                && ::rename(QFile::encodeName(whole).constData(), QFile::encodeName(path).constData()) != 0)
                read = SideRead::NotNow;
            if (read == SideRead::Read) {
                done.recovered << path;
                continue;
            }
            if (read == SideRead::NotNow) {
                // kept where it is, for a start with room to read it
                clean();
                throw EDBError(u"数据库文件 "_s + path + u" 是空文件（0 字节）或不存在，它旁边的 "_s + side
                               + u" 可能还保存着其中的记录，但现在无法复制出来读取（磁盘已满或文件夹不能写入）。"
                                 u"为了不丢失这些记录，数据库没有打开，这个文件保持原样：请腾出磁盘空间后重新启动程序。"_s);
            }
        }
        // read already from the other side file, or unreadable: kept aside
        const QString aside = side + QDateTime::currentDateTime().toString(u".yyyyMMdd-HHmmss"_s) + u".bad"_s;
        if (!QFile::rename(side, aside))
            throw EDBError(u"无法读取的数据库附属文件 "_s + side + u" 不能移到一旁，为了不丢失其中的记录，数据库没有打开。"_s);
        done.movedAside << side + u" → "_s + aside;
    }
    clean();
    // what the recovered file holds came from the side files: none applies to it any more
    if (!done.recovered.isEmpty())
        QFile::remove(path + u"-shm"_s);
    return done;
}

// Files and tables a folder the user has been working in lacks (deleted,
// dropped or lost outside the program) are made again, empty: the user
// hears which and that their rows are gone, and where a copy may come from.
// The address book's file is what "还原数据" restores; the records of
// "logs.mdb" are in no backup. A file made on a first start (an empty
// folder), an archived "logs.mdb" or one that held none of the tables yet
// says nothing.
void TellLost(const QStringList &files, const QStringList &emptied, const QStringList &dataTables,
              const QStringList &logTables, const SideFiles &sides)
{
    if (files.isEmpty() && emptied.isEmpty() && dataTables.isEmpty() && logTables.isEmpty()
        && sides.recovered.isEmpty() && sides.movedAside.isEmpty())
        return;
    QString text;
    if (!sides.recovered.isEmpty()) {
        text += u"以下数据文件是空文件（0 字节）或不存在，已从它旁边的日志文件读回其中的记录：\r\n"_s;
        for (const QString &file : sides.recovered)
            text += u"    "_s + file + u"\r\n"_s;
    }
    if (!sides.movedAside.isEmpty()) {
        text += u"以下数据库附属文件无法读取，已移到一旁（没有删除）：\r\n"_s;
        for (const QString &moved : sides.movedAside)
            text += u"    "_s + moved + u"\r\n"_s;
    }
    bool dataLost = !dataTables.isEmpty();
    bool logsLost = !logTables.isEmpty();
    auto list = [&](const QStringList &lost, const QString &heading) {
        if (lost.isEmpty())
            return;
        text += heading;
        for (const QString &file : lost) {
            const bool data = QFileInfo(file).fileName().compare(BaseDatabase.Filename, Qt::CaseInsensitive) == 0;
            text += u"    "_s + file + u'（' + DatabaseFileInUserWords(data) + u"）\r\n"_s;
            (data ? dataLost : logsLost) = true;
        }
    };
    list(files, u"以下数据文件不存在，已重新建立为空文件，其中原有的记录已经丢失：\r\n"_s);
    list(emptied, u"以下数据文件是空文件（0 字节），已重新建立为空文件，其中原有的记录已经丢失：\r\n"_s);
    if (!dataTables.isEmpty() || !logTables.isEmpty()) {
        text += u"以下数据表在数据文件中不存在，已重新建立为空表，其中原有的记录已经丢失：\r\n"_s;
        for (const QString &table : dataTables + logTables)
            text += u"    "_s + TableInUserWords(table) + u"\r\n"_s;
    }
    if (dataLost)
        text += RestoreHint(true);
    if (logsLost)
        text += (dataLost ? u"\r\n"_s : QString()) + RestoreHint(false);
    const bool lostAny = !(files.isEmpty() && emptied.isEmpty() && dataTables.isEmpty() && logTables.isEmpty());
    ShowDBMessage(text, !lostAny                                  ? u"数据文件恢复"_s
                        : files.isEmpty() && emptied.isEmpty() ? u"数据表丢失"_s
                                                                : u"数据文件丢失"_s);
}

// The schema tables the review made again in a file that already held some.
QStringList TablesMadeAgain(bool fileKept, const QStringList &tablesBefore, const TDBDatabaseBuilder &builder,
                            const TDBDatabase &database)
{
    if (!fileKept)
        return {};
    const bool heldAny = std::any_of(database.Tables.begin(), database.Tables.end(), [&](const TDBTable &t) {
        return tablesBefore.contains(t.Name, Qt::CaseInsensitive);
    });
    return heldAny ? builder.NewTables : QStringList();
}

} // namespace

TVqDBHelper *TVqDBHelper::Instance()
{
    const auto key = std::make_pair(QString(UserDataPath), SourceFileExt());
    std::lock_guard lock(g_instancesLock);
    auto &slot = instances()[key];
    if (!slot)
        slot = Create();
    return slot.get();
}

std::unique_ptr<TVqDBHelper> TVqDBHelper::Create()
{
    return std::unique_ptr<TVqDBHelper>(new TVqDBHelper());
}

TVqDBHelper::TVqDBHelper()
{
    const QString program = vq::platform::programFolder();
    BaseDatabase.WorkPath = program;
    LogDatabase.WorkPath = program;
    auto manager = [](TDBDatabase &database) {
        auto m = std::make_unique<TDBDatabaseManager>(&database);
        setInfoValue(m->DBInfo, QString::fromUtf16(DBINFO_ENGINE), QFileInfo(database.Filename).suffix().prepend(u'.'));
        setInfoValue(m->DBInfo, QString::fromUtf16(DBINFO_FILENAME), database.Filename);
        return m;
    };
    FData = manager(BaseDatabase);
    FLogs = manager(LogDatabase);
    FExts = std::make_unique<TDBDatabaseManager>();
}

TVqDBHelper::~TVqDBHelper() = default;

void TVqDBHelper::AttachLog(TDBLogList *log)
{
    FData->Logs = log;
    FLogs->Logs = log;
    FExts->Logs = log;
}

void TVqDBHelper::Start(MissingFile missing, Files files)
{
    // Whether the user worked in this folder before: it holds another file
    // of the user's, not empty (the other database file, an archived log, an
    // address-book backup, what the program keeps there of his). A first
    // start finds none and says nothing of a missing file. The folder is
    // listed, as it was before either file is built, only when a file that
    // may be made is missing. An empty database file is never one the
    // program made (a new one gets its header before it takes its name): it
    // is a file that lost its rows, said as one that is gone whatever the
    // folder holds, the other file empty too.
    auto file = [](const TDBDatabaseManager &manager) {
        return QFileInfo(vq::platform::nativePath(manager.FileName()));
    };
    auto there = [&](const TDBDatabaseManager &manager) { return file(manager).exists(); };
    auto empty = [&](const TDBDatabaseManager &manager) {
        const QFileInfo info = file(manager);
        return info.exists() && info.size() == 0;
    };
    QStringList held;
    if (missing == MissingFile::Make && !(there(*FData) && there(*FLogs))) {
        const QDir folder(vq::platform::nativePath(UserDataPath()));
        // a file still under the name it is made under (a start killed
        // while it made it) never held a record
        const QStringList making{QFileInfo(FData->FileName()).fileName().toLower() + u".new"_s,
                                 QFileInfo(FLogs->FileName()).fileName().toLower() + u".new"_s};
        for (const QFileInfo &entry : folder.entryInfoList(QDir::Files)) {
            const QString name = entry.fileName().toLower();
            if (entry.size() > 0 && !name.endsWith(u"-wal"_s) && !name.endsWith(u"-shm"_s)
                && !name.endsWith(u"-journal"_s) && !making.contains(name))
                held << entry.fileName();
        }
    }
    auto workedBefore = [&](const TDBDatabaseManager &manager) {
        const QString name = QFileInfo(manager.FileName()).fileName();
        return std::any_of(held.begin(), held.end(), [&](const QString &entry) {
            return entry.compare(name, Qt::CaseInsensitive) != 0;
        });
    };

    QStringList failures;
    QStringList filesMadeAgain, filesEmptied, dataTablesMadeAgain, logTablesMadeAgain;
    SideFiles sides;
    // One file: build it when it may be made, then review its tables; a
    // failure is kept for the end. While the program runs an empty file
    // fails its opening, naming it (checkAccessFile).
    auto start = [&](TDBDatabaseManager &manager, const std::function<void(bool kept)> &review) {
        try {
            const bool exists = there(manager);
            if (!exists && missing == MissingFile::Refuse)
                throw EDBError(MissingFileMessage(manager.FileName(), &manager == FData.get()));
            // what a side file holds first
            bool recovered = false;
            if (missing == MissingFile::Make && (!exists || empty(manager))) {
                const SideFiles taken = takeSideFiles(file(manager).filePath());
                recovered = !taken.recovered.isEmpty();
                sides.recovered += taken.recovered;
                sides.movedAside += taken.movedAside;
            }
            const bool emptied = missing == MissingFile::Make && empty(manager);
            if (emptied) {
                const QString path = file(manager).filePath();
                if (!QFile::remove(path))
                    throw EDBError(EmptyFileMessage(path));
                removeDatabaseSideFiles(path);
            }
            const bool lost = !recovered && (emptied || (!exists && workedBefore(manager)));
            review(manager.Build());
            if (lost)
                (emptied ? filesEmptied : filesMadeAgain) << manager.FileName();
        } catch (const std::exception &e) {
            failures << ExceptionText(e);
        }
    };

    start(*FData, [&](bool kept) {
        auto dataBuilder = FData->CreateDatabaseBuilder();
        dataBuilder->LoadTablenames();
        const QStringList dataTablesBefore = dataBuilder->Tables;
        // Only a file that has "字段控制表" says what its extension columns
        // are. Without it (a file made empty just now, or one whose list was
        // lost) the lists stay as they were, so that the review drops no
        // column of the user's; but lists another user's file gave are no
        // one's here (every save of a contact would name columns this file
        // lacks) and go.
        static QString listsFrom; // the "data.mdb" the lists were read from; main thread
        const bool hasFieldTable = dataBuilder->Tables.contains(STableFields, Qt::CaseInsensitive);
        const bool otherUsersLists = !listsFrom.isEmpty() && listsFrom != FData->FileName();
        for (const TDBTable &table : BaseDatabase.Tables) {
            if (!hasFieldTable && !otherUsersLists)
                break;
            QStringList columns;
            if (hasFieldTable)
                dataBuilder->ReadColumns(u"select 字段名称 from "_s + STableFields + u" where 隶属表名 = "_s +
                                             QuotedStr(table.Name),
                                         {&columns});
            QString ext;
            for (const QString &column : std::as_const(columns)) {
                if (CarryOverFixedColumn(*dataBuilder, table, column))
                    continue;
                ext += BracketedName(column) + u"\r\n"_s;
            }
            table.ExtFields.set(ext);
        }
        if (hasFieldTable || otherUsersLists)
            listsFrom = FData->FileName();
        dataBuilder->BuildUserTables(BaseDatabase);
        dataTablesMadeAgain = TablesMadeAgain(kept, dataTablesBefore, *dataBuilder, BaseDatabase);
    });
    if (files == Files::Both)
        start(*FLogs, [&](bool kept) {
            auto logBuilder = FLogs->CreateDatabaseBuilder();
            logBuilder->LoadTablenames();
            const QStringList logTablesBefore = logBuilder->Tables;
            logBuilder->BuildUserTables(LogDatabase);
            logTablesMadeAgain = TablesMadeAgain(kept, logTablesBefore, *logBuilder, LogDatabase);
        });
    // A disk with no room left is said at the start also when the files
    // open as usual (their side files are there: nothing needs writing yet).
    for (TDBDatabaseManager *manager : {FData.get(), files == Files::Both ? FLogs.get() : nullptr}) {
        if (manager && there(*manager) && vq::platform::OnFullDisk(file(*manager).filePath()))
            NoteUnwritableFile(file(*manager).filePath(), 0, ENOSPC);
    }
    TellLost(filesMadeAgain, filesEmptied, dataTablesMadeAgain, logTablesMadeAgain, sides);
    if (!failures.isEmpty())
        throw EDBError(failures.join(u"\r\n"_s));
}

namespace {

// Whether SQLite finds `path` damaged before `deadline` and before `stop`
// holds; a look cut short by either, or a file that cannot be opened, says
// nothing.
struct CheckCut
{
    std::chrono::steady_clock::time_point deadline;
    const std::function<bool()> *stop;
};

bool damagedBefore(const QString &path, const CheckCut &cut)
{
    sqlite3 *db = nullptr;
    bool damaged = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_progress_handler(
            db, 1000,
            [](void *d) {
                const auto *c = static_cast<const CheckCut *>(d);
                return std::chrono::steady_clock::now() >= c->deadline || (*c->stop && (*c->stop)()) ? 1 : 0;
            },
            const_cast<CheckCut *>(&cut));
        QByteArray check;
        const int rc = sqlite3_exec(db, "PRAGMA quick_check(1)", firstColumn, &check, nullptr);
        const int primary = sqlite3_extended_errcode(db) & 0xFF;
        damaged = (rc == SQLITE_OK && check != "ok") || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
    sqlite3_close(db);
    return damaged;
}

std::mutex DamageCheckHoldLock;
std::function<void()> DamageCheckHold;

} // namespace

QStringList TVqDBHelper::DamagedFiles(int msecs) const
{
    return DamagedAmong(DatabaseFiles(), msecs);
}

QStringList TVqDBHelper::DatabaseFiles() const
{
    QStringList paths;
    for (const TDBDatabaseManager *manager : {FData.get(), FLogs.get()})
        paths << vq::platform::nativePath(manager->FileName());
    return paths;
}

void TVqDBHelper::SetDamageCheckHold(std::function<void()> hold)
{
    std::lock_guard lock(DamageCheckHoldLock);
    DamageCheckHold = std::move(hold);
}

QStringList TVqDBHelper::DamagedAmong(const QStringList &paths, int msecs, const std::function<bool()> &stop)
{
    std::function<void()> hold;
    {
        std::lock_guard lock(DamageCheckHoldLock);
        hold = DamageCheckHold;
    }
    if (hold)
        hold();
    const CheckCut cut{std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs), &stop};
    QStringList damaged;
    for (const QString &path : paths)
        if (QFileInfo(path).size() > 0 && damagedBefore(path, cut))
            damaged << path;
    return damaged;
}

void TVqDBHelper::Update(Files files)
{
    vq::IniFile ini(vq::platform::programFolder() + QString::fromUtf16(SchemaVersionFile));
    const QString text = ini.readString(u"version"_s, u"value"_s, u"0"_s);
    bool ok = false;
    const int version = text.trimmed().toInt(&ok);
    if (!ok)
        throw EDBError(u"'"_s + text + u"' is not a valid integer value"_s);
    const int target = SDatabaseVersion.toInt();
    const QStringList dataStatements = {
        u"ALTER TABLE 短语信息表 ALTER COLUMN 短语内容 Memo"_s,
        u"ALTER TABLE 短语信息表 ALTER COLUMN 所属类别 Memo"_s,
        u"ALTER TABLE 常量信息表 ALTER COLUMN 常量取值 Memo"_s,
    };
    auto run = [](TDBDatabaseManager *manager, const QStringList &statements) {
        auto access = manager->CreateDatabaseAccess();
        for (const QString &sql : statements)
            access->ExecuteNonQuery(sql);
    };
    if (files != Files::Both) {
        // the version is the two files': it moves with both
    } else if (version < target && version >= 1000) {
        run(FData.get(), dataStatements);
        ini.writeString(u"version"_s, u"value"_s, SDatabaseVersion);
    } else if (version < 1000) {
        ini.writeString(u"version"_s, u"value"_s, SDatabaseVersion);
        run(FLogs.get(), {u"ALTER TABLE 短信接收表 ALTER COLUMN 接收内容 Memo"_s,
                          u"ALTER TABLE 短信发送表 ALTER COLUMN 发送内容 Memo"_s});
        run(FData.get(), dataStatements);
    }
    // files made before an index of the schema existed get it now
    for (auto [manager, database] : {std::pair{FData.get(), &BaseDatabase}, std::pair{FLogs.get(), &LogDatabase}}) {
        if (files == Files::AddressBook && manager == FLogs.get())
            continue;
        auto access = manager->CreateDatabaseAccess();
        for (const TDBTable &table : database->Tables) {
            if (table.Indexs.isEmpty())
                continue;
            QStringList names, columns;
            access->Engine()->GetTableIndexes(table.Name, names, columns);
            for (const TDBTableIndex &index : table.Indexs) {
                if (names.contains(index.Name, Qt::CaseInsensitive))
                    continue;
                // An index only speeds a search: a file that cannot take it
                // now (a full disk, a folder the user may not write) still
                // opens, and gets it at a later start.
                try {
                    access->ExecuteNonQuery(u"create index "_s + index.Name + u" on "_s + table.Name + u'(' +
                                            index.Fields + u')');
                } catch (const EDBError &) {
                }
            }
        }
    }
    auto access = FData->CreateDatabaseAccess();
    QStringList tables;
    access->Engine()->GetTables(u"TABLE"_s, tables);
    for (const QString &name : std::as_const(tables)) {
        if (name.contains(u"输入错误"_s))
            access->ExecuteNonQuery(u"drop table ["_s + name + u']');
    }
}

bool TVqDBHelper::IsValid(const TDBTableField &field, const QString &value)
{
    const qsizetype length = value.size();
    if (length < field.MinSize)
        return false;
    if (length == 0 && field.MinSize == -1)
        return true;
    if (field.Rule.isEmpty())
        return true;
    return RegexAcceptsValue(field.Rule, value);
}

int TVqDBHelper::AddGroup(const QString &directory, const QString &path, QStringList &known)
{
    auto access = Instance()->Data()->CreateDatabaseAccess();
    if (path.isEmpty() || known.contains(path, Qt::CaseInsensitive))
        return 0;
    QStringList paths{path};
    ExpandPathList(paths);
    int inserted = 0;
    for (const QString &p : std::as_const(paths)) {
        if (known.contains(p, Qt::CaseInsensitive))
            continue;
        inserted += access->ExecuteNonQuery(u"insert into 常量信息表(隶属目录, 常量取值) values("_s + QuotedStr(directory) +
                                            u", "_s + QuotedStr(p) + u')');
        known.append(p);
    }
    access->ExecuteNonQuery(u"update 常量信息表 set 排列次序 = 记录编号 where 排列次序 = 0 and 隶属目录 = "_s +
                            QuotedStr(directory));
    return inserted;
}

QString TVqDBHelper::ExcelConnectionString(const QString &workbook)
{
    const QString ext = QFileInfo(workbook).suffix().toLower();
    if (ext == u"xls"_s)
        return u"Provider=Microsoft.Jet.Oledb.4.0; Data Source=\"%1\"; Extended Properties=\"Excel 8.0; HDR=NO; "
               "IMEX=1\";"_s.arg(workbook);
    if (ext == u"xlsx"_s)
        return u"Provider=Microsoft.Ace.Oledb.12.0; Data Source=\"%1\"; Extended Properties=\"Excel 12.0 "
               "Xml;HDR=NO;IMEX=1\";"_s.arg(workbook);
    throw EDBError(u"不支持的文件类型: "_s + workbook);
}

// The sheet dialog numbers the sheets of its own list, which leaves out the
// names holding "_"; the conversion walks every table of the workbook. The
// chosen position is taken to the same sheet in the full list, so that the
// conversion starts at the sheet the user chose.
qsizetype FirstSheetToConvert(const QStringList &tables, int position)
{
    if (position <= 0)
        return 0;
    QStringList shown = tables;
    shown.removeIf([](const QString &name) { return name.contains(u'_'); });
    if (position >= shown.size())
        return tables.size();
    return tables.indexOf(shown.at(position));
}

QString TVqDBHelper::ConvertXlsToTxt(const QString &workbook)
{
    const QString temp = tempFolder();
    QDir().mkpath(temp);
    const QFileInfo info(vq::platform::nativePath(workbook));
    const QString result = temp + info.completeBaseName() + u".txt"_s;
    QFile out(result);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDBError(u"无法创建文件: "_s + result);
    QFile::remove(temp + u"schema.ini"_s);
    const QString connection = ExcelConnectionString(workbook);
    auto access = Instance()->Data()->CreateDatabaseAccess({u"conn="_s + connection});
    QStringList sheets;
    access->Engine()->GetTables(u"TABLE"_s, sheets);
    for (qsizetype i = qMax(0, int(SheetStartIndex)); i < sheets.size(); ++i) {
        const QString &sheet = sheets.at(i);
        const QString name = sheet + u".txt"_s;
        if (name.contains(u"$_"_s))
            continue;
        const QString part = temp + name;
        QFile::remove(part);
        access->ExecuteNonQuery(u"select * into "_s + OutsideTable(u"Text"_s, temp, name) + u" from ["_s
                                + QString(sheet).replace(u']', u"]]"_s) + u']');
        QFile in(part);
        if (in.open(QIODevice::ReadOnly))
            out.write(in.readAll());
        in.close();
        QFile::remove(part);
    }
    out.close();
    return result;
}

void TVqDBHelper::GetTableNamesFromAdo(const QString &connection, QStringList &list)
{
    auto access = Instance()->Exts()->CreateDatabaseAccess({u"conn="_s + connection});
    list.clear();
    access->Engine()->GetTables(u"TABLE"_s, list);
    list.removeIf([](const QString &name) { return name.contains(u'_'); });
}

void TVqDBHelper::GetFiledNamesFromAdo(const QString &connection, const QString &table, QStringList &list)
{
    auto access = Instance()->Exts()->CreateDatabaseAccess({u"conn="_s + connection});
    list.clear();
    access->Engine()->GetTableFields(table, list);
}

} // namespace vq::db
