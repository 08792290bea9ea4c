// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a sheet's rows: by the part scanner, by the XML parser where
// the scanner gives up, and by a whole-document parse of a small part
// that is not well-formed.

#include "XlsxPartScanner.h"
#include "XlsxSourcePrivate.h"

using namespace Qt::StringLiterals;

namespace vq::db::sheets::xlsx {

// Each row's cells gathered for a CellSink.
struct XlsxSource::CellsTarget
{
    const XlsxSource &source;
    const CellSink &take;
    SheetCells cells; // of the row being read, those that hold text
    // The texts of numbers are written into these, one for each cell of
    // the row (by its place in `cells`): the taker lets go of them, and
    // the next row's numbers are written where they stood.
    std::vector<QString> rooms;
    QString wide;

    void sharedStrings(qsizetype) {}
    void startRow() { cells.clear(); }
    void text(int column, QString text) { putText(&cells, column, std::move(text)); }
    void plain(int column, CellType type, int style, std::string_view value)
    {
        if (rooms.size() <= cells.size()) {
            rooms.resize(cells.size() + 1);
        }
        putText(&cells, column, source.plainCellText(type, style, value, &wide, &rooms[cells.size()]));
    }
    // false when the sink stops the reading
    bool endRow(qsizetype row, bool skipped)
    {
        orderCells(&cells);
        return skipped || take(row, cells);
    }
    const CellSink &sink() const { return take; }
};

// Each cell put straight into a table's builder: a shared string by its
// number, a number as it stands in the part, no text made for either.
struct XlsxSource::TableTarget
{
    const XlsxSource &source;
    SheetTable::Builder &built;
    const RowCheck &each;
    QString wide;
    // the texts of dates and times put lately, by the number's bytes
    struct Shown
    {
        char raw[24];
        size_t size = 0;
        ShownAs kind = ShownAs::Number;
        SheetTable::Builder::Kept kept;
    };
    static constexpr size_t ShownSlots = 4096;
    std::vector<Shown> shown;

