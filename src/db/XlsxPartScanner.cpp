// SPDX-License-Identifier: GPL-3.0-or-later
#include "XlsxPartScanner.h"

#include <charconv>
#include <system_error>

namespace vq::db::sheets::xlsx {

// The counter is optional, so a null giveUps counts nothing. Call it once the scan is over: a part
// read to its end adds nothing, and calling it twice for one part would count that part twice.
void countGiveUp(const PartScanner &scanner, const XlsxReading &how)
{
    if (how.giveUps && scanner.gaveUp()) {
        ++*how.giveUps;
    }
}

// Gives one event a call. The element whose end is given stays at m_depth until the next call, so
// name() and depth() still describe it while the caller handles the end; m_popAfterEnd makes the
// next call, here or in plainStart(), leave it first. Declarations and texts give no event and the
// loop goes on past them.
bool PartScanner::next()
{
    if (m_gaveUp || m_finished) {
        return false;
    }
    // One tag such as <c/> has to give two events: startTag() gave the start and set m_pendingEnd,
    // and this gives the end without reading a byte. It comes before the pop because the element
    // is still open at m_depth.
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
        // A false from fill() means either the end or a give-up; the caller tells them apart with
        // gaveUp().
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
        // Taken only after tagEnd(), which may call fill() and so move m_data and set m_at back to
        // 0. Nothing below reads more bytes, so both pointers hold for the whole tag.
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

// Works on local pointers and moves m_at only once the whole cell has been accepted, so after a
// refusal next() reads the same bytes from the start. The depth stays at the row's, since start
// and end are taken together and no pop is left over. After a false, what stands in `cell` has no
// meaning.
bool PartScanner::plainCell(PlainCell *cell)
{
    const char *p = plainStart(3);
    const char *const data = m_data;
    const char *const limit = data + m_size;
    // The byte after "<c" must end the name, or <col> would pass for a cell. Four bytes is the
    // shortest cell, <c/>.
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
            // The search stops at the bytes held. A value that runs past them finds no '<' and
            // goes to next(), which can fetch more; the plain readings never call fill(), which
            // would move the bytes their views point at.
            const char *lt = static_cast<const char *>(std::memchr(text, '<', size_t(limit - text)));
            if (!lt || lt - text > SheetSource::MaxCellText) {
                return false;
            }
            for (const char *at = text; at < lt; ++at) {
                const uchar c = uchar(*at);
                // Refusing each '>' spares a check for "]]>", and refusing '&' and control bytes
                // means the raw bytes already are the value, with nothing to decode.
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
    // A cut noted for an earlier text must not be reported by takeCut() for this cell, whose value
    // was held to MaxCellText above.
    m_cut = false;
    return true;
}

// Leaves the state startTag() would, except that no attributes are stored: attribute() finds none
// after it, and the row's number comes from `r` alone.
bool PartScanner::plainRowStart(std::string_view *r)
{
    const char *p = plainStart(2);
    const char *const limit = m_data + m_size;
    if (!p || limit - p < 5 || !startsWith(p, limit, "<row") || (!blank(p[4]) && p[4] != '>')) {
        return false;
    }
    const char *q = plainAttributes(p + 4, limit, "r", r);
    // It would need a pending end as well, which only startTag() sets up.
    if (!q || *q != '>') { // an empty row is left to next()
        return false;
    }
    ++m_depth;
    // The name has to be kept though it is known here: endTag() compares the closing name with it,
    // and plainRowEnd() looks for it at depth 3.
    m_names[size_t(m_depth)] = "row";
    m_attributeCount = 0;
    m_isStart = true;
    m_at = q + 1 - m_data;
    return true;
}

// Depth 3 alone does not prove that the open element is a row, so its stored name is checked too;
// a "</row>" closing something else goes to next(), which gives up on the mismatch. The depth
// drops at the next call, as after any end.
bool PartScanner::plainRowEnd()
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

// Depth 1 means directly inside the root. Only these two exact openings are taken, so <t> with any
// other attribute, or an item holding more than one element, is left to next(). As in plainCell(),
// m_at moves only on success.
bool PartScanner::plainString(std::string_view *text)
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
        // The length is measured against `lt`, so a character broken off by the '<' is refused.
        // The loop's own step adds the last byte, hence length - 1.
        if (c >= 0x80) {
            const int length = utf8Length(q, lt);
            if (length == 0) {
                return false;
            }
            // A CR would have to become LF, a reference its character, and "_x" may open an
            // escape. None of that can be done in a view of the raw bytes.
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

// Reads only the bytes held: a tag cut off by their end gives nullptr, as a malformed one does.
// Attributes nobody asked for are still checked in full, since next() will not see the tag once it
// is taken. `values` may be partly written when nullptr comes back.
const char *PartScanner::plainAttributes(const char *q, const char *limit, std::string_view letters,
                                         std::string_view *values) const
{
    // the names seen, for the check of one given twice (left unset past
    // `count`: clearing them costs more than the rest of a short tag)
    const char *nameAt[8];
    size_t nameLength[8];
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
        // No blank was skipped, so the name touches what stands before it, as in a="1"b="2", which
        // is not well-formed.
        if (q == before || !nameStart(*q)) {
            return nullptr;
        }
        const char *name = q;
        int colons = 0;
        for (++q; q < limit && nameChar(*q); ++q) {
            colons += *q == ':' ? 1 : 0;
        }
        if (q + 1 >= limit || *q != '=' || (q[1] != '"' && q[1] != '\'') || colons > 1 || q[-1] == ':'
            || count == 8 || q - name > MaxName) {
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
            if (std::string_view(nameAt[i], nameLength[i]) == attribute) {
                return nullptr; // given twice: left to next(), which gives up
            }
        }
        nameAt[count] = name;
        nameLength[count++] = attribute.size();
        // The place in `letters` is the place in `values`: with "rst", an attribute t is found at
        // 2 and fills values[2], whatever its order in the tag.
        const size_t letter = attribute.size() == 1 ? letters.find(name[0]) : std::string_view::npos;
        if (letter != std::string_view::npos) {
            values[letter] = std::string_view(value, size_t(q - value));
        }
        ++q; // past the closing quote
    }
}

// A waiting pop is done even when nullptr is returned; its flag is cleared with it, so next() will
// not pop again. The blanks are skipped in a local pointer only, and m_at stays before them for
// next().
const char *PartScanner::plainStart(int depth)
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

bool PartScanner::giveUp()
{
    m_gaveUp = true;
    return false;
}

// Any pointer into m_data is void after this call. The unread bytes move to the front and m_at
// becomes 0, so a position kept across it must be an offset from the old m_at.
bool PartScanner::fill()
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
        // Bytes left unread mean a tag or text broken off by the end, and m_rootEnded is false
        // when the root never closed or there was none.
        if (!sound || left != 0 || !m_rootEnded) {
            return giveUp();
        }
        m_finished = true;
        return false;
    }
    m_unpacked += got;
    // Counts bytes after unpacking, so a small archive that unpacks to a huge part is stopped
    // here.
    if (m_unpacked > MaxPartSize) {
        return giveUp();
    }
    // With 10 bytes left and 1000 new ones, the 10 go just before the chunk, m_data points at them
    // and m_size becomes 1010; the chunk itself is not copied. The copy must come before
    // release(), as the 10 bytes may lie in the chunk being released.
    if (left <= Unpacker::Room) {
        std::memcpy(chunk - left, m_data + m_at, size_t(left));
        if (m_holding) {
            m_unpacker->release(); // the chunk before
        }
        m_holding = true;
        m_data = chunk - left;
    } else {
        // The unread bytes may already lie in m_buffer. Growing therefore fills a new vector
        // before the swap, and without growing the move uses memmove, since source and target can
        // overlap.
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

// Returns an offset into m_data, not a pointer. Quotes are followed so that the '>' in <a b=">">
// does not end the tag, and the open quote is remembered when more bytes are fetched.
qsizetype PartScanner::tagEnd()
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
        // Everything from the '<' on has been searched. If 30 bytes were held from there, they now
        // stand at 0 to 29 and the search goes on at 30.
        from = scanned; // m_at is 0 after fill
    }
}

// Each text is checked, even one that nobody gathers, because a fault anywhere in the part must
// make the scanner give up.
bool PartScanner::text()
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
            // Dropping the blanks matters at the end of the part: a line feed after the root's end
            // tag would otherwise count as left unread, and fill() would give up.
            m_at = m_size;
            return fill();
        }
        // Inside an element the end of the part is no proper end, so a false from fill() is a
        // give-up here, unlike outside the root.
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
    // Only text directly inside the gathering element is added; that of a child stands at a
    // greater depth and is passed over. Text on either side of a child is appended piece by piece.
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

