// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 2007 workbooks (.xlsx): a zip of XML parts.

#include "SheetSourcePrivate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <pugixml.hpp>
#include <unzip.h>

#include <charconv>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vq::db::sheets {
namespace {

constexpr qint64 MaxPartSize = qint64(1) << 30; // no sheet of a real workbook comes near
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// One opened zip; parts are read whole.
class Zip
{
public:
    explicit Zip(const QString &path) : m_file(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Zip()
    {
        if (m_file) {
            unzClose(m_file);
        }
    }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    bool isOpen() const { return m_file != nullptr; }
    bool contains(const QString &part) const
    {
        return unzLocateFile(m_file, part.toUtf8().constData(), 2 /* case-blind */) == UNZ_OK;
    }
    // False with the reason when the part is missing or cannot be unpacked.
    bool read(const QString &part, QByteArray *out, QString *reason) const
    {
        if (!contains(part)) {
            *reason = u"工作簿缺少部件 '%1'"_s.arg(part);
            return false;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(m_file) != UNZ_OK) {
            *reason = u"工作簿已损坏（无法解压 '%1'）"_s.arg(part);
            return false;
        }
        out->clear();
        if (info.uncompressed_size > 0 && qint64(info.uncompressed_size) <= MaxPartSize) {
            out->reserve(qsizetype(info.uncompressed_size));
        }
        char buffer[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(m_file, buffer, sizeof buffer)) > 0) {
            if (out->size() + got > MaxPartSize) {
                unzCloseCurrentFile(m_file);
                *reason = u"工作簿部件 '%1' 过大"_s.arg(part);
                return false;
            }
            out->append(buffer, got);
        }
        // Closing checks the CRC of what was read.
        if (unzCloseCurrentFile(m_file) != UNZ_OK || got < 0) {
            *reason = u"工作簿已损坏（无法解压 '%1'）"_s.arg(part);
            return false;
        }
        return true;
    }

private:
    unzFile m_file;
};

// Element names compared without their namespace prefix ("x:row" is "row").
const char *localName(const char *name)
{
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node &node, const char *name)
{
    return std::strcmp(localName(node.name()), name) == 0;
}

pugi::xml_node child(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && isNamed(c, name)) {
            return c;
        }
    }
    return {};
}

// "r:id" under whatever prefix the relationships namespace has.
const char *relationshipId(const pugi::xml_node &node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        if (std::strchr(name, ':') && std::strcmp(localName(name), "id") == 0) {
            return a.value();
        }
    }
    return "";
}

bool parseXml(const QString &part, QByteArray &bytes, pugi::xml_document *doc, QString *reason)
{
    const pugi::xml_parse_result result = doc->load_buffer_inplace(
        bytes.data(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result) {
        *reason = u"工作簿已损坏（'%1'：%2）"_s.arg(part, QString::fromUtf8(result.description()));
        return false;
    }
    return true;
}

// "_xHHHH_" stands for a character XML cannot carry.
QString unescapeText(QString text)
{
    qsizetype at = text.indexOf(u"_x"_s);
    while (at >= 0 && at + 7 <= text.size()) {
        bool ok = false;
        const uint code = QStringView(text).mid(at + 2, 4).toUInt(&ok, 16);
        if (ok && text.at(at + 6) == u'_') {
            text.replace(at, 7, QChar(char16_t(code)));
            at = text.indexOf(u"_x"_s, at + 1);
        } else {
            at = text.indexOf(u"_x"_s, at + 2);
        }
    }
    return text;
}

// A string item: its text, or its runs' texts, without phonetic guides.
QString stringItem(const pugi::xml_node &item)
{
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (isNamed(c, "t")) {
            text += c.child_value();
        } else if (isNamed(c, "r")) {
            text += child(c, "t").child_value();
        }
    }
    QString result = QString::fromUtf8(text);
    return result.contains(u"_x"_s) ? unescapeText(std::move(result)) : result;
}

int columnOf(const char *ref, int fallback)
{
    int column = 0;
    const char *p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        column = column * 26 + (*p - 'A' + 1);
        if (column > MaxColumns) {
            return MaxColumns;
        }
    }
    return p == ref ? fallback : column - 1;
}

struct Sheet
{
    QString table;
    QString part;
};

