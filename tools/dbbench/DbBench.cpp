// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run benchmark of the Access-dialect layer against raw SQLite, in one
// run on the same table and the same rows:
//   insert: the contacts in one transaction, one literal statement each,
//           through AdoConnection::Execute and through sqlite3_prepare/step
//           of the same texts (and, for reference, one prepared statement
//           with bound values);
//   list:   every contact through an AdoRecordset, a QString per cell, and
//           through sqlite3_step making the same QStrings.
// Usage: vq-dbbench [rows] (default 100000). Prints the times and ratios.
#include "AdoHelper.h"
#include "db_Ado.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// The table has nine columns. The inserts name eight and leave the counter column 记录编号 to the
// database, but "select *" returns it too, so a full listing has nine cells per contact. The check
// at the end of main multiplies by that 9, so a column added or dropped here must change it there.
const QString CreateContacts = u"create table 名片信息表(记录编号 counter primary key, 姓名 varchar(50), "
                               u"手机号码 varchar(50), 单位 varchar(100), 类别 varchar(50), 录入时间 datetime, "
                               u"修改时间 datetime, 阳历生日 datetime, 备注 memo)"_s;
const QString ListContacts = u"select * from 名片信息表"_s;

QString contactInsert(int i)
{
    // The first arg replaces both %1 markers, the second fills %2. For i = 42 the texts are 联系人42,
    // 13800000042 and 第42位: the number is padded with zeros to eight digits after 138. The bound
    // insert in main builds the same values by hand, so the two must change together.
    return u"insert into 名片信息表(姓名, 手机号码, 单位, 类别, 录入时间, 修改时间, 阳历生日, 备注) "
           u"values('联系人%1', '138%2', '某某公司', '客户', '2024-05-06', '2024-05-06 10:00:00', '1980-05-06', "
           u"'第%1位')"_s
        .arg(i)
        .arg(QString::number(i).rightJustified(8, u'0'));
}

// The best timings of two ways of doing the same work, in milliseconds, the
// two taking turns so that a busy machine slows both alike; `prepare` runs
// untimed before each.
std::pair<double, double> bestOfBoth(int runs, const std::function<void()> &prepareA, const std::function<void()> &a,
                                     const std::function<void()> &prepareB, const std::function<void()> &b)
{
    // Larger than any real timing, so the first run always replaces it.
    double msA = 1e300, msB = 1e300;
    auto time = [](const std::function<void()> &work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return timer.nsecsElapsed() / 1e6;
    };
    // The minimum is kept because other load on the machine can only add time to a run.
    for (int r = 0; r < runs; ++r) {
        prepareA();
        msA = std::min(msA, time(a));
        prepareB();
        msB = std::min(msB, time(b));
    }
    return {msA, msB};
}

