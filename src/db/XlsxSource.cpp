// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 2007 workbooks (.xlsx): a zip of XML parts. The small parts (the
// workbook, its relationships, the styles) are read whole; a sheet and the
// shared strings are read as they unpack, element by element, so memory
// grows with the cells kept, never with the XML.

#include "SheetSourcePrivate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QXmlStreamReader>

#include <pugixml.hpp>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace vq::db::sheets {

namespace {
std::atomic<bool> scanning{true};
std::atomic<qint64> scannerGaveUp{0};
} // namespace

qint64 scannerGiveUps()
{
    return scannerGaveUp.load(std::memory_order_relaxed);
}

bool sheetScanning()
{
    return scanning.load(std::memory_order_relaxed);
}

void setSheetScanning(bool on)
{
    scanning.store(on, std::memory_order_relaxed);
}

namespace {

constexpr qint64 MaxPartSize = qint64(1) << 30; // no sheet of a real workbook comes near
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// Elements within elements: a sheet needs seven levels, the other parts
// little more; deeper is damage (or a file made to exhaust the parser).
constexpr int MaxDepth = 256;
// The longest tag, comment or declaration read; real ones are far shorter.
constexpr qint64 MaxMarkup = qint64(1) << 20;
// The longest element name the scanner takes (a spreadsheet's are a few
// letters long); a longer one is left to the XML parser.
constexpr qint64 MaxName = 1024;
// The bytes of one text run passed to the XML parser: more than a cell's
// longest text takes in any encoding or with character references, so a cut
// here is always a cut of the cell too.
constexpr qint64 MaxTextRun = 8 * SheetSource::MaxCellText;
// A part that is not well-formed XML is read whole again (a forgiving parse
// of a document) only up to this size; a larger one is refused.
constexpr qint64 MaxWholeParse = qint64(16) << 20;
// What a workbook lists: sheets, relationships, formats. Real workbooks stay
// far below; more is refused rather than held.
constexpr qsizetype MaxListed = 65536;
constexpr qsizetype MaxCellFormats = 1048576;

// What a file says whose zip directory cannot be read.
QString NotAZip()
{
    return u"不是有效的工作簿（文件已损坏或不完整）"_s;
}

// What a part says that unpacks to more than MaxPartSize.
QString TooBig(const QString &part)
{
    return u"工作簿部件 '%1' 过大"_s.arg(part);
}

// What a sheet says whose row or column number (`what`) lies beyond a
// sheet's bounds.
QString OutOfRange(const QString &part, const QString &what)
{
    return u"工作簿已损坏（'%1' 的%2超出范围）"_s.arg(part, what);
}

// The unpacked size a directory entry's zip64 field gives (the first of its
// values when the entry's own 32-bit size is all ones), if it has one.
std::optional<quint64> zip64Size(const char *extra, qsizetype size)
{
    const auto *p = reinterpret_cast<const uchar *>(extra);
    for (qsizetype at = 0; at + 4 <= size;) {
        const int id = p[at] | p[at + 1] << 8;
        const qsizetype length = p[at + 2] | p[at + 3] << 8;
        if (id == 0x0001 && length >= 8 && at + 4 + 8 <= size) {
            quint64 value = 0;
            for (int i = 7; i >= 0; --i) {
                value = value << 8 | p[at + 4 + i];
            }
            return value;
        }
        at += 4 + length;
    }
    return std::nullopt;
}

// One opened zip; parts are read whole or as they unpack.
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
    // False with the reason when the part is missing or cannot be unpacked,
    // or unpacks past `limit`.
    bool read(const QString &part, QByteArray *out, QString *reason, qint64 limit = MaxPartSize) const
    {
        if (!openStream(part, reason)) {
            return false;
        }
        unz_file_info64 info{};
        out->clear();
        if (unzGetCurrentFileInfo64(m_file, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
            && info.uncompressed_size > 0 && qint64(info.uncompressed_size) <= limit) {
            out->reserve(qsizetype(info.uncompressed_size));
        }
        char buffer[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(m_file, buffer, sizeof buffer)) > 0) {
            if (out->size() + got > limit) {
                unzCloseCurrentFile(m_file);
                *reason = TooBig(part);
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

    // Opens the part for reading (whole, or through a PartDevice); false
    // with the reason when it is missing or cannot be unpacked.
    bool openStream(const QString &part, QString *reason) const
    {
        if (!contains(part)) {
            *reason = u"工作簿缺少部件 '%1'"_s.arg(part);
            return false;
        }
        // A part the directory says unpacks past the cap is refused before
        // a byte of it is read (one that lies is stopped as it unpacks).
        unz_file_info64 info{};
        char extra[1024];
        if (unzGetCurrentFileInfo64(m_file, &info, nullptr, 0, extra, sizeof extra, nullptr, 0) == UNZ_OK
            && info.uncompressed_size > quint64(MaxPartSize)) {
            const quint64 size = info.uncompressed_size == 0xffffffffU
                                     ? zip64Size(extra, qMin<qsizetype>(info.size_file_extra, sizeof extra))
                                           .value_or(info.uncompressed_size)
                                     : info.uncompressed_size;
            *reason = TooBig(part) + u"（解压后 %1 MB，最多 %2 MB）"_s.arg(size >> 20).arg(MaxPartSize >> 20);
            return false;
        }
        if (unzOpenCurrentFile(m_file) != UNZ_OK) {
            *reason = u"工作簿已损坏（无法解压 '%1'）"_s.arg(part);
            return false;
        }
        return true;
    }
    unzFile handle() const { return m_file; }

private:
    unzFile m_file;
};

// The part opened last by Zip::openStream, unpacked as it is read.
// Closing reads what is left and checks its CRC.
class PartDevice final : public QIODevice
{
public:
    explicit PartDevice(const Zip &zip) : m_file(zip.handle()) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    ~PartDevice() override
    {
        if (m_file) {
            unzCloseCurrentFile(m_file); // left before its end: nothing to check
        }
    }
    PartDevice(const PartDevice &) = delete;
    PartDevice &operator=(const PartDevice &) = delete;

    bool isSequential() const override { return true; }
    // True when the part unpacked whole and sound.
    bool finish()
    {
        if (m_file) {
            char rest[16384];
            while (!m_damaged && readData(rest, sizeof rest) > 0) {
            }
            m_damaged = unzCloseCurrentFile(m_file) != UNZ_OK || m_damaged;
            m_file = nullptr;
        }
        return !m_damaged;
    }
    bool damaged() const { return m_damaged; }
    // Unpacked past MaxPartSize (then also damaged).
    bool tooBig() const { return m_tooBig; }
    // Held a tag, comment or declaration longer than MaxMarkup (then also
    // damaged).
    bool markupTooLong() const { return m_markupTooLong; }
    // Text runs cut to MaxTextRun bytes so far (runs of blanks left out).
    qsizetype cutRuns() const { return m_cutRuns; }
    // Line ends within what was dropped.
    qint64 droppedLines() const { return m_droppedLines; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A chunk dropped whole is no end of the part: read on (in a loop,
        // not a call per chunk: a long dropped text is many chunks).
        for (;;) {
            if (!m_file || m_damaged || m_ended) {
                return m_damaged ? -1 : 0;
            }
            const int got = unzReadCurrentFile(m_file, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
            if (got < 0) {
                m_damaged = true;
                return -1;
            }
            // As a part read whole: what a packed part unpacks to is bounded.
            m_unpacked += got;
            if (m_unpacked > MaxPartSize) {
                m_tooBig = m_damaged = true;
                return -1;
            }
            m_ended = got == 0;
            const int kept = bound(data, got);
            if (kept != 0 || got == 0) {
                return kept;
            }
        }
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Keeps what the XML parser holds at once small, whatever the part: a
    // text run is passed on to MaxTextRun bytes (ended on a whole character
    // and a whole reference), the rest of it up to the next '<' is dropped;
    // markup longer than MaxMarkup makes the part damaged. Bytes are only
    // dropped, so `data` is rewritten in place; returns what is left.
    int bound(char *data, int size)
    {
        int out = 0;
        for (int i = 0; i < size; ++i) {
            const char c = data[i];
            switch (m_state) {
            case State::Text:
                if (c == '<') {
                    m_state = State::Open;
                    m_length = 0;
                    m_dropping = m_inReference = false;
                    break;
                }
                if (!m_dropping && ++m_length > MaxTextRun && !m_inReference && (uchar(c) & 0xC0) != 0x80) {
                    m_dropping = true;
                    m_droppedText = false;
                }
                if (m_dropping) {
                    // Blanks between elements are no text cut.
                    if (!m_droppedText && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                        m_droppedText = true;
                        ++m_cutRuns;
                    }
                    m_droppedLines += c == '\n' ? 1 : 0;
                    continue;
                }
                if (c == '&') {
                    m_inReference = true;
                } else if (c == ';' || m_length > MaxTextRun + 16) {
                    m_inReference = false;
                }
                break;
            case State::Open:
                m_state = c == '?' ? State::Instruction : c == '!' ? State::Bang : State::Tag;
                m_quote = 0;
                m_brackets = 0;
                m_tail = 0;
                break;
            case State::Bang:
                m_state = c == '-' ? State::Comment : c == '[' ? State::CData : State::Declaration;
                break;
            case State::Tag:
            case State::Declaration:
                if (m_quote) {
                    m_quote = c == m_quote ? 0 : m_quote;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '[') {
                    ++m_brackets;
                } else if (c == ']') {
                    --m_brackets;
                } else if (c == '>' && (m_state == State::Tag || m_brackets <= 0)) {
                    m_state = State::Text;
                    m_length = 0;
                }
                break;
            case State::Comment:  // ends at "-->"
            case State::CData:    // ends at "]]>"
            case State::Instruction: { // ends at "?>"
                const char close = m_state == State::Comment ? '-' : m_state == State::CData ? ']' : '?';
                const int needed = m_state == State::Instruction ? 1 : 2;
                if (c == '>' && m_tail >= needed) {
                    m_state = State::Text;
                    m_length = 0;
                }
                m_tail = c == close ? m_tail + 1 : 0;
                break;
            }
            }
            if (m_state != State::Text && ++m_length > MaxMarkup) {
                m_markupTooLong = m_damaged = true;
                return -1;
            }
            data[out++] = c;
        }
        return out;
    }

    enum class State { Text, Open, Bang, Tag, Declaration, Comment, CData, Instruction };
    unzFile m_file;
    bool m_damaged = false;
    bool m_tooBig = false;
    bool m_markupTooLong = false;
    bool m_ended = false;
    qint64 m_unpacked = 0;
    State m_state = State::Text;
    qint64 m_length = 0; // of the text run or markup being read
    bool m_dropping = false, m_droppedText = false, m_inReference = false;
    qint64 m_droppedLines = 0;
    char m_quote = 0;
    int m_brackets = 0;
    int m_tail = 0;
    qsizetype m_cutRuns = 0;
};

// UTF-8 of a part as the XML parser gives it: QString::fromUtf8 drops a
// byte order mark at the start of a text, the parser keeps it.
QString partText(const char *p, qsizetype size)
{
    const bool mark = size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0;
    QString text = QString::fromUtf8(p + (mark ? 3 : 0), size - (mark ? 3 : 0));
    if (mark) {
        text.prepend(QChar(0xFEFF));
    }
    return text;
}

QString partText(const char *text)
{
    return partText(text, qsizetype(std::strlen(text)));
}

QString partText(const std::string &text)
{
    return partText(text.data(), qsizetype(text.size()));
}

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
        bytes.data(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        *reason = u"工作簿已损坏（'%1'：%2）"_s.arg(part, QString::fromUtf8(result.description()));
        return false;
    }
    return true;
}

// "_xHHHH_" stands for a character XML cannot carry. One pass, the text
// copied once: a text of many escapes costs its length, not its length for
// each escape.
QString unescapeText(QString text)
{
    qsizetype at = text.indexOf(u"_x"_s);
    QString out;
    qsizetype copied = 0;
    while (at >= 0 && at + 7 <= text.size()) {
        bool ok = false;
        const uint code = QStringView(text).mid(at + 2, 4).toUInt(&ok, 16);
        if (ok && text.at(at + 6) == u'_') {
            if (copied == 0) {
                out.reserve(text.size());
            }
            out.append(QStringView(text).mid(copied, at - copied));
            out.append(QChar(char16_t(code)));
            copied = at + 7;
            at = text.indexOf(u"_x"_s, copied);
        } else {
            at = text.indexOf(u"_x"_s, at + 2);
        }
    }
    if (copied == 0) {
        return text;
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

// Element names compared without their namespace prefix ("x:row" is "row").
QStringView localName(QStringView name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// One character of a text, whether a QStringView's or (ASCII) a byte view's.
char16_t unit(QChar c)
{
    return c.unicode();
}
char16_t unit(char c)
{
    return char16_t(uchar(c));
}
bool isSpaceChar(QChar c)
{
    return c.isSpace();
}
bool isSpaceChar(char c)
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
int leadingInt(const QString &text)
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
int columnOf(const QString &ref, int fallback)
{
    return columnOf(QStringView(ref), fallback);
}

// What the XML parser found wrong, said in Chinese: its message (English,
// or in whatever language Qt's translations give) is not for the user.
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
    for (const auto &[english, chinese] : faults) {
        if (message.contains(QLatin1StringView(english))) {
            return QString::fromUtf16(chinese);
        }
    }
    return u"不是格式正确的 XML"_s;
}

// A part read element by element as it unpacks. Texts are gathered only
// within the element the caller asks for, not within elements inside it.
class PartReader
{
public:
    PartReader(const Zip &zip, QString part) : m_part(std::move(part)), m_device(zip), m_xml(&m_device)
    {
        m_xml.setNamespaceProcessing(false);
    }

    // The next start or end of an element; false at the end of the part or
    // on an error (then `failed` says which).
    bool next()
    {
        if (m_ended) {
            --m_depth;
            m_ended = false;
        }
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++m_starts;
                if (++m_depth > MaxDepth) {
                    m_tooDeep = true;
                    return false;
                }
                return true;
            case QXmlStreamReader::EndElement:
                m_ended = true;
                if (m_gatherDepth == m_depth) {
                    m_gatherDepth = -1;
                }
                return true;
            case QXmlStreamReader::Characters:
                if (m_gatherDepth == m_depth && m_gathered) {
                    appendCut(m_gathered, m_xml.text(), &m_cut);
                }
                break;
            default:
                break;
            }
        }
        return false;
    }
    bool isStart() const { return !m_ended; }
    // 1 for the root element, 2 for the elements within it, …
    int depth() const { return m_depth; }
    QStringView name() const { return localName(m_xml.qualifiedName()); }
    QXmlStreamAttributes attributes() const { return m_xml.attributes(); }
    // An attribute of the element just started, by its qualified name.
    QStringView attribute(QLatin1StringView qualified, bool *present = nullptr)
    {
        if (m_attributesAt != m_starts) {
            m_attributes = m_xml.attributes();
            m_attributesAt = m_starts;
        }
        for (const QXmlStreamAttribute &a : std::as_const(m_attributes)) {
            if (a.qualifiedName() == qualified) {
                if (present) {
                    *present = true;
                }
                return a.value();
            }
        }
        if (present) {
            *present = false;
        }
        return {};
    }
    // Its "r:id", under whatever prefix the relationships namespace has.
    QString relationshipId()
    {
        attribute("r:id"_L1); // takes the element's attributes
        for (const QXmlStreamAttribute &a : std::as_const(m_attributes)) {
            if (a.qualifiedName().contains(u':') && localName(a.qualifiedName()) == u"id") {
                return a.value().toString();
            }
        }
        return {};
    }
    // The texts directly within the element just started go to `text`.
    void gather(QString *text)
    {
        m_gathered = text;
        m_gatherDepth = m_depth;
    }
    // Whether a text was cut to a cell's longest since the last call.
    bool takeCut()
    {
        const bool cut = m_cut || m_device.cutRuns() != m_cutRuns;
        m_cut = false;
        m_cutRuns = m_device.cutRuns();
        return cut;
    }

    // After next() gave false: the reason when the part is damaged or cut
    // (false), else it was read whole and sound (true).
    bool failed(QString *reason)
    {
        if (m_tooDeep) {
            *reason = u"工作簿已损坏（'%1' 第 %2 行：元素嵌套超过 %3 层）"_s.arg(m_part).arg(lineNumber()).arg(MaxDepth);
            return true;
        }
        if (m_xml.hasError() || m_device.damaged() || !m_device.finish()) {
            if (m_device.markupTooLong()) {
                *reason = u"工作簿已损坏（'%1' 第 %2 行：标记过长）"_s.arg(m_part).arg(lineNumber());
            } else if (m_device.tooBig()) {
                *reason = TooBig(m_part);
            } else if (m_device.damaged()) {
                *reason = u"工作簿已损坏（无法解压 '%1'）"_s.arg(m_part);
            } else if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                *reason = u"工作簿已损坏（'%1' 在第 %2 行中途结束）"_s.arg(m_part).arg(lineNumber());
            } else {
                *reason = u"工作簿已损坏（'%1' 第 %2 行：%3）"_s.arg(m_part).arg(lineNumber()).arg(xmlFault(m_xml.errorString()));
            }
            return true;
        }
        return false;
    }
    // The line the parser is at, counting the lines of dropped text.
    qint64 lineNumber() const { return m_xml.lineNumber() + m_device.droppedLines(); }

    // After failed() gave true: the part unpacked sound but is not
    // well-formed XML all through (bytes that do not decode may also be
    // said as an early end).
    bool malformed() const { return m_xml.hasError() && !m_device.damaged() && !m_tooDeep; }

private:
    QString m_part;
    PartDevice m_device;
    QXmlStreamReader m_xml;
    int m_depth = 0;
    bool m_ended = false;
    QString *m_gathered = nullptr;
    int m_gatherDepth = -1;
    bool m_tooDeep = false;
    bool m_cut = false;
    qsizetype m_cutRuns = 0;
    qint64 m_starts = 0; // elements started so far
    QXmlStreamAttributes m_attributes; // of the element started as the m_attributesAt'th
    qint64 m_attributesAt = -1;
};

// The part open in a zip, unpacked on a thread of its own a few chunks
// ahead of its reader, so that unpacking and reading take turns on two
// cores rather than one after the other. The reader reads each chunk where
// it was unpacked: it takes a chunk and gives it back when done with it,
// and what it had left unread of the chunk before it may put in the room
// before the new chunk's bytes.
class Unpacker
{
public:
    static constexpr int ChunkSize = 1 << 18;
    static constexpr int Room = 1 << 16;

    explicit Unpacker(unzFile file) : m_file(file)
    {
        // The first chunk here: zlib takes its window at the first read, so
        // from this thread's heap (a thread's first allocation would set up
        // a heap of its own, tens of MB of address space); and a part that
        // fits in one chunk needs no thread.
        unpack(chunk(0));
        m_filled = 1;
        if (m_chunks[0].got == ChunkSize) {
            for (int i = 1; i < Chunks; ++i) {
                chunk(i);
            }
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                // No thread to be had: the part is unpacked here, chunk by chunk.
            }
        }
    }
    ~Unpacker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (!m_closed) {
            unzCloseCurrentFile(m_file); // left before its end: nothing to check
        }
    }
    Unpacker(const Unpacker &) = delete;
    Unpacker &operator=(const Unpacker &) = delete;

    // Takes the next chunk: its bytes at `*data` (with Room bytes free
    // before them), their count; 0 at the end of the part, below 0 when it
    // could not be unpacked (then nothing is taken, and every later call
    // says the same). At most two chunks are held at once.
    int take(char **data)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable() && m_filled == 0) {
            unpack(chunk((m_head + m_taken) % Chunks)); // free: nothing else is unpacked ahead
            m_filled = 1;
        }
        m_changed.wait(lock, [this] { return m_filled > 0; });
        Chunk &next = m_chunks[(m_head + m_taken) % Chunks];
        *data = next.bytes.get() + Room;
        if (next.got > 0) {
            ++m_taken;
            --m_filled;
            m_changed.notify_all();
        }
        return next.got;
    }
    // Gives back the chunk taken first of those held.
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_head = (m_head + 1) % Chunks;
            --m_taken;
        }
        m_changed.notify_all();
    }
    // After take() gave 0: whether the part closed sound (its CRC right).
    bool closedSound() const { return m_closedSound; }

