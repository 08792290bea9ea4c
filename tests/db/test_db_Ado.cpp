// SPDX-License-Identifier: GPL-3.0-or-later
// The ADO and Access engines over the layer: row delivery, schema listings,
// maintenance actions and the files they refuse.
#include "AppSchemaFixture.h"
#include "DbTestUtil.h"
#include "db_Ado.h"
#include "db_sqlite3.h"
#include "FailingDisk.h"
#include "SqliteErrors.h"

#include "TestProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

class AdoEngineTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        file = folder.file(u"data.mdb"_s);
        vq::test::createAppDatabase(file);
        engine.Open({u"engine=.mdb"_s, u"conn="_s + AccessConnectionString(file)});
    }
    QString file;
    TDBAccessEngine engine;
};

TEST_F(AdoEngineTest, RowDeliveryCountsAndStops)
{
    EXPECT_EQ(engine.ExecuteQuery(u"select * from 名片信息表"_s, [](void *, const QStringList &) {
        ADD_FAILURE() << "no row expected";
        return false;
    }),
              0);
    for (int i = 0; i < 3; ++i)
        engine.ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码) values('n%1', '1')"_s.arg(i));
    QList<QStringList> seen;
    auto keep = [&](void *sender, const QStringList &row) {
        EXPECT_EQ(sender, &seen);
        seen.append(row);
        return false;
    };
    EXPECT_EQ(engine.ExecuteQuery(u"select 记录编号, 姓名, null as 空 from 名片信息表"_s, keep, &seen), 3);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.first(), QStringList({u"记录编号=1"_s, u"姓名=n0"_s, u"空="_s}));
    EXPECT_EQ(engine.ExecuteQuery(u"select * from 名片信息表"_s, [](void *, const QStringList &) { return true; }), 1);
    EXPECT_EQ(engine.ExecuteQuery(u"select * from 名片信息表"_s), 3);
    EXPECT_EQ(engine.ExecuteNonQuery(u"update 名片信息表 set 生日提醒 = 1"_s), 3);
    EXPECT_EQ(engine.GetLastRowId(u"名片信息表"_s), 3);
}

TEST_F(AdoEngineTest, SchemaListings)
{
    QStringList tables;
    engine.GetTables(u"TABLE"_s, tables);
    EXPECT_EQ(tables.size(), 11);
    EXPECT_TRUE(tables.contains(u"短信发送表"_s));
    EXPECT_FALSE(tables.contains(u"sqlite_sequence"_s));

    QStringList user, system, lower;
    engine.LoadTables({u"TABLE"_s, u"SYSTEM TABLE"_s}, {&user, &system});
    EXPECT_EQ(user.size(), 11);
    EXPECT_EQ(system, QStringList{u"sqlite_sequence"_s});
    engine.LoadTables({u"table"_s}, {&lower});
    EXPECT_TRUE(lower.isEmpty()); // the type compares exactly

    QStringList fields{u"stale"_s};
    engine.GetTableFields(u"短语信息表"_s, fields);
    EXPECT_EQ(fields, QStringList({u"记录编号"_s, u"所属类别"_s, u"短语内容"_s, u"录入时间"_s}));

    QStringList names, columns;
    engine.GetTableIndexes(u"字段控制表"_s, names, columns);
    EXPECT_EQ(names, QStringList({u"PrimaryKey"_s, u"fieldname"_s, u"fieldname"_s}));
    EXPECT_EQ(columns, QStringList({u"记录编号"_s, u"隶属表名"_s, u"字段名称"_s}));

    QString pk, pkName;
    EXPECT_TRUE(engine.GetTablePrimaryKey(u"名片信息表"_s, pk, pkName));
    EXPECT_EQ(pk, u"记录编号\r\n"_s);
    EXPECT_EQ(pkName, u"PrimaryKey\r\n"_s);
    engine.ExecuteNonQuery(u"create table 无键 (a integer)"_s);
    EXPECT_FALSE(engine.GetTablePrimaryKey(u"无键"_s, pk, pkName));
    EXPECT_TRUE(pk.isEmpty());
    EXPECT_TRUE(pkName.isEmpty());

    // what the schema builder does to drop obsolete columns
    engine.ExecuteNonQuery(u"alter table 名片信息表 add 旧 varchar(10) not null default ''"_s);
    engine.ExecuteNonQuery(u"insert into 名片信息表(姓名) values('x')"_s);
    engine.GetTablePrimaryKey(u"名片信息表"_s, pk, pkName);
    engine.ExecuteNonQuery(u"drop index "_s + pkName.trimmed() + u" on 名片信息表"_s);
    engine.ExecuteNonQuery(u"alter table 名片信息表 drop 旧"_s);
    engine.ExecuteNonQuery(u"insert into 名片信息表(姓名) values('y')"_s);
    EXPECT_EQ(engine.GetLastRowId(u"名片信息表"_s), 2);
}

