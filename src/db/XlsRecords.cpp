// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of an Excel 97-2003 workbook, read from the BIFF8 records of the
// workbook stream inside the compound file. Every read stays within its
// record and the stream; damage gives a refusal, never a read past the data.

#include "SheetSourcePrivate.h"

#include <QFile>

#include <cstring>

using namespace Qt::StringLiterals;

namespace vq::db::sheets {
namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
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
        m_fatCut = quint32(fatSectors.size()) < fatCount;
        for (quint32 s : std::as_const(fatSectors)) {
            const QByteArray entries = sector(s);
            m_fatCut = m_fatCut || entries.isEmpty();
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
    // Sectors the allocation table uses lie past the end of the file, or
    // the table itself does: the file was cut short.
    bool cut() const
    {
        if (m_sectorSize == 0) {
            return false;
        }
        if (m_fatCut) {
            return true;
        }
        const qint64 sectorsInFile = (m_data.size() - m_sectorSize) / m_sectorSize;
        for (qsizetype s = m_fat.size() - 1; s >= sectorsInFile; --s) {
            if (m_fat.at(s) != FreeSector) {
                return true;
            }
        }
        return false;
    }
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
    bool m_fatCut = false;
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
    RecRichString = 0x00D6, RecSst = 0x00FC, RecContinue = 0x003C, RecLabelSst = 0x00FD, RecNumber = 0x0203,
    RecRk = 0x027E, RecMulRk = 0x00BD, RecMulBlank = 0x00BE, RecFilePass = 0x002F,
};


// Checks of the compound file and the record lengths before anything else is
// read: impossible sector sizes or table counts in the header, a directory
// entry claiming a name longer than its 64-byte field, no workbook stream, a
// record longer than the 8,224 bytes a record may hold, a run of cells
// (MULRK, MULBLANK) whose last column does not match its cells.
bool structureSound(const CompoundFile &compound, const QByteArray &stream)
{
    if (!compound.isCompound() || !compound.headerFits() || !compound.namesFit()) {
        return false;
    }
    constexpr quint16 MaxRecordData = 8224;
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

// The shared string table: the SST record and the CONTINUE records after it,
// read as one run of pieces. Characters cut by a piece's end go on after an
// options byte at the start of the next piece (the characters' width may
// change there); anything else runs on without one.
class SstReader
{
public:
    explicit SstReader(QList<QByteArray> pieces) : m_pieces(std::move(pieces)) {}

    bool ok() const { return m_ok; }
    bool atEnd()
    {
        settle();
        return m_piece >= m_pieces.size();
    }

    uchar byte()
    {
        settle();
        if (m_piece >= m_pieces.size()) {
            m_ok = false;
            return 0;
        }
        return uchar(m_pieces.at(m_piece).at(m_at++));
    }
    quint16 word() { const quint16 low = byte(); return quint16(low | byte() << 8); }
    quint32 dword() { const quint32 low = word(); return low | quint32(word()) << 16; }

    void skip(qint64 count)
    {
        while (count > 0 && m_ok) {
            settle();
            if (m_piece >= m_pieces.size()) {
                m_ok = false;
                return;
            }
            const qint64 step = qMin<qint64>(count, m_pieces.at(m_piece).size() - m_at);
            m_at += step;
            count -= step;
        }
    }

    QString characters(int count, bool wide)
    {
        QString out;
        while (count > 0 && m_ok) {
            if (m_piece >= m_pieces.size()) {
                m_ok = false;
                break;
            }
            if (m_at >= m_pieces.at(m_piece).size()) { // cut: the next piece starts with an options byte
                ++m_piece;
                m_at = 0;
                if (m_piece >= m_pieces.size() || m_pieces.at(m_piece).isEmpty()) {
                    m_ok = false;
                    break;
                }
                wide = m_pieces.at(m_piece).at(m_at++) & 1;
                continue;
            }
            const QByteArray &piece = m_pieces.at(m_piece);
            const qsizetype room = piece.size() - m_at;
            const int take = int(qMin<qsizetype>(count, wide ? room / 2 : room));
            if (take == 0) { // half a character at the end of a piece
                m_ok = false;
                break;
            }
            if (wide) {
                out += QString::fromUtf16(reinterpret_cast<const char16_t *>(piece.constData() + m_at), take);
                m_at += 2 * qsizetype(take);
            } else {
                out += QString::fromLatin1(piece.constData() + m_at, take);
                m_at += take;
            }
            count -= take;
        }
        return m_ok ? out : QString();
    }

private:
    // Moves past a finished piece (a string's header starts the next one
    // without an options byte).
    void settle()
    {
        while (m_piece < m_pieces.size() && m_at >= m_pieces.at(m_piece).size()) {
            ++m_piece;
            m_at = 0;
        }
    }

    QList<QByteArray> m_pieces;
    qsizetype m_piece = 0;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// An RK number: a 30-bit integer or the top of a double, maybe in hundredths.
double rkValue(quint32 rk)
{
    double value = 0;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

double ieeeValue(const QByteArray &d, qsizetype at)
{
    double value = 0;
    if (at >= 0 && at + 8 <= d.size()) {
        std::memcpy(&value, d.constData() + at, sizeof value);
    }
    return value;
}

} // namespace

bool readXlsSharedStrings(QList<QByteArray> pieces, QStringList *strings)
{
    SstReader sst(std::move(pieces));
    sst.skip(4); // total count of cells using the table
    const quint32 unique = sst.dword();
    while (sst.ok() && quint32(strings->size()) < unique && !sst.atEnd()) {
        const int count = sst.word();
        const uchar options = sst.byte();
        const int runs = options & 0x08 ? sst.word() : 0;
        const qint64 phonetic = options & 0x04 ? sst.dword() : 0;
        strings->append(sst.characters(count, options & 1));
        sst.skip(4 * qint64(runs)); // rich-text runs
        sst.skip(phonetic);
    }
    return sst.ok();
}
bool readXlsWorkbook(const QString &path
, XlsWorkbook *book, QString *reason)
{
    const QString damaged = u"不是有效的 Excel 97-2003 工作簿（文件已损坏或不完整）"_s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = u"无法打开文件"_s;
        return false;
    }
    if (file.size() > MaxFileSize) {
        *reason = damaged;
        return false;
    }
    const QByteArray data = file.readAll();
    if (!data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        *reason = damaged;
        return false;
    }
    const CompoundFile compound(data);
    book->stream = compound.stream({u"Workbook"_s, u"Book"_s});
    if (compound.isCompound() && compound.headerFits() && compound.namesFit() && book->stream.isEmpty()
        && !compound.cut()) {
        *reason = u"其中没有 Excel 97-2003 工作簿（可能是其他 Office 文档，或受密码保护）"_s;
        return false;
    }
    if (!structureSound(compound, book->stream)) {
        *reason = damaged;
        return false;
    }
    const QByteArray &stream = book->stream;

    // The workbook globals: sheets, date system, number formats, strings.
    QHash<int, ShownAs> formats;
    BiffReader globals(stream, 0);
    Record rec;
    if (!globals.next(&rec) || rec.type != RecBof || u16(rec.data, 0) != 0x0600) {
        *reason = damaged; // only BIFF8 (Excel 97 and later) is read
        return false;
    }
    QList<QByteArray> sst;
    bool inSst = false;
    bool ended = false;
    while (globals.next(&rec)) {
        if (rec.type == RecEof) {
            ended = true;
            break;
        }
        if (inSst && rec.type == RecContinue) {
            sst.append(rec.data);
            continue;
        }
        inSst = false;
        if (rec.type == RecFilePass) {
            *reason = u"受密码保护"_s;
            return false;
        }
        if (rec.type == RecBoundSheet && rec.data.size() >= 8) {
            if (uchar(rec.data.at(5)) == 0) { // a worksheet, not a chart or macro sheet
                book->sheetNames.append(biffString(rec.data, 7, uchar(rec.data.at(6))));
                book->sheetOffsets.append(u32(rec.data, 0));
            }
        } else if (rec.type == RecDateMode) {
            book->date1904 = u16(rec.data, 0) == 1;
        } else if (rec.type == RecFormat) {
            formats.insert(u16(rec.data, 0), formatShownAs(biffString(rec.data, 4, u16(rec.data, 2))));
        } else if (rec.type == RecXf) {
            const int id = u16(rec.data, 2);
            book->xfs.append(formats.value(id, builtinShownAs(id)));
        } else if (rec.type == RecSst && sst.isEmpty()) {
            sst.append(rec.data);
            inSst = true;
        }
    }
    if (!ended || (!sst.isEmpty() && !readXlsSharedStrings(std::move(sst), &book->strings))) {
        *reason = damaged;
        return false;
    }
    return true;
}

bool readXlsSheet(const XlsWorkbook &book, qsizetype index, QList<QStringList> *rows, QString *reason,
                  qsizetype *cutCells)
{
    const QString damaged = u"不是有效的 Excel 97-2003 工作簿（文件已损坏或不完整）"_s;
    rows->clear();
    if (index < 0 || index >= book.sheetOffsets.size()) {
        *reason = damaged;
        return false;
    }
    constexpr int MaxRows = 65536, MaxColumns = 256;
    bool sound = true;
    auto put = [&](int row, int column, QString text) {
        if (row >= MaxRows || column >= MaxColumns) {
            sound = false;
            return;
        }
        if (cutText(&text) && cutCells) {
            ++*cutCells;
        }
        putCell(rows, row, column, std::move(text));
    };
    auto number = [&](quint16 xf, double value) {
        return shownText(value, book.date1904, xf < book.xfs.size() ? book.xfs.at(xf) : ShownAs::Number);
    };

    BiffReader reader(book.stream, book.sheetOffsets.at(index));
    Record rec;
    if (!reader.next(&rec) || rec.type != RecBof) {
        *reason = damaged;
        return false;
    }
    bool ended = false;
    int pendingRow = -1, pendingColumn = -1; // the cell whose text result follows in a STRING record
    while (sound && reader.next(&rec)) {
        if (rec.type == RecEof) {
            ended = true;
            break;
        }
        const QByteArray &d = rec.data;
        const int row = u16(d, 0), column = u16(d, 2);
        const quint16 xf = u16(d, 4);
        switch (rec.type) {
        case RecLabelSst:
            if (d.size() < 10) {
                sound = false;
            } else if (const quint32 at = u32(d, 6); at < quint32(book.strings.size())) {
                put(row, column, book.strings.at(at));
            } else {
                sound = false;
            }
            break;
        case RecLabel:
        case RecRichString: // text kept outside the string table
            if (d.size() < 9) {
                sound = false;
            } else {
                put(row, column, biffString(d, 8, u16(d, 6)));
            }
            break;
        case RecNumber:
            if (d.size() < 14) {
                sound = false;
            } else {
                put(row, column, number(xf, ieeeValue(d, 6)));
            }
            break;
        case RecRk:
            if (d.size() < 10) {
                sound = false;
            } else {
                put(row, column, number(xf, rkValue(u32(d, 6))));
            }
            break;
        case RecMulRk: // sizes checked with the structure
            for (qsizetype at = 4, c = column; at + 6 <= d.size() - 2; at += 6, ++c) {
                put(row, int(c), number(u16(d, at), rkValue(u32(d, at + 2))));
            }
            break;
        case RecBoolErr:
            if (d.size() < 8) {
                sound = false;
            } else {
                const int value = uchar(d.at(6));
                put(row, column, d.at(7) ? errorText(value) : value ? u"TRUE"_s : u"FALSE"_s);
            }
            break;
        case RecFormula:
            if (d.size() < 20) {
                sound = false;
            } else if (u16(d, 12) != 0xFFFF) { // a number
                put(row, column, number(xf, ieeeValue(d, 6)));
            } else if (d.at(6) == 0) {
                pendingRow = row;
                pendingColumn = column;
            } else if (d.at(6) == 1) {
                put(row, column, d.at(8) ? u"TRUE"_s : u"FALSE"_s);
            } else if (d.at(6) == 2) {
                put(row, column, errorText(uchar(d.at(8))));
            }
            break;
        case RecString:
            if (pendingRow >= 0) {
                put(pendingRow, pendingColumn, biffString(d, 2, u16(d, 0)));
                pendingRow = -1;
            }
            break;
        default:
            break;
        }
    }
    if (!sound || !ended) {
        rows->clear();
        *reason = damaged;
        return false;
    }
    normaliseRows(rows);
    return true;
}

} // namespace vq::db::sheets