private:
    static constexpr int Chunks = 4;
    struct Chunk
    {
        std::unique_ptr<char[]> bytes; // Room, then ChunkSize
        int got = 0;
    };

    Chunk &chunk(int index)
    {
        Chunk &c = m_chunks[index];
        if (!c.bytes) {
            c.bytes = std::make_unique_for_overwrite<char[]>(size_t(Room) + ChunkSize);
        }
        return c;
    }

    // Unpacks the next chunk of the part into `c`; at its end the part is
    // closed, its CRC checked.
    void unpack(Chunk &c)
    {
        c.got = unzReadCurrentFile(m_file, c.bytes.get() + Room, unsigned(ChunkSize));
        if (c.got == 0) {
            m_closedSound = unzCloseCurrentFile(m_file) == UNZ_OK;
            m_closed = true;
        }
    }

    // The thread: the chunks after the first, while one is free (neither
    // held by the reader nor unpacked and waiting for it).
    void run()
    {
        for (;;) {
            int at = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_taken + m_filled < Chunks; });
                if (m_stop) {
                    return;
                }
                at = (m_head + m_taken + m_filled) % Chunks;
            }
            Chunk &c = m_chunks[at];
            unpack(c);
            {
                const std::lock_guard lock(m_mutex);
                ++m_filled;
            }
            m_changed.notify_all();
            if (c.got <= 0) {
                return;
            }
        }
    }

    unzFile m_file;
    std::array<Chunk, Chunks> m_chunks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_head = 0;   // the first chunk held by the reader, or the next it takes
    int m_taken = 0;  // chunks held by the reader
    int m_filled = 0; // chunks unpacked and not yet taken, after those
    bool m_stop = false;
    bool m_closed = false; // both written by the thread, if any, before it ends
    bool m_closedSound = false;
    std::thread m_thread;
};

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
        m_ends.append(quint32(m_blocks.size() - 1) * Stride + m_used);
    }
    qsizetype size() const { return m_ends.size(); }
    QByteArrayView at(qsizetype index) const
    {
        const quint32 end = m_ends.at(index);
        const quint32 blockStart = end / Stride * Stride;
        const quint32 start = index == 0 ? 0 : std::max(m_ends.at(index - 1), blockStart);
        return {m_blocks[end / Stride].get() + (start - blockStart), qsizetype(end - start)};
    }
    void squeeze() { m_ends.squeeze(); }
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
    QList<quint32> m_ends;
};

