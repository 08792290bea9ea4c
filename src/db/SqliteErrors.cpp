// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteErrors.h"

#include "ProgramFolder.h"
#include "WholeFile.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

#include <cerrno>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::db {

// Takes an errno value; 0 and any number not listed give false, so SqliteFileErrorMessage then
// keeps its general disk error wording.
bool IsWriteRefusal(int systemError)
{
    switch (systemError) {
    case ENOSPC:
#ifdef EDQUOT
    // Not every system defines this number or EROFS, hence the guards around both.
    case EDQUOT:
#endif
    case EACCES:
    case EPERM:
#ifdef EROFS
    case EROFS:
#endif
        return true;
    default:
        return false;
    }
}

namespace {

// Which of the user's own database files `file` is: the address book's
// (true) or the records' (false). Only those held his records; a file of
// that name elsewhere (a backup chosen to restore) holds no one's.
std::optional<bool> UsersDatabaseFile(const QString &file)
{
    const QFileInfo info(file);
    // Folders are compared as absolute path text, exactly and without following symbolic links;
    // the file name below is compared without regard to case.
    if (info.absolutePath() != QDir(platform::nativePath(UserDataPath())).absolutePath())
        return std::nullopt;
    for (const bool addressBook : {true, false}) {
        if (info.fileName().compare((addressBook ? BaseDatabase : LogDatabase).Filename, Qt::CaseInsensitive) == 0)
            return addressBook;
    }
    return std::nullopt;
}

// The words after a file's name that say what it holds, for the user's own
// files: "（通讯录、分组和常用短语）".
QString HeldWords(const QString &file)
{
    // The optional is tested for holding a value, not for the value itself: the records' file
    // gives false inside a filled optional and still gets its words.
    const std::optional<bool> addressBook = UsersDatabaseFile(file);
    return addressBook ? u'（' + DatabaseFileInUserWords(*addressBook) + u'）' : QString();
}

} // namespace

QString SqliteFileErrorMessage(int code, int systemError, const QString &file)
{
    // A system cause that the user can act on; anything else is a disk error.
    auto diskCause = [&](const QString &otherwise) {
        return IsWriteRefusal(systemError) ? platform::FileErrorCause(systemError) : otherwise;
    };
    const QString held = HeldWords(file);
    // An extended code carries its primary code in the low byte: SQLITE_IOERR_WRITE is 778
    // (0x30A), and 0x30A & 0xFF is 10, SQLITE_IOERR.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        // Both texts go in with one arg call, so a "%2" that happens to stand in the path is not
        // taken for a placeholder.
        return u"无法写入数据库文件 '%1'%2：磁盘已满。"_s.arg(file, held);
    // Only two causes can be named here, a read-only file system or missing permission; any other
    // system error is worded as the latter. A full disk must therefore come in as SQLITE_FULL,
    // which NoteUnwritableFile and the connection overload see to.
    case SQLITE_READONLY:
        // SQLite opens a file on a read-only mount for reading without a
        // word: the mount is looked at.
        return u"无法写入数据库文件 '%1'%2：%3。"_s.arg(
            file, held, platform::FileErrorCause(
#ifdef EROFS
                      systemError == EROFS || platform::OnReadOnlyFileSystem(file) ? EROFS :
#endif
                                                                                   EACCES));
    case SQLITE_IOERR:
        return u"读写数据库文件 '%1'%2 时出错：%3。"_s.arg(file, held, diskCause(u"磁盘读写错误"_s));
    case SQLITE_CANTOPEN:
        // Any system error is worded here, not just the write refusals that diskCause lets
        // through.
        return u"无法打开数据库文件 '%1'%2：%3。"_s.arg(
            file, held, systemError ? platform::FileErrorCause(systemError) : u"文件不存在或没有读写权限"_s);
    case SQLITE_NOTADB:
        return u"文件 '%1'%2 不是有效的数据库文件。"_s.arg(file, held);
    case SQLITE_CORRUPT:
        return u"数据库文件 '%1'%2 已损坏。"_s.arg(file, held);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"数据库文件 '%1'%2 正被其他程序使用，请稍后再试。"_s.arg(file, held);
    default:
        // The empty text is a signal: SqliteErrorText goes on to SQLite's own message when it gets
        // one.
        return {};
    }
}

