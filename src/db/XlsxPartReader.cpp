// SPDX-License-Identifier: GPL-3.0-or-later
#include "XlsxPartReaderPrivate.h"

#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace vq::db::sheets::xlsx {

// Reads a part as a whole pugixml document and words the faults that the streamed reading reports.
// parseWhole unpacks a part and parses it through parseXml; child, isNamed and relationshipId then
// find their way by names without prefix, and stringItem joins the texts that directText collects
// before unescapeText decodes them. The parsed document points into the caller's byte buffer, so
// the two must be kept together.
const char *localName(const char *name)
{
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node &node, const char *name)
{
    return std::strcmp(localName(node.name()), name) == 0;
}

// The first direct child of that name, or a null node, which directText reads as an empty text.
pugi::xml_node child(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && isNamed(c, name)) {
            return c;
        }
    }
    return {};
}

// The colon is required, so a plain "id" is passed over. The result is never null, and it points
// into the document.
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
    // Parsing in place rewrites bytes and leaves the document pointing into it: the buffer must
    // outlive doc and stay unchanged. Without parse_ws_pcdata a text of spaces alone would be
    // dropped.
    const pugi::xml_parse_result result = doc->load_buffer_inplace(
        bytes.data(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        *reason = u"工作簿已损坏（'%1'：%2）"_s.arg(part, QString::fromUtf8(result.description()));
        return false;
    }
    return true;
}

QString unescapeText(QString text)
{
    qsizetype at = text.indexOf(u"_x"_s);
    QString out;
    qsizetype copied = 0;
    while (at >= 0 && at + 7 <= text.size()) {
        bool ok = false;
        const uint code = QStringView(text).mid(at + 2, 4).toUInt(&ok, 16);
        if (ok && text.at(at + 6) == u'_') {
            // Zero means nothing was replaced yet, since the first escape moves it to 7 or more.
            // The output is never longer than the input, so one reservation is enough.
            if (copied == 0) {
                out.reserve(text.size());
            }
            out.append(QStringView(text).mid(copied, at - copied));
            out.append(QChar(char16_t(code)));
            copied = at + 7;
            // The search goes on in the source, so decoded characters are not decoded again:
            // "_x005F_x000D_" gives "_x000D_".
            at = text.indexOf(u"_x"_s, copied);
        } else {
            // Steps over the "_x" alone, as an escape may start right behind it: "_x_x0041_" gives
            // "_xA".
            at = text.indexOf(u"_x"_s, at + 2);
        }
    }
    if (copied == 0) {
        return text;
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

QStringView localName(QStringView name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

QString xmlFault(const QString &message)
{
    static const std::pair<const char *, const char16_t *> faults[] = {
        {"tag mismatch", u"开始标记与结束标记不匹配"},
        {"Extra content at end", u"根元素之后还有内容"},
        {"Invalid XML character", u"含有 XML 不允许的字符"},
        {"Invalid XML name", u"含有无效的元素或属性名称"},
        {"Invalid document", u"不是有效的 XML 文档"},
        {"incorrectly encoded", u"含有编码不正确的字节"},
        {"not allowed in content", u"文字中出现了不允许的 ']]>'"},
        {"Invalid entity value", u"实体的值无效"},
        {"not declared", u"引用了未声明的实体或前缀"},
        {"unparsed entity", u"引用了未解析的实体"},
        {"external entity", u"属性值引用了外部实体"},
        {"Recursive entity", u"实体递归引用"},
        {"Self-referencing entity", u"实体递归引用"},
        {"expansion limit", u"实体展开过多"},
        {"Invalid character reference", u"字符引用无效"},
        {"redefined", u"同一属性出现了两次"},
        {"namespace", u"命名空间声明无效"},
        {"XML declaration not at start", u"XML 声明不在开头"},
        {"XML version", u"XML 版本无效或不受支持"},
        {"encoding", u"编码无效或不受支持"},
        {"Encoding", u"编码无效或不受支持"},
        {"tandalone", u"XML 声明的 standalone 无效"},
        {"XML declaration", u"XML 声明无效"},
        {"processing instruction", u"处理指令无效"},
        {"Premature end", u"文档中途结束"},
        {"Start tag expected", u"此处应为开始标记"},
        {"Expected character data", u"此处应为文字"},
        {"Expected", u"出现了意外的字符"},
        {"Unexpected", u"出现了意外的字符"},
    };
    // The first match wins, so narrower phrases must stand before the wider ones they contain,
    // such as "XML declaration not at start" before "XML declaration". A message that matches
    // none, a translated one for instance, gets the general sentence below.
    for (const auto &[english, chinese] : faults) {
        if (message.contains(QLatin1StringView(english))) {
            return QString::fromUtf16(chinese);
        }
    }
    return u"不是格式正确的 XML"_s;
}

QString longNameFault(const QString &part, qint64 line, PartDevice::LongName where)
{
    using LongName = PartDevice::LongName;
    static const std::pair<LongName, const char16_t *> names[] = {
        {LongName::ElementOrAttribute, u"元素或属性的名称"},
        {LongName::Declaration, u"文档类型声明中的名称"},
        {LongName::Instruction, u"处理指令的名称"},
    };
    // Stays as the wording when the table has no entry for where.
    QString name = u"名称"_s;
    for (const auto &[kind, words] : names) {
        if (kind == where) {
            name = QString::fromUtf16(words);
        }
    }
    return u"工作簿中的名称过长（'%1' 第 %2 行：%3超过 %4 个字节）"_s.arg(part).arg(line).arg(name).arg(MaxParsedName);
}

std::string directText(const pugi::xml_node &node)
{
    std::string text;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            text += c.value();
        }
    }
    return text;
}

QString stringItem(const pugi::xml_node &item)
{
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (isNamed(c, "t")) {
            text += directText(c);
        } else if (isNamed(c, "r")) {
            // Only the first text of a run counts, as in the streamed reading.
            text += directText(child(c, "t"));
        }
    }
    // Escapes are decoded after joining, so one split over two runs, "_x00" and "41_", still
    // becomes "A".
    QString result = partText(text);
    return result.contains(u"_x"_s) ? unescapeText(std::move(result)) : result;
}

// The buffer belongs to the caller because doc points into it after the return. Both steps'
// reasons are thrown away, and nothing is parsed when the unpacking fails.
bool parseWhole(const Zip &zip, const QString &part, QByteArray *bytes, pugi::xml_document *doc)
{
    QString ignored;
    return zip.read(part, bytes, &ignored, MaxWholeParse) && parseXml(part, *bytes, doc, &ignored);
}

} // namespace vq::db::sheets::xlsx
