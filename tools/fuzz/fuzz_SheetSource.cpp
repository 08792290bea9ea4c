// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the sheet and text sources the contact import reads:
// each input is written as a file of one kind (VQ_SHEET_SUFFIX: csv, txt,
// xls or xlsx; one target per kind) and read as the import reads it, every
// table of it. A table read must keep the sources' promise: no row ending in
// an empty cell, no empty rows at its end, no cell longer than a cell holds;
// its rows as they come (readRows) must agree with it, and so must its rows
// as the windows read them (ReadTableRows keeping the columns that hold
// text). The targets run with
// a memory limit of 1 GB: a few bytes must never cost more. A workbook is
// read again by the XML parser alone, without the scanner made for its
// parts: the two must read the same tables, cells, notes and messages.
#include "ReadWork.h"
#include "SheetSource.h"
#include "SheetSourcePrivate.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void checkTable(const QString &table, const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        if (!row.isEmpty() && row.last().isEmpty()) {
            fprintf(stderr, "table %s: a row ends in an empty cell\n", qPrintable(table));
            abort();
        }
        for (const QString &cell : row) {
            if (cell.size() > vq::db::SheetSource::MaxCellText) {
                fprintf(stderr, "table %s: a cell of %d characters\n", qPrintable(table), int(cell.size()));
                abort();
            }
        }
    }
    if (!rows.isEmpty() && rows.last().isEmpty()) {
        fprintf(stderr, "table %s: ends in an empty row\n", qPrintable(table));
        abort();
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
    // The same file through the XML parser alone (it holds the shared
    // strings it read, so it is a source of its own): a zip is an .xlsx
    // workbook under either workbook suffix.
    const QString suffix = QStringLiteral(VQ_SHEET_SUFFIX);
    const bool zip = (suffix == u"xls"_s || suffix == u"xlsx"_s) && size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
    QString parsedError;
    const auto parsed = zip ? vq::db::sheets::openXlsx(path, &parsedError, {.scanner = false})
                            : vq::db::SheetSource::open(path, &parsedError);
    if (bool(source) != bool(parsed) || (!source && error != parsedError)
        || (source && source->tableNames() != parsed->tableNames())) {
        fprintf(stderr, "opened otherwise by the XML parser alone: %s | %s\n", qPrintable(error), qPrintable(parsedError));
        abort();
    }
    if (!source)
        return 0;
    for (const QString &table : source->tableNames()) {
        QList<QStringList> rows;
        const bool read = source->readTable(table, &rows, &error);
        if (read)
            checkTable(table, rows);
        const QString notes = source->readNotes();
        // The same rows as they come: a read that fails fails either way,
        // and each row given once holds the table's cells of that row. Each
        // row is checked as it comes, so the two reads never hold their rows
        // at once.
        qsizetype cells = 0;
        for (const QStringList &row : std::as_const(rows))
            cells += row.size();
        // A few bytes of a workbook may stand for a sheet of millions of
        // cells; a second whole read of such a sheet beside the first would
        // only measure the fuzzer's memory.
        if (cells > 200000) {
            rows.clear();
            continue;
        }
        {
            QList<QStringList> parsedRows;
            const bool parsedRead = parsed->readTable(table, &parsedRows, &parsedError);
            if (parsedRead != read || (read && (parsedRows != rows || parsed->readNotes() != notes))
                || (!read && parsedError != error)) {
                fprintf(stderr, "table %s: read otherwise by the XML parser alone: %s | %s\n", qPrintable(table),
                        qPrintable(error), qPrintable(parsedError));
                abort();
            }
        }
        QHash<qsizetype, int> times;
        QList<qsizetype> differing;
        const bool streamed = source->readRows(table, [&](qsizetype row, QStringList &cells) {
            ++times[row];
            for (qsizetype c = 0; read && c < cells.size(); ++c) {
                if (!cells.at(c).isEmpty() && rows.value(row).value(c) != cells.at(c)) {
                    differing.append(row);
                    break;
                }
            }
            return true;
        }, &error);
        if (streamed != read) {
            fprintf(stderr, "table %s: readRows %d, readTable %d\n", qPrintable(table), int(streamed), int(read));
            abort();
        }
        for (const qsizetype row : std::as_const(differing)) {
            if (times.value(row) == 1) {
                fprintf(stderr, "table %s: row %d differs\n", qPrintable(table), int(row));
                abort();
            }
        }
        // As the windows read it: a wide table keeps the columns that hold
        // text, each cell where the table has it, none lost.
        if (read) {
            vq::db::SheetTable kept;
            QList<qsizetype> columns;
            QString keptError;
            if (!vq::db::ReadTableRows(*source, table, &kept, &keptError, nullptr, &columns) || kept.size() != rows.size()) {
                fprintf(stderr, "table %s: read otherwise as the windows read it: %s\n", qPrintable(table),
                        qPrintable(keptError));
                abort();
            }
            qsizetype keptCells = 0, tableCells = 0;
            std::vector<bool> used(size_t(columns.size()), false);
            for (qsizetype r = 0; r < kept.size(); ++r) {
                const vq::db::SheetTable::Row row = kept.at(r);
                for (qsizetype i = 0; i < row.filled(); ++i) {
                    const qsizetype c = row.columnOf(i);
                    if (c >= 0 && c < columns.size())
                        used[size_t(c)] = true;
                    ++keptCells;
                    if (row.textOf(i).isEmpty() || rows.at(r).value(columns.value(c, -1)) != row.textOf(i)) {
                        fprintf(stderr, "table %s: row %d, kept column %d differs\n", qPrintable(table), int(r), int(c));
                        abort();
                    }
                }
                for (const QString &cell : rows.at(r))
                    tableCells += cell.isEmpty() ? 0 : 1;
            }
            if (keptCells != tableCells) {
                fprintf(stderr, "table %s: %d cells kept of %d\n", qPrintable(table), int(keptCells), int(tableCells));
                abort();
            }
            // the columns listed hold text: each of a wide table's, the last
            // of a narrow one
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (!used[size_t(c)] && (c + 1 == columns.size() || columns.constLast() >= 256)) {
                    fprintf(stderr, "table %s: column %d listed holds nothing\n", qPrintable(table), int(columns.at(c)));
                    abort();
                }
            }
            // as a table of the data layer holds it: the same cells, where
            // the sheet has them
            vq::db::SheetTable whole;
            if (!source->readTable(table, &whole, &keptError) || !(whole == rows)) {
                fprintf(stderr, "table %s: read otherwise as a table held whole: %s\n", qPrintable(table),
                        qPrintable(keptError));
                abort();
            }
        }
        rows.clear();
        // A reader stopped after its first row leaves nothing behind.
        source->readRows(table, [](qsizetype, QStringList &) { return false; }, &error);
    }
    return 0;
}
