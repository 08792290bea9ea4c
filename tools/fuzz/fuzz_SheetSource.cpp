// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the sheet and text sources the contact import reads:
// each input is written as a file of one kind (VQ_SHEET_SUFFIX: csv, txt,
// xls or xlsx; one target per kind) and read as the import reads it, every
// table of it. A table read must keep the sources' promise: its rows all as
// wide as the widest, no empty rows at its end.
#include "SheetSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void checkTable(const QString &table, const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        if (row.size() != rows.first().size()) {
            fprintf(stderr, "table %s: rows of %d and %d cells\n", qPrintable(table), int(rows.first().size()),
                    int(row.size()));
            abort();
        }
    }
    if (!rows.isEmpty()) {
        bool empty = true;
        for (const QString &cell : rows.last())
            empty = empty && cell.isEmpty();
        if (empty) {
            fprintf(stderr, "table %s: ends in an empty row\n", qPrintable(table));
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + u"/通讯录."_s + QStringLiteral(VQ_SHEET_SUFFIX);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString error;
    const auto source = vq::db::SheetSource::open(path, &error);
    if (!source)
        return 0;
    for (const QString &table : source->tableNames()) {
        QList<QStringList> rows;
        if (source->readTable(table, &rows, &error))
            checkTable(table, rows);
    }
    return 0;
}
