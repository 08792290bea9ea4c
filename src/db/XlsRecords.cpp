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

// The compound file, read from the file a sector at a time: only the
// allocation table (four bytes a sector) is held. Sectors are chained
// through that table, small streams in 64-byte pieces of the mini stream.
// Damage gives empty streams.
class CompoundFile
{
public:
    explicit CompoundFile(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly)) {
            return;
        }
        m_fileSize = m_file.size();
        m_header = readAt(0, 512);
        const quint16 shift = u16(m_header, 0x1E);
        const quint16 miniShift = u16(m_header, 0x20);
        if (m_header.size() < 512 || (shift != 9 && shift != 12) || miniShift != 6) {
            return;
        }
        m_sectorSize = 1 << shift;
        m_miniCutoff = u32(m_header, 0x38);
        // The allocation table's sectors: 109 listed in the header, the rest in
        // a chain of further list sectors.
        // A table needs no more sectors than it takes to list every sector of
        // the file, nor more list sectors than the file has: counts beyond
        // that are damage (and a list sector chained to itself would
        // otherwise be read until they ran out).
        const qint64 sectorsInFile = m_fileSize / m_sectorSize;
        const qint64 fatCountMax = sectorsInFile / (m_sectorSize / 4) + 1;
        m_headerFits = u32(m_header, 0x2C) <= fatCountMax && u32(m_header, 0x48) <= sectorsInFile;
        QList<quint32> fatSectors;
        const quint32 fatCount = quint32(qMin<qint64>(u32(m_header, 0x2C), fatCountMax));
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i) {
            fatSectors.append(u32(m_header, 0x4C + 4 * i));
        }
        quint32 next = u32(m_header, 0x44);
        const quint32 listCount = quint32(qMin<qint64>(u32(m_header, 0x48), sectorsInFile));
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
        m_fat.reserve(fatSectors.size() * (m_sectorSize / 4));
        for (quint32 s : std::as_const(fatSectors)) {
            const QByteArray entries = sector(s);
            m_fatCut = m_fatCut || entries.isEmpty();
            for (int i = 0; i + 4 <= entries.size(); i += 4) {
                m_fat.append(u32(entries, i));
            }
        }
        m_directory = chainSectors(u32(m_header, 0x30), -1);
    }

    // Where the first stream of one of the names (compared without regard
    // to case) lies; its size 0 when there is none or its chain is broken.
    XlsStreamPlace stream(const QStringList &names)
    {
        XlsStreamPlace place;
        for (quint32 s : std::as_const(m_directory)) {
            const QByteArray entries = sector(s);
            for (qsizetype at = 0; at + 128 <= entries.size(); at += 128) {
                const int nameBytes = qMin<int>(u16(entries, at + 0x40), 64);
                if (entries.at(at + 0x42) != 2 || nameBytes < 2) { // not a stream
                    continue;
                }
                const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(entries.constData() + at),
                                                        nameBytes / 2 - 1);
                if (names.contains(name, Qt::CaseInsensitive)) {
                    const quint32 size = u32(entries, at + 0x78);
                    const quint32 start = u32(entries, at + 0x74);
                    if (size == 0) {
                        return place;
                    }
                    place.path = m_file.fileName();
                    place.sectorSize = m_sectorSize;
                    if (size < m_miniCutoff) {
                        place.small = miniChain(start, size);
                        place.size = place.small.size();
                    } else {
                        place.sectors = chainSectors(start, size);
                        place.size = place.sectors.isEmpty() ? 0 : size;
                    }
                    return place;
                }
            }
        }
        return place;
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
        const qint64 sectorsInFile = (m_fileSize - m_sectorSize) / m_sectorSize;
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
    bool namesFit()
    {
        if (m_sectorSize == 0) {
            return true;
        }
        quint32 at = u32(m_header, 0x30);
        for (qsizetype steps = 0; at < EndOfChain - 4 && steps <= m_fat.size(); ++steps) {
            const QByteArray piece = readAt((qint64(at) + 1) * m_sectorSize, m_sectorSize);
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
    QByteArray readAt(qint64 at, qint64 size)
    {
        if (at < 0 || at >= m_fileSize || !m_file.seek(at)) {
            return {};
        }
        return m_file.read(qMin(size, m_fileSize - at));
    }

    bool inFile(quint32 index) const { return (qint64(index) + 2) * m_sectorSize <= m_fileSize; }

    QByteArray sector(quint32 index)
    {
        return inFile(index) ? readAt((qint64(index) + 1) * m_sectorSize, m_sectorSize) : QByteArray();
    }

    // The sectors of a chain from `start` holding `size` bytes (< 0: the
    // whole chain); empty when the chain is shorter or leaves the file.
    QList<quint32> chainSectors(quint32 start, qint64 size) const
    {
        QList<quint32> out;
        qint64 have = 0;
        quint32 at = start;
        for (qsizetype steps = 0; at < EndOfChain - 4 && at < quint32(m_fat.size()) && steps <= m_fat.size(); ++steps) {
            if (!inFile(at)) {
                return {};
            }
            out.append(at);
            have += m_sectorSize;
            if (size >= 0 && have >= size) {
                break;
            }
            at = m_fat.at(at);
        }
        return size >= 0 && have < size ? QList<quint32>() : out;
    }

    // A stream kept in the mini stream (under the cutoff, normally 4 KB):
    // its 64-byte pieces gathered; empty when its chain is broken.
    QByteArray miniChain(quint32 start, qint64 size)
    {
        // The mini stream is the root entry's stream (the directory's
        // first entry); the mini table lists its pieces. Only as much of
        // the table is read as the mini stream has pieces.
        const QByteArray root = m_directory.isEmpty() ? QByteArray() : sector(m_directory.first()).left(128);
        const qint64 rootSize = u32(root, 0x78);
        const QList<quint32> rootSectors = chainSectors(u32(root, 0x74), rootSize);
        const qint64 pieces = rootSectors.isEmpty() ? 0 : rootSize / 64;
        QList<quint32> miniFat;
        for (quint32 s : chainSectors(u32(m_header, 0x3C), -1)) {
            if (miniFat.size() >= pieces) {
                break;
            }
            const QByteArray entries = sector(s);
            for (int i = 0; i + 4 <= entries.size(); i += 4) {
                miniFat.append(u32(entries, i));
            }
        }
        QByteArray out;
        quint32 at = start;
        for (qsizetype steps = 0; at < EndOfChain - 4 && at < quint32(miniFat.size()) && steps <= miniFat.size(); ++steps) {
            if (qint64(at) >= pieces) {
                return {};
            }
            const qint64 byte = qint64(at) * 64;
            out += readAt((qint64(rootSectors.at(byte / m_sectorSize)) + 1) * m_sectorSize + byte % m_sectorSize, 64);
            if (out.size() >= size) {
                break;
            }
            at = miniFat.at(at);
        }
        if (out.size() < size) {
            return {};
        }
        out.truncate(size);
        return out;
    }

    QFile m_file;
    qint64 m_fileSize = 0;
    QByteArray m_header;
    int m_sectorSize = 0;
    bool m_headerFits = false;
    bool m_fatCut = false;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_directory; // the directory's sectors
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

// The records of the workbook stream, read from the file in blocks of
// sectors (neighbouring sectors in one read): a record and a block are
// held, never the stream.
class BiffReader
{
public:
    BiffReader(const XlsStreamPlace &stream, qint64 at) : m_stream(stream), m_file(stream.path), m_at(at)
    {
        m_open = !stream.small.isEmpty() || m_file.open(QIODevice::ReadOnly);
    }

    // The next record; false at the end of the stream, or for a record
    // that reaches past it (or a block the file no longer gives).
    bool next(Record *record)
    {
        QByteArray head;
        if (!peek(4, &head)) {
            return false;
        }
        record->type = u16(head, 0);
        const quint16 size = u16(head, 2);
        if (m_at + 4 + size > m_stream.size || !bytes(m_at + 4, size, &record->data)) {
            return false;
        }
        m_at += 4 + size;
        return true;
    }

    // The next record's type and size, and as much of its data as the
    // stream holds; the size may reach past the stream's end.
    bool nextHeader(quint16 *type, quint16 *size, QByteArray *data)
    {
        QByteArray head;
        if (!peek(4, &head)) {
            return false;
        }
        *type = u16(head, 0);
        *size = u16(head, 2);
        const qint64 have = qMin<qint64>(*size, m_stream.size - m_at - 4);
        if (!bytes(m_at + 4, have, data)) {
            return false;
        }
        m_at += 4 + *size;
        return true;
    }

private:
    bool peek(qint64 count, QByteArray *out)
    {
        return m_at >= 0 && m_at + count <= m_stream.size && bytes(m_at, count, out);
    }

    // `count` bytes of the stream from `at` into `out`.
    bool bytes(qint64 at, qint64 count, QByteArray *out)
    {
        out->resize(count);
        if (!m_stream.small.isEmpty()) {
            std::memcpy(out->data(), m_stream.small.constData() + at, size_t(count));
            return true;
        }
        qint64 done = 0;
        while (done < count) {
            if (at + done < m_blockAt || at + done >= m_blockAt + m_block.size()) {
                if (!fill(at + done)) {
                    return false;
                }
            }
            const qint64 offset = at + done - m_blockAt;
            const qint64 take = qMin(count - done, m_block.size() - offset);
            std::memcpy(out->data() + done, m_block.constData() + offset, size_t(take));
            done += take;
        }
        return true;
    }

    // Reads the block of sectors that holds stream byte `at`: its sector
    // and the ones after it the chain puts next to it in the file.
    bool fill(qint64 at)
    {
        constexpr int BlockSectors = 64;
        const qsizetype ss = m_stream.sectorSize;
        const qsizetype first = qsizetype(at / ss);
        if (!m_open || first >= m_stream.sectors.size()) {
            return false;
        }
        qsizetype last = first;
        while (last + 1 < m_stream.sectors.size() && last + 1 - first < BlockSectors
               && m_stream.sectors.at(last + 1) == m_stream.sectors.at(last) + 1) {
            ++last;
        }
        const qint64 want = (last - first + 1) * ss;
        m_blockAt = qint64(first) * ss;
        m_block.resize(want);
        if (!m_file.seek((qint64(m_stream.sectors.at(first)) + 1) * ss)
            || m_file.read(m_block.data(), want) != want) {
            m_block.clear();
            return false;
        }
        return true;
    }

    const XlsStreamPlace &m_stream;
    QFile m_file;
    bool m_open = false;
    qint64 m_at;
    QByteArray m_block;
    qint64 m_blockAt = 0;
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
bool structureSound(CompoundFile &compound, const XlsStreamPlace &stream)
{
    if (!compound.isCompound() || !compound.headerFits() || !compound.namesFit()) {
        return false;
    }
    constexpr quint16 MaxRecordData = 8224;
    BiffReader reader(stream, 0);
    quint16 type = 0, size = 0;
    QByteArray data;
    while (reader.nextHeader(&type, &size, &data)) {
        if (size > MaxRecordData) {
            return false;
        }
        // A run of cells must hold as many cells as its columns say
        // (row, first column, the cells, last column).
        if (type == RecMulRk || type == RecMulBlank) {
            const int cellSize = type == RecMulRk ? 6 : 2;
            const int first = u16(data, 2);
            const int last = data.size() == size ? u16(data, size - 2) : -1;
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

bool readXlsWorkbook(const QString &path, XlsWorkbook *book, QString *reason)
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
    if (!file.read(8).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        *reason = damaged;
        return false;
    }
    file.close();
    CompoundFile compound(path);
    book->stream = compound.stream({u"Workbook"_s, u"Book"_s});
    if (compound.isCompound() && compound.headerFits() && compound.namesFit() && book->stream.size == 0
        && !compound.cut()) {
        *reason = u"其中没有 Excel 97-2003 工作簿（可能是其他 Office 文档，或受密码保护）"_s;
        return false;
    }
    if (!structureSound(compound, book->stream)) {
        *reason = damaged;
        return false;
    }
    // The workbook globals: sheets, date system, number formats, strings.
    QHash<int, ShownAs> formats;
    BiffReader globals(book->stream, 0);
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

bool readXlsSheet(const XlsWorkbook &book, qsizetype index, const SheetSource::RowSink &take, QString *reason,
                  qsizetype *cutCells)
{
    const QString damaged = u"不是有效的 Excel 97-2003 工作簿（文件已损坏或不完整）"_s;
    if (index < 0 || index >= book.sheetOffsets.size()) {
        *reason = damaged;
        return false;
    }
    constexpr int MaxRows = 65536, MaxColumns = 256;
    bool sound = true;
    bool stopped = false;
    // The row being read: its cells are given once a cell of another row
    // comes (the records hold a sheet's cells row by row; a cell of an
    // earlier row gives that row again, which the callers take as more
    // cells of it).
    int rowAt = -1;
    QStringList cells;
    auto give = [&] {
        if (rowAt >= 0 && !cells.isEmpty() && !take(rowAt, cells)) {
            stopped = true;
        }
        cells.clear();
    };
    auto put = [&](int row, int column, QString text) {
        if (row >= MaxRows || column >= MaxColumns) {
            sound = false;
            return;
        }
        if (cutText(&text) && cutCells) {
            ++*cutCells;
        }
        if (text.isEmpty()) {
            return;
        }
        if (row != rowAt) {
            give();
            rowAt = row;
        }
        if (cells.size() <= column) {
            cells.resize(column + 1);
        }
        cells[column] = std::move(text);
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
    while (sound && !stopped && reader.next(&rec)) {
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
    if (stopped) {
        return true;
    }
    if (!sound || !ended) {
        *reason = damaged;
        return false;
    }
    give();
    return true;
}

} // namespace vq::db::sheets
