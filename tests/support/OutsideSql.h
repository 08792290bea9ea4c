// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A statement run on a database file from outside the program (as another
// tool would), for tests that damage the user's files while windows use them.

#include <QFile>
#include <QString>
#include <QStringList>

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

// The first column of a query's rows, read from outside the program.
inline QStringList querySql(const QString &file, const QString &statement)
{
    QStringList values;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        sqlite3_close(db);
        return values;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return values;
}

} // namespace vq::test
