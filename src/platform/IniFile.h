// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vq {

// INI text in memory with the profile-string rules the program relies on:
// section and key names compare without regard to case, the first match wins,
// names and values are trimmed, a value in matching quotes loses them on read,
// a missing key gives the caller's default. Serialised as GBK with CR LF.
class IniDocument
{
public:
    IniDocument() = default;
    static IniDocument fromBytes(const QByteArray &bytes);
    static IniDocument fromText(const QString &text);
    QByteArray toBytes() const;
    QString toText() const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    // "key=value" lines of a section, values as stored (quotes kept).
    QStringList sectionValues(const QString &section) const;
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);
    void clear() { m_lines.clear(); }

    // Parsing helpers shared with callers that hold values themselves.
    static int toInteger(const QString &text, int def);
    static QString unquote(const QString &value);

private:
    template<typename F> void forEachEntry(const QString &section, F &&take) const; // take(key, value)
    qsizetype findSection(const QString &section) const; // index of header line or -1
    qsizetype sectionEnd(qsizetype header) const;        // index after the section's last line
    qsizetype findKey(qsizetype header, const QString &key) const;

    QStringList m_lines;
};

// A settings file on disk. Every read opens the file and every write rewrites
// it at once, so several objects and threads can share one file the way the
// program expects. A write replaces the file only by a whole document
// (platform::ReplaceFileWhole); a change of a file that cannot be read whole
// is not written at all, so a failed read never comes back as an emptied file.
class IniFile
{
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}
    const QString &fileName() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    QStringList sectionValues(const QString &section) const;
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

    // The document; empty when the file cannot be read (see read()).
    IniDocument load() const;
    // false, with the cause in the user's words, when the file is there but
    // cannot be read whole; a missing file is an empty document.
    bool read(IniDocument &doc, QString *cause = nullptr) const;
    // false when the file could not be replaced; it is then left as it was.
    bool save(const IniDocument &doc);
    // Loads, changes and saves under the one settings-file lock, so that no
    // write of another thread falls between the load and the save.
    bool update(const std::function<void(IniDocument &)> &change);

    // The cause of the first write of the file at path that failed in this
    // run and was not taken yet, or an empty text; taking it clears it.
    static QString takeWriteFailure(const QString &path);

private:
    QString m_path;
};

} // namespace vq