// A part read by a scanner made for the narrow XML the spreadsheet writes
// (elements, attributes, texts, the five entities and character
// references, an XML declaration at its start) straight over the unpacked
// bytes, giving the same starts, ends and texts as PartReader. Whatever it
// does not know (comments, CDATA, a DOCTYPE, instructions, a name or byte it
// does not take for sure, a text or tag past PartReader's bounds, any XML
// that is not well-formed) makes it give up: the caller then reads the part
// again with PartReader, which reads and says everything.
class PartScanner
{
public:
    explicit PartScanner(const Zip &zip) : m_unpacker(std::make_unique<Unpacker>(zip.handle())) {}
    PartScanner(const PartScanner &) = delete;
    PartScanner &operator=(const PartScanner &) = delete;

    // The next start or end of an element; false at the end of the part,
    // or when the scanner gave up (gaveUp()).
    bool next()
    {
        if (m_gaveUp || m_finished) {
            return false;
        }
        if (m_pendingEnd) { // the end of an empty-element tag
            m_pendingEnd = false;
            m_isStart = false;
            m_popAfterEnd = true;
            m_rootEnded = m_rootEnded || m_depth == 1;
            endGather();
            return true;
        }
        if (m_popAfterEnd) {
            m_popAfterEnd = false;
            --m_depth;
        }
        for (;;) {
            if (m_at == m_size && !fill()) {
                return false;
            }
            if (m_data[m_at] != '<') {
                if (!text()) {
                    return false;
                }
                continue;
            }
            const qsizetype close = tagEnd();
            if (close < 0) {
                return false;
            }
            const char *p = m_data + m_at + 1;
            const char *end = m_data + close;
            m_at = close + 1;
            if (*p == '/') {
                return endTag(p + 1, end);
            }
            if (*p == '?') {
                if (!declaration(p + 1, end)) {
                    return giveUp();
                }
                continue;
            }
            return startTag(p, end);
        }
    }
    bool gaveUp() const { return m_gaveUp; }
    bool isStart() const { return m_isStart; }
    int depth() const { return m_depth; }
    QLatin1StringView name() const
    {
        const std::string &full = m_names[size_t(m_depth)];
        const size_t colon = full.find(':');
        return colon == std::string::npos ? QLatin1StringView(full.data(), qsizetype(full.size()))
                                          : QLatin1StringView(full.data() + colon + 1, qsizetype(full.size() - colon - 1));
    }
    // An attribute of the element just started, by its qualified name.
    QStringView attribute(QLatin1StringView qualified, bool *present = nullptr)
    {
        for (qsizetype i = 0; i < m_attributeCount; ++i) {
            Attribute &a = m_attributes[size_t(i)];
            if (QLatin1StringView(a.name.data(), qsizetype(a.name.size())) == qualified) {
                if (present) {
                    *present = true;
                }
                return a.value;
            }
        }
        if (present) {
            *present = false;
        }
        return {};
    }
    QString relationshipId() const
    {
        for (qsizetype i = 0; i < m_attributeCount; ++i) {
            const Attribute &a = m_attributes[size_t(i)];
            const size_t colon = a.name.find(':');
            if (colon != std::string::npos && a.name.compare(colon + 1, std::string::npos, "id") == 0) {
                return a.value;
            }
        }
        return {};
    }
    void gather(QString *text)
    {
        m_gathered = text;
        m_gatherDepth = m_depth;
    }
    bool takeCut()
    {
        const bool cut = m_cut;
        m_cut = false;
        return cut;
    }