namespace {

// Guards both fullDiskConnections() and readOnlyFiles(), whose accessors do not lock, so callers
// hold it. It is not recursive: a function holding it must not call another that takes it.
std::mutex g_writeCausesLock;
// The connections opened for reading only on a full disk.
QSet<sqlite3 *> &fullDiskConnections()
{
    // Connections are kept by address alone and never used through it.
    static QSet<sqlite3 *> set;
    return set;
}

bool isFullDisk(int code, int systemError)
{
#ifdef EDQUOT
    // A used-up quota counts as a full disk whatever the result code says.
    if (systemError == EDQUOT)
        return true;
#endif
    return (code & 0xFF) == SQLITE_FULL || systemError == ENOSPC;
}

// The files noted by RememberWriteCause, with why they cannot be written.
QMap<QString, QString> &readOnlyFiles()
{
    // Keyed by absolute path, so a file noted twice keeps only its latest cause, and the list
    // comes out in path order.
    static QMap<QString, QString> files;
    return files;
}

} // namespace

void NoteUnwritableFile(const QString &file, int code, int systemError)
{
    // Whatever is not a full disk is worded as read-only: SQLITE_CANTOPEN with ENOSPC becomes
    // SQLITE_FULL, but with EACCES it becomes SQLITE_READONLY.
    const bool full = isFullDisk(code, systemError);
    // Built before locking, since wording the cause may query the file system.
    const QString why = SqliteFileErrorMessage(full ? SQLITE_FULL : SQLITE_READONLY, systemError, file)
                        + ReadOnlyConsequence(file);
    std::lock_guard lock(g_writeCausesLock);
    readOnlyFiles().insert(QFileInfo(file).absoluteFilePath(), why);
}

void RememberWriteCause(sqlite3 *db, const QString &file, int code, int systemError)
{
    // Has to come before the lock below, because it takes the same mutex itself.
    NoteUnwritableFile(file, code, systemError);
    if (!isFullDisk(code, systemError)) // else a refused write says its cause as it is
        return;
    std::lock_guard lock(g_writeCausesLock);
    fullDiskConnections().insert(db);
}

QStringList TakeReadOnlyFiles()
{
    // Copying and clearing under one lock means a file noted meanwhile by another thread is
    // neither lost nor reported twice.
    std::lock_guard lock(g_writeCausesLock);
    const QStringList why = readOnlyFiles().values();
    readOnlyFiles().clear();
    return why;
}

void ForgetWriteCause(sqlite3 *db)
{
    // Needed at closing because a later connection may get the same address and would inherit the
    // full-disk wording. Removing a connection that was not remembered does nothing.
    std::lock_guard lock(g_writeCausesLock);
    fullDiskConnections().remove(db);
}

QString SqliteFileErrorMessage(sqlite3 *db, const QString &file)
{
    if (!db)
        return {};
    // SQLite keeps only the latest failure, so this must be asked before another call on the
    // connection replaces it.
    const int code = sqlite3_extended_errcode(db);
    if ((code & 0xFF) == SQLITE_READONLY) {
        std::lock_guard lock(g_writeCausesLock);
        // SQLite reports just "read only" for such a connection, so the remembered cause replaces
        // both code and system error. The overload called here takes no lock, so calling it while
        // holding this one cannot deadlock.
        if (fullDiskConnections().contains(db))
            return SqliteFileErrorMessage(SQLITE_FULL, ENOSPC, file);
    }
    return SqliteFileErrorMessage(code, sqlite3_system_errno(db), file);
}

QString SqliteErrorText(sqlite3 *db)
{
    // sqlite3_open leaves a null handle when it cannot allocate the connection.
    if (!db)
        return u"out of memory"_s;
    const QString file = QString::fromUtf8(sqlite3_db_filename(db, "main"));
    const QString mapped = SqliteFileErrorMessage(db, file);
    if (!mapped.isEmpty())
        return mapped;
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // A statement beyond what SQLite reads (nested too deep, too many terms):
    // said in the user's words, as the dialect's own reader says it.
    if (message == u"parser stack overflow"_s || message.startsWith(u"Expression tree is too large"_s)
        || message.startsWith(u"too many terms in compound SELECT"_s) || message == u"too many SQL variables"_s)
        return u"语句太复杂,数据库无法执行(嵌套太深或条件太多)"_s;
    return message;
}

