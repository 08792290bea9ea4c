// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcIniStore.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>

#include <stdexcept>

namespace vq::ec {

// Loads an INI file into ordered lists of sections and entries, changes them in memory and writes
// the whole back. The constructor and reload feed the file through parse; bytes turns the lists
// into text again, which save puts on disk. Edits reach the file only through save, and reload
// drops those not yet saved. Comment lines and lines ahead of the first section are not stored, so
// a save loses them. The encoding given here governs writing alone: parse goes by the byte-order
// mark it finds.
EcIniStore::EcIniStore(const QString &file, TEcIniFileEncoding encoding) : m_file(file), m_encoding(encoding)
{
    reload();
}

// The pointer leads into m_sections, so it must not be kept across adding or removing a section.
EcIniStore::Section *EcIniStore::section(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

EcIniStore::Entry *EcIniStore::entry(const QString &sec, const QString &name)
{
    Section *s = section(sec);
    if (!s)
        return nullptr;
    for (Entry &e : s->entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

void EcIniStore::write(const QString &sec, const QString &name, const QString &value)
{
    if (Entry *e = entry(sec, name)) {
        e->value = value;
        return;
    }
    Section *s = section(sec);
    if (!s) {
        // The section is appended first and its address taken afterwards, since an append may move
        // the list's storage.
        m_sections.append({sec, {}});
        s = &m_sections.last();
    }
    s->entries.append({name, value});
}

void EcIniStore::eraseSection(const QString &sec)
{
    m_sections.removeIf([&](const Section &s) { return s.name.compare(sec, Qt::CaseInsensitive) == 0; });
}

void EcIniStore::deleteKey(const QString &sec, const QString &name)
{
    if (Section *s = section(sec))
        s->entries.removeIf([&](const Entry &e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void EcIniStore::reload()
{
    m_sections.clear();
    // With no file name, or a file that cannot be opened, the store is simply left empty.
    if (m_file.isEmpty())
        return;
    QFile f(m_file);
    if (f.open(QIODevice::ReadOnly))
        parse(f.readAll());
}

QByteArray EcIniStore::bytes() const
{
    QString text;
    for (const Section &s : m_sections) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry &e : s.entries)
            text += e.name + QLatin1Char('=') + e.value + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    switch (m_encoding) {
    // The encoder adds no byte-order mark by default, so it is put in front by hand; parse needs
    // it to recognise the encoding.
    case feUnicode: return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE).encode(text);
    case feUTF8: return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case feDefault: break;
    }
    return QStringEncoder(QStringConverter::System).encode(text);
}

void EcIniStore::save() const
{
    const QByteArray data = bytes();
    // QSaveFile writes to a temporary file that replaces the real one on commit, so a failed write
    // leaves the old contents in place.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw std::runtime_error("Cannot write " + m_file.toStdString() + ": " + f.errorString().toStdString());
}

void EcIniStore::parse(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else
        text = QStringDecoder(QStringConverter::System).decode(bytes);
    Section *current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated header continues the section already held, so its keys are merged into
            // the first one.
            current = section(name);
            if (!current) {
                m_sections.append({name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        if (!current)
            continue;
        // Only the first "=" divides: "a=b=c" gives the name "a" and the value "b=c". A line
        // without one becomes a name with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        bool found = false;
        for (const Entry &e : std::as_const(current->entries))
            found = found || e.name.compare(name, Qt::CaseInsensitive) == 0;
        if (!found) // the first of equal names wins
            current->entries.append({name, value});
    }
}

} // namespace vq::ec
