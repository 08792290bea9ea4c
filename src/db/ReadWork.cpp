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

// Runs a sheet read under a window's control and words its outcome for the user. ReadTableRows
// streams the rows into a builder through a callback that can stop the read, then packs a wide
// table's columns; ColumnFields and EmptyColumnsNote describe the columns that remain and those
// left out. FailureNamingFile words an exception the caller caught, and MobileCollector merges
// numbers across pieces of text.
std::function<void(qint64 row)> ReadRowProbe;

namespace {

// The widest table whose empty columns are kept (the most columns an .xls
// sheet has): a wider one keeps only the columns that hold text.
constexpr qsizetype DenseWidth = 256;

} // namespace

bool ReadTableRows(const SheetSource &source, const QString &table, SheetTable *rows, QString *error,
                   ReadControl *control, QList<qsizetype> *columns)
{
    rows->clear();
    if (columns)
        columns->clear();
    SheetTable::Builder built;
    const bool read = source.readInto(
        table, &built,
        [&](qsizetype row) {
            if (control && control->Stopped())
                return false;
            if (ReadRowProbe)
                ReadRowProbe(row);
            if (control)
                control->rows.fetch_add(1, std::memory_order_relaxed);
            return true;
        },
        error);
    // Asked before the read's own result: a stop may come after the last row, or make the reader
    // report an error, and the empty text is how the caller tells it from a failure.
    if (control && control->Stopped()) {
        error->clear();
        return false;
    }
    if (!read)
        return false;
    // a wide table's rows hold each cell by its column's place among the
    // columns that hold text
    std::vector<qsizetype> places;
    if (columns) {
        QList<qsizetype> filled = built.filledColumns();
        const qsizetype width = filled.isEmpty() ? 0 : filled.constLast() + 1;
        if (width > DenseWidth) {
            // With text only in columns 0 and 299, the width is 300: places[0] is 0, places[299]
            // is 1 and the rest stay -1.
            places.resize(size_t(width), -1);
            for (qsizetype place = 0; place < filled.size(); ++place)
                places[size_t(filled.at(place))] = place;
            *columns = std::move(filled);
        } else {
            columns->resize(width);
            std::iota(columns->begin(), columns->end(), qsizetype(0));
        }
    }
    *rows = built.take(places.empty() ? nullptr : &places);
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
    // Columns 0 and 299 kept give width 300 and 298 left out; empty columns after the last kept
    // one are not counted.
    return left > 0 ? u"有 %1 列没有文字，未列出"_s.arg(left) : QString();
}

QString FailureNamingFile(const QString &file)
{
    const QString name = QDir::toNativeSeparators(file);
    try {
        // Rethrows the exception being handled so the clauses below can sort it by type; with none
        // in flight this would terminate the program.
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
    // Reached only from the two empty handlers above, which must stand before std::exception
    // because both types derive from it.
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
        // Inserted before the move below, which may leave n empty.
        m_seen.insert(n);
        m_reading.numbers.append(std::move(n));
    }
    m_reading.refused += part.refused;
}

MobileReading MobileCollector::Take()
{
    m_seen.clear();
    // Hands over the result and leaves an empty one, so with the seen numbers cleared too the
    // collector can start afresh.
    return std::exchange(m_reading, {});
}

} // namespace vq::db