QString TableInUserWords(const QString &table)
{
    // Looked up by exact name: a table spelled in another case comes back unchanged, though
    // IsAddressBookTable would still match it.
    static const QHash<QString, QString> words{
        {STableFields, u"自定义字段"_s},       {STableConstDirs, u"分类目录"_s},
        {STableConsts, u"通讯录分组和短语分类"_s}, {STableCards, u"通讯录"_s},
        {STablePhrases, u"常用短语"_s},         {STableSmsSent, u"短信发送记录"_s},
        {STableSmsReceived, u"收信箱"_s},       {STableOperations, u"操作记录"_s},
        {STableSmsRecords, u"短信提醒记录"_s},  {STableReplies, u"自动回复"_s},
        {STableMmsSent, u"彩信发送记录"_s},
    };
    const QString word = words.value(table);
    return word.isEmpty() ? table : word + u'（' + table + u'）';
}

bool IsAddressBookTable(const QString &table)
{
    return std::any_of(BaseDatabase.Tables.cbegin(), BaseDatabase.Tables.cend(), [&](const TDBTable &t) {
        return t.Name.compare(table, Qt::CaseInsensitive) == 0;
    });
}

QString RestoreHint(bool addressBook)
{
    return addressBook ? u"如果有通讯录的备份文件，可以用菜单“通讯录 → 还原数据”恢复（通讯录、分组和常用短语）。"_s
                       : u"发送和接收记录不在通讯录的备份之内，无法用“还原数据”恢复。"_s;
}

QString MissingTableMessage(const QString &file, const QString &table)
{
    const QString words = TableInUserWords(table);
    // Known tables always gain words and brackets, so an unchanged name means the table is not one
    // of the program's.
    if (words == table)
        return u"文件 '%1' 中找不到数据表 '%2'。"_s.arg(file, table);
    return u"数据表丢失：数据文件 '%1' 中没有数据表 %2，其中原有的记录已经丢失。"_s.arg(file, words)
           + RestoreHint(IsAddressBookTable(table)) + u"重新启动程序时会重新建立为空表。"_s;
}

QString DatabaseFileInUserWords(bool addressBook)
{
    return addressBook ? u"通讯录、分组和常用短语"_s : u"发送和接收记录"_s;
}

QString MissingFileMessage(const QString &file, bool addressBook)
{
    // The folder is not checked here; the caller decides which of the two files is meant, as
    // NoFileMessage does through UsersDatabaseFile.
    return u"找不到数据库文件 '%1'（%2），它已被删除或移走。"_s.arg(file, DatabaseFileInUserWords(addressBook))
           + RestoreHint(addressBook) + u"重新启动程序时会重新建立为空文件。"_s;
}


QString EmptyFileMessage(const QString &file)
{
    if (const std::optional<bool> addressBook = UsersDatabaseFile(file))
        return u"数据库文件 '%1'（%2）是空文件（0 字节），其中原有的记录已经丢失。"_s.arg(
                   file, DatabaseFileInUserWords(*addressBook))
               + RestoreHint(*addressBook) + u"重新启动程序时会重新建立为空文件。"_s;
    return u"数据库文件 '%1' 是空文件（0 字节），其中没有任何记录。"_s.arg(file);
}

QString NoFileMessage(const QString &file)
{
    if (const std::optional<bool> addressBook = UsersDatabaseFile(file))
        return MissingFileMessage(file, *addressBook);
    return u"找不到文件 '%1'。"_s.arg(file);
}

QString ReadOnlyConsequence(const QString &file)
{
    // Goes by the file name alone, whatever the folder, unlike UsersDatabaseFile.
    const QString name = QFileInfo(file).fileName();
    if (name.compare(BaseDatabase.Filename, Qt::CaseInsensitive) == 0)
        return u"本次对通讯录、分组和常用短语的改动无法保存。"_s;
    if (name.compare(LogDatabase.Filename, Qt::CaseInsensitive) == 0)
        return u"发送记录无法保存，因此发送会被拒绝（没有发送记录的短信不会发出）。"_s;
    // NoteUnwritableFile appends this result, so for other files the cause stands alone.
    return {};
}

} // namespace vq::db
