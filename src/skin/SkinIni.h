// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace vq::skin {

// How the store's saves replace a file: the bytes take the file's place
// whole, or the file stays as it was; the cause of a failure in the user's
// words, empty when the file was replaced. The skin library links nothing of
// the program, so the program hands it its one whole-file writer at start-up
// (vq::platform::ReplaceFileWhole); until then a save writes nothing and
// fails.
using FileReplacer = std::function<QString(const QString &path, const QByteArray &bytes)>;
void SetFileReplacer(FileReplacer replacer);
bool HasFileReplacer();

// An INI text held in memory as its lines, read many times without touching a
// file. A section index maps each header to its line, so a read scans only
// its own section. Comments and blank lines are dropped when loading.
class TQuickIni
{
public:
    TQuickIni();

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    // Decimal, or hexadecimal after "$" or "0x"; Default when it doesn't convert.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    void ReadSection(const QString &Section, QStringList &Strings) const;
    void ReadSections(QStringList &Strings) const;
    void ReadSectionValues(const QString &Section, QStringList &Strings) const;

    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    void DeleteKey(const QString &Section, const QString &Ident);
    void EraseSection(const QString &Section);

    // From the device's current position to its end.
    void LoadFromStream(QIODevice *Stream);
    void LoadFromBytes(const QByteArray &bytes);
    bool LoadFromFile(const QString &name);
    void SaveToStream(QIODevice *Stream) const;
    QByteArray SaveToBytes() const;
    // A save replaces the file whole or leaves it as it was (through the
    // file replacer below); false with `error`, when given, naming the file
    // and the cause.
    bool SaveToFile(const QString &name, QString *error = nullptr) const;
    // The same text packed with the length-prefixed LZH form of skin files.
    bool LoadFromZip(const QString &name);
    bool SavetoZip(const QString &name, QString *error = nullptr) const;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString &value);
    const QStringList &IniFile() const { return FIniFile; }
    void SetIniFile(const QStringList &lines);
    void RebuildSections();
    void Clear();

    // Text conversion as the Windows profile reader does it.
    static bool StrToIntDef(const QString &text, int &value);

private:
    static QString KeyOfLine(const QString &line);
    static QString ValueOfLine(const QString &line, const QString &key);
    static bool IsSectionLine(const QString &line);
    int FindSection(const QString &name) const;
    // The line after the section's last line (the next header or the end).
    int SectionEnd(int header) const;

    bool FAuto = false;
    QString FFileName;
    QStringList FIniFile;
    QList<QPair<QString, int>> FSections; // header text, line
    QHash<QString, int> FSectionLookup;    // lower-cased header -> first line
};

// Trims characters up to the space from both ends, as the profile text does.
QString TrimText(const QString &text);

} // namespace vq::skin
