// SPDX-License-Identifier: GPL-3.0-or-later
// Workbooks of text cells. The .xls side builds the workbook stream itself
// (BIFF8 records: globals with fonts, cell formats, the sheet list and the
// shared strings; then one substream per sheet) and lets libgsf write the
// compound file around it.

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "XlsWriter.h"

#include "WholeFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::db {

namespace {

// Longest record body; longer shared-string tables go on in CONTINUE records.
constexpr int MaxRecordData = 8224;
constexpr int MaxCellText = 32767;
// Cell format of every written cell: the style records below end with it.
constexpr quint16 TextCellXf = 16;

class Biff
{
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v & 0xFF));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    }
    void utf16(QStringView text)
    {
        for (QChar c : text)
            u16(c.unicode());
    }
    void record(quint16 type, const QByteArray &body)
    {
        u16(type);
        u16(quint16(body.size()));
        bytes.append(body);
    }
    qsizetype size() const { return bytes.size(); }
};

QByteArray body(const std::function<void(Biff &)> &fill)
{
    Biff b;
    fill(b);
    return b.bytes;
}

// A short text with a one-byte length, as font and sheet names are stored.
void shortText(Biff &b, QStringView text)
{
    b.u8(quint8(text.size()));
    b.u8(0x01); // UTF-16
    b.utf16(text);
}

void bof(Biff &b, quint16 kind)
{
    b.record(0x0809, body([&](Biff &r) {
                 r.u16(0x0600); // BIFF8
                 r.u16(kind);
                 r.u16(0x0DBB);
                 r.u16(0x07CC);
                 r.u32(0);
                 r.u32(0x06);
             }));
}

QByteArray xf(quint16 font, quint16 format, bool style, quint8 usedAttributes)
{
    return body([&](Biff &r) {
        r.u16(font);
        r.u16(format);
        r.u16(style ? 0xFFF5 : 0x0001); // locked; a style has no parent
        r.u8(0x20);                     // general alignment, bottom
        r.u8(0);
        r.u8(0);
        r.u8(usedAttributes);
        r.u32(0); // no borders
        r.u32(0);
        r.u16(0x20C0); // automatic pattern colours
    });
}

// Strings per bucket of the shared-string index (EXTSST): at least 8, and
// no more than 128 buckets.
int stringsPerBucket(qsizetype count)
{
    return int(std::max<qsizetype>(8, (count + 127) / 128));
}

struct SharedStringRecords
{
    QList<QByteArray> bodies; // the SST body, then CONTINUE bodies
    // where every bucket's first string starts: record number, offset in its body
    QList<std::pair<int, int>> bucketStarts;
};

// The shared strings as SST and CONTINUE bodies: a string's length and flags
// never straddle two records; its characters may, the next record then
// starting with the flags byte again.
SharedStringRecords sharedStrings(const QStringList &strings, quint32 total)
{
    SharedStringRecords out;
    const int bucket = stringsPerBucket(strings.size());
    Biff cur;
    cur.u32(total);
    cur.u32(quint32(strings.size()));
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString &s = strings.at(i);
        if (cur.size() + 3 + (s.isEmpty() ? 0 : 2) > MaxRecordData) {
            out.bodies.append(cur.bytes);
            cur = Biff();
        }
        if (i % bucket == 0)
            out.bucketStarts.append({int(out.bodies.size()), int(cur.size())});
        cur.u16(quint16(s.size()));
        cur.u8(0x01);
        qsizetype done = 0;
        while (done < s.size()) {
            qsizetype room = (MaxRecordData - cur.size()) / 2;
            if (room == 0) {
                out.bodies.append(cur.bytes);
                cur = Biff();
                cur.u8(0x01);
                continue;
            }
            const qsizetype take = std::min(room, s.size() - done);
            cur.utf16(QStringView(s).mid(done, take));
            done += take;
        }
    }
    out.bodies.append(cur.bytes);
    return out;
}

QString sheetName(const QString &base, int index)
{
    QString name = base;
    // characters a sheet name may not hold
    for (QChar &c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    }
    if (name.trimmed().isEmpty())
        name = u"sheet1"_s;
    const QString suffix = index == 0 ? QString() : u"_"_s + QString::number(index + 1);
    return name.left(31 - suffix.size()) + suffix;
}