    // A cell in the form the spreadsheet writes nearly every one:
    // <c r=".." s=".." t=".."/> or <c …><v>text</v></c>, its attributes in
    // any order, its text ASCII without references. The views point into
    // the scanner's buffer until the next call.
    struct PlainCell
    {
        std::string_view r, s, t, v;
    };
    // Within a row (the row's start or a cell's end given last), takes the
    // next cell when it is a plain one, as next() would give its start, its
    // value and its end. Anything else (another element, the row's end, a
    // formula, an inline string, a reference, a cell that runs past the
    // bytes held) reads nothing and is left to next().
    bool plainCell(PlainCell *cell)
    {
        const char *p = plainStart(3);
        const char *const data = m_data;
        const char *const limit = data + m_size;
        if (!p || limit - p < 4 || p[0] != '<' || p[1] != 'c' || (!blank(p[2]) && p[2] != '>' && p[2] != '/')) {
            return false;
        }
        *cell = {};
        std::string_view values[3];
        const char *q = plainAttributes(p + 2, limit, "rst", values);
        if (!q) {
            return false;
        }
        cell->r = values[0];
        cell->s = values[1];
        cell->t = values[2];
        const bool empty = *q == '/';
        const char *close = empty ? q + 1 : q;
        const char *after = close + 1;
        if (!empty) {
            if (startsWith(after, limit, "<v>")) {
                const char *text = after + 3;
                const char *lt = static_cast<const char *>(std::memchr(text, '<', size_t(limit - text)));
                if (!lt || lt - text > SheetSource::MaxCellText) {
                    return false;
                }
                for (const char *at = text; at < lt; ++at) {
                    const uchar c = uchar(*at);
                    if (c < 0x20 || c >= 0x80 || c == '&' || c == '>') {
                        return false;
                    }
                }
                if (!startsWith(lt, limit, "</v></c>")) {
                    return false;
                }
                cell->v = std::string_view(text, size_t(lt - text));
                after = lt + 8;
            } else if (startsWith(after, limit, "</c>")) {
                after += 4;
            } else {
                return false;
            }
        }
        m_at = after - data;
        m_cut = false;
        return true;
    }

    // Within a sheet's data (its start or a row's end given last), takes
    // the start of the next row when it is <row …> with attributes as
    // plainCell() takes them, as next() would give it; `r` is its "r"
    // (a null view when it has none). Anything else reads nothing.
    bool plainRowStart(std::string_view *r)
    {
        const char *p = plainStart(2);
        const char *const limit = m_data + m_size;
        if (!p || limit - p < 5 || !startsWith(p, limit, "<row") || (!blank(p[4]) && p[4] != '>')) {
            return false;
        }
        const char *q = plainAttributes(p + 4, limit, "r", r);
        if (!q || *q != '>') { // an empty row is left to next()
            return false;
        }
        ++m_depth;
        m_names[size_t(m_depth)] = "row";
        m_attributeCount = 0;
        m_isStart = true;
        m_at = q + 1 - m_data;
        return true;
    }
    // Within a row (its start or a cell's end given last), takes its end
    // when it is "</row>", as next() would give it.
    bool plainRowEnd()
    {
        const char *p = plainStart(3);
        if (!p || !startsWith(p, m_data + m_size, "</row>") || m_names[3] != "row") {
            return false;
        }
        m_isStart = false;
        m_popAfterEnd = true;
        endGather();
        m_at = p + 6 - m_data;
        return true;
    }

    // Within the shared-string table (its start or an item's end given
    // last), takes the next item when it is <si><t>text</t></si> (the text
    // without references, CRs or "_x" escapes, at most a cell's longest in
    // bytes), as next() would give it; its text is whole UTF-8 pointing into
    // the buffer until the next call. Anything else reads nothing.
    bool plainString(std::string_view *text)
    {
        const char *p = plainStart(1);
        const char *const data = m_data;
        const char *const limit = data + m_size;
        if (!p) {
            return false;
        } else if (startsWith(p, limit, "<si><t>")) {
            p += 7;
        } else if (startsWith(p, limit, "<si><t xml:space=\"preserve\">")) {
            p += 28;
        } else {
            return false;
        }
        const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(limit - p)));
        if (!lt || lt - p > SheetSource::MaxCellText || !startsWith(lt, limit, "</t></si>")) {
            return false;
        }
        for (const char *q = p; q < lt; ++q) {
            const uchar c = uchar(*q);
            if (c >= 0x80) {
                const int length = utf8Length(q, lt);
                if (length == 0) {
                    return false;
                }
                q += length - 1;
            } else if ((c < 0x20 && c != '\n' && c != '\t') || c == '&' || c == '>'
                       || (c == '_' && q + 1 < lt && q[1] == 'x')) {
                return false;
            }
        }
        *text = std::string_view(p, size_t(lt - p));
        m_at = lt + 9 - data;
        m_cut = false;
        return true;
    }

