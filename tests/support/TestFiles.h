// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vq::test {

// The whole file, or nothing when it can't be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or replaces the file; a failure fails the calling test.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A comma-separated sheet "src/客户.csv" under `folder` (ending in "/"),
// one line per row; its path.
inline QString writeCsvSheet(const QString &folder, const QList<QStringList> &rows)
{
    QDir().mkpath(folder + QStringLiteral("src"));
    const QString path = folder + QStringLiteral("src/客户.csv");
    QStringList lines;
    for (const QStringList &r : rows)
        lines.append(r.join(u','));
    writeFile(path, lines.join(QStringLiteral("\r\n")).toUtf8());
    return path;
}

} // namespace vq::test