TEST_F(AdoEngineTest, DialectHelpersAndUndefinedActions)
{
    EXPECT_EQ(engine.StrJoinOp(), u"+"_s);
    EXPECT_EQ(engine.StrLengthFunc(), u"len"_s);
    EXPECT_EQ(engine.StrSubstrFunc(), u"mid"_s);
    TDBAdoEngine plain;
    QStringList args{u"filename="_s + file};
    EXPECT_FALSE(plain.Invoke(u"Compact"_s, args));
    EXPECT_FALSE(engine.Invoke(u"Repair"_s, args));
}

TEST_F(AdoEngineTest, CompactKeepsDataAndReopens)
{
    for (int i = 0; i < 200; ++i)
        engine.ExecuteNonQuery(u"insert into 短信发送表(手机号码, 发送内容) values('1', '%1')"_s.arg(QString(200, u'x')));
    engine.ExecuteNonQuery(u"delete from 短信发送表 where 记录编号 > 10"_s);
    auto pages = [&] {
        QString count;
        engine.ExecuteQuery(u"PRAGMA page_count"_s, [&](void *, const QStringList &row) {
            count = row.first().section(u'=', 1);
            return true;
        });
        return count.toInt();
    };
    const int before = pages();
    // a second connection stays open while the file is compacted
    AdoConnection other;
    other.Open(AccessConnectionString(file));
    QStringList args{u"temppath="_s + folder.path(), u"password="_s, u"filename="_s + file};
    EXPECT_TRUE(engine.Invoke(u"Compact"_s, args));
    EXPECT_LT(pages(), before);
    EXPECT_EQ(engine.ExecuteQuery(u"select * from 短信发送表"_s), 10);
    EXPECT_EQ(vq::test::queryRows(other, u"select count(*) as n from 短信发送表"_s), QStringList{u"n=10"_s});
    EXPECT_TRUE(QDir(folder.path()).entryList({u"*.tmp*"_s}).isEmpty());
}

TEST_F(AdoEngineTest, CompactIntoAnotherFileAndEncrypt)
{
    const QString copy = folder.file(u"copy.mdb"_s);
    QStringList args{u"temppath="_s + folder.path(), u"newpassword=secret"_s, u"filename="_s + copy};
    EXPECT_TRUE(engine.Invoke(u"Encrypt"_s, args));
    EXPECT_EQ(infoValue(args, u"password"_s), u"secret"_s);
    AdoConnection c;
    c.Open(AccessConnectionString(copy));
    EXPECT_EQ(vq::test::queryRows(c, u"select count(*) as n from 常量信息表"_s), QStringList{u"n=4"_s});
}

TEST_F(AdoEngineTest, EngineWithoutConnectionFails)
{
    TDBAdoEngine none;
    none.Open({u"engine=ado"_s});
    EXPECT_THROW(none.ExecuteQuery(u"select 1"_s), EDBError);
    EXPECT_THROW(none.ExecuteNonQuery(u"delete from x"_s), EDBError);
    none.Close();
    none.Close();
}

