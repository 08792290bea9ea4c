// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadWork.h"

#include "SheetSource.h"

#include <QDir>

#include <algorithm>
#include <new>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vq::db {

std::function<void(qint64 row)> ReadRowProbe;

bool ReadTableRows(const SheetSource &source, const QString &table, QList<QStringList> *rows, QString *error,
                   ReadControl *control)
{
    rows->clear();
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
            // the cells up to the last holding text, in a list of their own size
            qsizetype width = cells.size();
            while (width > 0 && cells.at(width - 1).isEmpty())
                --width;
            if (width == 0)
                return true;
            if (row < rows->size() && !rows->at(row).isEmpty()) {
                QStringList &kept = (*rows)[row];
                if (kept.size() < width)
                    kept.resize(width);
                for (qsizetype c = 0; c < width; ++c) {
                    if (!cells.at(c).isEmpty())
                        kept[c] = std::move(cells[c]);
                }
                return true;
            }
            if (rows->size() <= row)
                rows->resize(row + 1);
            QStringList packed;
            packed.reserve(width);
            for (qsizetype c = 0; c < width; ++c)
                packed.append(std::move(cells[c]));
            (*rows)[row] = std::move(packed);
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
    if (control)
        control->notes = source.readNotes();
    return true;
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
