// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of an Excel 97-2003 workbook that FreeXL leaves out (formula
// results, text kept in the cell record rather than the string table) or
// gives only as numbers (booleans, errors), read from the BIFF8 records of the
// workbook stream inside the compound file.

#include "SheetSourcePrivate.h"

#include <QFile>

#include <cstring>

using namespace Qt::StringLiterals;

namespace vq::db::sheets {
namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr qint64 MaxFileSize = qint64(512) << 20;

quint16 u16(const QByteArray &d, qsizetype at)
{
    return at >= 0 && at + 2 <= d.size() ? quint16(uchar(d[at]) | uchar(d[at + 1]) << 8) : 0;
}

quint32 u32(const QByteArray &d, qsizetype at)
{
    return at >= 0 && at + 4 <= d.size() ? quint32(u16(d, at)) | quint32(u16(d, at + 2)) << 16 : 0;
}

// The compound file: sectors chained through the allocation table, small
// streams in 64-byte pieces of the mini stream. Damage gives empty streams.
class CompoundFile
{
public:
    explicit CompoundFile(QByteArray data) : m_data(std::move(data))
    {
        const quint16 shift = u16(m_data, 0x1E);
        const quint16 miniShift = u16(m_data, 0x20);
        if (m_data.size() < 512 || (shift != 9 && shift != 12) || miniShift != 6) {
            return;
        }
        m_sectorSize = 1 << shift;
        m_miniCutoff = u32(m_data, 0x38);
        // The allocation table's sectors: 109 listed in the header, the rest in
        // a chain of further list sectors.
        // A table needs no more sectors than it takes to list every sector of
        // the file, nor more list sectors than the file has: counts beyond
        // that are damage (and a list sector chained to itself would
        // otherwise be read until they ran out).
        const qint64 sectorsInFile = m_data.size() / m_sectorSize;
        const qint64 fatCountMax = sectorsInFile / (m_sectorSize / 4) + 1;
        m_headerFits = u32(m_data, 0x2C) <= fatCountMax && u32(m_data, 0x48) <= sectorsInFile;
        QList<quint32> fatSectors;
        const quint32 fatCount = quint32(qMin<qint64>(u32(m_data, 0x2C), fatCountMax));
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i) {
            fatSectors.append(u32(m_data, 0x4C + 4 * i));
        }
        quint32 next = u32(m_data, 0x44);
        const quint32 listCount = quint32(qMin<qint64>(u32(m_data, 0x48), sectorsInFile));
        for (quint32 guard = 0; next < EndOfChain - 4 && guard < listCount && quint32(fatSectors.size()) < fatCount; ++guard) {
            const QByteArray list = sector(next);
            if (list.isEmpty()) {
                return;
            }
            for (int i = 0; i < m_sectorSize / 4 - 1 && quint32(fatSectors.size()) < fatCount; ++i) {
                fatSectors.append(u32(list, 4 * i));
            }
            next = u32(list, m_sectorSize - 4);
        }
        for (quint32 s : std::as_const(fatSectors)) {
            const QByteArray entries = sector(s);
            for (int i = 0; i + 4 <= entries.size(); i += 4) {
                m_fat.append(u32(entries, i));
            }
        }
        m_directory = chain(u32(m_data, 0x30), -1, false);
        const QByteArray miniFat = chain(u32(m_data, 0x3C), -1, false);
        for (int i = 0; i + 4 <= miniFat.size(); i += 4) {
            m_miniFat.append(u32(miniFat, i));
        }
        if (m_directory.size() >= 128) { // the root entry holds the mini stream
            m_miniStream = chain(u32(m_directory, 0x74), u32(m_directory, 0x78), false);
        }
    }

