// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 2007 workbooks (.xlsx): a zip of XML parts. The small parts (the
// workbook, its relationships, the styles) are read whole; a sheet and the
// shared strings are read as they unpack, element by element, so memory
// grows with the cells kept, never with the XML.

#include "XlsxPartScanner.h"
#include "XlsxSourcePrivate.h"

#include <QDir>
#include <QHash>

#include <functional>

using namespace Qt::StringLiterals;

namespace vq::db::sheets::xlsx {

namespace {

// An element of a part read for what its elements say (the workbook, the
// styles, the relationships).
struct Element
{
    int depth = 0;       // 1 for the root
    QStringView section; // the local name of its ancestor at depth 2 (its own at 2)
    QStringView name;    // its local name
    std::function<QString(const char *)> attribute; // by qualified name
    std::function<QString()> relationshipId;        // "r:id" under any prefix
};

// False stops the reading with `reason` set.
using Visit = std::function<bool(const Element &, QString *reason)>;

// Gives every element of a part to `visit` as the part unpacks; nothing of
// the part is held. A part that is not well-formed XML is read whole by a
// forgiving parser if it is small, else refused with the line. Before the
// part is read again from its start, `restart` drops what the visits kept.
bool visitPart(const Zip &zip, const QString &part, const Visit &visit, QString *reason,
               const std::function<void()> &restart, const XlsxReading &how)
{
    // Every start of an element to `visit`; false when it refused one.
    auto visitAll = [&](auto &reader) {
        QString section, name;
        Element e;
        e.attribute = [&reader](const char *attribute) {
            return reader.attribute(QLatin1StringView(attribute)).toString();
        };
        e.relationshipId = [&reader]() { return reader.relationshipId(); };
        while (reader.next()) {
            if (!reader.isStart()) {
                continue;
            }
            name = reader.name().toString();
            if (reader.depth() == 2) {
                section = name;
            }
            e.depth = reader.depth();
            e.section = section;
            e.name = name;
            if (!visit(e, reason)) {
                return false;
            }
        }
        return true;
    };
    if (!zip.openStream(part, reason)) {
        return false;
    }
    // The scanner first; what it gives up on the XML parser reads again.
    if (how.scanner) {
        {
            PartScanner scanner(zip);
            // A refusal too is left to the parser, which may find the part
            // damaged before it gets there (it decodes ahead).
            if (visitAll(scanner) && !scanner.gaveUp()) {
                return true;
            }
            countGiveUp(scanner, how);
        } // the part closed before it is opened again
        restart();
        if (!zip.openStream(part, reason)) {
            return false;
        }
    }
    bool malformed = false;
    {
        PartReader reader(zip, part);
        if (!visitAll(reader)) {
            return false;
        }
        if (!reader.failed(reason)) {
            return true;
        }
        malformed = reader.malformed();
    }
    QByteArray bytes;
    pugi::xml_document doc;
    QString ignored;
    if (!malformed || !zip.read(part, &bytes, &ignored, MaxWholeParse) || !parseXml(part, bytes, &doc, &ignored)) {
        return false; // the streamed reading's reason stands
    }
    restart();
    // Depth first, without recursion.
    QString section, name;
    pugi::xml_node node;
    Element e;
    e.attribute = [&node](const char *attr) { return partText(node.attribute(attr).value()); };
    e.relationshipId = [&node]() { return partText(relationshipId(node)); };
    int depth = 1;
    pugi::xml_node at = doc.document_element();
    while (at) {
        if (at.type() == pugi::node_element) {
            if (depth > MaxDepth) {
                *reason = u"工作簿已损坏（'%1'：元素嵌套超过 %2 层）"_s.arg(part).arg(MaxDepth);
                return false;
            }
            node = at;
            name = QString::fromUtf8(localName(at.name()));
            if (depth == 2) {
                section = name;
            }
            e.depth = depth;
            e.section = section;
            e.name = name;
            if (!visit(e, reason)) {
                return false;
            }
            if (at.first_child()) {
                at = at.first_child();
                ++depth;
                continue;
            }
        }
        while (at && !at.next_sibling()) {
            at = at.parent();
            --depth;
        }
        if (at) {
            at = at.next_sibling();
        }
        if (depth < 1) {
            break;
        }
    }
    return true;
}

} // namespace

QStringList XlsxSource::tableNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets) {
        names.append(sheet.table);
    }
    return names;
}

bool XlsxSource::readRows(const QString &table, const RowSink &take, QString *error) const
{
    QStringList row;
    return readCells(
        table,
        [&](qsizetype index, SheetCells &cells) {
            row = QStringList(cells.empty() ? 0 : cells.back().column + 1);
            for (SheetCell &cell : cells) {
                row[cell.column] = std::move(cell.text);
            }
            return take(index, row);
        },
        error);
}