class XlsxSource final : public SheetSource
{
public:
    XlsxSource(QString path, QList<Sheet> sheets, QString sharedStrings, QString styles, bool date1904)
        : m_path(std::move(path)), m_sheets(std::move(sheets)), m_sharedStringsPart(std::move(sharedStrings)),
          m_stylesPart(std::move(styles)), m_date1904(date1904)
    {
    }

    QStringList tableNames() const override
    {
        QStringList names;
        for (const Sheet &sheet : m_sheets) {
            names.append(sheet.table);
        }
        return names;
    }

    bool readTable(const QString &table, QList<QStringList> *rows, QString *error) const override
    {
        QString reason;
        const qsizetype index = findSheet(tableNames(), table);
        if (index < 0) {
            reason = u"其中没有工作表 '%1'"_s.arg(table);
        } else if (!readSheet(m_sheets.at(index).part, rows, &reason)) {
            rows->clear();
        }
        if (!reason.isEmpty()) {
            if (error) {
                *error = fileError(m_path, reason);
            }
            return false;
        }
        normaliseRows(rows);
        return true;
    }

private:
    bool loadShared(const Zip &zip, QString *reason) const
    {
        if (m_sharedLoaded) {
            return true;
        }
        QByteArray bytes;
        pugi::xml_document doc;
        if (!m_sharedStringsPart.isEmpty() && zip.contains(m_sharedStringsPart)) {
            if (!zip.read(m_sharedStringsPart, &bytes, reason) || !parseXml(m_sharedStringsPart, bytes, &doc, reason)) {
                return false;
            }
            const pugi::xml_node sst = doc.document_element();
            for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling()) {
                if (isNamed(si, "si")) {
                    m_shared.append(stringItem(si));
                }
            }
        }
        if (!m_stylesPart.isEmpty() && zip.contains(m_stylesPart)) {
            if (!zip.read(m_stylesPart, &bytes, reason) || !parseXml(m_stylesPart, bytes, &doc, reason)) {
                return false;
            }
            const pugi::xml_node sheet = doc.document_element();
            QHash<int, ShownAs> custom;
            for (pugi::xml_node f = child(child(sheet, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
                custom.insert(f.attribute("numFmtId").as_int(),
                              formatShownAs(QString::fromUtf8(f.attribute("formatCode").value())));
            }
            for (pugi::xml_node xf = child(child(sheet, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
                const int id = xf.attribute("numFmtId").as_int();
                m_xfKinds.append(custom.value(id, builtinShownAs(id)));
            }
        }
        m_sharedLoaded = true;
        return true;
    }

    QString cellText(const pugi::xml_node &cell) const
    {
        const char *type = cell.attribute("t").value();
        const char *value = child(cell, "v").child_value();
        if (std::strcmp(type, "s") == 0) {
            const int index = *value ? std::atoi(value) : -1;
            return index >= 0 && index < m_shared.size() ? m_shared.at(index) : QString();
        }
        if (std::strcmp(type, "inlineStr") == 0) {
            return stringItem(child(cell, "is"));
        }
        if (std::strcmp(type, "b") == 0) {
            return !*value ? QString() : (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0) ? u"TRUE"_s : u"FALSE"_s;
        }
        const int style = cell.attribute("s").as_int();
        const ShownAs kind = style >= 0 && style < m_xfKinds.size() ? m_xfKinds.at(style) : ShownAs::Number;
        if (std::strcmp(type, "d") == 0) {
            const QDateTime when = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
            if (!when.isValid()) {
                return QString::fromUtf8(value);
            }
            const bool hasTime = when.time() != QTime(0, 0);
            const ShownAs shown = kind == ShownAs::Date || kind == ShownAs::Time ? kind
                                  : hasTime                                    ? ShownAs::DateTime
                                                                               : ShownAs::Date;
            return shown == ShownAs::Date   ? when.toString(u"yyyy-MM-dd"_s)
                   : shown == ShownAs::Time ? when.toString(u"HH:mm:ss"_s)
                                            : when.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        }
        if (type[0] && std::strcmp(type, "n") != 0) { // "str" (formula text), "e" (error)
            return QString::fromUtf8(value);
        }
        if (!*value) {
            return {};
        }
        double number = 0;
        const char *end = value + std::strlen(value);
        const auto parsed = std::from_chars(value, end, number);
        if (parsed.ec != std::errc() || parsed.ptr != end) {
            return QString::fromUtf8(value);
        }
        return shownText(number, m_date1904, kind);
    }

    bool readSheet(const QString &part, QList<QStringList> *rows, QString *reason) const
    {
        Zip zip(m_path);
        if (!zip.isOpen()) {
            *reason = u"不是有效的工作簿（文件已损坏或不完整）"_s;
            return false;
        }
        QByteArray bytes;
        pugi::xml_document doc;
        if (!loadShared(zip, reason) || !zip.read(part, &bytes, reason) || !parseXml(part, bytes, &doc, reason)) {
            return false;
        }
        rows->clear();
        const pugi::xml_node data = child(doc.document_element(), "sheetData");
        int rowIndex = -1;
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            if (!isNamed(row, "row")) {
                continue;
            }
            const pugi::xml_attribute r = row.attribute("r");
            rowIndex = r ? r.as_int() - 1 : rowIndex + 1;
            if (rowIndex < 0 || rowIndex >= MaxRows) {
                *reason = u"工作簿已损坏（'%1' 的行号超出范围）"_s.arg(part);
                return false;
            }
            int column = -1;
            for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
                if (!isNamed(cell, "c")) {
                    continue;
                }
                column = columnOf(cell.attribute("r").value(), column + 1);
                if (column >= MaxColumns) {
                    *reason = u"工作簿已损坏（'%1' 的列号超出范围）"_s.arg(part);
                    return false;
                }
                putCell(rows, rowIndex, column, cellText(cell));
            }
        }
        return true;
    }

    QString m_path;
    QList<Sheet> m_sheets;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904;
    mutable bool m_sharedLoaded = false;
    mutable QStringList m_shared;
    mutable QList<ShownAs> m_xfKinds;
};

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

bool readRelationships(const Zip &zip, const QString &part, QHash<QString, Relationship> *out, QString *reason)
{
    const QString rels = relsPartOf(part);
    if (!zip.contains(rels)) {
        return true;
    }
    QByteArray bytes;
    pugi::xml_document doc;
    if (!zip.read(rels, &bytes, reason) || !parseXml(rels, bytes, &doc, reason)) {
        return false;
    }
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        if (!isNamed(r, "Relationship") || std::strcmp(r.attribute("TargetMode").value(), "External") == 0) {
            continue;
        }
        const QString type = QString::fromUtf8(r.attribute("Type").value());
        out->insert(QString::fromUtf8(r.attribute("Id").value()),
                    {type.mid(type.lastIndexOf(u'/') + 1), resolve(part, QString::fromUtf8(r.attribute("Target").value()))});
    }
    return true;
}

} // namespace

