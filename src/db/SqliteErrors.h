// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct sqlite3;

namespace vq::db {

// The one place where a failure of a database file becomes the user's words,
// naming the file and the cause. `code` is SQLite's result code (primary or
// extended), `systemError` the system's error number behind it (0: none):
//   SQLITE_FULL      "磁盘已满"
//   SQLITE_READONLY  "没有写入权限"
//   SQLITE_IOERR     the system's cause (a full disk, no permission), else a disk error
//   SQLITE_CANTOPEN  the file cannot be opened, with the system's cause
//   SQLITE_NOTADB    "不是有效的数据库文件" (only here: the file really is none)
//   SQLITE_CORRUPT   the file is damaged
// Any other code is a statement's own failure: the text is empty, and the
// caller keeps SQLite's (or the provider's) message.
QString SqliteFileErrorMessage(int code, int systemError, const QString &file);
// The same for the last failure on a connection.
QString SqliteFileErrorMessage(sqlite3 *db, const QString &file);
// The last failure on a connection as it is raised: the file's failure in
// the user's words (naming the connection's main file), else SQLite's text.
QString SqliteErrorText(sqlite3 *db);

} // namespace vq::db