// On true, decode() may rely on each '&' having its ';' and a known reference. `plain` is only
// ever cleared here, so the caller sets it to true first.
bool PartScanner::checkText(const char *p, const char *end, bool *plain, bool attribute)
{
    const char *begin = p;
    for (; p < end; ++p) {
        const uchar c = uchar(*p);
        if (c >= 0x20 && c < 0x80) {
            if (c == '&') {
                *plain = false;
                const char *semi = p + 1;
                // Allows up to 11 characters between '&' and ';', enough for #x10FFFF with its 8,
                // and keeps a stray '&' from searching the whole text.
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
            // XML turns a raw tab or line end in an attribute value into a space, which is not
            // done here, so such a value is refused. In a text a CR is allowed but needs decode()
            // to make it LF.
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

// "#x41" and "#65" both give 'A'. 0 can stand for a refusal because XML does not allow that
// character anyway.
char32_t PartScanner::reference(const char *p, const char *end)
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
    // A number too large for 32 bits sets an error, and a stray character leaves parsed.ptr short
    // of the end; both are refused.
    if (parsed.ec != std::errc() || parsed.ptr != end || (hex && (*digits == '+' || *digits == '-'))) {
        return 0;
    }
    // Leaves out the surrogates D800 to DFFF, FFFE and FFFF, and the control characters other than
    // tab, LF and CR.
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
                         || (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    return allowed ? char32_t(value) : 0;
}

// For E2 82 AC the length is 3 and the mask 0x0F leaves 2; adding six bits from each further byte
// gives 0x82, then 0x20AC. That is at least 0x800, so three bytes is its shortest form and 3 is
// returned. E0 80 80 gives 0 and is refused as too long a form.
int PartScanner::utf8Length(const char *p, const char *end)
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

// Takes only what checkText() accepted: the ';' is not tested for null, nor the reference for 0.
// "&#233;" is 0xE9 and becomes the bytes C3 A9. A CR written as "&#13;" stays a CR, because only
// raw ones are turned into LF.
void PartScanner::decode(const char *p, const char *end, QString *out)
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

// Stops at the first byte that cannot be in a name and leaves it to the caller to judge. A byte
// past ASCII is refused at once, since it might continue a name this scanner does not know.
const char *PartScanner::nameEnd(const char *p, const char *end)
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

// Comparing with the innermost open name catches crossed tags such as <a><b></a>. m_depth is left
// alone, so the name can still be asked for.
bool PartScanner::endTag(const char *p, const char *end)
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

bool PartScanner::startTag(const char *p, const char *end)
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
    // A '/' that ends an attribute value is followed by its quote, so one right before the '>' can
    // only mark an empty element.
    const bool empty = end[-1] == '/' && end - 1 >= e;
    const char *stop = empty ? end - 1 : end;
    p = e;
    // Each round takes one attribute and needs a blank before it. Blanks around the '=' are taken
    // here, though plainAttributes() leaves such tags to this method.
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
        // An attribute name past MaxName too is left to the parser, which
        // refuses a large part holding one past MaxParsedName: both
        // readings of the same bytes then read or refuse it alike.
        if (!nameStop || nameStop - p > MaxName) {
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
        // The entries outlive the tag so that their strings can be used again; m_attributeCount
        // says how many belong to the current one, and those past it hold old values. A 65th
        // attribute makes the scanner give up.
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

bool PartScanner::declaration(const char *p, const char *end)
{
    // m_unpacked - m_size is what was unpacked before m_data, and p - 2 is the '<'. The sum is 0
    // only when the tag opens the part; a single blank before it makes it 1.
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
        // Passes over optional keys that are absent: after the version, "standalone" moves `next`
        // from 1 to 2. A key out of order, repeated or unknown runs it to 3 and is refused.
        while (next < 3 && key != order[next]) {
            if (first) {
                return false; // the version comes first
            }
            ++next;
        }
        if (next == 3) {
            return false;
        }
        // Other encodings are refused because the bytes are checked and read as UTF-8 throughout.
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


} // namespace vq::db::sheets::xlsx
