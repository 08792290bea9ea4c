// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of a cell: its text from its type, style and value, as every
// reading of a sheet gives it.

#include "XlsxSourcePrivate.h"

#include <QDateTime>

#include <charconv>
#include <functional>
#include <system_error>

using namespace Qt::StringLiterals;

namespace vq::db::sheets::xlsx {

// Turns the raw value of a sheet cell into display text and keeps a row's cells sparse and in
// column order. cellText takes UTF-16 values and plainCellText plain bytes; both look shared
// strings up through sharedCell and hand numbers to numberCell, which tries plainNumber before it
// parses and formats. These methods are const but still update the source's count of unknown
// strings and its cache of formatted texts.
QString OutOfRange(const QString &part, const QString &what)
{
    return u"工作簿已损坏（'%1' 的%2超出范围）"_s.arg(part, what);
}

void putText(SheetCells *cells, int column, QString text)
{
    if (!text.isEmpty()) {
        cells->push_back({column, std::move(text)});
    }
}

void orderCells(SheetCells *cells)
{
    // Finds neighbours that are not strictly ascending, so out of order or duplicate. Lists of no
    // or one cell also return here, so the code below can rely on at least two.
    if (std::adjacent_find(cells->begin(), cells->end(), [](const SheetCell &a, const SheetCell &b) {
            return b.column <= a.column;
        }) == cells->end()) {
        return;
    }
    // Stable, so cells of one column keep their given order and the last one wins below: columns
    // 3, 1, 3 become 1, 3, 3, then 1 and the later 3.
    std::stable_sort(cells->begin(), cells->end(),
                     [](const SheetCell &a, const SheetCell &b) { return a.column < b.column; });
    auto kept = cells->begin();
    for (auto at = kept + 1; at != cells->end(); ++at) {
        if (at->column == kept->column) {
            *kept = std::move(*at);
        } else {
            *++kept = std::move(*at);
        }
    }
    cells->erase(kept + 1, cells->end());
}

// True when the bytes already are the text to show: "-12.5" and "0.05" pass, while "1e5", "007",
// "1.50" and "-0" have to be parsed and formatted.
bool plainNumber(const char *p, const char *end)
{
    if (end - p > 20) { // short enough that no digit is lost to range or rounding
        return false;
    }
    const bool negative = p < end && *p == '-';
    if (negative) {
        ++p;
    }
    const char *start = p;
    int digits = 0;
    bool nonZero = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        nonZero = nonZero || *p != '0';
        // Leading zeros do not count towards the 15 significant digits: 0.00123 has three.
        digits += nonZero ? 1 : 0;
    }
    if (p == start || (*start == '0' && p - start > 1)) {
        return false; // no digits, or leading zeros
    }
    if (p < end) {
        if (*p != '.' || end[-1] == '0' || end - p < 2) {
            return false;
        }
        for (++p; p < end; ++p) {
            if (*p < '0' || *p > '9') {
                return false;
            }
            nonZero = nonZero || *p != '0';
            digits += nonZero ? 1 : 0;
        }
    }
    return digits <= 15 && (nonZero || !negative);
}