private:
    static constexpr qsizetype ChunkSize = Unpacker::ChunkSize;
    // The room an attribute's name or value keeps for the next tag's.
    static constexpr qsizetype KeptRoom = 4096;

    // The attributes of a start tag from q (just past its name) as the
    // plain readings take them: each after a blank, a name (ASCII, at most
    // one ':' and not at an end), '=' and a quoted value of ASCII without
    // references, none given twice, at most eight. The value of each of
    // `letters` (one-letter names) goes to `values` in their order. Where
    // the tag ends ("/>" or ">"), or nullptr for any other form.
    const char *plainAttributes(const char *q, const char *limit, std::string_view letters,
                                std::string_view *values) const
    {
        std::string_view names[8];
        int count = 0;
        for (;;) {
            const char *const before = q;
            while (q < limit && blank(*q)) {
                ++q;
            }
            if (q == limit) {
                return nullptr;
            }
            if (*q == '>' || (*q == '/' && q + 1 < limit && q[1] == '>')) {
                return q;
            }
            if (q == before || !nameStart(*q)) {
                return nullptr;
            }
            const char *name = q;
            int colons = 0;
            for (++q; q < limit && nameChar(*q); ++q) {
                colons += *q == ':' ? 1 : 0;
            }
            if (q + 1 >= limit || *q != '=' || (q[1] != '"' && q[1] != '\'') || colons > 1 || q[-1] == ':'
                || count == 8) {
                return nullptr;
            }
            const std::string_view attribute(name, size_t(q - name));
            const char quote = q[1];
            const char *value = q + 2;
            for (q = value; q < limit && *q != quote; ++q) {
                const uchar c = uchar(*q);
                if (c < 0x20 || c >= 0x80 || c == '&' || c == '<') {
                    return nullptr;
                }
            }
            if (q == limit) {
                return nullptr;
            }
            for (int i = 0; i < count; ++i) {
                if (names[i] == attribute) {
                    return nullptr; // given twice: left to next(), which gives up
                }
            }
            names[count++] = attribute;
            const size_t letter = attribute.size() == 1 ? letters.find(name[0]) : std::string_view::npos;
            if (letter != std::string_view::npos) {
                values[letter] = std::string_view(value, size_t(q - value));
            }
            ++q; // past the closing quote
        }
    }

    // For the plain readings: with nothing pending and within an
    // element at `depth` (the end given last popped first, as next() would),
    // where the next markup starts after blanks; nullptr otherwise.
    const char *plainStart(int depth)
    {
        if (m_gaveUp || m_finished || m_pendingEnd) {
            return nullptr;
        }
        if (m_popAfterEnd) {
            m_popAfterEnd = false;
            --m_depth;
        }
        if (m_depth != depth) {
            return nullptr;
        }
        const char *p = m_data + m_at;
        const char *const limit = m_data + m_size;
        while (p < limit && blank(*p)) {
            ++p;
        }
        return p;
    }

    // Whether the bytes at p (before limit) start with `literal`.
    template <size_t N>
    static bool startsWith(const char *p, const char *limit, const char (&literal)[N])
    {
        return limit - p >= qsizetype(N - 1) && std::memcmp(p, literal, N - 1) == 0;
    }

    struct Attribute
    {
        std::string name;
        QString value;
    };

    bool giveUp()
    {
        if (!m_gaveUp) {
            scannerGaveUp.fetch_add(1, std::memory_order_relaxed);
        }
        m_gaveUp = true;
        return false;
    }

    // Reads more of the part behind what is left unread; false at its end
    // (then the part must have ended sound) or when giving up. The bytes
    // are read where they were unpacked, what was left unread put before
    // them; when more was left than fits there (a long tag or text), the
    // two are copied together into a buffer of the scanner's own.
    bool fill()
    {
        const qsizetype left = m_size - m_at;
        char *chunk = nullptr;
        const int got = m_unpacker ? m_unpacker->take(&chunk) : 0;
        if (got < 0) {
            return giveUp();
        }
        if (got == 0) {
            // The end: all of the root read, nothing but blanks after it,
            // and the part's CRC right.
            const bool sound = m_unpacker && m_unpacker->closedSound();
            m_unpacker.reset();
            m_holding = false;
            m_data = m_buffer.data();
            m_at = m_size = 0;
            if (!sound || left != 0 || !m_rootEnded) {
                return giveUp();
            }
            m_finished = true;
            return false;
        }
        m_unpacked += got;
        if (m_unpacked > MaxPartSize) {
            return giveUp();
        }
        if (left <= Unpacker::Room) {
            std::memcpy(chunk - left, m_data + m_at, size_t(left));
            if (m_holding) {
                m_unpacker->release(); // the chunk before
            }
            m_holding = true;
            m_data = chunk - left;
        } else {
            if (qsizetype(m_buffer.size()) < left + got) {
                std::vector<char> larger(size_t(left + got));
                std::memcpy(larger.data(), m_data + m_at, size_t(left));
                m_buffer.swap(larger);
            } else {
                std::memmove(m_buffer.data(), m_data + m_at, size_t(left));
            }
            std::memcpy(m_buffer.data() + left, chunk, size_t(got));
            if (m_holding) {
                m_unpacker->release(); // the chunk before
            }
            m_unpacker->release(); // this one
            m_holding = false;
            m_data = m_buffer.data();
        }
        m_size = left + got;
        m_at = 0;
        return true;
    }

    static bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    static bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool nameChar(char c)
    {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    // Where the markup at m_at ends ('>' outside quotes), reading more as
    // needed; -1 when giving up.
    qsizetype tagEnd()
    {
        qsizetype from = m_at + 1;
        char quote = 0;
        for (;;) {
            const char *data = m_data;
            for (qsizetype i = from; i < m_size; ++i) {
                const char c = data[i];
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    return i;
                } else if (c == '<' || (c == '!' && i == m_at + 1)) {
                    giveUp(); // a comment, CDATA or DOCTYPE, or a broken tag
                    return -1;
                }
            }
            const qsizetype scanned = m_size - m_at;
            if (scanned > MaxMarkup) {
                giveUp();
                return -1;
            }
            if (!fill()) {
                giveUp();
                return -1;
            }
            from = scanned; // m_at is 0 after fill
        }
    }

    // A text run at m_at, up to the next '<'; its texts go to the element
    // gathering them. False at the end of the part or when giving up.
    bool text()
    {
        const char *lt = nullptr;
        for (;;) {
            lt = static_cast<const char *>(std::memchr(m_data + m_at, '<', size_t(m_size - m_at)));
            if (lt) {
                break;
            }
            if (m_depth == 0) {
                // Before or after the root: blanks only, read and dropped.
                for (qsizetype i = m_at; i < m_size; ++i) {
                    if (!blank(m_data[i])) {
                        return giveUp();
                    }
                }
                m_at = m_size;
                return fill();
            }
            if (m_size - m_at > MaxTextRun || !fill()) {
                return giveUp();
            }
        }
        const char *p = m_data + m_at;
        const qsizetype length = lt - p;
        if (length > MaxTextRun) {
            return giveUp();
        }
        m_at += length;
        bool plain = true;
        if (!checkText(p, lt, &plain, false)) {
            return giveUp();
        }
        if (m_depth == 0) {
            for (const char *q = p; q < lt; ++q) {
                if (!blank(*q)) {
                    return giveUp();
                }
            }
            return true;
        }
        if (m_gatherDepth == m_depth && m_gathered) {
            if (plain) {
                m_wide.resize(length);
                char16_t *out = reinterpret_cast<char16_t *>(m_wide.data());
                for (qsizetype i = 0; i < length; ++i) {
                    out[i] = char16_t(uchar(p[i]));
                }
            } else {
                decode(p, lt, &m_wide);
            }
            appendCut(m_gathered, m_wide, &m_cut);
        }
        return true;
    }

    // Whether [p, end) is text XML allows: characters XML carries, whole
    // UTF-8, known references; no "]]>". `plain` is cleared when it needs
    // decoding (a reference, a CR, a byte past ASCII). In an attribute
    // value a '<' and a raw blank other than ' ' also make it give up.
    static bool checkText(const char *p, const char *end, bool *plain, bool attribute)
    {
        const char *begin = p;
        for (; p < end; ++p) {
            const uchar c = uchar(*p);
            if (c >= 0x20 && c < 0x80) {
                if (c == '&') {
                    *plain = false;
                    const char *semi = p + 1;
                    while (semi < end && semi - p < 12 && *semi != ';') {
                        ++semi;
                    }
                    if (semi >= end || *semi != ';' || reference(p + 1, semi) == 0) {
                        return false;
                    }
                    p = semi;
                } else if (c == '<') {
                    return false;
                } else if (c == '>' && !attribute && p - begin >= 2 && p[-1] == ']' && p[-2] == ']') {
                    return false; // "]]>" may not stand in a text
                }
                continue;
            }
            if (c < 0x20) {
                if (attribute || (c != '\n' && c != '\t' && c != '\r')) {
                    return false;
                }
                *plain = *plain && c != '\r';
                continue;
            }
            *plain = false;
            const int length = utf8Length(p, end);
            if (length == 0) {
                return false;
            }
            p += length - 1;
        }
        return true;
    }

    // The character a reference between '&' and ';' stands for; 0 for one
    // not known or not a character XML carries.
    static char32_t reference(const char *p, const char *end)
    {
        const std::string_view name(p, size_t(end - p));
        if (name == "amp") return U'&';
        if (name == "lt") return U'<';
        if (name == "gt") return U'>';
        if (name == "quot") return U'"';
        if (name == "apos") return U'\'';
        if (name.size() < 2 || name[0] != '#') {
            return 0;
        }
        const bool hex = name[1] == 'x';
        const char *digits = p + (hex ? 2 : 1);
        if (digits == end) {
            return 0;
        }
        quint32 value = 0;
        const auto parsed = std::from_chars(digits, end, value, hex ? 16 : 10);
        if (parsed.ec != std::errc() || parsed.ptr != end || (hex && (*digits == '+' || *digits == '-'))) {
            return 0;
        }
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
                             || (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
        return allowed ? char32_t(value) : 0;
    }

    // The bytes of the whole UTF-8 character at p of a character XML
    // carries; 0 for anything else.
    static int utf8Length(const char *p, const char *end)
    {
        const uchar c = uchar(*p);
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || end - p < length) {
            return 0;
        }
        char32_t value = c & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const uchar b = uchar(p[i]);
            if ((b & 0xC0) != 0x80) {
                return 0;
            }
            value = (value << 6) | (b & 0x3F);
        }
        const bool shortest = length == 2 || (length == 3 && value >= 0x800) || (length == 4 && value >= 0x10000);
        const bool allowed = (value >= 0x80 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD)
                             || (value >= 0x10000 && value <= 0x10FFFF);
        return shortest && allowed ? length : 0;
    }

    // Checked text as the XML parser gives it: line ends as LF, references
    // replaced.
    static void decode(const char *p, const char *end, QString *out)
    {
        std::string bytes;
        bytes.reserve(size_t(end - p));
        for (; p < end; ++p) {
            const char c = *p;
            if (c == '\r') {
                bytes += '\n';
                if (p + 1 < end && p[1] == '\n') {
                    ++p;
                }
            } else if (c == '&') {
                const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
                const char32_t u = reference(p + 1, semi);
                char utf8[4];
                int n = 0;
                if (u < 0x80) {
                    utf8[n++] = char(u);
                } else if (u < 0x800) {
                    utf8[n++] = char(0xC0 | (u >> 6));
                    utf8[n++] = char(0x80 | (u & 0x3F));
                } else if (u < 0x10000) {
                    utf8[n++] = char(0xE0 | (u >> 12));
                    utf8[n++] = char(0x80 | ((u >> 6) & 0x3F));
                    utf8[n++] = char(0x80 | (u & 0x3F));
                } else {
                    utf8[n++] = char(0xF0 | (u >> 18));
                    utf8[n++] = char(0x80 | ((u >> 12) & 0x3F));
                    utf8[n++] = char(0x80 | ((u >> 6) & 0x3F));
                    utf8[n++] = char(0x80 | (u & 0x3F));
                }
                bytes.append(utf8, size_t(n));
                p = semi;
            } else {
                bytes += c;
            }
        }
        *out = partText(bytes);
    }

    // A name at p (ASCII, at most one ':' and not at an end); where it
    // ends, or nullptr.
    static const char *nameEnd(const char *p, const char *end)
    {
        if (p >= end || !nameStart(*p)) {
            return nullptr;
        }
        int colons = 0;
        for (++p; p < end && nameChar(*p); ++p) {
            colons += *p == ':' ? 1 : 0;
        }
        if (colons > 1 || p[-1] == ':' || (p < end && uchar(*p) >= 0x80)) {
            return nullptr;
        }
        return p;
    }

    bool endTag(const char *p, const char *end)
    {
        const char *e = nameEnd(p, end);
        if (!e || m_depth == 0) {
            return giveUp();
        }
        for (const char *q = e; q < end; ++q) {
            if (!blank(*q)) {
                return giveUp();
            }
        }
        if (std::string_view(p, size_t(e - p)) != m_names[size_t(m_depth)]) {
            return giveUp();
        }
        m_isStart = false;
        m_popAfterEnd = true;
        if (m_depth == 1) {
            m_rootEnded = true;
        }
        endGather();
        return true;
    }

    void endGather()
    {
        if (m_gatherDepth == m_depth) {
            m_gatherDepth = -1;
        }
    }

    bool startTag(const char *p, const char *end)
    {
        const char *e = nameEnd(p, end);
        // A name past MaxName is no spreadsheet's: the parser says what it is,
        // and the names held for the end tags stay small.
        if (!e || e - p > MaxName || m_rootEnded || m_depth >= MaxDepth) {
            return giveUp();
        }
        ++m_depth;
        m_names[size_t(m_depth)].assign(p, size_t(e - p));
        m_attributeCount = 0;
        const bool empty = end[-1] == '/' && end - 1 >= e;
        const char *stop = empty ? end - 1 : end;
        p = e;
        while (p < stop) {
            if (!blank(*p)) {
                return giveUp();
            }
            while (p < stop && blank(*p)) {
                ++p;
            }
            if (p == stop) {
                break;
            }
            const char *nameStop = nameEnd(p, stop);
            if (!nameStop) {
                return giveUp();
            }
            const char *q = nameStop;
            while (q < stop && blank(*q)) {
                ++q;
            }
            if (q == stop || *q != '=') {
                return giveUp();
            }
            ++q;
            while (q < stop && blank(*q)) {
                ++q;
            }
            if (q == stop || (*q != '"' && *q != '\'')) {
                return giveUp();
            }
            const char *close = static_cast<const char *>(std::memchr(q + 1, *q, size_t(stop - q - 1)));
            if (!close) {
                return giveUp();
            }
            bool plain = true;
            if (!checkText(q + 1, close, &plain, true)) {
                return giveUp();
            }
            const std::string_view attributeName(p, size_t(nameStop - p));
            for (qsizetype i = 0; i < m_attributeCount; ++i) {
                if (m_attributes[size_t(i)].name == attributeName) {
                    return giveUp(); // given twice
                }
            }
            if (m_attributeCount == qsizetype(m_attributes.size())) {
                if (m_attributeCount >= 64) {
                    return giveUp();
                }
                m_attributes.emplace_back();
            }
            Attribute &a = m_attributes[size_t(m_attributeCount++)];
            // A long name or value leaves no room behind it: each of the
            // attributes would hold the room of its longest for good.
            if (a.name.capacity() > KeptRoom) {
                std::string().swap(a.name);
            }
            a.name.assign(attributeName);
            if (plain) {
                const qsizetype length = close - q - 1;
                if (a.value.capacity() > KeptRoom) {
                    a.value = QString();
                }
                a.value.resize(length);
                char16_t *out = reinterpret_cast<char16_t *>(a.value.data());
                for (qsizetype i = 0; i < length; ++i) {
                    out[i] = char16_t(uchar(q[1 + i]));
                }
            } else {
                decode(q + 1, close, &a.value);
            }
            p = close + 1;
        }
        m_isStart = true;
        m_pendingEnd = empty;
        return true;
    }

    // "<?xml version="1.0" encoding="UTF-8" standalone="yes"?>" at the very
    // start; any other instruction is given up on.
    bool declaration(const char *p, const char *end)
    {
        if (m_declarationSeen || m_unpacked - m_size + (p - 2 - m_data) != 0 || end[-1] != '?') {
            return false;
        }
        m_declarationSeen = true;
        std::string_view rest(p, size_t(end - 1 - p));
        if (rest.substr(0, 4) != "xml " && rest.substr(0, 4) != "xml\t" && rest.substr(0, 4) != "xml\n") {
            return false;
        }
        // Pseudo-attributes in their order: version, then encoding and
        // standalone, each optional but the first.
        static const char *const order[] = {"version", "encoding", "standalone"};
        int next = 0;
        size_t i = 3;
        bool first = true;
        for (;;) {
            const size_t start = i;
            while (i < rest.size() && blank(rest[i])) {
                ++i;
            }
            if (i == rest.size()) {
                return !first;
            }
            if (i == start) {
                return false;
            }
            const size_t eq = rest.find('=', i);
            if (eq == std::string_view::npos) {
                return false;
            }
            const std::string_view key = rest.substr(i, eq - i);
            if (eq + 1 >= rest.size() || (rest[eq + 1] != '"' && rest[eq + 1] != '\'')) {
                return false;
            }
            const size_t close = rest.find(rest[eq + 1], eq + 2);
            if (close == std::string_view::npos) {
                return false;
            }
            const std::string_view value = rest.substr(eq + 2, close - eq - 2);
            while (next < 3 && key != order[next]) {
                if (first) {
                    return false; // the version comes first
                }
                ++next;
            }
            if (next == 3) {
                return false;
            }
            const bool known = next == 0   ? value == "1.0"
                               : next == 1 ? (value == "UTF-8" || value == "utf-8")
                                           : (value == "yes" || value == "no");
            if (!known) {
                return false;
            }
            ++next;
            first = false;
            i = close + 1;
        }
    }

    std::unique_ptr<Unpacker> m_unpacker; // none once the part has ended
    std::vector<char> m_buffer = std::vector<char>(1); // the bytes held when not in a chunk
    char *m_data = m_buffer.data(); // the bytes held: in a chunk taken, or m_buffer
    bool m_holding = false;         // whether m_data is in a chunk taken
    qsizetype m_at = 0;   // the next byte to read
    qsizetype m_size = 0; // the bytes held
    qint64 m_unpacked = 0;
    bool m_gaveUp = false;
    bool m_finished = false;
    bool m_declarationSeen = false;
    bool m_rootEnded = false;
    bool m_isStart = false;
    bool m_pendingEnd = false;
    bool m_popAfterEnd = false;
    int m_depth = 0;
    std::array<std::string, MaxDepth + 1> m_names;
    std::vector<Attribute> m_attributes;
    qsizetype m_attributeCount = 0;
    QString *m_gathered = nullptr;
    int m_gatherDepth = -1;
    bool m_cut = false;
    QString m_wide;
};