    // The first stream of one of the names (compared without regard to case).
    QByteArray stream(const QStringList &names) const
    {
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const int nameBytes = qMin<int>(u16(m_directory, at + 0x40), 64);
            if (m_directory.at(at + 0x42) != 2 || nameBytes < 2) { // not a stream
                continue;
            }
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(m_directory.constData() + at),
                                                    nameBytes / 2 - 1);
            if (names.contains(name, Qt::CaseInsensitive)) {
                const quint32 size = u32(m_directory, at + 0x78);
                return chain(u32(m_directory, at + 0x74), size, size < m_miniCutoff);
            }
        }
        return {};
    }

    bool isCompound() const { return m_sectorSize != 0; }
    // The header's table counts fit the file.
    bool headerFits() const { return m_headerFits; }

    // Every entry of the directory chain, in sectors cut short too (a damaged
    // file's last sector may be), and its first sector even when the table
    // does not list it: what a less careful reader would look at.
    bool namesFit() const
    {
        if (m_sectorSize == 0) {
            return true;
        }
        quint32 at = u32(m_data, 0x30);
        for (qsizetype steps = 0; at < EndOfChain - 4 && steps <= m_fat.size(); ++steps) {
            const QByteArray piece = m_data.mid((qint64(at) + 1) * m_sectorSize, m_sectorSize);
            for (qsizetype entry = 0; entry + 0x42 <= piece.size(); entry += 128) {
                if (u16(piece, entry + 0x40) > 64) {
                    return false;
                }
            }
            if (at >= quint32(m_fat.size())) {
                break;
            }
            at = m_fat.at(at);
        }
        return true;
    }

private:
    QByteArray sector(quint32 index) const
    {
        const qint64 at = (qint64(index) + 1) * m_sectorSize;
        return at + m_sectorSize <= m_data.size() ? m_data.mid(at, m_sectorSize) : QByteArray();
    }

    // A chain of sectors from `start`; `size` < 0 means the whole chain.
    QByteArray chain(quint32 start, qint64 size, bool mini) const
    {
        const QList<quint32> &table = mini ? m_miniFat : m_fat;
        const int pieceSize = mini ? 64 : m_sectorSize;
        QByteArray out;
        quint32 at = start;
        for (qsizetype steps = 0; at < EndOfChain - 4 && at < quint32(table.size()) && steps <= table.size(); ++steps) {
            const QByteArray piece = mini ? m_miniStream.mid(qint64(at) * 64, 64) : sector(at);
            if (piece.size() != pieceSize) {
                return {};
            }
            out += piece;
            if (size >= 0 && out.size() >= size) {
                break;
            }
            at = table.at(at);
        }
        if (size >= 0) {
            if (out.size() < size) {
                return {};
            }
            out.truncate(size);
        }
        return out;
    }

    QByteArray m_data;
    int m_sectorSize = 0;
    bool m_headerFits = false;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_directory;
    QByteArray m_miniStream;
};

// A BIFF8 string of `count` characters at `at`: an options byte (bit 0:
// two-byte characters), then the characters.
QString biffString(const QByteArray &d, qsizetype at, int count)
{
    if (at >= d.size()) {
        return {};
    }
    const bool wide = d.at(at) & 1;
    ++at;
    if (wide) {
        count = int(qMin<qsizetype>(count, (d.size() - at) / 2));
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(d.constData() + at), count);
    }
    count = int(qMin<qsizetype>(count, d.size() - at));
    return QString::fromLatin1(d.constData() + at, count);
}

struct Record
{
    quint16 type = 0;
    QByteArray data;
};

class BiffReader
{
public:
    BiffReader(const QByteArray &stream, qsizetype at) : m_stream(stream), m_at(at) {}
    bool next(Record *record)
    {
        if (m_at < 0 || m_at + 4 > m_stream.size()) {
            return false;
        }
        record->type = u16(m_stream, m_at);
        const quint16 size = u16(m_stream, m_at + 2);
        if (m_at + 4 + size > m_stream.size()) {
            return false;
        }
        record->data = m_stream.mid(m_at + 4, size);
        m_at += 4 + size;
        return true;
    }

private:
    const QByteArray &m_stream;
    qsizetype m_at;
};

enum : quint16 {
    RecEof = 0x000A, RecBof = 0x0809, RecBoundSheet = 0x0085, RecDateMode = 0x0022, RecFormat = 0x041E,
    RecXf = 0x00E0, RecFormula = 0x0006, RecString = 0x0207, RecBoolErr = 0x0205, RecLabel = 0x0204,
    RecRichString = 0x00D6,
};

} // namespace

