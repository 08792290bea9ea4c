// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcRegIniFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vq::ec {

// An INI file held in memory: sections and keys keep their order, names
// compare without regard to case (the first of equal names wins), the file
// is rewritten whole, with CR LF, on save.
class EcIniStore
{
public:
    struct Entry {
        QString name, value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    EcIniStore(const QString &file, TEcIniFileEncoding encoding);

    const QString &fileName() const { return m_file; }
    void setEncoding(TEcIniFileEncoding e) { m_encoding = e; }
    Section *section(const QString &name);
    Entry *entry(const QString &section, const QString &name);
    void write(const QString &section, const QString &name, const QString &value);
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &name);
    const QList<Section> &sections() const { return m_sections; }

    // Takes in what another store wrote to the same file since, so a write
    // here does not put back values that are gone or lose new ones.
    void reload();
    void save() const;
    // The file's bytes as save writes them, and the reading of any file's
    // bytes (the three encodings told apart by their byte-order marks).
    QByteArray bytes() const;
    void parse(const QByteArray &bytes);

private:
    QString m_file;
    TEcIniFileEncoding m_encoding;
    QList<Section> m_sections;
};

} // namespace vq::ec
