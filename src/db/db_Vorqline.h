// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's schema (eleven tables in "data.mdb" and "logs.mdb") and
// TVqDBHelper, the one access point through which windows and threads reach
// the current user's two database files.

#include "db_Access.h"
#include "db_Builder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace vq::db {

// "基础数据库" "data.mdb": 0 "字段控制表", 1 "常量目录表", 2 "常量信息表",
// 3 "名片信息表", 4 "短语信息表".
extern TDBDatabase BaseDatabase;
// "日志数据库" "logs.mdb": 0 "短信发送表", 1 "短信接收表", 2 "系统操作表",
// 3 "SMS记录表", 4 "彩信发送表", 5 "短信回复表".
extern TDBDatabase LogDatabase;

// Positions of the tables in their database record (other units reach a
// table's record by them).
enum BaseTableIndex { BT_FIELDS = 0, BT_CONSTDIRS = 1, BT_CONSTS = 2, BT_CARDS = 3, BT_PHRASES = 4 };
enum LogTableIndex {
    LT_SMSSENT = 0, LT_SMSRECEIVED = 1, LT_OPERATIONS = 2, LT_SMSRECORDS = 3, LT_MMSSENT = 4, LT_REPLIES = 5
};
inline const TDBTable &BaseTables(int index) { return BaseDatabase.Tables.at(index); }
inline const TDBTable &LogTables(int index) { return LogDatabase.Tables.at(index); }

// Position of the first sheet ConvertXlsToTxt converts, in the workbook's
// full list of tables (the engine's GetTables "TABLE"); set by the
// one-to-one sheet dialog.
extern std::atomic<int> SheetStartIndex;

// The position in the workbook's full list of tables of a position in the
// sheet dialog's list (the list of GetTableNamesFromAdo, which leaves out
// names with "_"): what a dialog showing that list stores in SheetStartIndex.
qsizetype FirstSheetToConvert(const QStringList &tables, int position);

// The file under the program folder that keeps the schema version.
inline constexpr const char16_t *SchemaVersionFile = u"data/update.ini";

class TVqDBHelper
{
public:
    // The helper of the current per-user folder and outside-source extension.
    // There is one per (folder, extension) for the life of the process, so
    // callers never free it and may keep it (or one of its managers) as long
    // as they like; after a user switch the next call gives the new user's.
    static TVqDBHelper *Instance();
    // A helper of the caller's own, for work that attaches a log list (the
    // login's Start and Update), so that no other caller logs into it.
    static std::unique_ptr<TVqDBHelper> Create();

    ~TVqDBHelper();
    TVqDBHelper(const TVqDBHelper &) = delete;
    TVqDBHelper &operator=(const TVqDBHelper &) = delete;

    TDBDatabaseManager *Logs() const { return FLogs.get(); }
    TDBDatabaseManager *Data() const { return FData.get(); }
    TDBDatabaseManager *Exts() const { return FExts.get(); }

    // Attaches one log list to all three managers.
    void AttachLog(TDBLogList *log);

    // What Start does with a database file that is not there.
    enum class MissingFile {
        // The login's start: builds it (template copy or new file); a file
        // missing from a folder the user has worked in is told.
        Make,
        // A start while the program runs (the contact search, a restore):
        // the file vanished; it is not made again, the start fails naming it.
        Refuse,
    };
    // Which files a start reviews: a window that needs only the address
    // book's file does not fail over the log file.
    enum class Files { Both, AddressBook };
    // Builds (archive, template copy or new file) and reviews both files.
    // The failure of one file does not keep the other from its review; the
    // failures (each naming its file and the cause) are raised together at
    // the end as one EDBError. An empty file is one that lost its rows: at
    // the login's start it is made again, told where the user has worked
    // before; while the program runs its opening fails, naming it.
    void Start(MissingFile missing = MissingFile::Make, Files files = Files::Both);
    // Migrates both files to the schema version "1001" kept in
    // "data/update.ini" (the version step itself runs only when both are
    // reviewed).
    void Update(Files files = Files::Both);
    // The database files whose pages fail SQLite's check (damaged, or no
    // database any more), looked at for at most `msecs` in all: a check cut
    // short by the bound counts as sound. Each as its path.
    QStringList DamagedFiles(int msecs) const;
    // The two files' paths (main thread), and the check of DamagedFiles over
    // them, on any thread: each file gets a connection of the calling
    // thread's own. `stop`, asked along the way, cuts the check short as the
    // bound does (nothing said).
    QStringList DatabaseFiles() const;
    static QStringList DamagedAmong(const QStringList &paths, int msecs, const std::function<bool()> &stop = {});
    // Test seam: runs on the checking thread before each DamagedAmong looks
    // at its files (empty: nothing).
    static void SetDamageCheckHold(std::function<void()> hold);

    // Whether the value may be stored in the field: its length against
    // MinSize (-1: may be empty), then the field's rule.
    static bool IsValid(const TDBTableField &field, const QString &value);
    // Adds a group path and its missing parent paths under the directory of
    // "常量信息表"; returns the rows inserted.
    static int AddGroup(const QString &directory, const QString &path, QStringList &known);
    // Writes the sheets of a workbook from SheetStartIndex on into one text
    // file in the temp folder and returns its name.
    static QString ConvertXlsToTxt(const QString &workbook);
    static void GetTableNamesFromAdo(const QString &connection, QStringList &list);
    static void GetFiledNamesFromAdo(const QString &connection, const QString &table, QStringList &list);

    // The connection strings of the two workbook kinds.
    static QString ExcelConnectionString(const QString &workbook);

private:
    TVqDBHelper();

    std::unique_ptr<TDBDatabaseManager> FLogs;
    std::unique_ptr<TDBDatabaseManager> FData;
    std::unique_ptr<TDBDatabaseManager> FExts;
};

} // namespace vq::db
