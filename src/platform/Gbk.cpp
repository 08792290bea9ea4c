// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gbk.h"

#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vq::gbk {
namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converters {
    iconv_t toGbk = iconv_open("CP936", "UTF-16LE");
    iconv_t fromGbk = iconv_open("UTF-16LE", "GB18030");
    ~Converters()
    {
        if (toGbk != iconv_t(-1))
            iconv_close(toGbk);
        if (fromGbk != iconv_t(-1))
            iconv_close(fromGbk);
    }
};

Converters &converters()
{
    thread_local Converters c;
    return c;
}

} // namespace

QByteArray encode(const QString &text)
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    iconv_t cd = converters().toGbk;
    out.reserve(text.size() * 2);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = p + text.size();
    char buf[16];
    while (p < end) {
        // One character (one or two UTF-16 units) at a time keeps the '?'
        // replacement exact and the code simple; GBK text is short.
        qsizetype units = (QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1])) ? 2 : 1;
        char *in = reinterpret_cast<char *>(const_cast<char16_t *>(p));
        size_t inLeft = size_t(units) * 2;
        char *o = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out.append('?');
        } else {
            out.append(buf, o - buf);
        }
        p += units;
    }
    return out;
}

QStringList unencodable(const QString &text)
{
    QStringList found;
    // Each character the code page lacks is written as a '?': a text that
    // gains none has none of them, and the common text is done in one call.
    if (encode(text).count('?') == text.count(u'?'))
        return found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString character = text.mid(i, units);
        i += units;
        if (character != QLatin1String("?") && encode(character) == "?" && !found.contains(character))
            found.append(character);
    }
    return found;
}

QString decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    iconv_t cd = converters().fromGbk;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QString out;
    out.resize(bytes.size() * 2 + 2);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *o = reinterpret_cast<char *>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: at most one UTF-16 pair per input byte
        // An invalid or truncated sequence: one replacement character per bad byte.
        if (outLeft < 2)
            break;
        const char16_t repl = 0xFFFD;
        memcpy(o, &repl, 2);
        o += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((reinterpret_cast<QChar *>(o) - out.data()));
    return out;
}

QString decodeText(QByteArray bytes)
{
    while (bytes.endsWith('\x1A')) // DOS end-of-file mark
        bytes.chop(1);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder.decode(bytes);
    }
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decode(bytes);
}

} // namespace vq::gbk
