// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadWork.h"

#include "SheetSource.h"

#include <QDir>

#include <algorithm>
#include <new>
#include <numeric>
#include <stdexcept>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace vq::db {

std::function<void(qint64 row)> ReadRowProbe;

namespace {

// The widest table whose empty columns are kept (the most columns an .xls
// sheet has): a wider one keeps only the columns that hold text.
constexpr qsizetype DenseWidth = 256;

// The columns kept of a table read so far: each sheet column's place among
// them, given as a column first holds text.
struct KeptColumns
{
    std::vector<int> place; // by sheet column, -1 for none yet
    QList<qsizetype> columns; // by place: the sheet column

    // The place of a sheet column that holds text.
    int placeOf(qsizetype column)
    {
        if (qsizetype(place.size()) <= column)
            place.resize(size_t(column) + 1, -1);
        int &at = place[size_t(column)];
        if (at < 0) {
            at = int(columns.size());
            columns.append(column);
        }
        return at;
    }
    // Puts the places in the sheet's order (a column that first held text
    // below one to its right came later), the rows' cells moved with them.
    void sort(QList<QStringList> *rows)
    {
        if (std::is_sorted(columns.cbegin(), columns.cend()))
            return;
        QList<qsizetype> sorted = columns;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> moved(size_t(columns.size()));
        for (qsizetype to = 0; to < sorted.size(); ++to)
            moved[size_t(place[size_t(sorted.at(to))])] = int(to);
        for (QStringList &row : *rows) {
            qsizetype width = 0;
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (!row.at(c).isEmpty())
                    width = std::max<qsizetype>(width, moved[size_t(c)] + 1);
            }
            QStringList now(width);
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (!row.at(c).isEmpty())
                    now[moved[size_t(c)]] = std::move(row[c]);
            }
            row = std::move(now);
        }
        columns = std::move(sorted);
    }
    // A table no wider than DenseWidth keeps its empty columns too, each in
    // its place, as the sheet has them (a text's placeholders name them).
    void widen(QList<QStringList> *rows)
    {
        const qsizetype width = columns.isEmpty() ? 0 : columns.constLast() + 1;
        if (width > DenseWidth || width == columns.size())
            return;
        for (QStringList &row : *rows) {
            if (row.isEmpty())
                continue;
            QStringList now(columns.at(row.size() - 1) + 1);
            for (qsizetype c = 0; c < row.size(); ++c)
                now[columns.at(c)] = std::move(row[c]);
            row = std::move(now);
        }
        columns.resize(width);
        std::iota(columns.begin(), columns.end(), qsizetype(0));
    }
};

} // namespace

bool ReadTableRows(const SheetSource &source, const QString &table, QList<QStringList> *rows, QString *error,
                   ReadControl *control, QList<qsizetype> *columns)
{
    rows->clear();
    if (columns)
        columns->clear();
    KeptColumns kept;
    auto isEmpty = [](const QString &cell) { return cell.isEmpty(); };
    const bool read = source.readRows(
        table,
        [&](qsizetype row, QStringList &cells) {
            if (control && control->Stopped())
                return false;
            if (ReadRowProbe)
                ReadRowProbe(row);
            if (control)
                control->rows.fetch_add(1, std::memory_order_relaxed);
            // the cells up to the last holding text
            qsizetype width = cells.size();
            while (width > 0 && cells.at(width - 1).isEmpty())
                --width;
            if (width == 0)
                return true;
            // each cell's place in the row kept: its column's among the
            // columns kept, or its own
            qsizetype keptWidth = width;
            if (columns) {
                keptWidth = 0;
                for (qsizetype c = 0; c < width; ++c) {
                    if (!cells.at(c).isEmpty())
                        keptWidth = std::max<qsizetype>(keptWidth, kept.placeOf(c) + 1);
                }
            }
            const auto placeOf = [&](qsizetype c) { return columns ? qsizetype(kept.place[size_t(c)]) : c; };
            const bool given = row < rows->size() && !rows->at(row).isEmpty();
            if (rows->size() <= row)
                rows->resize(row + 1);
            QStringList &into = (*rows)[row];
            if (!given) {
                // in a list of its own size
                into = QStringList(keptWidth);
            } else if (into.size() < keptWidth) {
                into.resize(keptWidth);
            }
            for (qsizetype c = 0; c < width; ++c) {
                if (!cells.at(c).isEmpty())
                    into[placeOf(c)] = std::move(cells[c]);
            }
            return true;
        },
        error);
    if (control && control->Stopped()) {
        rows->clear();
        error->clear();
        return false;
    }
    if (!read) {
        rows->clear();
        return false;
    }
    while (!rows->isEmpty() && std::all_of(rows->constLast().cbegin(), rows->constLast().cend(), isEmpty))
        rows->removeLast();
    if (columns) {
        kept.sort(rows);
        kept.widen(rows);
        *columns = std::move(kept.columns);
    }
    if (control)
        control->notes = source.readNotes();
    return true;
}

QStringList ColumnFields(const QList<qsizetype> &columns)
{
    QStringList fields;
    fields.reserve(columns.size());
    for (const qsizetype c : columns)
        fields.append(u'F' + QString::number(c + 1));
    return fields;
}

QString EmptyColumnsNote(const QList<qsizetype> &columns)
{
    const qsizetype width = columns.isEmpty() ? 0 : columns.constLast() + 1;
    const qsizetype left = width - columns.size();
    return left > 0 ? u"有 %1 列没有文字，未列出"_s.arg(left) : QString();
}

QString FailureNamingFile(const QString &file)
{
    const QString name = QDir::toNativeSeparators(file);
    try {
        throw;
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    } catch (const std::exception &e) {
        const QString said = QString::fromUtf8(e.what());
        const bool own = std::any_of(said.cbegin(), said.cend(), [](QChar c) { return c.unicode() > 0x7f; });
        if (own)
            return said.contains(name) || said.contains(file) ? said
                                                              : u"无法读取文件 '%1'：%2"_s.arg(name, said);
        return u"无法读取文件 '%1'：文件已损坏或不是能读取的格式。"_s.arg(name);
    } catch (...) {
        return u"无法读取文件 '%1'：文件已损坏或不是能读取的格式。"_s.arg(name);
    }
    return u"无法读取文件 '%1'：文件太大,内存不足,已停止读取。"_s.arg(name);
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void MobileCollector::Add(const QString &piece)
{
    MobileReading part = ReadMobiles(piece);
    m_reading.repeats += part.repeats;
    for (QString &n : part.numbers) {
        if (m_seen.contains(n)) {
            ++m_reading.repeats;
            continue;
        }
        m_seen.insert(n);
        m_reading.numbers.append(std::move(n));
    }
    m_reading.refused += part.refused;
}

MobileReading MobileCollector::Take()
{
    m_seen.clear();
    return std::exchange(m_reading, {});
}

} // namespace vq::db