bool XlsxSource::loadShared(QString *reason) const
{
    if (m_sharedLoaded) {
        return true;
    }
    const Zip zip(m_path);
    if (!zip.isOpen()) {
        *reason = NotAZip();
        return false;
    }
    if (!m_sharedStringsPart.isEmpty() && zip.contains(m_sharedStringsPart) && !loadStrings(zip, reason)) {
        clearStrings();
        return false;
    }
    if (!m_stylesPart.isEmpty() && zip.contains(m_stylesPart)) {
        QHash<int, ShownAs> custom;
        const bool read = visitPart(zip, m_stylesPart, [&](const Element &e, QString *why) {
            if (e.depth != 3) {
                return true;
            }
            if (e.section == u"numFmts" && e.name == u"numFmt") {
                if (custom.size() >= MaxListed) {
                    *why = u"工作簿已损坏（'%1' 中的数字格式过多）"_s.arg(m_stylesPart);
                    return false;
                }
                custom.insert(leadingInt(e.attribute("numFmtId")), formatShownAs(e.attribute("formatCode")));
            } else if (e.section == u"cellXfs" && e.name == u"xf") {
                if (m_xfKinds.size() >= MaxCellFormats) {
                    *why = u"工作簿已损坏（'%1' 中的单元格格式过多）"_s.arg(m_stylesPart);
                    return false;
                }
                const int id = leadingInt(e.attribute("numFmtId"));
                m_xfKinds.append(custom.value(id, builtinShownAs(id)));
            }
            return true;
        }, reason, [&] {
            custom.clear();
            m_xfKinds.clear();
        }, m_how);
        if (!read) {
            clearStrings();
            m_xfKinds.clear();
            return false;
        }
    }
    m_sharedLoaded = true;
    return true;
}

namespace {

// A relationship target as a part name: relative to the source's folder, or
// from the root when it starts with "/".
QString resolve(const QString &sourcePart, QString target)
{
    target.replace(u'\\', u'/');
    if (target.startsWith(u'/')) {
        return QDir::cleanPath(target.mid(1));
    }
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    return QDir::cleanPath(sourcePart.left(slash + 1) + target);
}

QString relsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

struct Relationship
{
    QString type; // the last segment of the type URI: "worksheet", "styles", …
    QString part;
};

bool readRelationships(const Zip &zip, const QString &part, QHash<QString, Relationship> *out, QString *reason,
                       const XlsxReading &how)
{
    const QString rels = relsPartOf(part);
    if (!zip.contains(rels)) {
        return true;
    }
    return visitPart(zip, rels, [&](const Element &e, QString *why) {
        if (e.depth != 2 || e.name != u"Relationship" || e.attribute("TargetMode") == u"External") {
            return true;
        }
        if (out->size() >= MaxListed) {
            *why = u"工作簿已损坏（'%1' 中的关系过多）"_s.arg(rels);
            return false;
        }
        const QString type = e.attribute("Type");
        out->insert(e.attribute("Id"), {type.mid(type.lastIndexOf(u'/') + 1), resolve(part, e.attribute("Target"))});
        return true;
    }, reason, [out] { out->clear(); }, how);
}

} // namespace

} // namespace vq::db::sheets::xlsx

namespace vq::db::sheets {

std::unique_ptr<SheetSource> openXlsx(const QString &path, QString *error, XlsxReading how)
{
    using namespace xlsx;
    QString reason;
    auto fail = [&](const QString &why) -> std::unique_ptr<SheetSource> {
        if (error) {
            *error = fileError(path, why);
        }
        return nullptr;
    };
    const Zip zip(path);
    if (!zip.isOpen()) {
        return fail(NotAZip());
    }
    // The package's root relationships name the workbook part.
    QHash<QString, Relationship> root;
    if (!readRelationships(zip, QString(), &root, &reason, how)) {
        return fail(reason);
    }
    QString workbook = u"xl/workbook.xml"_s;
    for (const Relationship &r : std::as_const(root)) {
        if (r.type == u"officeDocument"_s) {
            workbook = r.part;
        }
    }
    if (!zip.contains(workbook)) {
        return fail(u"这是一个 zip 压缩文件，不是 Excel 工作簿"_s);
    }
    QHash<QString, Relationship> parts;
    if (!readRelationships(zip, workbook, &parts, &reason, how)) {
        return fail(reason);
    }
    QString date1904;
    QList<Sheet> sheets;
    const bool read = visitPart(zip, workbook, [&](const Element &e, QString *why) {
        if (e.depth == 2 && e.name == u"workbookPr") {
            date1904 = e.attribute("date1904");
        } else if (e.depth == 3 && e.section == u"sheets" && e.name == u"sheet") {
            const QString name = e.attribute("name");
            const Relationship target = parts.value(e.relationshipId());
            if (target.type.isEmpty()) {
                *why = u"工作簿已损坏（工作表 '%1' 没有内容部件）"_s.arg(name);
                return false;
            }
            if (sheets.size() >= MaxListed) {
                *why = u"工作簿已损坏（'%1' 中的工作表过多）"_s.arg(workbook);
                return false;
            }
            if (target.type == u"worksheet"_s) { // chart and dialog sheets hold no table
                sheets.append({name + u'$', target.part});
            }
        }
        return true;
    }, &reason, [&] {
        date1904.clear();
        sheets.clear();
    }, how);
    if (!read) {
        return fail(reason);
    }
    QString sharedStrings, styles;
    for (const Relationship &r : std::as_const(parts)) {
        if (r.type == u"sharedStrings"_s) {
            sharedStrings = r.part;
        } else if (r.type == u"styles"_s) {
            styles = r.part;
        }
    }
    return std::make_unique<XlsxSource>(path, std::move(sheets), sharedStrings, styles,
                                        date1904 == u"1"_s || date1904 == u"true"_s, how);
}

} // namespace vq::db::sheets
