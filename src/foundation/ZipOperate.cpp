// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZipOperate.h"

#include "Gbk.h"
#include "Inflate.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace vq {
namespace {

// Packs one file, followed by an INI trailer about it and the trailer's length, into a single zlib
// stream, and unpacks such a container again. Packing reports a failure by throwing EZipError,
// while unpacking returns false and keeps the reason for lastError(). Unpacking works from the end
// backwards: the last four bytes give the trailer's length, the trailer gives the name, size and
// password, and what lies before it is the payload. Every check is done before anything is written
// to disk. Both directions share the helpers that cut a password and reduce a path to a file name,
// so the two sides agree on those forms.
const QString Section = u"file1"_s;

int zlibLevel(int ysbz)
{
    switch (ysbz) {
    case Tmyzip::None: return Z_NO_COMPRESSION;
    case Tmyzip::Default: return Z_DEFAULT_COMPRESSION;
    case Tmyzip::Maximum: return Z_BEST_COMPRESSION;
    default: return Z_BEST_SPEED;
    }
}

QByteArray deflateAll(const QByteArray &data, int level)
{
    // compressBound gives the largest size the result can have, so a single compress2 call is
    // enough. The call then replaces `size` with the length really used, and the buffer is cut to
    // it.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    int rc = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                       reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), level);
    if (rc != Z_OK)
        throw EZipError(u"压缩失败: zlib %1"_s.arg(rc));
    out.truncate(qsizetype(size));
    return out;
}

// The stored name reduced to a plain file name, so that a container can only
// ever write inside the target folder. Empty when nothing usable remains.
QString baseName(const QString &stored)
{
    QString name = stored;
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1).trimmed();
    if (name == u"."_s || name == u".."_s)
        return {};
    // A control character (a NUL above all) makes no file name.
    for (const QChar c : std::as_const(name))
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    return name;
}

// The password's bytes as the container keeps them: its first 20 bytes in
// the ANSI code page. `wholeCharacters` drops a lead byte whose second half
// the cut took away (what this program stores; the original kept it).
QByteArray passwordBytes(const QString &password, bool wholeCharacters)
{
    const QByteArray bytes = gbk::encode(password);
    qsizetype end = 0;
    while (end < bytes.size()) {
        // A byte from 0x81 up is counted as the first half of a two-byte character. With 19 ASCII
        // letters and then one Chinese character, `end` stops at 19 because the next step would
        // reach 21: the whole-character form has 19 bytes, the plain cut has 20.
        const qsizetype next = end + (uchar(bytes[end]) >= 0x81 ? 2 : 1);
        if (next > Tmyzip::MaxPasswordLength)
            break;
        end = next;
    }
    return bytes.left(wholeCharacters ? end : Tmyzip::MaxPasswordLength);
}