// Takes the results of prepare, exec and step alike, so a finished step and a step with a row both
// pass. The message is read from db, which must be the connection the failing call used.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void rawExec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the lower bound turns into one row.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int runs = 3;
    QTemporaryDir dir;
    const QString layerFile = dir.filePath(u"layer.mdb"_s);
    const QString rawFile = dir.filePath(u"raw.mdb"_s);

    // Built before any timing, so making the texts counts against neither side.
    QStringList statements;
    statements.reserve(rows);
    for (int i = 0; i < rows; ++i)
        statements.append(contactInsert(i));

    // Both files hold the table the layer makes of the Access definition.
    AdoxCreateDatabase(AccessConnectionString(layerFile));
    {
        // This connection goes out of scope before the file is copied. In WAL mode fresh changes
        // can still sit in a side file while a connection is open, and the copy takes the main
        // file alone.
        auto c = CreateAdoConnection();
        c->Open(AccessConnectionString(layerFile));
        c->Execute(CreateContacts, nullptr, adExecuteNoRecords);
    }
    QFile::copy(layerFile, rawFile);

    auto layer = CreateAdoConnection();
    layer->Open(AccessConnectionString(layerFile));
    sqlite3 *raw = nullptr;
    // Without SQLITE_OPEN_CREATE a missing copy is an error, not a new empty database.
    check(sqlite3_open_v2(rawFile.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw);
    // the settings the layer gives its connections
    rawExec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");

    // Run untimed before each insert pass, so every pass starts from an empty table and the last
    // one leaves exactly one set of rows.
    auto emptyLayer = [&] { layer->Execute(u"delete from 名片信息表"_s, nullptr, adExecuteNoRecords); };
    auto emptyRaw = [&] { rawExec(raw, "delete from 名片信息表"); };

    const auto [layerInsert, rawInsert] = bestOfBoth(
        runs, emptyLayer,
        [&] {
            // Outside a transaction each insert would commit on its own, and the commits would
            // swamp the cost being compared.
            layer->BeginTrans();
            for (const QString &sql : std::as_const(statements))
                layer->Execute(sql, nullptr, adExecuteNoRecords);
            layer->CommitTrans();
        },
        emptyRaw,
        [&] {
            rawExec(raw, "begin immediate");
            for (const QString &sql : std::as_const(statements)) {
                // The conversion stays inside the timed loop because the layer is also handed a
                // QString.
                const QByteArray utf8 = sql.toUtf8();
                sqlite3_stmt *stmt = nullptr;
                check(sqlite3_prepare_v2(raw, utf8.constData(), int(utf8.size()), &stmt, nullptr), raw);
                check(sqlite3_step(stmt), raw);
                sqlite3_finalize(stmt);
            }
            rawExec(raw, "commit");
        });
    // Only the first timing is wanted here, so the second way and its preparation are empty.
    const double boundInsert = bestOfBoth(runs, emptyRaw, [&] {
        rawExec(raw, "begin immediate");
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = u"insert into 名片信息表(姓名, 手机号码, 单位, 类别, 录入时间, 修改时间, 阳历生日, 备注) "
                               u"values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s.toUtf8();
        check(sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr), raw);
        for (int i = 0; i < rows; ++i) {
            const QByteArray values[] = {(u"联系人"_s + QString::number(i)).toUtf8(),
                                         ("138" + QByteArray::number(i).rightJustified(8, '0')),
                                         u"某某公司"_s.toUtf8(), u"客户"_s.toUtf8(), "2024-05-06",
                                         "2024-05-06 10:00:00", "1980-05-06",
                                         (u"第"_s + QString::number(i) + u"位"_s).toUtf8()};
            // SQLite numbers parameters from 1, hence v + 1. SQLITE_TRANSIENT makes it copy the
            // bytes: bindings outlast sqlite3_reset, while the values array dies at the end of
            // each pass.
            for (int v = 0; v < 8; ++v)
                sqlite3_bind_text(stmt, v + 1, values[v].constData(), int(values[v].size()), SQLITE_TRANSIENT);
            check(sqlite3_step(stmt), raw);
            // Makes the statement ready to step again without preparing it anew.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        rawExec(raw, "commit");
    }, [] {}, [] {}).first;
    // The layer's table for the listing: the same rows in both files.
    emptyRaw();
    // Replaces the bound rows with those of the literal statements. The layer's file still holds
    // the rows of its last timed insert.
    rawExec(raw, "begin immediate");
    for (const QString &sql : std::as_const(statements))
        rawExec(raw, sql.toUtf8().constData());
    rawExec(raw, "commit");

    // Each cell adds 1, since a size is never negative; the test makes use of the string just
    // built. The counters are zeroed before each run, so they end with the count of the last run,
    // not a sum over all of them.
    qint64 layerCells = 0, rawCells = 0;
    const int listRuns = 3 * runs; // short and noisy: more runs
    const auto [layerList, rawList] = bestOfBoth(
        listRuns, [&] { layerCells = 0; },
        [&] {
            auto rs = layer->Execute(ListContacts);
            const int fields = rs->FieldCount();
            while (!rs->Eof()) {
                for (int f = 0; f < fields; ++f)
                    layerCells += rs->Text(f).size() >= 0;
                rs->MoveNext();
            }
        },
        [&] { rawCells = 0; },
        [&] {
            sqlite3_stmt *stmt = nullptr;
            const QByteArray sql = ListContacts.toUtf8();
            check(sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr), raw);
            const int fields = sqlite3_column_count(stmt);
            // An error ends this loop just as the last row does; the cell count checked below then
            // comes out short.
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int f = 0; f < fields; ++f) {
                    // The QString takes its own copy, as SQLite's text pointer is good only until
                    // the next step.
                    const QString cell = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(stmt, f)), sqlite3_column_bytes(stmt, f));
                    rawCells += cell.size() >= 0;
                }
            }
            sqlite3_finalize(stmt);
        });
    sqlite3_close(raw);

    // With 100000 rows each side must have read 900000 cells; otherwise the timings would compare
    // unequal work, and none are printed.
    if (layerCells != rawCells || layerCells != qint64(rows) * 9) {
        std::fprintf(stderr, "the two listings differ: %lld and %lld cells\n", (long long)layerCells,
                     (long long)rawCells);
        return 1;
    }
    std::printf("%d contacts, best of %d runs\n", rows, runs);
    std::printf("insert, one transaction: layer %.0f ms, raw literal statements %.0f ms, raw bound %.0f ms\n",
                layerInsert, rawInsert, boundInsert);
    // Above 1 the layer is slower: 300 ms against 200 ms prints 1.50x.
    std::printf("  layer / raw literal: %.2fx   layer / raw bound: %.2fx\n", layerInsert / rawInsert,
                layerInsert / boundInsert);
    std::printf("list with a QString per cell: layer %.0f ms, raw %.0f ms\n", layerList, rawList);
    std::printf("  layer / raw: %.2fx\n", layerList / rawList);
    return 0;
}
