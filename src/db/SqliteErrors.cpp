// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteErrors.h"

#include "WholeFile.h"

#include <sqlite3.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace vq::db {

QString SqliteFileErrorMessage(int code, int systemError, const QString &file)
{
    // A system cause that the user can act on; anything else is a disk error.
    auto diskCause = [&](const QString &otherwise) {
        switch (systemError) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EACCES:
        case EPERM:
#ifdef EROFS
        case EROFS:
#endif
            return platform::FileErrorCause(systemError);
        default:
            return otherwise;
        }
    };
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return u"无法写入数据库文件 '%1'：磁盘已满。"_s.arg(file);
    case SQLITE_READONLY:
        return u"无法写入数据库文件 '%1'：没有写入权限。"_s.arg(file);
    case SQLITE_IOERR:
        return u"读写数据库文件 '%1' 时出错：%2。"_s.arg(file, diskCause(u"磁盘读写错误"_s));
    case SQLITE_CANTOPEN:
        return u"无法打开数据库文件 '%1'：%2。"_s.arg(
            file, systemError ? platform::FileErrorCause(systemError) : u"文件不存在或没有读写权限"_s);
    case SQLITE_NOTADB:
        return u"文件 '%1' 不是有效的数据库文件。"_s.arg(file);
    case SQLITE_CORRUPT:
        return u"数据库文件 '%1' 已损坏。"_s.arg(file);
    default:
        return {};
    }
}

QString SqliteFileErrorMessage(sqlite3 *db, const QString &file)
{
    if (!db)
        return {};
    return SqliteFileErrorMessage(sqlite3_extended_errcode(db), sqlite3_system_errno(db), file);
}

QString SqliteErrorText(sqlite3 *db)
{
    if (!db)
        return u"out of memory"_s;
    const QString file = QString::fromUtf8(sqlite3_db_filename(db, "main"));
    const QString mapped = SqliteFileErrorMessage(db, file);
    return mapped.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : mapped;
}

} // namespace vq::db