std::unique_ptr<SheetSource> openXlsx(const QString &path, QString *error)
{
    QString reason;
    auto fail = [&](const QString &why) -> std::unique_ptr<SheetSource> {
        if (error) {
            *error = fileError(path, why);
        }
        return nullptr;
    };
    const Zip zip(path);
    if (!zip.isOpen()) {
        return fail(u"不是有效的工作簿（文件已损坏或不完整）"_s);
    }
    // The package's root relationships name the workbook part.
    QHash<QString, Relationship> root;
    if (!readRelationships(zip, QString(), &root, &reason)) {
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
    QByteArray bytes;
    pugi::xml_document doc;
    if (!readRelationships(zip, workbook, &parts, &reason) || !zip.read(workbook, &bytes, &reason)
        || !parseXml(workbook, bytes, &doc, &reason)) {
        return fail(reason);
    }
    const pugi::xml_node book = doc.document_element();
    const QString date1904 = QString::fromUtf8(child(book, "workbookPr").attribute("date1904").value());
    QList<Sheet> sheets;
    for (pugi::xml_node s = child(child(book, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (!isNamed(s, "sheet")) {
            continue;
        }
        const Relationship target = parts.value(QString::fromUtf8(relationshipId(s)));
        if (target.type.isEmpty()) {
            return fail(u"工作簿已损坏（工作表 '%1' 没有内容部件）"_s.arg(QString::fromUtf8(s.attribute("name").value())));
        }
        if (target.type == u"worksheet"_s) { // chart and dialog sheets hold no table
            sheets.append({QString::fromUtf8(s.attribute("name").value()) + u'$', target.part});
        }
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
                                        date1904 == u"1"_s || date1904 == u"true"_s);
}

} // namespace vq::db::sheets