TEST_F(AdoEngineTest, ForeignFilesGiveAnErrorNamingThem)
{
    struct Case
    {
        QString name;
        QByteArray content;
        const char16_t *expect;
    };
    QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    jet.append(QByteArray(2000, '\x01'));
    const Case cases[] = {
        {u"real.mdb"_s, jet, u"Jet"},
        {u"junk.mdb"_s, QByteArray("this is no database at all, just text....."), u"不是有效的数据库文件"},
        {u"missing.mdb"_s, QByteArray(), u"找不到文件"},
        {u"truncated.mdb"_s, QByteArray("SQLite format 3\0\x10\x00", 18), u"不是有效的数据库文件"},
    };
    for (const Case &c : cases) {
        const QString path = folder.file(c.name);
        if (!c.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        TDBAccessEngine e;
        try {
            e.Open({u"conn="_s + AccessConnectionString(path)});
            e.ExecuteQuery(u"select * from x"_s);
            ADD_FAILURE() << c.name.toStdString();
        } catch (const EDBError &err) {
            EXPECT_TRUE(err.message().contains(path)) << err.message().toStdString();
            EXPECT_TRUE(err.message().contains(QString::fromUtf16(c.expect))) << err.message().toStdString();
        }
    }
}

// A database file that fails says so in the user's words, naming the file
// and the cause; only a file that is none is called no database. The faults
// come from a file layer that fails on purpose (a full disk, a file that may
// not be written), at the open (where the write-ahead log is switched on)
// and on a connection that was open before.
TEST_F(AdoEngineTest, FileFailuresNameTheFileAndTheCause)
{
    using vq::test::DiskFault;
    enum class When { Open, Write, WriteSqliteEngine };
    struct Case {
        const char *name;
        DiskFault fault;
        When when;
        const char16_t *cause;
        bool wal = false;
    };
    const Case cases[] = {
        {"full disk at open", DiskFault::Full, When::Open, u"磁盘已满"},
        {"read-only at open", DiskFault::ReadOnly, When::Open, u"没有写入权限"},
        {"full disk on a write", DiskFault::Full, When::Write, u"磁盘已满"},
        // a file in the write-ahead log's mode opens read-only; its first write fails
        {"read-only on a write", DiskFault::ReadOnly, When::Open, u"没有写入权限", true},
        {"full disk, plain engine", DiskFault::Full, When::WriteSqliteEngine, u"磁盘已满"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // a file in the rollback journal's mode, where the open must write to
        // switch it to the write-ahead log
        const QString path = folder.file(u"logs.mdb"_s);
        QFile::remove(path);
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "create table t(x text)", nullptr, nullptr, nullptr), SQLITE_OK);
        if (c.wal) {
            ASSERT_EQ(sqlite3_exec(raw, "pragma journal_mode=wal", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close(raw);

        vq::test::FailingDisk disk;
        QString message;
        try {
            if (c.when == When::WriteSqliteEngine) {
                TDBSqlite3Engine e;
                e.Open({u"realFileName="_s + path});
                disk.fail(u"logs.mdb"_s, c.fault);
                e.ExecuteNonQuery(u"insert into t values('a')"_s);
            } else {
                TDBAccessEngine e;
                if (c.when == When::Open)
                    disk.fail(u"logs.mdb"_s, c.fault);
                e.Open({u"conn="_s + AccessConnectionString(path)});
                disk.fail(u"logs.mdb"_s, c.fault);
                e.ExecuteNonQuery(u"insert into t values('a')"_s);
            }
            ADD_FAILURE() << "no failure";
        } catch (const EDBError &e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf16(c.cause))) << message.toStdString();
        EXPECT_FALSE(message.contains(u"不是有效的数据库文件"_s)) << message.toStdString();
        disk.clear();
        // the file itself is sound
        TDBAccessEngine after;
        after.Open({u"conn="_s + AccessConnectionString(path)});
        EXPECT_EQ(after.ExecuteQuery(u"select * from t"_s), 0);
    }
}

namespace {

// A new database file at `path` that holds what `sql` makes.
void makeFile(const QString &path, const char *sql)
{
    QFile::remove(path);
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}

} // namespace

// A file whose log files cannot be made is read as one no one changes, which
// never looks at its log nor at what others write: it is read so only while
// nothing of this process writes it, and never when its log holds writes not
// yet carried into it. It shows what was written, or says it cannot.
TEST_F(AdoEngineTest, AFileReadAsUnchangingIsNeverReadStale)
{
    using vq::test::DiskFault;
    auto rows = [](TDBAccessEngine &e) { return e.ExecuteQuery(u"select * from t"_s); };
    auto make = [](const QString &path) { makeFile(path, "create table t(x text); insert into t values('a')"); };

    {
        SCOPED_TRACE("beside a connection that reads it as unchanging, nothing writes it");
        const QString path = folder.file(u"pinned.mdb"_s);
        make(path);
        vq::test::FailingDisk disk;
        disk.fail(u"pinned.mdb"_s, DiskFault::Full);
        TDBAccessEngine reader;
        reader.Open({u"conn="_s + AccessConnectionString(path)});
        EXPECT_EQ(rows(reader), 1);
        disk.clear(); // space again
        {
            TDBAccessEngine writer;
            writer.Open({u"conn="_s + AccessConnectionString(path)});
            try {
                writer.ExecuteNonQuery(u"insert into t values('b')"_s);
                ADD_FAILURE() << "written beside a reader that cannot see it";
            } catch (const EDBError &e) {
                EXPECT_TRUE(e.message().contains(path) && e.message().contains(u"磁盘已满"_s))
                    << e.message().toStdString();
            }
            EXPECT_EQ(rows(writer), rows(reader));
        }
        reader.Close();
        // once no connection reads it so, it is written again
        TDBAccessEngine after;
        after.Open({u"conn="_s + AccessConnectionString(path)});
        after.ExecuteNonQuery(u"insert into t values('c')"_s);
        EXPECT_EQ(rows(after), 2);
    }
    {
        SCOPED_TRACE("a log holding writes not yet in the file");
        // a copy of the file and of its log taken while a connection holds
        // them: the copy's rows are partly in its log alone
        const QString path = folder.file(u"holder.mdb"_s);
        make(path);
        TDBAccessEngine holder;
        holder.Open({u"conn="_s + AccessConnectionString(path)});
        holder.ExecuteNonQuery(u"insert into t values('b')"_s);
        const QString copy = folder.file(u"stale.mdb"_s);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(QFile::copy(path + u"-wal"_s, copy + u"-wal"_s));
        ASSERT_GT(QFileInfo(copy + u"-wal"_s).size(), 0);
        vq::test::FailingDisk disk;
        disk.fail(u"stale.mdb"_s, DiskFault::ReadOnlyFolder);
        TDBAccessEngine reader;
        try {
            reader.Open({u"conn="_s + AccessConnectionString(copy)});
            EXPECT_EQ(rows(reader), 2) << "read without its log";
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.message().contains(copy) && e.message().contains(u"没有写入权限"_s))
                << e.message().toStdString();
        }
        disk.clear();
        reader.Close();
        // the copy, with its log, is whole
        TDBAccessEngine whole;
        whole.Open({u"conn="_s + AccessConnectionString(copy)});
        EXPECT_EQ(rows(whole), 2);
    }
}

// A file in use: a table that a statement still reads cannot be dropped
// (SQLite's "locked", as a file another program holds is "busy"): the
// message names the file and says it is in use, in the user's words.
TEST_F(AdoEngineTest, AFileInUseSaysSo)
{
    const QString path = folder.file(u"logs.mdb"_s);
    makeFile(path, "create table t(x text); insert into t values('a'), ('b')");
    TDBSqlite3Engine e;
    e.Open({u"realFileName="_s + path});
    QString message;
    try {
        e.ExecuteQuery(u"select * from t"_s, [&](void *, const QStringList &) {
            e.ExecuteNonQuery(u"drop table t"_s);
            return false;
        });
        ADD_FAILURE() << "no failure";
    } catch (const EDBError &err) {
        message = err.message();
    }
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"正被其他程序使用"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"locked"_s)) << message.toStdString();
}

