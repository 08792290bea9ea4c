// SPDX-License-Identifier: GPL-3.0-or-later
// The zip part of the .xlsx reader: the zip itself, a part through a
// QIODevice, and the unpacker thread.

#include "XlsxZipPrivate.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

using namespace Qt::StringLiterals;

namespace vq::db::sheets::xlsx {

QString NotAZip()
{
    return u"不是有效的工作簿（文件已损坏或不完整）"_s;
}

QString TooBig(const QString &part)
{
    return u"工作簿部件 '%1' 过大"_s.arg(part);
}

namespace {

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

} // namespace

bool Zip::read(const QString &part, QByteArray *out, QString *reason, qint64 limit) const
{
    if (!openStream(part, reason)) {
        return false;
    }
    unz_file_info64 info{};
    out->clear();
    if (unzGetCurrentFileInfo64(m_file, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
        && info.uncompressed_size > 0) {
        // A part said to unpack past the limit is not read (one that
        // says less is stopped at the limit as it unpacks).
        if (info.uncompressed_size > quint64(limit)) {
            unzCloseCurrentFile(m_file);
            *reason = TooBig(part);
            return false;
        }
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

bool Zip::openStream(const QString &part, QString *reason) const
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

bool PartDevice::finish()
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

qint64 PartDevice::readData(char *data, qint64 maxSize)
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

int PartDevice::bound(char *data, int size)
{
    int out = 0;
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        m_lines += c == '\n' ? 1 : 0;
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
            m_nameLength = m_state == State::Tag && c != '/' ? 1 : 0;
            m_inTarget = m_state == State::Instruction;
            m_within = Within::Nothing;
            m_recent = 0;
            break;
        case State::Bang:
            m_state = c == '-' ? State::Comment : c == '[' ? State::CData : State::Declaration;
            break;
        case State::Declaration:
            if (!declarationName(c)) {
                return -1;
            }
            break;
        case State::Tag:
            if (m_quote) {
                m_quote = c == m_quote ? 0 : m_quote;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                m_state = State::Text;
                m_length = 0;
            }
            if (m_state == State::Tag) {
                // A name runs up to a blank, '=', '/', '>' or a quote.
                const bool inName = !m_quote && c != '"' && c != '\'' && c != '=' && c != '/' && c != '>' && c != ' '
                                    && c != '\t' && c != '\r' && c != '\n';
                if (!nameGoesOn(inName, LongName::ElementOrAttribute)) {
                    return -1;
                }
            }
            break;
        case State::Comment:  // ends at "-->"
        case State::CData:    // ends at "]]>"
        case State::Instruction: { // ends at "?>"
            if (m_state == State::Instruction && m_inTarget) {
                // Its target runs up to a blank or the '?' of its end.
                m_inTarget = c != '?' && c != ' ' && c != '\t' && c != '\r' && c != '\n';
                if (!nameGoesOn(m_inTarget, LongName::Instruction)) {
                    return -1;
                }
            }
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

bool PartDevice::nameGoesOn(bool more, LongName kind)
{
    m_nameLength = more ? m_nameLength + 1 : 0;
    if (m_nameLength > MaxParsedName) {
        m_longName = kind;
        m_damaged = true;
        return false;
    }
    return true;
}

bool PartDevice::declarationName(char c)
{
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (m_within != Within::Nothing) {
        // A comment within the subset ends at "-->", an instruction at
        // "?>"; an instruction's target is a name.
        const bool comment = m_within == Within::Comment;
        if (!comment && m_inTarget) {
            m_inTarget = c != '?' && !blank;
            if (!nameGoesOn(m_inTarget, LongName::Instruction)) {
                return false;
            }
        }
        if (c == '>' && m_tail >= (comment ? 2 : 1)) {
            m_within = Within::Nothing;
            m_recent = 0;
        }
        m_tail = c == (comment ? '-' : '?') ? m_tail + 1 : 0;
        return true;
    }
    if (m_quote) { // a literal: no names within
        m_quote = c == m_quote ? 0 : m_quote;
        return true;
    }
    m_recent = m_recent << 8 | uchar(c);
    if (c == '"' || c == '\'') {
        m_quote = c;
    } else if (c == '[') {
        ++m_brackets;
    } else if (c == ']') {
        --m_brackets;
    } else if (c == '>' && m_brackets <= 0) {
        m_state = State::Text;
        m_length = 0;
    } else if (m_recent == (quint32('<') << 24 | quint32('!') << 16 | quint32('-') << 8 | quint32('-'))) {
        m_within = Within::Comment;
        m_tail = 0;
    } else if ((m_recent & 0xFFFF) == (quint32('<') << 8 | quint32('?'))) {
        m_within = Within::Instruction;
        m_inTarget = true;
        m_tail = 0;
    }
    // A name is a run of letters, digits, '.', '-', '_', ':' and bytes
    // past ASCII; the rest of a declaration stands between names.
    const bool inName = !m_quote && m_within == Within::Nothing
                        && (uchar(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || c == '.' || c == '-' || c == '_' || c == ':');
    return nameGoesOn(inName, LongName::Declaration);
}

Unpacker::Unpacker(unzFile file) : m_file(file)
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

Unpacker::~Unpacker()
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

int Unpacker::take(char **data)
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

void Unpacker::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_head = (m_head + 1) % Chunks;
        --m_taken;
    }
    m_changed.notify_all();
}

void Unpacker::unpack(Chunk &c)
{
    c.got = unzReadCurrentFile(m_file, c.bytes.get() + Room, unsigned(ChunkSize));
    if (c.got == 0) {
        m_closedSound = unzCloseCurrentFile(m_file) == UNZ_OK;
        m_closed = true;
    }
}

void Unpacker::run()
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

QString asciiInto(QString *room, const char *p, qsizetype size)
{
    room->resize(size);
    char16_t *out = reinterpret_cast<char16_t *>(room->data());
    for (qsizetype i = 0; i < size; ++i) {
        out[i] = char16_t(uchar(p[i]));
    }
    return *room;
}

} // namespace vq::db::sheets::xlsx
