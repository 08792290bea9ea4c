// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The .xlsx reader's part scanner: the narrow XML a spreadsheet writes,
// read straight over the unpacked bytes.

#include "XlsxZipPrivate.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vq::db::sheets::xlsx {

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
    bool next();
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
    bool plainCell(PlainCell *cell);

    // Within a sheet's data (its start or a row's end given last), takes
    // the start of the next row when it is <row …> with attributes as
    // plainCell() takes them, as next() would give it; `r` is its "r"
    // (a null view when it has none). Anything else reads nothing.
    bool plainRowStart(std::string_view *r);
    // Within a row (its start or a cell's end given last), takes its end
    // when it is "</row>", as next() would give it.
    bool plainRowEnd();

    // Within the shared-string table (its start or an item's end given
    // last), takes the next item when it is <si><t>text</t></si> (the text
    // without references, CRs or "_x" escapes, at most a cell's longest in
    // bytes), as next() would give it; its text is whole UTF-8 pointing into
    // the buffer until the next call. Anything else reads nothing.
    bool plainString(std::string_view *text);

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
                                std::string_view *values) const;

    // For the plain readings: with nothing pending and within an
    // element at `depth` (the end given last popped first, as next() would),
    // where the next markup starts after blanks; nullptr otherwise.
    const char *plainStart(int depth);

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

    bool giveUp();

    // Reads more of the part behind what is left unread; false at its end
    // (then the part must have ended sound) or when giving up. The bytes
    // are read where they were unpacked, what was left unread put before
    // them; when more was left than fits there (a long tag or text), the
    // two are copied together into a buffer of the scanner's own.
    bool fill();

    static bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    static bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool nameChar(char c)
    {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    // Where the markup at m_at ends ('>' outside quotes), reading more as
    // needed; -1 when giving up.
    qsizetype tagEnd();

    // A text run at m_at, up to the next '<'; its texts go to the element
    // gathering them. False at the end of the part or when giving up.
    bool text();

    // Whether [p, end) is text XML allows: characters XML carries, whole
    // UTF-8, known references; no "]]>". `plain` is cleared when it needs
    // decoding (a reference, a CR, a byte past ASCII). In an attribute
    // value a '<' and a raw blank other than ' ' also make it give up.
    static bool checkText(const char *p, const char *end, bool *plain, bool attribute);

    // The character a reference between '&' and ';' stands for; 0 for one
    // not known or not a character XML carries.
    static char32_t reference(const char *p, const char *end);

    // The bytes of the whole UTF-8 character at p of a character XML
    // carries; 0 for anything else.
    static int utf8Length(const char *p, const char *end);

    // Checked text as the XML parser gives it: line ends as LF, references
    // replaced.
    static void decode(const char *p, const char *end, QString *out);

    // A name at p (ASCII, at most one ':' and not at an end); where it
    // ends, or nullptr.
    static const char *nameEnd(const char *p, const char *end);

    bool endTag(const char *p, const char *end);

    void endGather()
    {
        if (m_gatherDepth == m_depth) {
            m_gatherDepth = -1;
        }
    }

    bool startTag(const char *p, const char *end);

    // "<?xml version="1.0" encoding="UTF-8" standalone="yes"?>" at the very
    // start; any other instruction is given up on.
    bool declaration(const char *p, const char *end);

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


// Counts the part for `how` when the scanner gave up on it.
void countGiveUp(const PartScanner &scanner, const XlsxReading &how);
} // namespace vq::db::sheets::xlsx
