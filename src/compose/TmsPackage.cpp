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

#include <algorithm>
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

// The package as a message names it: its file's name as the user chose
// it, quoted, or nothing when the bytes come from no file.
QString shownName(const QString &fileName)
{
    return fileName.isEmpty() ? QString() : u"“"_s + fileName + u"”"_s;
}

// The file as the subject of a sentence: "“x.tms”", or "这" ("this").
QString subject(const QString &fileName)
{
    return fileName.isEmpty() ? u"这"_s : shownName(fileName);
}

// What bytes of no package (a picture, a zip) get when read as one: the
// first header does not hold a name that GBK spells, or its entry does not
// fit into the file.
ETmsError notAPackage(const QString &fileName)
{
    return ETmsError(subject(fileName) + u"不是彩信文件。"_s);
}

// A name read from bytes that spell no name: a byte GBK does not know, or a
// control character.
bool garbledName(const QString &name)
{
    return std::any_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c == QChar::ReplacementCharacter || c.unicode() < 0x20; });
}

// An entry as a message names it: by its name when that reads, else by its
// place.
QString shownEntry(const TmsEntry &entry, qsizetype index)
{
    return IsPlainFileName(entry.name) && !garbledName(entry.name) ? u"\""_s + entry.name + u"\""_s
                                                                   : u"第 %1 项"_s.arg(index + 1);
}

// An entry with content becomes a file of its name: only a plain name may.
void checkEntryName(const TmsEntry &entry, qsizetype index, const QString &fileName)
{
    if (!IsPlainFileName(entry.name))
        throw ETmsError(u"彩信文件%1已损坏：第 %2 项的文件名无效。"_s.arg(shownName(fileName)).arg(index + 1));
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

void ReadEntries(const QByteArray &package, QList<TmsEntry> &entries, const QString &fileName)
{
    qsizetype pos = 0;
    const qsizetype end = package.size();
    while (pos < end) {
        // A file whose first entry does not read is no package at all.
        const bool first = entries.isEmpty();
        if (end - pos < EntryHeaderSize) {
            if (first)
                throw notAPackage(fileName);
            throw ETmsError(u"彩信文件%1已损坏：第 %2 项的文件头不完整。"_s.arg(shownName(fileName))
                                .arg(entries.size() + 1));
        }
        const char *header = package.constData() + pos;
        const qsizetype nameLength = qstrnlen(header, EntryNameSize);
        TmsEntry entry;
        entry.name = gbk::decode(header, nameLength);
        entry.size = qFromLittleEndian<qint32>(header + EntrySizeOffset);
        pos += EntryHeaderSize;
        entry.offset = pos;
        if (first && (garbledName(entry.name) || (entry.size > 0 && !IsPlainFileName(entry.name))))
            throw notAPackage(fileName);
        if (entry.size > 0) {
            if (end - pos < entry.size) {
                if (first)
                    throw notAPackage(fileName);
                throw ETmsError(u"彩信文件%1已损坏：%2 的内容不完整。"_s.arg(shownName(fileName),
                                                                              shownEntry(entry, entries.size())));
            }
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

void CheckPackage(const QByteArray &package, const QString &fileName)
{
    QList<TmsEntry> entries;
    ReadEntries(package, entries, fileName);
    // What unpacking leaves in the folder: the files of the entries with
    // content, a later one of a name in place of an earlier.
    QSet<QString> files;
    const TmsEntry *config = nullptr;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TmsEntry &entry = entries.at(i);
        if (entry.size <= 0)
            continue;
        checkEntryName(entry, i, fileName);
        if (entry.name == ConfigFileName)
            config = &entry;
        else
            files.insert(entry.name);
    }
    const QString name = shownName(fileName);
    // An empty file reads as a package of nothing: a receiver would be
    // billed for a message that shows nothing.
    if (files.isEmpty() && !config)
        throw ETmsError(u"彩信文件%1中没有任何内容。"_s.arg(name));
    // Without its settings a package shows every frame empty on the phone;
    // any other file (a picture whose first bytes happen to read as
    // entries) ends here.
    if (!config)
        throw ETmsError(subject(fileName) + u"不是幻灯片彩信文件：文件中没有 \"Config.ini\"，接收方手机上的每一帧都会是空的。"_s);
    // Every frame the settings list shows whole on the phone, or the package
    // is refused naming the frames that would not.
    const IniDocument ini = IniDocument::fromBytes(package.mid(config->offset, config->size));
    QStringList missing;
    bool anyFrame = false;
    for (int i = 0; i < FrameCount; ++i) {
        const QString section = FrameSection(i);
        QStringList lacks;
        for (const auto &[key, what] : {std::pair{KeyPicture, u"图片"_s}, std::pair{KeyText, u"文字"_s}}) {
            const QString file = ini.readString(section, key.toString());
            if (file.isEmpty())
                continue;
            anyFrame = true;
            // `files` holds plain names only, and never "Config.ini"
            if (!files.contains(file))
                lacks.append(what + u" \""_s + file + u"\""_s);
        }
        if (!lacks.isEmpty())
            missing.append(u"第%1帧的"_s.arg(i + 1) + lacks.join(u"和"_s));
    }
    if (!anyFrame)
        throw ETmsError(u"彩信文件%1不完整：\"Config.ini\" 没有列出任何一帧的图片或文字，接收方手机上看不到任何内容。"_s.arg(
            name));
    if (!missing.isEmpty())
        throw ETmsError(u"彩信文件%1不完整：\"Config.ini\" 所列"_s.arg(name) + missing.join(u"、"_s)
                        + u"不在文件中，接收方手机上看不到完整的这一帧。"_s);
}

void CheckPackageFile(const QString &packagePath)
{
    CheckPackage(readWholeFile(packagePath), QFileInfo(packagePath).fileName());
}

QStringList UnpackBytes(const QByteArray &package, const QString &folder, const QString &fileName)
{
    QList<TmsEntry> entries;
    QString failure;
    try {
        ReadEntries(package, entries, fileName);
    } catch (const ETmsError &e) {
        failure = e.message(); // the whole entries before the broken one still unpack
    }
    QStringList written;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TmsEntry &entry = entries.at(i);
        if (entry.size <= 0)
            continue;
        checkEntryName(entry, i, fileName);
        writeNewFile(entryPath(folder, entry.name), package.mid(entry.offset, entry.size));
        written << entry.name;
    }
    if (!failure.isEmpty())
        throw ETmsError(failure);
    return written;
}

QStringList UnpackFile(const QString &packagePath, const QString &folder)
{
    return UnpackBytes(readWholeFile(packagePath), folder, QFileInfo(packagePath).fileName());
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