QByteArray workbookStream(const QString &sheet, const QStringList &columns, const QList<QStringList> &rows)
{
    // every sheet repeats the header row
    const qsizetype perSheet = XlsMaxRows - 1;
    const int sheetCount = int(std::max<qsizetype>(1, (rows.size() + perSheet - 1) / perSheet));

    QStringList strings;
    QHash<QString, quint32> index;
    quint32 total = 0;
    auto share = [&](const QString &text) {
        const QString cell = text.left(MaxCellText);
        ++total;
        auto it = index.constFind(cell);
        if (it != index.constEnd())
            return it.value();
        const quint32 i = quint32(strings.size());
        index.insert(cell, i);
        strings.append(cell);
        return i;
    };

    // the sheets first, so the globals can name their strings and offsets
    QList<QByteArray> sheets;
    for (int s = 0; s < sheetCount; ++s) {
        Biff b;
        bof(b, 0x0010);
        const qsizetype first = qsizetype(s) * perSheet;
        const qsizetype last = std::min(rows.size(), first + perSheet);
        b.record(0x0200, body([&](Biff &r) { // DIMENSIONS
                     r.u32(0);
                     r.u32(quint32(last - first + 1));
                     r.u16(0);
                     r.u16(quint16(columns.size()));
                     r.u16(0);
                 }));
        auto cell = [&](quint32 row, int col, const QString &text) {
            if (text.isEmpty())
                return;
            const quint32 id = share(text);
            b.record(0x00FD, body([&](Biff &r) { // LABELSST
                         r.u16(quint16(row));
                         r.u16(quint16(col));
                         r.u16(TextCellXf);
                         r.u32(id);
                     }));
        };
        for (int c = 0; c < columns.size(); ++c)
            cell(0, c, columns.at(c));
        for (qsizetype r = first; r < last; ++r) {
            const QStringList &row = rows.at(r);
            for (int c = 0; c < columns.size() && c < row.size(); ++c)
                cell(quint32(r - first + 1), c, row.at(c));
        }
        // the window settings follow the cell table, as spreadsheet programs expect
        b.record(0x023E, body([&](Biff &r) { // WINDOW2
                     r.u16(s == 0 ? 0x06B6 : 0x00B6);
                     r.u16(0);
                     r.u16(0);
                     r.u32(0x40);
                     r.u16(0);
                     r.u16(0);
                     r.u32(0);
                 }));
        b.record(0x000A, {});
        sheets.append(b.bytes);
    }

    Biff g;
    bof(g, 0x0005);
    g.record(0x00E1, body([](Biff &r) { r.u16(0x04B0); })); // INTERFACEHDR
    g.record(0x0042, body([](Biff &r) { r.u16(0x04B0); })); // CODEPAGE: UTF-16
    g.record(0x003D, body([](Biff &r) {                     // WINDOW1
                 r.u16(0x0168);
                 r.u16(0x001E);
                 r.u16(0x3A5C);
                 r.u16(0x2328);
                 r.u16(0x0038);
                 r.u16(0);
                 r.u16(0);
                 r.u16(1);
                 r.u16(0x0258);
             }));
    // four fonts (index 4 does not exist in this format)
    for (int i = 0; i < 4; ++i) {
        g.record(0x0031, body([](Biff &r) {
                     r.u16(220); // 11 points
                     r.u16(0);
                     r.u16(0x7FFF);
                     r.u16(400);
                     r.u16(0);
                     r.u8(0);
                     r.u8(0x02);
                     r.u8(0x86); // GB2312 character set
                     r.u8(0);
                     shortText(r, u"宋体");
                 }));
    }
    // fifteen style formats, the general cell format and the text cell format
    g.record(0x00E0, xf(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        g.record(0x00E0, xf(0, 0, true, 0xF4));
    g.record(0x00E0, xf(0, 0, false, 0x00));
    g.record(0x00E0, xf(0, 49, false, 0x04)); // "@"
    g.record(0x0293, body([](Biff &r) {        // STYLE: Normal
                 r.u16(0x8000);
                 r.u8(0);
                 r.u8(0xFF);
             }));
    QList<qsizetype> offsetAt;
    QStringList names;
    for (int s = 0; s < sheetCount; ++s) {
        names.append(sheetName(sheet, s));
        offsetAt.append(g.size() + 4);
        g.record(0x0085, body([&](Biff &r) { // BOUNDSHEET
                     r.u32(0);
                     r.u8(0);
                     r.u8(0);
                     shortText(r, names.last());
                 }));
    }
    const SharedStringRecords sst = sharedStrings(strings, total);
    QList<qsizetype> recordStart;
    for (int i = 0; i < sst.bodies.size(); ++i) {
        recordStart.append(g.size());
        g.record(i == 0 ? 0x00FC : 0x003C, sst.bodies.at(i));
    }
    g.record(0x00FF, body([&](Biff &r) { // EXTSST: where each bucket of strings starts
                 r.u16(quint16(stringsPerBucket(strings.size())));
                 for (const auto &[record, offset] : sst.bucketStarts) {
                     r.u32(quint32(recordStart.at(record) + 4 + offset));
                     r.u16(quint16(4 + offset));
                     r.u16(0);
                 }
             }));
    g.record(0x000A, {});

    quint32 position = quint32(g.size());
    for (int s = 0; s < sheetCount; ++s) {
        for (int k = 0; k < 4; ++k)
            g.bytes[offsetAt.at(s) + k] = char((position >> (8 * k)) & 0xFF);
        position += quint32(sheets.at(s).size());
    }
    QByteArray stream = g.bytes;
    for (const QByteArray &s : std::as_const(sheets))
        stream.append(s);
    // a stream under 4096 bytes would go to the container's small-sector
    // area, where some spreadsheet programs do not look for the workbook;
    // what follows the last EOF record is not read
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    return stream;
}

bool failWrite(QString *error, const QString &path, const QString &why = {})
{
    if (error)
        *error = why.isEmpty() ? u"无法写入文件 '%1'。"_s.arg(QDir::toNativeSeparators(path))
                               : u"无法写入文件 '%1'：%2。"_s.arg(QDir::toNativeSeparators(path), why);
    return false;
}

// The finished workbook takes the file's place whole, or the file stays as
// it was (a failed write says why).
bool replaceWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    if (const QString cause = platform::ReplaceFileWhole(path, bytes); !cause.isEmpty())
        return failWrite(error, path, cause);
    return true;
}

} // namespace