// The raw bytes of the trailer's "password" value (the text may hold a
// half character, which no decoding keeps).
QByteArray storedPasswordBytes(const QByteArray &trailer)
{
    for (QByteArray line : trailer.split('\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        // The key is matched without regard to case, and a line with nothing before its "=" is
        // skipped. The first match wins.
        if (eq > 0 && line.left(eq).trimmed().toLower() == "password")
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

void Tmyzip::ys_file(const QString &sourceFile, const QString &containerFile, int ysbz, bool isjm,
                     const QString &password)
{
    // The password is cut before it is stored, so that the trailer holds the same whole-character
    // form that jy_file computes from the full password.
    const QString pass = gbk::decode(passwordBytes(password, true));
    const QString sourcePath = platform::nativePath(sourceFile);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw EZipError(u"无法打开文件 "_s + sourceFile + u": "_s + source.errorString());
    QByteArray buffer = source.readAll();
    if (source.error() != QFileDevice::NoError)
        throw EZipError(u"读取文件失败 "_s + sourceFile + u": "_s + source.errorString());
    source.close();

    IniDocument trailer;
    trailer.writeString(Section, u"filename"_s, baseName(sourcePath));
    trailer.writeString(Section, u"password"_s, pass);
    trailer.writeString(Section, u"filesize"_s, QString::number(buffer.size()));
    trailer.writeString(Section, u"fileDate"_s,
                        QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s));
    trailer.writeString(Section, u"isjm"_s, isjm ? u"1"_s : u"0"_s);
    const QByteArray text = trailer.toBytes();
    // The length counts only the INI text, neither the payload nor these four bytes. Low byte
    // first, a text of 300 bytes (0x012C) is written as 2C 01 00 00.
    const quint32 length = quint32(text.size());
    buffer.append(text);
    for (int i = 0; i < 4; ++i)
        buffer.append(char((length >> (8 * i)) & 0xFF));

    const QByteArray packed = deflateAll(buffer, zlibLevel(ysbz));
    if (const QString cause = platform::ReplaceFileWhole(platform::nativePath(containerFile), packed); !cause.isEmpty())
        throw EZipError(u"无法写入文件 "_s + containerFile + u": "_s + cause);
}

QString Tmyzip::targetFolder() const
{
    if (!m_targetFolder.isEmpty())
        return platform::nativePath(m_targetFolder);
    return platform::programFolder() + u"data/"_s;
}

bool Tmyzip::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

bool Tmyzip::jy_file(const QString &containerFile, const QString &password)
{
    // Both results are reset first, so that after a failure unpackedFile() is empty instead of
    // naming the file of an earlier call.
    m_lastError.clear();
    m_unpackedFile.clear();

    QFile in(platform::nativePath(containerFile));
    if (!in.open(QIODevice::ReadOnly))
        return fail(u"无法打开文件 "_s + containerFile + u": "_s + in.errorString());
    const QByteArray packed = in.readAll();
    in.close();

    // zlib counts its input in a uInt, so a larger file could not be passed to it as one block.
    if (packed.size() > qsizetype(std::numeric_limits<uInt>::max()))
        return fail(u"文件太大"_s);
    QByteArray content;
    // Only Z_STREAM_END means that the stream was complete. Z_MEM_ERROR is reported as content too
    // large, and codes other than the data errors count as a truncated file.
    if (const int rc = inflateStream(packed, MAX_WBITS, content, m_maxUnpackedSize); rc != Z_STREAM_END) {
        if (rc == Z_MEM_ERROR)
            return fail(u"压缩文件解压后太大"_s);
        return fail(rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? u"不是有效的压缩文件"_s : u"压缩文件不完整"_s);
    }

    const qsizetype size = content.size();
    if (size < 4)
        return fail(u"压缩文件不完整"_s);
    const auto *tail = reinterpret_cast<const uchar *>(content.constData() + size - 4);
    const quint64 length = quint64(tail[0]) | quint64(tail[1]) << 8 | quint64(tail[2]) << 16
                           | quint64(tail[3]) << 24;
    // Compared as unsigned 64-bit values, so a damaged length of up to 4 GiB can't wrap round and
    // pass. This check keeps payloadEnd from going below zero.
    if (length > quint64(size - 4))
        return fail(u"压缩文件的附加信息已损坏"_s);
    // For example, 1124 bytes of content with a trailer length of 120 give 1124 - 4 - 120 = 1000,
    // so the payload is bytes 0 to 999.
    const qsizetype payloadEnd = size - 4 - qsizetype(length);
    const IniDocument trailer = IniDocument::fromBytes(content.mid(payloadEnd, qsizetype(length)));
    if (!trailer.sectionExists(Section))
        return fail(u"压缩文件的附加信息已损坏"_s);

    bool sizeOk = false;
    const qlonglong fileSize = trailer.readString(Section, u"filesize"_s).toLongLong(&sizeOk);
    if (!sizeOk || fileSize != payloadEnd)
        return fail(u"压缩文件的大小信息与内容不符"_s);

    // Passwords compare as their first 20 bytes in the ANSI code page, as
    // containers of users with long Chinese names were made.
    if (trailer.readInteger(Section, u"isjm"_s, 0) != 0) {
        // The raw bytes are compared, not the decoded text, and either cut of the given password
        // is accepted. With isjm at 0 this block is skipped and the password argument plays no
        // part.
        const QByteArray stored = storedPasswordBytes(content.mid(payloadEnd, qsizetype(length)));
        if (stored != passwordBytes(password, false) && stored != passwordBytes(password, true))
            return fail(u"密码不正确"_s);
    }

    const QString name = baseName(trailer.readString(Section, u"filename"_s));
    if (name.isEmpty())
        return fail(u"压缩文件中没有文件名"_s);

    // The folder is created only now, after all checks of the content, so a refused container
    // leaves no empty folder behind.
    const QString folder = targetFolder();
    if (!QDir().mkpath(folder))
        return fail(u"无法创建文件夹 "_s + folder);
    const QString target = QDir(folder).filePath(name);
    if (const QString cause = platform::ReplaceFileWhole(target, content.left(payloadEnd)); !cause.isEmpty())
        return fail(u"无法写入文件 "_s + target + u": "_s + cause);
    m_unpackedFile = target;
    return true;
}

} // namespace vq
