// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The .xlsx reader's XML parser side: a part read by the XML parser as it
// unpacks (PartReader), the whole-document helpers of the forgiving parse,
// and the texts of a part both readers give.

#include "XlsxZipPrivate.h"

#include <QXmlStreamReader>

#include <pugixml.hpp>

#include <algorithm>
#include <string>

namespace vq::db::sheets::xlsx {

using namespace Qt::StringLiterals;

// Element names compared without their namespace prefix ("x:row" is "row").
const char *localName(const char *name);

bool isNamed(const pugi::xml_node &node, const char *name);

pugi::xml_node child(const pugi::xml_node &node, const char *name);

// "r:id" under whatever prefix the relationships namespace has.
const char *relationshipId(const pugi::xml_node &node);

bool parseXml(const QString &part, QByteArray &bytes, pugi::xml_document *doc, QString *reason);

// "_xHHHH_" stands for a character XML cannot carry. One pass, the text
// copied once: a text of many escapes costs its length, not its length for
// each escape.
QString unescapeText(QString text);

// Element names compared without their namespace prefix ("x:row" is "row").
QStringView localName(QStringView name);

// What the XML parser found wrong, said in Chinese: its message (English,
// or in whatever language Qt's translations give) is not for the user.
QString xmlFault(const QString &message);

// What a part says that holds a name too long for the XML parser, on
// `line`, by where the name stood.
QString longNameFault(const QString &part, qint64 line, PartDevice::LongName where);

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
            if (m_device.nameTooLong()) {
                *reason = longNameFault(m_part, m_device.lineAt(), m_device.longName());
            } else if (m_device.markupTooLong()) {
                *reason = u"工作簿已损坏（'%1' 第 %2 行：标记过长）"_s.arg(m_part).arg(m_device.lineAt());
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
    // said as an early end), or holds a name too long for the parser: a
    // whole-document parse may still read it.
    bool malformed() const
    {
        return (m_xml.hasError() && !m_device.damaged() && !m_tooDeep) || m_device.nameTooLong();
    }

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
std::string directText(const pugi::xml_node &node);

// The same from a whole document.
QString stringItem(const pugi::xml_node &item);

// Not well-formed XML (raw control characters, bytes that are not UTF-8,
// an undeclared entity, …) that a whole-document parse of the part still
// reads, as workbooks were read before they were streamed; false keeps the
// streamed reading's reason.
bool parseWhole(const Zip &zip, const QString &part, QByteArray *bytes, pugi::xml_document *doc);

} // namespace vq::db::sheets::xlsx