bool xlsStructureSound(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize) {
        return true;
    }
    const QByteArray data = file.readAll();
    if (!data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        return true;
    }
    // A compound file whose header this reader refuses (sector sizes) is
    // damage, not another kind of file.
    const CompoundFile compound(data);
    if (!compound.isCompound() || !compound.headerFits()) {
        return false;
    }
    if (!compound.namesFit()) {
        return false;
    }
    const QByteArray stream = compound.stream({u"Workbook"_s, u"Book"_s});
    if (stream.isEmpty()) {
        return false;
    }
    constexpr quint16 MaxRecordData = 8224;
    constexpr quint16 RecMulRk = 0x00BD, RecMulBlank = 0x00BE;
    for (qsizetype at = 0; at + 4 <= stream.size(); at += 4 + u16(stream, at + 2)) {
        const quint16 type = u16(stream, at);
        const int size = u16(stream, at + 2);
        if (size > MaxRecordData) {
            return false;
        }
        // A run of cells must hold as many cells as its columns say
        // (row, first column, the cells, last column).
        if (type == RecMulRk || type == RecMulBlank) {
            const int cellSize = type == RecMulRk ? 6 : 2;
            const int first = u16(stream, at + 6);
            const int last = at + 4 + size <= stream.size() ? u16(stream, at + 4 + size - 2) : -1;
            if (size < 6 || (size - 6) % cellSize != 0 || last - first + 1 != (size - 6) / cellSize) {
                return false;
            }
        }
    }
    return true;
}

XlsCellTexts xlsFormulaAndBooleanCells(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize) {
        return {};
    }
    const CompoundFile compound(file.readAll());
    const QByteArray stream = compound.stream({u"Workbook"_s, u"Book"_s});

    // The workbook globals: sheets, date system, number formats.
    struct SheetStart { QString name; quint32 offset; };
    QList<SheetStart> sheets;
    bool date1904 = false;
    QHash<int, ShownAs> formats;
    QList<ShownAs> xfs;
    BiffReader globals(stream, 0);
    Record rec;
    if (!globals.next(&rec) || rec.type != RecBof || u16(rec.data, 0) != 0x0600) {
        return {}; // only BIFF8 carries what FreeXL misses in a form we read
    }
    while (globals.next(&rec) && rec.type != RecEof) {
        if (rec.type == RecBoundSheet && rec.data.size() >= 8 && uchar(rec.data.at(5)) == 0) { // a worksheet
            sheets.append({biffString(rec.data, 7, uchar(rec.data.at(6))), u32(rec.data, 0)});
        } else if (rec.type == RecDateMode) {
            date1904 = u16(rec.data, 0) == 1;
        } else if (rec.type == RecFormat) {
            formats.insert(u16(rec.data, 0), formatShownAs(biffString(rec.data, 4, u16(rec.data, 2))));
        } else if (rec.type == RecXf) {
            const int id = u16(rec.data, 2);
            xfs.append(formats.value(id, builtinShownAs(id)));
        }
    }

    XlsCellTexts cells;
    for (const SheetStart &sheet : std::as_const(sheets)) {
        QHash<quint32, QString> &texts = cells[sheet.name];
        BiffReader reader(stream, sheet.offset);
        if (!reader.next(&rec) || rec.type != RecBof) {
            continue;
        }
        qint64 pendingString = -1; // the cell whose text result follows in a STRING record
        while (reader.next(&rec) && rec.type != RecEof) {
            const quint32 key = quint32(u16(rec.data, 0)) << 16 | u16(rec.data, 2);
            if (rec.type == RecBoolErr && rec.data.size() >= 8) {
                const int value = uchar(rec.data.at(6));
                texts.insert(key, rec.data.at(7) ? errorText(value) : value ? u"TRUE"_s : u"FALSE"_s);
            } else if (rec.type == RecFormula && rec.data.size() >= 20) {
                const quint16 xf = u16(rec.data, 4);
                if (u16(rec.data, 12) != 0xFFFF) { // a number
                    double value = 0;
                    std::memcpy(&value, rec.data.constData() + 6, sizeof value);
                    texts.insert(key, shownText(value, date1904, xf < xfs.size() ? xfs.at(xf) : ShownAs::Number));
                    continue;
                }
                switch (rec.data.at(6)) {
                case 0:
                    pendingString = key;
                    break;
                case 1:
                    texts.insert(key, rec.data.at(8) ? u"TRUE"_s : u"FALSE"_s);
                    break;
                case 2:
                    texts.insert(key, errorText(uchar(rec.data.at(8))));
                    break;
                default:
                    break;
                }
            } else if (rec.type == RecLabel || rec.type == RecRichString) { // text kept outside the string table
                texts.insert(key, biffString(rec.data, 8, u16(rec.data, 6)));
            } else if (rec.type == RecString && pendingString >= 0) {
                texts.insert(quint32(pendingString), biffString(rec.data, 2, u16(rec.data, 0)));
                pendingString = -1;
            }
        }
    }
    return cells;
}

} // namespace vq::db::sheets