// A file another connection holds for writing (another copy of the program,
// a backup tool) makes a write wait and then fail "busy": the same words,
// naming the file. (The engine's own wait is long; a connection that does
// not wait meets the same failure at once.)
TEST_F(AdoEngineTest, AFileAnotherConnectionHoldsForWritingSaysSo)
{
    const QString path = folder.file(u"logs.mdb"_s);
    QFile::remove(path);
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "create table t(x text); begin exclusive; insert into t values('a')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &writer), SQLITE_OK);
    sqlite3_busy_timeout(writer, 0);
    EXPECT_EQ(sqlite3_exec(writer, "insert into t values('b')", nullptr, nullptr, nullptr), SQLITE_BUSY);
    EXPECT_EQ(SqliteErrorText(writer), u"数据库文件 '%1' 正被其他程序使用，请稍后再试。"_s.arg(path));
    sqlite3_close(writer);
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

namespace {

// Whether another program would find the file held by this process's
// readers, asked from a process of its own: SQLite's readers hold a read
// lock on a range past the file's first gigabyte. Were it free, the other
// program would take the file for unused, end its write-ahead log and remove
// it under this process's connections, which would then miss what it wrote
// and damage the file with their own writes.
bool heldForOtherPrograms(const QString &file)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(file);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000002; // SQLite's shared range
        lock.l_len = 510;
        const bool held = fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        _exit(held ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

} // namespace

TEST_F(AdoEngineTest, OpeningAnotherConnectionKeepsTheFileHeldForOtherPrograms)
{
    EXPECT_EQ(engine.ExecuteQuery(u"select * from SMS记录表"_s), 0);
    ASSERT_TRUE(heldForOtherPrograms(file));
    {
        // a list's or a job's own connection, opened and closed meanwhile
        TDBAccessEngine other;
        other.Open({u"conn="_s + AccessConnectionString(file)});
        EXPECT_EQ(other.ExecuteNonQuery(u"insert into SMS记录表(手机号码) values('13800000001')"_s), 1);
        EXPECT_TRUE(heldForOtherPrograms(file)) << "while the other connection is open";
    }
    EXPECT_TRUE(heldForOtherPrograms(file)) << "after it closed";
    EXPECT_EQ(engine.ExecuteQuery(u"select * from SMS记录表"_s), 1);
}

TEST_F(AdoEngineTest, ThreadsWriteThroughTheirOwnConnections)
{
    // writers on two threads never fail on a lock the other holds for a moment
    std::atomic<int> failures = 0;
    auto writer = [&](int id) {
        try {
            TDBAccessEngine e;
            e.Open({u"conn="_s + AccessConnectionString(file)});
            for (int i = 0; i < 100; ++i)
                e.ExecuteNonQuery(u"insert into SMS记录表(手机号码) values('%1')"_s.arg(id));
        } catch (...) {
            ++failures;
        }
    };
    QThread *a = QThread::create(writer, 1);
    QThread *b = QThread::create(writer, 2);
    a->start();
    b->start();
    for (int i = 0; i < 50; ++i)
        engine.ExecuteQuery(u"select count(*) from SMS记录表"_s);
    a->wait();
    b->wait();
    delete a;
    delete b;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(engine.ExecuteQuery(u"select * from SMS记录表"_s), 200);
}

TEST_F(AdoEngineTest, AReaderNeverHoldsUpAWriter)
{
    for (int i = 0; i < 50; ++i)
        engine.ExecuteNonQuery(u"insert into SMS记录表(手机号码) values('%1')"_s.arg(i));
    // a list load that is still delivering its rows
    AdoConnection reader;
    reader.Open(AccessConnectionString(file));
    auto rows = reader.Execute(u"select * from SMS记录表"_s);
    ASSERT_FALSE(rows->Eof());
    rows->MoveNext();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(engine.ExecuteNonQuery(u"update SMS记录表 set 处理状态 = 2 where 记录编号 = 1"_s), 1);
    EXPECT_LT(timer.elapsed(), 2000);
    int seen = 1;
    for (; !rows->Eof(); rows->MoveNext())
        ++seen;
    EXPECT_EQ(seen, 50);
}

TEST_F(AdoEngineTest, WritingWhileReadingOnTheSameConnection)
{
    // the poller's pattern: mark each row while the query still delivers rows,
    // while another connection keeps writing
    for (int i = 0; i < 20; ++i)
        engine.ExecuteNonQuery(u"insert into SMS记录表(手机号码) values('%1')"_s.arg(i));
    AdoConnection poller;
    poller.Open(AccessConnectionString(file));
    auto rs = poller.Execute(u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s);
    int seen = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        engine.ExecuteNonQuery(u"insert into SMS记录表(手机号码) values('new')"_s);
        vq::test::execute(poller, u"update SMS记录表 set 处理状态 = 1 where 记录编号 ="_s + rs->Text(0));
        ++seen;
    }
    EXPECT_EQ(seen, 20);
    EXPECT_EQ(vq::test::queryRows(poller, u"select count(*) as n from SMS记录表 where 处理状态 = 1"_s),
              QStringList{u"n=20"_s});
    // a record set outlives its connection's close with the rows it had
    auto open = poller.Execute(u"select 记录编号 from SMS记录表 where 记录编号 <= 3"_s);
    poller.Close();
    int left = 0;
    for (; !open->Eof(); open->MoveNext())
        ++left;
    EXPECT_EQ(left, 3);
}

TEST_F(AdoEngineTest, TransactionsCommitOrRollBack)
{
    AdoConnection c;
    c.Open(AccessConnectionString(file));
    c.BeginTrans();
    for (int i = 0; i < 10; ++i)
        vq::test::execute(c, u"insert into 短语信息表(短语内容) values('%1')"_s.arg(i));
    c.RollbackTrans();
    EXPECT_EQ(engine.ExecuteQuery(u"select * from 短语信息表"_s), 0);
    c.BeginTrans();
    vq::test::execute(c, u"insert into 短语信息表(短语内容) values('x')"_s);
    c.CommitTrans();
    EXPECT_EQ(engine.ExecuteQuery(u"select * from 短语信息表"_s), 1);
}

TEST(AdoConnectionString, Parsing)
{
    const auto p = parseConnectionString(
        u"Provider=Microsoft.Jet.Oledb.4.0; Data Source=\"C:\\a;b\\x.xls\"; Extended Properties=\"Excel 8.0; HDR=NO; IMEX=1\";"_s);
    EXPECT_EQ(p.value(u"provider"_s), u"Microsoft.Jet.Oledb.4.0"_s);
    EXPECT_EQ(p.value(u"data source"_s), u"C:\\a;b\\x.xls"_s);
    EXPECT_EQ(p.value(u"extended properties"_s), u"Excel 8.0; HDR=NO; IMEX=1"_s);
}

} // namespace
