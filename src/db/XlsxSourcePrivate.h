// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The .xlsx source: its sheets, its shared strings and styles, the rules
// of a cell, and the walk of a sheet's rows.

#include "XlsxPartReaderPrivate.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

namespace vq::db::sheets::xlsx {

// What a sheet says whose row or column number (`what`) lies beyond a
// sheet's bounds.
QString OutOfRange(const QString &part, const QString &what);

// A cell's text put in its row's cells (an empty one is left out).
void putText(SheetCells *cells, int column, QString text);

// A row's cells put in column order, of a column given twice the later kept:
// a sheet may give a row's cells in any order.
void orderCells(SheetCells *cells);

// Whether a number's text in the XML is already what numberText makes of
// it: no sign but a minus before a value that is not zero, no leading or
// trailing zeros, no exponent, at most 15 digits. Most numbers are so
// written ("13800138000", "0.25"), and their text is then taken as it stands.
bool plainNumber(const char *p, const char *end);

// A sheet's bounds.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// One character of a text, whether a QStringView's or (ASCII) a byte view's.
inline char16_t unit(QChar c)
{
    return c.unicode();
}
inline char16_t unit(char c)
{
    return char16_t(uchar(c));
}
inline bool isSpaceChar(QChar c)
{
    return c.isSpace();
}
inline bool isSpaceChar(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// An attribute's whole number as the XML tools read one: blanks, a sign,
// then digits; anything else ends it (no digits give 0).
template <class View>
int leadingInt(View text)
{
    qsizetype i = 0;
    const qsizetype size = qsizetype(text.size());
    while (i < size && isSpaceChar(text[i])) {
        ++i;
    }
    const bool negative = i < size && unit(text[i]) == u'-';
    if (i < size && (unit(text[i]) == u'-' || unit(text[i]) == u'+')) {
        ++i;
    }
    qint64 value = 0;
    for (; i < size && unit(text[i]) >= u'0' && unit(text[i]) <= u'9'; ++i) {
        value = std::min<qint64>(value * 10 + (unit(text[i]) - u'0'), qint64(INT_MAX) + 1);
    }
    return int(std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX));
}
inline int leadingInt(const QString &text)
{
    return leadingInt(QStringView(text));
}

template <class View>
int columnOf(View ref, int fallback)
{
    int column = 0;
    qsizetype p = 0;
    for (; p < qsizetype(ref.size()) && unit(ref[p]) >= u'A' && unit(ref[p]) <= u'Z'; ++p) {
        column = column * 26 + (unit(ref[p]) - u'A' + 1);
        if (column > MaxColumns) {
            return MaxColumns;
        }
    }
    return p == 0 ? fallback : column - 1;
}
inline int columnOf(const QString &ref, int fallback)
{
    return columnOf(QStringView(ref), fallback);
}

// A row's place from its "r" (`numbered`: it has one), else the row after
// `*row`; false with `reason` set when it lies beyond a sheet's rows.
template <class View>
bool rowPlace(bool numbered, View r, int *row, const QString &part, QString *reason)
{
    *row = numbered ? leadingInt(r) - 1 : *row + 1;
    if (*row < 0 || *row >= MaxRows) {
        *reason = OutOfRange(part, QStringLiteral("行号"));
        return false;
    }
    return true;
}

// A cell's column from its "r", else the column after `*column`; false
// with `reason` set when it lies beyond a sheet's columns.
template <class View>
bool cellPlace(View r, int *column, const QString &part, QString *reason)
{
    *column = columnOf(r, *column + 1);
    if (*column >= MaxColumns) {
        *reason = OutOfRange(part, QStringLiteral("列号"));
        return false;
    }
    return true;
}

// What a cell's "t" says it holds.
enum class CellType { Number, Shared, Inline, Boolean, Date, Text };

template <class View>
CellType cellType(View t)
{
    const auto is = [&t](std::string_view name) {
        return qsizetype(t.size()) == qsizetype(name.size())
               && std::equal(name.begin(), name.end(), t.begin(), [](char a, auto b) { return unit(a) == unit(b); });
    };
    if (t.size() == 0 || is("n")) {
        return CellType::Number;
    }
    return is("s")           ? CellType::Shared
           : is("inlineStr") ? CellType::Inline
           : is("b")         ? CellType::Boolean
           : is("d")         ? CellType::Date
                             : CellType::Text; // "str" (formula text), "e" (error)
}

// Texts one after the other in blocks (a text never spans two), so the
// table grows without ever copying what it holds: each text costs its bytes
// and four bytes more. A text is at most a block long (a shared string is cut
// to a cell's longest, under 100 KB of UTF-8).
class TextTable
{
public:
    static constexpr qsizetype MaxText = (1 << 20) - 1;