bool writeXlsWorkbook(const QString &path, const QString &sheet, const QStringList &columns,
                      const QList<QStringList> &rows, QString *error)
{
    if (columns.size() > XlsMaxColumns)
        return failWrite(error, path, u"列数超过 %1"_s.arg(XlsMaxColumns));
    const QByteArray stream = workbookStream(sheet, columns, rows);

    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    // The compound file is made in memory.
    GsfOutput *file = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(file);
    GsfOutput *workbook = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = workbook && gsf_output_write(workbook, size_t(stream.size()),
                                           reinterpret_cast<const guint8 *>(stream.constData()));
    if (workbook) {
        ok = gsf_output_close(workbook) && ok;
        g_object_unref(workbook);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    QByteArray bytes;
    if (ok) {
        const guint8 *data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(file));
        bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(gsf_output_size(file)));
    }
    g_object_unref(file);
    if (!ok)
        return failWrite(error, path);
    return replaceWhole(path, bytes, error);
}

bool writeXlsxWorkbook(const QString &path, const QString &sheet, const QStringList &columns,
                       const QList<QStringList> &rows, QString *error)
{
    // The library writes a file only: it goes to a folder of its own in the
    // temporary folder, and its bytes then replace the target whole.
    const auto noWorkbookInTemp = [] {
        return u"无法在临时文件夹 '%1' 中生成工作簿"_s.arg(QDir::toNativeSeparators(QDir::tempPath()));
    };
    QTemporaryDir work;
    if (!work.isValid())
        return failWrite(error, path, noWorkbookInTemp());
    const QString temp = work.filePath(u"book.xlsx"_s);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out as they are written
    const QByteArray tmpdir = QFile::encodeName(work.path());
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(temp).constData(), &options);
    if (!book)
        return failWrite(error, path);
    lxw_format *text = workbook_add_format(book);
    format_set_num_format(text, "@");
    // as in .xls: a table longer than a sheet goes on in further sheets, a
    // text longer than a cell holds is cut, and a cell the library refuses
    // fails the export instead of leaving a hole
    const qsizetype perSheet = LXW_ROW_MAX - 1;
    const int sheetCount = int(std::max<qsizetype>(1, (rows.size() + perSheet - 1) / perSheet));
    bool written = true;
    for (int s = 0; s < sheetCount && written; ++s) {
        lxw_worksheet *ws = workbook_add_worksheet(book, sheetName(sheet, s).toUtf8().constData());
        if (!ws)
            ws = workbook_add_worksheet(book, nullptr);
        auto cell = [&](lxw_row_t row, int col, const QString &value) {
            if (!value.isEmpty() && written)
                written = ws && worksheet_write_string(ws, row, lxw_col_t(col),
                                                       value.left(MaxCellText).toUtf8().constData(),
                                                       text) == LXW_NO_ERROR;
        };
        for (int c = 0; c < columns.size(); ++c)
            cell(0, c, columns.at(c));
        const qsizetype first = qsizetype(s) * perSheet;
        const qsizetype last = std::min(rows.size(), first + perSheet);
        for (qsizetype r = first; r < last && written; ++r) {
            const QStringList &row = rows.at(r);
            for (int c = 0; c < row.size(); ++c)
                cell(lxw_row_t(r - first + 1), c, row.at(c));
        }
    }
    const lxw_error closed = workbook_close(book);
    if (!written)
        return failWrite(error, path);
    if (closed != LXW_NO_ERROR)
        return failWrite(error, path, noWorkbookInTemp());
    QFile made(temp);
    if (!made.open(QIODevice::ReadOnly))
        return failWrite(error, path, made.errorString());
    const QByteArray bytes = made.readAll();
    if (made.error() != QFileDevice::NoError)
        return failWrite(error, path, made.errorString());
    return replaceWhole(path, bytes, error);
}

bool writeWorkbook(const QString &path, const QString &sheet, const QStringList &columns,
                   const QList<QStringList> &rows, QString *error)
{
    if (path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return writeXlsxWorkbook(path, sheet, columns, rows, error);
    return writeXlsWorkbook(path, sheet, columns, rows, error);
}

} // namespace vq::db
