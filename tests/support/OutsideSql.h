// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A statement run on a database file from outside the program (as another
// tool would), for tests that damage the user's files while windows use them.

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace vq::test {

inline void execSql(const QString &file, const QString &statement)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // a worker of the program may still be closing its connection
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace vq::test