    void append(QByteArrayView text)
    {
        const quint32 size = quint32(std::min(text.size(), MaxText));
        if (m_blocks.empty() || m_used + size > quint32(MaxText)) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(MaxText)));
            m_used = 0;
        }
        if (size > 0) { // an empty text may have no bytes at all
            std::memcpy(m_blocks.back().get() + m_used, text.data(), size);
            m_used += size;
        }
        m_ends.push_back(quint32(m_blocks.size() - 1) * Stride + m_used);
    }
    qsizetype size() const { return qsizetype(m_ends.size()); }
    QByteArrayView at(qsizetype index) const
    {
        const quint32 end = m_ends[size_t(index)];
        const quint32 blockStart = end / Stride * Stride;
        const quint32 start = index == 0 ? 0 : std::max(m_ends[size_t(index) - 1], blockStart);
        return {m_blocks[end / Stride].get() + (start - blockStart), qsizetype(end - start)};
    }
    void squeeze() { m_ends.shrink_to_fit(); }
    void clear()
    {
        m_blocks.clear();
        m_ends.clear();
        m_used = 0;
    }

private:
    // Where a text ends: its block's number times Stride, plus its end in
    // the block (below Stride: a block holds one byte less).
    static constexpr quint32 Stride = quint32(MaxText) + 1;
    std::vector<std::unique_ptr<char[]>> m_blocks; // MaxText bytes each
    quint32 m_used = 0;                            // of the last block
    std::vector<quint32> m_ends;
};

struct Sheet
{
    QString table;
    QString part;
};

class XlsxSource final : public SheetSource
{
public:
    XlsxSource(QString path, QList<Sheet> sheets, QString sharedStrings, QString styles, bool date1904,
               XlsxReading how)
        : m_path(std::move(path)), m_sheets(std::move(sheets)), m_sharedStringsPart(std::move(sharedStrings)),
          m_stylesPart(std::move(styles)), m_date1904(date1904), m_how(how)
    {
    }

    QStringList tableNames() const override;

    bool readRows(const QString &table, const RowSink &take, QString *error) const override;

    bool readCells(const QString &table, const CellSink &take, QString *error) const override;

    bool readInto(const QString &table, SheetTable::Builder *built, const RowCheck &each,
                  QString *error) const override;

private:
    // Where a walk of a sheet puts its cells: gathered by row for a
    // CellSink, or put straight into a table's builder.
    struct CellsTarget;
    struct TableTarget;

    // The sheet `table` read into `target`; false with the message.
    template <class Target>
    bool readTarget(const QString &table, Target &target, QString *error) const;

    // A shared string's cell put into a table's builder, counted for
    // readNotes() as sharedCell() counts it.
    void sharedInto(SheetTable::Builder &built, int column, int index) const;

    // The shared strings and the styles, once per source, through a zip
    // opened for them alone (so every read of a sheet finds its part as
    // the first one did).
    bool loadShared(QString *reason) const;

    // The shared strings, held as UTF-8 in a TextTable: a table of millions
    // of short strings costs its text and four bytes for each.
    bool loadStrings(const Zip &zip, QString *reason) const;

    void clearStrings() const;

    // A shared string by its index; a null string when the table has none.
    QString sharedString(int index) const;
    static constexpr size_t SharedCacheSlots = 65536;

    // A cell's text from its type, style and the text of its value.
    QString cellText(CellType type, int style, const QString &value, QString &&inlineText) const;

    // A plain cell's text (its value ASCII, as PartScanner::plainCell
    // gives it): as cellText() reads the same cell, without a detour
    // through a QString for a number or a shared string. A number's text
    // is written into `room` and given as a copy of it, so that a room
    // the taker let go of is written again without a new allocation.
    QString plainCellText(CellType type, int style, std::string_view value, QString *wide, QString *room) const;

    // A shared string's cell; a missing string reads empty, counted for
    // readNotes().
    QString sharedCell(int index) const;

    // A number cell's text from the ASCII of its value, shown as `kind`;
    // a text as it stands goes through `room` when one is given (see
    // plainCellText).
    QString numberCell(ShownAs kind, std::string_view value, QString *room = nullptr) const;
    static constexpr size_t ShownCacheSlots = 4096;

    template <class Target>
    bool readSheet(const QString &part, Target &target, QString *reason) const;

    // How a reading of a sheet's rows ended: at the end of its part (or
    // where the reader could not go on: ask the reader), by the sink, or
    // refused for a row or column beyond a sheet's bounds (`reason` set).
    enum class Rows { Ended, Stopped, Refused };

    // The rows of a sheet as it unpacks, through a PartReader or a
    // PartScanner, put into `target`; `given` counts the rows read, of which the first `skip`
    // are not given to `take`.
    template <class Reader, class Target>
    Rows sheetRows(Reader &reader, const QString &part, Target &target, QString *reason, qsizetype *given,
                   qsizetype skip) const;

    // The rows of a sheet's whole document after the first `skip`, which
    // were given as it unpacked (they are still read, for the notes).
    bool wholeSheet(const pugi::xml_document &doc, const QString &part, const CellSink &take, qsizetype skip,
                    QString *reason) const;

    QString m_path;
    QList<Sheet> m_sheets;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904;
    XlsxReading m_how;
    mutable bool m_sharedLoaded = false;
    mutable TextTable m_sharedTexts;      // every shared string, as UTF-8
    mutable QSet<qsizetype> m_cutStrings; // those cut to a cell's longest
    mutable std::vector<std::pair<int, QString>> m_sharedCache; // by index, SharedCacheSlots of them
    mutable QList<ShownAs> m_xfKinds;
    mutable std::vector<std::pair<double, QString>> m_shownTexts[5]; // by ShownAs, ShownCacheSlots of each
};

} // namespace vq::db::sheets::xlsx