// A string item (a shared string, an inline string), read from its start
// on: its text or its runs' texts, without phonetic guides.
template <class Reader>
QString stringItem(Reader &reader, bool *cut)
{
    const int item = reader.depth();
    QString text, run;
    bool inRun = false, runText = false;
    while (reader.next() && reader.depth() > item) {
        if (!reader.isStart()) {
            if (reader.depth() == item + 1 && inRun) {
                appendCut(&text, run, cut);
                inRun = false;
            }
            continue;
        }
        if (reader.depth() == item + 1) {
            if (reader.name() == "t"_L1) {
                reader.gather(&text);
            } else if (reader.name() == "r"_L1) {
                inRun = true;
                runText = false;
                run.clear();
            }
        } else if (reader.depth() == item + 2 && inRun && !runText && reader.name() == "t"_L1) {
            runText = true; // a run's first text
            reader.gather(&run);
        }
    }
    return text.contains(u"_x"_s) ? unescapeText(std::move(text)) : text;
}

// The texts directly within an element of a whole document, every one as
// the streamed reading gathers them (not only the first: an element or a
// comment may stand between two).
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

// The same from a whole document.
QString stringItem(const pugi::xml_node &item)
{
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (isNamed(c, "t")) {
            text += directText(c);
        } else if (isNamed(c, "r")) {
            text += directText(child(c, "t"));
        }
    }
    QString result = partText(text);
    return result.contains(u"_x"_s) ? unescapeText(std::move(result)) : result;
}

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
               const std::function<void()> &restart)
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
    if (sheetScanning()) {
        {
            PartScanner scanner(zip);
            // A refusal too is left to the parser, which may find the part
            // damaged before it gets there (it decodes ahead).
            if (visitAll(scanner) && !scanner.gaveUp()) {
                return true;
            }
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

// A cell's text put in its row's cells (an empty one is left out).
void putText(SheetCells *cells, int column, QString text)
{
    if (!text.isEmpty()) {
        cells->push_back({column, std::move(text)});
    }
}

// A row's cells put in column order, of a column given twice the later kept:
// a sheet may give a row's cells in any order.
void orderCells(SheetCells *cells)
{
    if (std::adjacent_find(cells->begin(), cells->end(), [](const SheetCell &a, const SheetCell &b) {
            return b.column <= a.column;
        }) == cells->end()) {
        return;
    }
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

// Not well-formed XML (raw control characters, bytes that are not UTF-8,
// an undeclared entity, …) that a whole-document parse of the part still
// reads, as workbooks were read before they were streamed; false keeps the
// streamed reading's reason.
bool parseWhole(const Zip &zip, const QString &part, QByteArray *bytes, pugi::xml_document *doc)
{
    QString ignored;
    return zip.read(part, bytes, &ignored, MaxWholeParse) && parseXml(part, *bytes, doc, &ignored);
}

// Whether a number's text in the XML is already what numberText makes of
// it: no sign but a minus before a value that is not zero, no leading or
// trailing zeros, no exponent, at most 15 digits. Most numbers are so
// written ("13800138000", "0.25"), and their text is then taken as it stands.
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

struct Sheet
{
    QString table;
    QString part;
};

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

    bool readRows(const QString &table, const RowSink &take, QString *error) const override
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

    bool readCells(const QString &table, const CellSink &take, QString *error) const override
    {
        QString reason;
        m_cutCells = m_unknownStrings = 0;
        const qsizetype index = findSheet(tableNames(), table);
        if (index < 0) {
            reason = u"其中没有工作表 '%1'"_s.arg(table);
        } else if (readSheet(m_sheets.at(index).part, take, &reason)) {
            return true;
        }
        if (error) {
            *error = fileError(m_path, reason);
        }
        return false;
    }

private:
    // The shared strings and the styles, once per source, through a zip
    // opened for them alone (so every read of a sheet finds its part as
    // the first one did).
    bool loadShared(QString *reason) const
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
            });
            if (!read) {
                clearStrings();
                m_xfKinds.clear();
                return false;
            }
        }
        m_sharedLoaded = true;
        return true;
    }

    // The shared strings, held as UTF-8 in a TextTable: a table of millions
    // of short strings costs its text and four bytes for each.
    bool loadStrings(const Zip &zip, QString *reason) const
    {
        auto addBytes = [this](QByteArrayView bytes) {
            m_sharedTexts.append(bytes);
        };
        auto add = [this, &addBytes](const QString &text, bool cut) {
            if (cut) {
                m_cutStrings.insert(m_sharedTexts.size());
            }
            addBytes(text.toUtf8());
        };
        auto readItems = [&add, &addBytes](auto &reader) {
            for (;;) {
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(reader)>, PartScanner>) {
                    // Most items are plain: taken straight from the bytes.
                    std::string_view plain;
                    while (reader.plainString(&plain)) {
                        addBytes(QByteArrayView(plain.data(), qsizetype(plain.size())));
                    }
                }
                if (!reader.next()) {
                    break;
                }
                if (reader.isStart() && reader.depth() == 2 && reader.name() == "si"_L1) {
                    bool cut = false;
                    const QString text = stringItem(reader, &cut);
                    add(text, reader.takeCut() || cut);
                }
            }
        };
        if (!zip.openStream(m_sharedStringsPart, reason)) {
            return false;
        }
        // The scanner first; what it gives up on the XML parser reads again.
        if (sheetScanning()) {
            {
                PartScanner scanner(zip);
                readItems(scanner);
                if (!scanner.gaveUp()) {
                    m_sharedTexts.squeeze();
                    return true;
                }
            } // the part closed before it is opened again
            clearStrings();
            if (!zip.openStream(m_sharedStringsPart, reason)) {
                return false;
            }
        }
        {
            PartReader reader(zip, m_sharedStringsPart);
            readItems(reader);
            if (!reader.failed(reason)) {
                m_sharedTexts.squeeze();
                return true;
            }
            if (!reader.malformed()) {
                return false;
            }
        }
        clearStrings();
        QByteArray bytes;
        pugi::xml_document doc;
        QString ignored;
        if (!zip.read(m_sharedStringsPart, &bytes, &ignored, MaxWholeParse)
            || !parseXml(m_sharedStringsPart, bytes, &doc, &ignored)) {
            return false; // the streamed reading's reason stands
        }
        const pugi::xml_node sst = doc.document_element();
        for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling()) {
            if (isNamed(si, "si")) {
                QString text = stringItem(si);
                const bool cut = cutText(&text);
                add(text, cut);
            }
        }
        return true;
    }

    void clearStrings() const
    {
        m_sharedTexts.clear();
        m_cutStrings.clear();
        m_sharedCache.clear();
    }

    // A shared string by its index; a null string when the table has none.
    QString sharedString(int index) const
    {
        if (index < 0 || index >= m_sharedTexts.size()) {
            return {};
        }
        if (m_cutStrings.contains(index)) {
            ++m_cutCells;
        }
        // Strings repeat down a column: one text for each, kept in a slot
        // of its own by its index (a later string of the same slot takes
        // it), so looking one up costs no allocation.
        if (m_sharedCache.empty()) {
            m_sharedCache.resize(SharedCacheSlots);
        }
        auto &[cachedIndex, cached] = m_sharedCache[size_t(index) % SharedCacheSlots];
        if (cachedIndex != index || cached.isNull()) {
            const QByteArrayView text = m_sharedTexts.at(index);
            cached = partText(text.data(), text.size());
            if (cached.isNull()) {
                cached = u""_s; // an empty string the table holds
            }
            cachedIndex = index;
        }
        return cached;
    }
    static constexpr size_t SharedCacheSlots = 65536;

    // A cell's text from its type, style and the text of its value.
    QString cellText(CellType type, int style, const QString &value, QString &&inlineText) const
    {
        switch (type) {
        case CellType::Shared:
            return value.isEmpty() ? QString() : sharedCell(leadingInt(value));
        case CellType::Inline:
            return std::move(inlineText);
        case CellType::Boolean:
            return value.isEmpty() ? QString() : (value == u"1" || value == u"true") ? u"TRUE"_s : u"FALSE"_s;
        case CellType::Text:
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
            longBytes = value.toLatin1();
            bytes = longBytes.constData();
        }
        return numberCell(kind, std::string_view(bytes, size_t(value.size())));
    }

    // A plain cell's text (its value ASCII, as PartScanner::plainCell
    // gives it): as cellText() reads the same cell, without a detour
    // through a QString for a number or a shared string.
    QString plainCellText(CellType type, int style, std::string_view value, QString *wide) const
    {
        if (type == CellType::Shared) {
            return value.empty() ? QString() : sharedCell(leadingInt(value));
        }
        if (type == CellType::Number && !value.empty()) {
            return numberCell(style >= 0 && style < m_xfKinds.size() ? m_xfKinds.at(style) : ShownAs::Number, value);
        }
        wide->resize(qsizetype(value.size()));
        std::copy(value.begin(), value.end(), reinterpret_cast<char16_t *>(wide->data()));
        return cellText(type, style, *wide, QString());
    }

    // A shared string's cell; a missing string reads empty, counted for
    // readNotes().
    QString sharedCell(int index) const
    {
        QString text = sharedString(index);
        if (text.isNull()) {
            ++m_unknownStrings;
        }
        return text;
    }

    // A number cell's text from the ASCII of its value, shown as `kind`.
    QString numberCell(ShownAs kind, std::string_view value) const
    {
        const char *bytes = value.data();
        const char *end = bytes + value.size();
        // Most numbers are written as they are shown: their text as it stands.
        if (kind == ShownAs::Number && plainNumber(bytes, end)) {
            return QString::fromLatin1(bytes, qsizetype(value.size()));
        }
        double number = 0;
        const auto parsed = std::from_chars(bytes, end, number);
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
        auto &[cachedNumber, cached] = shown[size_t(std::hash<double>{}(number)) % ShownCacheSlots];
        if (cached.isNull() || cachedNumber != number) {
            cached = shownText(number, m_date1904, kind);
            cachedNumber = number;
        }
        return cached;
    }
    static constexpr size_t ShownCacheSlots = 4096;

    bool readSheet(const QString &part, const CellSink &take, QString *reason) const
    {
        if (!loadShared(reason)) {
            return false;
        }
        const Zip zip(m_path);
        if (!zip.isOpen()) {
            *reason = NotAZip();
            return false;
        }
        // The scanner first; what it gives up on is read by the XML parser
        // from the start again, the rows the scanner gave left out (they
        // are the same rows) and the notes counted afresh.
        qsizetype skip = 0;
        if (sheetScanning()) {
            if (!zip.openStream(part, reason)) {
                return false;
            }
            PartScanner scanner(zip);
            const Rows read = sheetRows(scanner, part, take, reason, &skip, 0);
            if (read == Rows::Stopped || (read == Rows::Ended && !scanner.gaveUp())) {
                return true;
            }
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
            const Rows read = sheetRows(reader, part, take, reason, &given, skip);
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
        return wholeSheet(doc, part, take, std::max(given, skip), reason);
    }

    // How a reading of a sheet's rows ended: at the end of its part (or
    // where the reader could not go on: ask the reader), by the sink, or
    // refused for a row or column beyond a sheet's bounds (`reason` set).
    enum class Rows { Ended, Stopped, Refused };

    // The rows of a sheet as it unpacks, through a PartReader or a
    // PartScanner; `given` counts the rows read, of which the first `skip`
    // are not given to `take`.
    template <class Reader>
    Rows sheetRows(Reader &reader, const QString &part, const CellSink &take, QString *reason, qsizetype *given,
                   qsizetype skip) const
    {
        // Only the first sheetData of the worksheet holds its cells.
        enum class Data { Before, Within, After } data = Data::Before;
        int rowIndex = -1;
        int column = -1;
        bool inRow = false, inCell = false;
        SheetCells cells; // of the row being read, those that hold text
        // Of the cell being read.
        CellType type = CellType::Number;
        int style = 0;
        bool valueSeen = false, inlineSeen = false, inlineCut = false;
        QString value, inlineText;
        // A row's start, its number from its "r" if it has one; false when
        // the number is beyond a sheet's rows (`reason` set).
        const auto startRow = [&](bool numbered, auto r) {
            inRow = true;
            rowIndex = numbered ? leadingInt(r) - 1 : rowIndex + 1;
            if (rowIndex < 0 || rowIndex >= MaxRows) {
                *reason = OutOfRange(part, u"行号"_s);
                return false;
            }
            column = -1;
            cells.clear();
            return true;
        };
        // A row's end: the row given (unless skipped); false when the sink
        // stops the reading.
        const auto endRow = [&] {
            inRow = false;
            orderCells(&cells);
            return (*given)++ < skip || take(rowIndex, cells);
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
                    column = columnOf(plain.r, column + 1);
                    if (column >= MaxColumns) {
                        *reason = OutOfRange(part, u"列号"_s);
                        return Rows::Refused;
                    }
                    putText(&cells, column, plainCellText(cellType(plain.t), leadingInt(plain.s), plain.v, &value));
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
                    putText(&cells, column, cellText(type, style, value, std::move(inlineText)));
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
                column = columnOf(reader.attribute("r"_L1), column + 1);
                if (column >= MaxColumns) {
                    *reason = OutOfRange(part, u"列号"_s);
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

    // The rows of a sheet's whole document after the first `skip`, which
    // were given as it unpacked (they are still read, for the notes).
    bool wholeSheet(const pugi::xml_document &doc, const QString &part, const CellSink &take, qsizetype skip,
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
            rowIndex = r ? leadingInt(partText(r.value())) - 1 : rowIndex + 1;
            if (rowIndex < 0 || rowIndex >= MaxRows) {
                *reason = OutOfRange(part, u"行号"_s);
                return false;
            }
            SheetCells cells;
            int column = -1;
            for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
                if (!isNamed(cell, "c")) {
                    continue;
                }
                column = columnOf(partText(cell.attribute("r").value()), column + 1);
                if (column >= MaxColumns) {
                    *reason = OutOfRange(part, u"列号"_s);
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

    QString m_path;
    QList<Sheet> m_sheets;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904;
    mutable bool m_sharedLoaded = false;
    mutable TextTable m_sharedTexts;      // every shared string, as UTF-8
    mutable QSet<qsizetype> m_cutStrings; // those cut to a cell's longest
    mutable std::vector<std::pair<int, QString>> m_sharedCache; // by index, SharedCacheSlots of them
    mutable QList<ShownAs> m_xfKinds;
    mutable std::vector<std::pair<double, QString>> m_shownTexts[5]; // by ShownAs, ShownCacheSlots of each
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
    }, reason, [out] { out->clear(); });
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
        return fail(NotAZip());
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
    if (!readRelationships(zip, workbook, &parts, &reason)) {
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
    });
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
                                        date1904 == u"1"_s || date1904 == u"true"_s);
}

} // namespace vq::db::sheets
