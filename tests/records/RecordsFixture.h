// SPDX-License-Identifier: GPL-3.0-or-later
// A user with both database files, many contacts made in one statement, and
// waiting for a browser's load without a nested event loop of the window's.
#pragma once

#include "../db/UserDbFixture.h"
#include "WaitUntil.h"

#include "ui_ListBrowser.h"
#include "ui_ui_ListBrowser.h"
#include "ut_Base.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>

#include <sqlite3.h>

namespace vq::test {

// The folders an export is tried into: named with what a statement gives a
// meaning to ("]", "[", "'", ";"), made below `base`, and one that does not
// exist (`made` false), which the export cannot write into.
struct ExportFolder
{
    QString path;
    bool made;
};
inline QList<ExportFolder> ExportFolders(const QString &base)
{
    QList<ExportFolder> folders;
    for (const char16_t *name : {u"备份[2024]", u"a]b", u"[x", u"O'Brien", u"a;b"}) {
        folders.append({base + QString::fromUtf16(name), true});
        QDir().mkpath(folders.last().path);
    }
    folders.append({base + QStringLiteral("没有的目录"), false});
    return folders;
}

class RecordsTest : public UserDbTest
{
protected:
    void SetUp() override
    {
        UserDbTest::SetUp();
        // what the windows write (layouts, work folders) stays in the test's
        // program folder
        AppPath = folder.path();
        DataPath = folder.path() + QStringLiteral("data/");
        TempPath = folder.path() + QStringLiteral("temp/");
        QDir().mkpath(TempPath);
        vq::db::TVqDBHelper::Instance()->Start();
    }
    void TearDown() override
    {
        // a load or export worker still ending (its finish is told before it
        // returns) must not run on into the next test or the program's exit
        EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
        UserDbTest::TearDown();
    }

    // Contacts 1…n: 姓名 "张三<i>", 手机号码 1380000<i> padded, 单位 "0755-<i>".
    void addContacts(int n)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(QStringLiteral("data.mdb"))).constData(), &db), SQLITE_OK);
        const char *sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                          "INSERT INTO 名片信息表(姓名, 手机号码, 单位, 类别) "
                          "SELECT '张三' || i, printf('138%08d', i), '0755-' || i, '朋友' FROM n";
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_bind_int(stmt, 1, n);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    static bool waitFor(const std::function<bool()> &done, int ms = vq::test::WaitCeilingMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    static bool waitLoaded(TUIListBrowser &b) { return waitFor([&] { return !b.IsLoading(); }); }

    // Drags the right edge of a column on the list's header (the list on
    // the screen) until the column is `width` wide.
    static void dragColumn(TUIListBrowser &b, int column, int width)
    {
        QHeaderView *header = b.ui->lv_List->horizontalHeader();
        const int left = header->sectionViewportPosition(column);
        const int edge = left + header->sectionSize(column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(header->viewport(), QPoint((edge + left + width) / 2, y));
        QTest::mouseMove(header->viewport(), QPoint(left + width - 1, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(left + width - 1, y));
    }

    static const vq::db::TDBTable *cards() { return &vq::db::BaseTables(vq::db::BT_CARDS); }
};

} // namespace vq::test
