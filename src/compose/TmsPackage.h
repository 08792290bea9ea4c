// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The MMS package (".tms"): entries of a 23-byte header (11 bytes of GBK
// name, zero-filled; the content size as a signed 32-bit little-endian number
// at offset 11; 8 bytes readers skip) each followed by its content; the
// pictures and texts of frames 1 to 10 and "Config.ini" last. The editor packs,
// the previews and the editor unpack, the sending page sends the bytes as
// they are.
//
// This unit links QtCore and the platform layer only, so the fuzz target of
// tools/fuzz builds it on its own.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>

namespace vq::tms {

inline constexpr int EntryHeaderSize = 23;
inline constexpr int EntryNameSize = 11;
inline constexpr int EntrySizeOffset = 11;
inline constexpr int FrameCount = 10;

// "Config.ini" and its keys (spelled as every package spells them).
inline constexpr QStringView ConfigFileName = u"Config.ini";
inline constexpr QStringView KeyPlaySeconds = u"PlaySenconds";
inline constexpr QStringView KeyPicture = u"PIC";
inline constexpr QStringView KeyText = u"TXT";
// The section of frame index i (0 to 9): "PAGE" + i.
QString FrameSection(int index);

// One frame: play time and the names of its picture and text files.
struct TCxFile
{
    int cxPageSize = 0; // kept 0
    int cxPlaySeconds = 0;
    QString cxPagePath; // kept empty
    QString cxPicFileName;
    QString cxTxtFileName;

    bool hasContent() const { return !cxPicFileName.isEmpty() || !cxTxtFileName.isEmpty(); }
    bool operator==(const TCxFile &) const = default;
};
// Frame number n (1 to 10) is element n - 1.
using TCxConfig = std::array<TCxFile, FrameCount>;

// A package that can't be read or written: a truncated entry, an entry name
// that would leave the target folder, a file that can't be opened.
class ETmsError : public std::runtime_error
{
public:
    explicit ETmsError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// True when the name is a plain file name: not empty, not "." or "..", no
// "/", "\" or ":", no control character. Entry names and the names the user
// gives to packages and groups pass this before they become a path.
bool IsPlainFileName(const QString &name);

// One entry as read from a package.
struct TmsEntry
{
    QString name;       // decoded GBK, up to the first zero byte
    qint32 size = 0;    // as stored; 0 or below: no content
    qsizetype offset = 0; // of the content within the package
};

// Reads the entry headers. Throws ETmsError at the first entry that ends
// early; `entries` then holds the whole ones before it. Of the names only
// the first entry's is looked at: bytes whose first entry does not read
// whole under a name that GBK spells (a plain file name when it has
// content) are no package, and the error says that instead of a damage.
// `fileName`, the package's file name as the user chose it, is named in
// the messages when given.
void ReadEntries(const QByteArray &package, QList<TmsEntry> &entries, const QString &fileName = {});

// Reads the package as unpacking does, writing nothing: throws ETmsError
// with the reader's message at the first entry that is cut short or whose
// content would have no plain file name, or when nothing in it has content.
// It throws too when the package holds no "Config.ini" (the last one with
// content counts, as unpacking leaves it), when "Config.ini" names no
// frame, or when any frame it names lacks a file it names (the message
// names each such frame and file): the phone would show that frame empty
// or half. A package that passes unpacks whole, and ReadConfig of the
// folder then gives frames whose files are all there.
void CheckPackage(const QByteArray &package, const QString &fileName = {});
// The same for a package file, named by its file name; a file that can't
// be read throws.
void CheckPackageFile(const QString &packagePath);

// Builds a package in memory, one entry per call.
class TmsWriter
{
public:
    // Appends a header and the bytes. Throws ETmsError for a name that is not
    // a plain file name or longer than 11 GBK bytes.
    void AddEntry(const QString &name, const QByteArray &content);
    // The file's name (without folder) and whole content. Throws ETmsError
    // when it can't be read.
    void AddFile(const QString &path);
    const QByteArray &bytes() const { return m_bytes; }
    // Replaces the file (see SaveWholeFile). Throws ETmsError.
    void SaveToFile(const QString &path) const;

private:
    QByteArray m_bytes;
};

// Writes a file (a package, a prepared picture), creating its folder when
// missing. A file of that name is replaced only once the new one is whole,
// so a failing disk leaves the old one as it was. Throws ETmsError.
void SaveWholeFile(const QString &path, const QByteArray &bytes);

// Unpacks into `folder` (which must exist): every entry with content becomes
// the file of its name there, replacing a file of that name. Entries of size
// 0 or less write nothing. Throws ETmsError at the first entry that is cut
// short or whose name is not a plain file name; the files of the entries
// before it stay written, the broken one writes nothing. Returns the names
// written, in order.
QStringList UnpackBytes(const QByteArray &package, const QString &folder, const QString &fileName = {});
// The same for a package file, named by its file name; a file that can't be
// read throws.
QStringList UnpackFile(const QString &packagePath, const QString &folder);

// "Config.ini" of `folder`: the frame table. A missing file or key gives
// empty names and play time 0; a name that is not a plain file name reads as
// empty, so no later step opens or deletes a file outside the folder.
TCxConfig ReadConfig(const QString &folder);
// Replaces "Config.ini" of `folder` with one section per frame that has a
// picture or text name. When no frame has one, no file is left. Throws
// ETmsError when it can't be written.
void SaveConfig(const QString &folder, const TCxConfig &frames);

// The package of a work folder: for frame 1 to 10 its picture, then its text
// (each when named), then "Config.ini" when present. Throws ETmsError when a
// named file is missing. Call SaveConfig first.
QByteArray PackFolder(const QString &folder, const TCxConfig &frames);

} // namespace vq::tms