QString XlsxSource::cellText(CellType type, int style, const QString &value, QString &&inlineText) const
{
    switch (type) {
    case CellType::Shared:
        return value.isEmpty() ? QString() : sharedCell(leadingInt(value));
    case CellType::Inline:
        return std::move(inlineText);
    case CellType::Boolean:
        return value.isEmpty() ? QString() : (value == u"1" || value == u"true") ? u"TRUE"_s : u"FALSE"_s;
    case CellType::Text:
        // A deep copy, so the result does not share the scratch buffer that plainCellText passes
        // as the value and refills on its next use.
        return QStringView(value).toString();
    case CellType::Date:
    case CellType::Number:
        break;
    }
    const ShownAs kind = style >= 0 && style < m_xfKinds.size() ? m_xfKinds.at(style) : ShownAs::Number;
    if (type == CellType::Date) {
        const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
        if (!when.isValid()) {
            return QStringView(value).toString();
        }
        // Midnight counts as no time: unless the style says Date or Time, 2024-03-05T00:00:00
        // shows as 2024-03-05, and 2024-03-05T08:30:00 as 2024-03-05 08:30:00.
        const bool hasTime = when.time() != QTime(0, 0);
        const ShownAs shown = kind == ShownAs::Date || kind == ShownAs::Time ? kind
                              : hasTime                                    ? ShownAs::DateTime
                                                                           : ShownAs::Date;
        return shown == ShownAs::Date   ? when.toString(u"yyyy-MM-dd"_s)
               : shown == ShownAs::Time ? when.toString(u"HH:mm:ss"_s)
                                        : when.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }
    if (value.isEmpty()) {
        return {};
    }
    // The number read from plain bytes; any other character makes it text.
    if (!std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        return QStringView(value).toString();
    }
    char shortBytes[64];
    QByteArray longBytes;
    const char *bytes = shortBytes;
    if (value.size() < qsizetype(sizeof shortBytes)) {
        std::transform(value.cbegin(), value.cend(), shortBytes, [](QChar c) { return char(c.unicode()); });
    } else {
        // longBytes is declared outside this block because bytes points into it until the return.
        longBytes = value.toLatin1();
        bytes = longBytes.constData();
    }
    return numberCell(kind, std::string_view(bytes, size_t(value.size())));
}

QString XlsxSource::plainCellText(CellType type, int style, std::string_view value, QString *wide,
                                  QString *room) const
{
    if (type == CellType::Shared) {
        return value.empty() ? QString() : sharedCell(leadingInt(value));
    }
    if (type == CellType::Number && !value.empty()) {
        return numberCell(style >= 0 && style < m_xfKinds.size() ? m_xfKinds.at(style) : ShownAs::Number, value,
                          room);
    }
    // One UTF-16 unit per byte with no UTF-8 decoding, so the value has to be ASCII. An Inline
    // cell comes out empty here, as no inline text is passed on.
    wide->resize(qsizetype(value.size()));
    std::copy(value.begin(), value.end(), reinterpret_cast<char16_t *>(wide->data()));
    return cellText(type, style, *wide, QString());
}

QString XlsxSource::sharedCell(int index) const
{
    QString text = sharedString(index);
    if (text.isNull()) {
        ++m_unknownStrings;
    }
    return text;
}

QString XlsxSource::numberCell(ShownAs kind, std::string_view value, QString *room) const
{
    const char *bytes = value.data();
    const char *end = bytes + value.size();
    // Most numbers are written as they are shown: their text as it stands.
    if (kind == ShownAs::Number && plainNumber(bytes, end)) {
        return room ? asciiInto(room, bytes, qsizetype(value.size()))
                    : QString::fromLatin1(bytes, qsizetype(value.size()));
    }
    double number = 0;
    const auto parsed = std::from_chars(bytes, end, number);
    // "12abc" stops before the end and "1e999" is out of range; both are shown as written.
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        return QString::fromLatin1(bytes, qsizetype(value.size()));
    }
    if (kind == ShownAs::Number) {
        return shownText(number, m_date1904, kind);
    }
    // Dates repeat down a column: one text for each, kept in a slot by
    // the serial (as the shared strings are).
    std::vector<std::pair<double, QString>> &shown = m_shownTexts[int(kind)];
    if (shown.empty()) {
        shown.resize(ShownCacheSlots);
    }
    // Serials that fall in the same slot overwrite each other. The date system is not part of the
    // key, so m_date1904 must be settled before the first date is formatted.
    auto &[cachedNumber, cached] = shown[size_t(std::hash<double>{}(number)) % ShownCacheSlots];
    // The null check tells an unused slot, whose number starts at 0 and would otherwise match
    // serial 0.
    if (cached.isNull() || cachedNumber != number) {
        cached = shownText(number, m_date1904, kind);
        cachedNumber = number;
    }
    return cached;
}


} // namespace vq::db::sheets::xlsx