    void sharedStrings(qsizetype count) { built.expectShared(count); }
    // a row the walk left half read (the scanner gave up in it) is none
    // of the table's
    void startRow() { built.dropRow(); }
    void text(int column, const QString &text) { built.text(column, text); }
    void plain(int column, CellType type, int style, std::string_view value)
    {
        if (type == CellType::Shared) {
            if (!value.empty()) {
                source.sharedInto(built, column, leadingInt(value));
            }
            return;
        }
        if (type == CellType::Number && !value.empty()
            && (style < 0 || style >= source.m_xfKinds.size() || source.m_xfKinds.at(style) == ShownAs::Number)
            && plainNumber(value.data(), value.data() + value.size())) {
            built.latin1(column, value.data(), qsizetype(value.size()));
            return;
        }
        const ShownAs kind = type == CellType::Number && style >= 0 && style < source.m_xfKinds.size()
                                 ? source.m_xfKinds.at(style)
                                 : ShownAs::Number;
        if (kind == ShownAs::Number || value.empty() || value.size() > sizeof(Shown::raw)) {
            built.text(column, source.plainCellText(type, style, value, &wide, nullptr));
            return;
        }
        // Dates repeat down a column: each number as its kind shows it is
        // put once and given again by the number's bytes in the part.
        if (shown.empty()) {
            shown.resize(ShownSlots);
        }
        size_t hash = size_t(kind) * 0x9E3779B97F4A7C15ull;
        for (const char c : value) {
            hash = (hash ^ uchar(c)) * 0x100000001B3ull;
        }
        Shown &slot = shown[hash % ShownSlots];
        if (slot.kind == kind && slot.size == value.size() && std::equal(value.begin(), value.end(), slot.raw)) {
            built.again(column, slot.kept);
            return;
        }
        slot.kept = built.textKept(column, source.plainCellText(type, style, value, &wide, nullptr));
        slot.kind = kind;
        slot.size = value.size();
        std::copy(value.begin(), value.end(), slot.raw);
    }
    bool endRow(qsizetype row, bool skipped)
    {
        if (skipped) {
            built.dropRow();
            return true;
        }
        if (each && !each(row)) {
            built.dropRow();
            return false;
        }
        built.endRow(row);
        return true;
    }
    CellSink sink()
    {
        return [this](qsizetype row, SheetCells &cells) {
            built.dropRow();
            if (each && !each(row)) {
                return false;
            }
            built.add(row, cells);
            return true;
        };
    }
};

void XlsxSource::sharedInto(SheetTable::Builder &built, int column, int index) const
{
    if (index < 0 || index >= m_sharedTexts.size()) {
        ++m_unknownStrings;
        return;
    }
    if (!m_cutStrings.isEmpty() && m_cutStrings.contains(index)) {
        ++m_cutCells;
    }
    built.shared(column, index, m_sharedTexts.at(index));
}

template <class Target>
bool XlsxSource::readTarget(const QString &table, Target &target, QString *error) const
{
    QString reason;
    m_cutCells = m_unknownStrings = 0;
    const qsizetype index = findSheet(tableNames(), table);
    if (index < 0) {
        reason = u"其中没有工作表 '%1'"_s.arg(table);
    } else if (readSheet(m_sheets.at(index).part, target, &reason)) {
        return true;
    }
    if (error) {
        *error = fileError(m_path, reason);
    }
    return false;
}

bool XlsxSource::readCells(const QString &table, const CellSink &take, QString *error) const
{
    CellsTarget target{*this, take, {}, {}, {}};
    return readTarget(table, target, error);
}

bool XlsxSource::readInto(const QString &table, SheetTable::Builder *built, const RowCheck &each,
                          QString *error) const
{
    TableTarget target{*this, *built, each, {}, {}};
    return readTarget(table, target, error);
}

template <class Target>
bool XlsxSource::readSheet(const QString &part, Target &target, QString *reason) const
{
    if (!loadShared(reason)) {
        return false;
    }
    target.sharedStrings(m_sharedTexts.size());
    const Zip zip(m_path);
    if (!zip.isOpen()) {
        *reason = NotAZip();
        return false;
    }
    // The scanner first; what it gives up on is read by the XML parser
    // from the start again, the rows the scanner gave left out (they
    // are the same rows) and the notes counted afresh.
    qsizetype skip = 0;
    if (m_how.scanner) {
        if (!zip.openStream(part, reason)) {
            return false;
        }
        PartScanner scanner(zip);
        const Rows read = sheetRows(scanner, part, target, reason, &skip, 0);
        if (read == Rows::Stopped || (read == Rows::Ended && !scanner.gaveUp())) {
            return true;
        }
        countGiveUp(scanner, m_how);
        // A row or column out of range is refused by the parser's words:
        // it may find the part damaged before it gets there (it
        // decodes ahead).
        m_cutCells = m_unknownStrings = 0;
    }
    if (!zip.openStream(part, reason)) {
        return false;
    }
    qsizetype given = 0;
    bool malformed = false;
    {
        PartReader reader(zip, part);
        const Rows read = sheetRows(reader, part, target, reason, &given, skip);
        if (read != Rows::Ended) {
            return read == Rows::Stopped;
        }
        if (!reader.failed(reason)) {
            return true;
        }
        malformed = reader.malformed();
    }
    // Not well-formed: a small part is read again whole by a forgiving
    // parser, a large one refused with the line.
    QByteArray bytes;
    pugi::xml_document doc;
    if (!malformed || !parseWhole(zip, part, &bytes, &doc)) {
        return false;
    }
    // The rows given before (by the scanner or the parser, which may
    // stop short of the scanner: it decodes ahead) are not given again;
    // the notes are counted afresh over every row of the document, as
    // the rows between where the parser stopped and where the scanner
    // did were counted by neither.
    m_cutCells = m_unknownStrings = 0;
    target.startRow();
    return wholeSheet(doc, part, target.sink(), std::max(given, skip), reason);
}

// The rows of a sheet as it unpacks, through a PartReader or a
// PartScanner, put into `target`; `given` counts the rows read, of which
// the first `skip` are not given.
template <class Reader, class Target>
XlsxSource::Rows XlsxSource::sheetRows(Reader &reader, const QString &part, Target &target, QString *reason,
                                       qsizetype *given, qsizetype skip) const
{
    // Only the first sheetData of the worksheet holds its cells.
    enum class Data { Before, Within, After } data = Data::Before;
    int rowIndex = -1;
    int column = -1;
    bool inRow = false, inCell = false;
    // Of the cell being read.
    CellType type = CellType::Number;
    int style = 0;
    bool valueSeen = false, inlineSeen = false, inlineCut = false;
    QString value, inlineText;
    // A row's start, its number from its "r" if it has one; false when
    // the number is beyond a sheet's rows (`reason` set).
    const auto startRow = [&](bool numbered, auto r) {
        inRow = true;
        if (!rowPlace(numbered, r, &rowIndex, part, reason)) {
            return false;
        }
        column = -1;
        target.startRow();
        return true;
    };
    // A row's end: the row given (unless skipped); false when the sink
    // stops the reading.
    const auto endRow = [&] {
        inRow = false;
        return target.endRow(rowIndex, (*given)++ < skip);
    };
    for (;;) {
        if constexpr (std::is_same_v<Reader, PartScanner>) {
            // Most rows and cells are plain: read straight from the bytes.
            if (data == Data::Within && !inRow) {
                std::string_view r;
                if (reader.plainRowStart(&r)) {
                    if (!startRow(r.data() != nullptr, r)) {
                        return Rows::Refused;
                    }
                    continue;
                }
            }
            PartScanner::PlainCell plain;
            while (inRow && !inCell && reader.plainCell(&plain)) {
                if (!cellPlace(plain.r, &column, part, reason)) {
                    return Rows::Refused;
                }
                target.plain(column, cellType(plain.t), leadingInt(plain.s), plain.v);
            }
            if (inRow && !inCell && reader.plainRowEnd()) {
                if (!endRow()) {
                    return Rows::Stopped;
                }
                continue;
            }
        }
        if (!reader.next()) {
            break;
        }
        const int depth = reader.depth();
        if (data == Data::Before) {
            if (reader.isStart() && depth == 2 && reader.name() == "sheetData"_L1) {
                data = Data::Within;
            }
            continue;
        }
        if (data == Data::After) {
            continue;
        }
        if (!reader.isStart()) {
            if (depth == 4 && inCell) {
                inCell = false;
                if (reader.takeCut() || inlineCut) {
                    ++m_cutCells;
                }
                target.text(column, cellText(type, style, value, std::move(inlineText)));
            } else if (depth == 3 && inRow) {
                if (!endRow()) {
                    return Rows::Stopped;
                }
            } else if (depth == 2) {
                data = Data::After;
            }
            continue;
        }
        if (depth == 3 && reader.name() == "row"_L1) {
            bool numbered = false;
            const QStringView r = reader.attribute("r"_L1, &numbered);
            if (!startRow(numbered, r)) {
                return Rows::Refused;
            }
        } else if (depth == 4 && inRow && reader.name() == "c"_L1) {
            inCell = true;
            if (!cellPlace(reader.attribute("r"_L1), &column, part, reason)) {
                return Rows::Refused;
            }
            type = cellType(reader.attribute("t"_L1));
            style = leadingInt(reader.attribute("s"_L1));
            valueSeen = inlineSeen = inlineCut = false;
            value.truncate(0); // its room is kept for the next cell
            inlineText.clear();
            reader.takeCut(); // a cut before the cell is no cut of it
        } else if (depth == 5 && inCell && !valueSeen && reader.name() == "v"_L1) {
            valueSeen = true;
            reader.gather(&value);
        } else if (depth == 5 && inCell && !inlineSeen && reader.name() == "is"_L1) {
            inlineSeen = true;
            inlineText = stringItem(reader, &inlineCut);
        }
    }
    return Rows::Ended;
}

bool XlsxSource::wholeSheet(const pugi::xml_document &doc, const QString &part, const CellSink &take, qsizetype skip,
                            QString *reason) const
{
    const pugi::xml_node data = child(doc.document_element(), "sheetData");
    int rowIndex = -1;
    qsizetype seen = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        if (!isNamed(row, "row")) {
            continue;
        }
        const pugi::xml_attribute r = row.attribute("r");
        if (!rowPlace(bool(r), partText(r.value()), &rowIndex, part, reason)) {
            return false;
        }
        SheetCells cells;
        int column = -1;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!isNamed(cell, "c")) {
                continue;
            }
            if (!cellPlace(partText(cell.attribute("r").value()), &column, part, reason)) {
                return false;
            }
            QString value = partText(directText(child(cell, "v")));
            QString inlineText = stringItem(child(cell, "is"));
            const bool valueCut = cutText(&value);
            if (cutText(&inlineText) || valueCut) {
                ++m_cutCells;
            }
            putText(&cells, column,
                    cellText(cellType(partText(cell.attribute("t").value())),
                             leadingInt(partText(cell.attribute("s").value())), value,
                             std::move(inlineText)));
        }
        if (seen++ < skip) {
            continue;
        }
        orderCells(&cells);
        if (!take(rowIndex, cells)) {
            return true;
        }
    }
    return true;
}


} // namespace vq::db::sheets::xlsx
