// SPDX-License-Identifier: GPL-3.0-or-later
// Run by hand: records_tests --gtest_also_run_disabled_tests --gtest_filter='AddressBookBenchmark.*'
// 100,000 contacts in 200 groups (20 top-level groups of 9 sub-groups each):
// the group tree with its counts, then selecting a group until its contacts
// are listed, and the duplicate sweep.

#include "AddressBookFixture.h"

#include "ui_CardListBrowser.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Fills the user's database directly through SQLite, then takes one address book browser through
// loading its tree, selecting groups and sweeping for duplicates on that same data. Times are
// printed, not checked against a limit, so a slow run fails only when a wait gives up.
class AddressBookBenchmark : public vq::test::AddressBookTest
{};

TEST_F(AddressBookBenchmark, DISABLED_HundredThousandContactsInTwoHundredGroups)
{
    QStringList paths;
    // Each pass adds one top-level path and nine below it, 20 × (1 + 9) = 200; a backslash
    // separates the levels.
    for (int g = 0; g < 20; ++g) {
        paths.append(u"部门"_s + QString::number(g));
        for (int s = 0; s < 9; ++s)
            paths.append(u"部门"_s + QString::number(g) + u"\\小组"_s + QString::number(s));
    }
    ASSERT_EQ(paths.size(), 200);
    groups(paths);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"data.mdb"_s)).constData(), &db), SQLITE_OK);
    // Without one transaction around the loop, SQLite would commit each insert by itself, which is
    // far slower.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO 名片信息表(姓名, 手机号码, 类别) VALUES(?1, ?2, ?3)", -1, &stmt, nullptr);
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = ("联系人" + QByteArray::number(i));
        // Numbers run from 13000000000 to 13000099999 without a repeat, so the sweep has no
        // duplicate number to find.
        const QByteArray number = QByteArray::number(13000000000LL + i);
        // Spreads the contacts evenly, 500 to a path; contact 201 goes to paths[1].
        const QByteArray group = paths[i % 200].toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, group.constData(), int(group.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    TVqCardListBrowser book;
    book.DisplayFields() = {u"姓名"_s, u"手机号码"_s, u"类别"_s};
    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        t.start();
        book.GroupTree()->Load();
        QCoreApplication::processEvents();
        printf("group tree with counts: %lld ms\n", static_cast<long long>(t.elapsed()));
    }
    // One top-level group and two sub-groups, the last being the final path made.
    for (const QString &path : {u"部门3"_s, u"部门7\\小组4"_s, u"部门19\\小组8"_s}) {
        t.start();
        ASSERT_TRUE(book.GroupTree()->SelectPath(path));
        ASSERT_TRUE(waitLoaded(book));
        printf("select %s: %d contacts listed in %lld ms\n", qPrintable(path), book.RowCount(),
               static_cast<long long>(t.elapsed()));
    }
    t.start();
    book.DeleteSame();
    // The sweep goes on in a worker after DeleteSame returns, so the clock is read once no worker
    // runs.
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    printf("duplicate sweep by number: %lld ms\n", static_cast<long long>(t.elapsed()));
    vq::TakeShownMessageBoxes();
}

} // namespace
