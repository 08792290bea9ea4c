// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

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
//   SQLITE_BUSY, SQLITE_LOCKED  "正被其他程序使用" (another copy of the program,
//                    a backup tool holding the file)
// Any other code is a statement's own failure: the text is empty, and the
// caller keeps SQLite's (or the provider's) message.
QString SqliteFileErrorMessage(int code, int systemError, const QString &file);
// Whether a system error number is a refusal to write that the user can act
// on: a full disk (or quota), no permission, a file system read only.
bool IsWriteRefusal(int systemError);
// The same for the last failure on a connection; a write refused on a
// connection opened for reading only says the cause the opening met.
QString SqliteFileErrorMessage(sqlite3 *db, const QString &file);
// A connection to `file` opened for reading only because the file could not
// be written (`code`, `systemError`: that failure): its writes say so, a full
// disk as a full disk. Forgotten when the connection closes. The file is
// noted for TakeReadOnlyFiles.
void RememberWriteCause(sqlite3 *db, const QString &file, int code, int systemError);
// Notes `file` for TakeReadOnlyFiles as one that cannot be written for that
// cause (a full disk found before any write failed).
void NoteUnwritableFile(const QString &file, int code, int systemError);
void ForgetWriteCause(sqlite3 *db);
// The database files opened for reading only since the last call, each as
// why it cannot be written ("无法写入数据库文件 '…'：磁盘已满。") and what
// that keeps from being saved; the login's start says them once.
QStringList TakeReadOnlyFiles();
// The last failure on a connection as it is raised: the file's failure in
// the user's words (naming the connection's main file), a statement nested
// beyond SQLite's reach in words too, else SQLite's text.
QString SqliteErrorText(sqlite3 *db);

// A table of the program's databases by what the user knows it as, then
// its own name ("通讯录（名片信息表）"); any other table by its name alone.
QString TableInUserWords(const QString &table);
// Whether the table is one of the address book's file ("data.mdb", BaseDatabase), which
// "通讯录 → 还原数据" restores; the log file's tables are in no backup.
bool IsAddressBookTable(const QString &table);
// Where the rows of a lost table may come from: for the address book's
// tables the menu command "通讯录 → 还原数据", for the others that no
// backup holds them.
QString RestoreHint(bool addressBook);
// A table that a database file lacks, met while the program runs: the
// file, the table in the user's words, that its rows are gone and the way
// to restore them. A table that is none of the program's is named as it is.
QString MissingTableMessage(const QString &file, const QString &table);
// What a database file of the user's holds, in the user's words: the
// address book's "通讯录、分组和常用短语", the log file's "发送和接收记录".
QString DatabaseFileInUserWords(bool addressBook);
// A database file of the user's that vanished while the program runs: the
// file, what it held and the way to restore it.
QString MissingFileMessage(const QString &file, bool addressBook);
// A database file that is empty (0 bytes): for a file of the user's (in his
// folder), said as one that is gone, with what it held and the way to
// restore it.
QString EmptyFileMessage(const QString &file);
// A database file that is not there: for a file of the user's, said as
// MissingFileMessage (what it held, the way to restore it); else "找不到文件".
QString NoFileMessage(const QString &file);
// What a database file that can only be read keeps from being saved: the
// address book's changes, or the send records (so sends are refused).
QString ReadOnlyConsequence(const QString &file);

} // namespace vq::db
