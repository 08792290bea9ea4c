// SPDX-License-Identifier: GPL-3.0-or-later
#include "TmsPackage.h"

#include "Gbk.h"
#include "IniFile.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace vq::tms {

ETmsError::ETmsError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString FrameSection(int index)
{
    return u"PAGE"_s + QString::number(index);
}

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

namespace {

QString entryPath(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

QByteArray readWholeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ETmsError(u"无法打开文件 \"%1\"。"_s.arg(QDir::toNativeSeparators(path)));
    return f.readAll();
}

// Replaces the file without following a link that might stand in its place.
void writeNewFile(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(bytes) != bytes.size())
        throw ETmsError(u"无法写入文件 \"%1\"。"_s.arg(QDir::toNativeSeparators(path)));
}

// A name from a package's settings addresses a file of the work folder only;
// anything else (a path a hostile package put there) names no file.
QString plainOrEmpty(const QString &name)
{
    return IsPlainFileName(name) ? name : QString();
}

// An entry with content becomes a file of its name: only a plain name may.
void checkEntryName(const TmsEntry &entry)
{
    if (!IsPlainFileName(entry.name))
        throw ETmsError(u"彩信文件中的文件名 \"%1\" 无效。"_s.arg(entry.name));
}

// The frame table of a "Config.ini" text.
TCxConfig configFromBytes(const QByteArray &bytes)
{
    TCxConfig frames;
    const IniDocument ini = IniDocument::fromBytes(bytes);
    for (int i = 0; i < FrameCount; ++i) {
        const QString section = FrameSection(i);
        frames[i].cxPlaySeconds = ini.readInteger(section, KeyPlaySeconds.toString(), 0);
        frames[i].cxPicFileName = plainOrEmpty(ini.readString(section, KeyPicture.toString()));
        frames[i].cxTxtFileName = plainOrEmpty(ini.readString(section, KeyText.toString()));
    }
    return frames;
}

void addFrameFile(TmsWriter &writer, const QString &folder, const QString &name)
{
    if (!IsPlainFileName(name))
        throw ETmsError(u"文件名 \"%1\" 不能放入彩信文件。"_s.arg(name));
    writer.AddFile(entryPath(folder, name));
}

} // namespace

void ReadEntries(const QByteArray &package, QList<TmsEntry> &entries)
{
    qsizetype pos = 0;
    const qsizetype end = package.size();
    while (pos < end) {
        if (end - pos < EntryHeaderSize)
            throw ETmsError(u"彩信文件已损坏：第 %1 项的文件头不完整。"_s.arg(entries.size() + 1));
        const char *header = package.constData() + pos;
        const qsizetype nameLength = qstrnlen(header, EntryNameSize);
        TmsEntry entry;
        entry.name = gbk::decode(header, nameLength);
        entry.size = qFromLittleEndian<qint32>(header + EntrySizeOffset);
        pos += EntryHeaderSize;
        entry.offset = pos;
        if (entry.size > 0) {
            if (end - pos < entry.size)
                throw ETmsError(u"彩信文件已损坏：\"%1\" 的内容不完整。"_s.arg(entry.name));
            pos += entry.size;
        }
        entries << entry;
    }
}

void TmsWriter::AddEntry(const QString &name, const QByteArray &content)
{
    const QByteArray encoded = gbk::encode(name);
    if (!IsPlainFileName(name) || encoded.size() > EntryNameSize)
        throw ETmsError(u"文件名 \"%1\" 不能放入彩信文件。"_s.arg(name));
    if (content.size() > std::numeric_limits<qint32>::max() - EntryHeaderSize)
        throw ETmsError(u"文件 \"%1\" 太大。"_s.arg(name));
    char header[EntryHeaderSize] = {};
    memcpy(header, encoded.constData(), size_t(encoded.size()));
    qToLittleEndian<qint32>(qint32(content.size()), header + EntrySizeOffset);
    m_bytes.append(header, EntryHeaderSize);
    m_bytes.append(content);
}

void TmsWriter::AddFile(const QString &path)
{
    AddEntry(QFileInfo(path).fileName(), readWholeFile(path));
}

void TmsWriter::SaveToFile(const QString &path) const
{
    SaveWholeFile(path, m_bytes);
}

void SaveWholeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ETmsError(u"无法写入文件 \"%1\"：无法创建文件夹。"_s.arg(QDir::toNativeSeparators(path)));
    if (const QString cause = platform::ReplaceFileWhole(path, bytes); !cause.isEmpty())
        throw ETmsError(u"无法写入文件 \"%1\"：%2。"_s.arg(QDir::toNativeSeparators(path), cause));
}

void CheckPackage(const QByteArray &package)
{
    QList<TmsEntry> entries;
    ReadEntries(package, entries);
    // What unpacking leaves in the folder: the files of the entries with
    // content, a later one of a name in place of an earlier.
    QSet<QString> files;
    const TmsEntry *config = nullptr;
    for (const TmsEntry &entry : std::as_const(entries)) {
        if (entry.size <= 0)
            continue;
        checkEntryName(entry);
        if (entry.name == ConfigFileName)
            config = &entry;
        else
            files.insert(entry.name);
    }
    // An empty file reads as a package of nothing: a receiver would be
    // billed for a message that shows nothing.
    if (files.isEmpty() && !config)
        throw ETmsError(u"彩信文件中没有任何内容。"_s);
    // Without its settings, or with settings that name none of its files, a
    // package shows every frame empty on the phone; any other file (a
    // picture whose first bytes happen to read as entries) ends here.
    if (!config)
        throw ETmsError(u"这不是幻灯片彩信文件：文件中没有 \"Config.ini\"，接收方手机上的每一帧都会是空的。"_s);
    const TCxConfig frames = configFromBytes(package.mid(config->offset, config->size));
    for (const TCxFile &frame : frames) {
        auto held = [&files](const QString &name) { return name.isEmpty() || files.contains(name); };
        if (frame.hasContent() && held(frame.cxPicFileName) && held(frame.cxTxtFileName))
            return;
    }
    throw ETmsError(u"彩信文件不完整：\"Config.ini\" 所列各帧的图片或文字不在文件中，接收方手机上看不到完整的一帧。"_s);
}

void CheckPackageFile(const QString &packagePath)
{
    CheckPackage(readWholeFile(packagePath));
}

QStringList UnpackBytes(const QByteArray &package, const QString &folder)
{
    QList<TmsEntry> entries;
    QString failure;
    try {
        ReadEntries(package, entries);
    } catch (const ETmsError &e) {
        failure = e.message(); // the whole entries before the broken one still unpack
    }
    QStringList written;
    for (const TmsEntry &entry : std::as_const(entries)) {
        if (entry.size <= 0)
            continue;
        checkEntryName(entry);
        writeNewFile(entryPath(folder, entry.name), package.mid(entry.offset, entry.size));
        written << entry.name;
    }
    if (!failure.isEmpty())
        throw ETmsError(failure);
    return written;
}

QStringList UnpackFile(const QString &packagePath, const QString &folder)
{
    return UnpackBytes(readWholeFile(packagePath), folder);
}

TCxConfig ReadConfig(const QString &folder)
{
    QFile f(entryPath(folder, ConfigFileName.toString()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return configFromBytes(f.readAll());
}

void SaveConfig(const QString &folder, const TCxConfig &frames)
{
    const QString path = entryPath(folder, ConfigFileName.toString());
    QFile::remove(path);
    IniDocument ini;
    bool any = false;
    for (int i = 0; i < FrameCount; ++i) {
        const TCxFile &frame = frames[i];
        if (!frame.hasContent())
            continue;
        const QString section = FrameSection(i);
        ini.writeInteger(section, KeyPlaySeconds.toString(), frame.cxPlaySeconds);
        ini.writeString(section, KeyPicture.toString(), frame.cxPicFileName);
        ini.writeString(section, KeyText.toString(), frame.cxTxtFileName);
        any = true;
    }
    if (any)
        writeNewFile(path, ini.toBytes());
}

QByteArray PackFolder(const QString &folder, const TCxConfig &frames)
{
    TmsWriter writer;
    for (const TCxFile &frame : frames) {
        if (!frame.cxPicFileName.isEmpty())
            addFrameFile(writer, folder, frame.cxPicFileName);
        if (!frame.cxTxtFileName.isEmpty())
            addFrameFile(writer, folder, frame.cxTxtFileName);
    }
    const QString config = entryPath(folder, ConfigFileName.toString());
    if (QFileInfo::exists(config))
        writer.AddFile(config);
    return writer.bytes();
}

} // namespace vq::tms
