// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include "Gbk.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq {
namespace {

// Keeps INI settings as a list of raw lines, so lines a change does not touch stay where they are.
// An IniDocument answers a lookup by scanning for the first matching header and then for the first
// matching key before the next header. An IniFile holds only a path: reads load the file afresh,
// while its setters and deleters go through update, which reads, changes and saves under one lock.
// Two tables guarded by that lock keep the causes of failed writes and the documents they would
// have written, so a later update can carry them along.
bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a section header line, or a null view when the line is none.
QStringView headerName(QStringView line)
{
    line = line.trimmed();
    if (!line.startsWith(u'['))
        return {};
    // A header without its closing bracket still counts: "[Main" gives "Main". Text after the
    // first ']' is ignored, so "[A] x" gives "A".
    qsizetype close = line.indexOf(u']');
    QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
    name = name.trimmed();
    // A null view tells callers that the line is no header, so the empty name of "[]" must come
    // back as empty but not null.
    return name.isNull() ? QStringView(u"") : name;
}

bool isHeader(QStringView line)
{
    return line.trimmed().startsWith(u'[');
}

// Splits "key = value"; false for lines that hold no key.
bool splitEntry(QStringView line, QStringView &key, QStringView &value)
{
    QStringView t = line.trimmed();
    // Only ';' starts a comment: "#a=b" is an entry with the key "#a".
    if (t.isEmpty() || t.startsWith(u';'))
        return false;
    // The first '=' splits, so "a=b=c" has the key "a" and the value "b=c". A line that begins
    // with '=' holds no key.
    qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return false;
    // Both results are views into the caller's line and hold only while that string lives
    // unchanged.
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

// One lock for every settings file of the process: a reader never sees a
// file half written by another thread.
std::recursive_mutex &fileLock()
{
    // Recursive because update holds the lock while it calls read and save, which take it again.
    static std::recursive_mutex m;
    return m;
}

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    // The mark is the only sign of UTF-8 here; anything else is read as GBK. Since toBytes writes
    // GBK without a mark, a marked file changes its encoding with the first save.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return fromText(QString::fromUtf8(bytes.mid(3)));
    return fromText(gbk::decode(bytes));
}

IniDocument IniDocument::fromText(const QString &text)
{
    IniDocument doc;
    if (text.isEmpty())
        return doc;
    QString t = text;
    // CR LF goes first: were lone CRs replaced before it, each CR LF would become two line breaks.
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    doc.m_lines = t.split(u'\n');
    // Text that ends in a line break splits into one empty item too many. Without this, "a\r\n"
    // would come back from toText with an extra blank line, and one more with each save.
    if (!doc.m_lines.isEmpty() && doc.m_lines.last().isEmpty())
        doc.m_lines.removeLast();
    return doc;
}

QString IniDocument::toText() const
{
    QString out;
    for (const QString &line : m_lines) {
        out += line;
        out += u"\r\n";
    }
    return out;
}

QByteArray IniDocument::toBytes() const
{
    return gbk::encode(toText());
}

qsizetype IniDocument::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QStringView name = headerName(m_lines[i]);
        if (!name.isNull() && sameName(name, section))
            return i;
    }
    return -1;
}

qsizetype IniDocument::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && !isHeader(m_lines[i]))
        ++i;
    return i;
}

qsizetype IniDocument::findKey(qsizetype header, const QString &key) const
{
    // The header must be an index that findSection found. Of keys that occur twice in the section,
    // the upper one is returned.
    qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        QStringView k, v;
        if (splitEntry(m_lines[i], k, v) && sameName(k, key))
            return i;
    }
    return -1;
}

QString IniDocument::unquote(const QString &value)
{
    // A lone quote mark is its own first and last character, so it needs the length test to stay
    // as it is. One pair at most is removed.
    if (value.size() >= 2) {
        QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

int IniDocument::toInteger(const QString &text, int def)
{
    QString t = text.trimmed();
    bool ok = false;
    // Base 10 is fixed, so "010" is 10 and not an octal 8.
    int v = t.toInt(&ok, 10);
    if (ok)
        return v;
    // Hexadecimal is tried only after decimal has failed: "$1F" and "0x1F" both give 31. Digits
    // that do not parse or do not fit an int leave ok false and give the default.
    if (t.startsWith(u'$'))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(u"0x"_s, Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    return ok ? v : def;
}

QString IniDocument::readString(const QString &section, const QString &key, const QString &def) const
{
    qsizetype h = findSection(section);
    if (h < 0)
        return def;
    qsizetype i = findKey(h, key);
    if (i < 0)
        return def;
    QStringView k, v;
    splitEntry(m_lines[i], k, v);
    // The default stands in only for a missing section or key; "key=" gives an empty text. The
    // view is copied here, so the result outlives the document.
    return unquote(v.toString());
}

int IniDocument::readInteger(const QString &section, const QString &key, int def) const
{
    // The empty default does not parse as a number, so a missing key, an empty value and a
    // malformed one all end in def.
    return toInteger(readString(section, key, QString()), def);
}

bool IniDocument::readBool(const QString &section, const QString &key, bool def) const
{
    // Any number but 0 is true. A word such as "true" is no number and gives the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString entry = key + u'=' + value;
    qsizetype h = findSection(section);
    if (h < 0) {
        m_lines << u'[' + section + u']' << entry;
        return;
    }
    qsizetype i = findKey(h, key);
    if (i >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and any spaces around
        // the '=' go.
        m_lines[i] = entry;
        return;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    qsizetype at = sectionEnd(h);
    // The bound h + 1 keeps the entry below its header even when the section is empty. With the
    // header at 0, "a=1" at 1, a blank at 2 and the next header at 3, the entry goes in at 2.
    while (at > h + 1 && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, entry);
}

void IniDocument::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniDocument::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? u"1"_s : u"0"_s);
}

bool IniDocument::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniDocument::valueExists(const QString &section, const QString &key) const
{
    qsizetype h = findSection(section);
    return h >= 0 && findKey(h, key) >= 0;
}

QStringList IniDocument::sections() const
{
    QStringList out;
    // A header that occurs twice is listed twice, though lookups by name reach only the first.
    for (const QString &line : m_lines) {
        QStringView name = headerName(line);
        if (!name.isNull())
            out << name.toString();
    }
    return out;
}

template<typename F> void IniDocument::forEachEntry(const QString &section, F &&take) const
{
    const qsizetype h = findSection(section);
    if (h < 0)
        return;
    const qsizetype end = sectionEnd(h);
    // The views passed to take point into m_lines, so a caller that keeps them has to copy them.
    for (qsizetype i = h + 1; i < end; ++i) {
        QStringView k, v;
        if (splitEntry(m_lines[i], k, v))
            take(k, v);
    }
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList out;
    forEachEntry(section, [&](QStringView k, QStringView) { out << k.toString(); });
    return out;
}

QStringList IniDocument::sectionValues(const QString &section) const
{
    QStringList out;
    forEachEntry(section, [&](QStringView k, QStringView v) { out << k.toString() + u'=' + v.toString(); });
    return out;
}

void IniDocument::deleteKey(const QString &section, const QString &key)
{
    qsizetype h = findSection(section);
    if (h < 0)
        return;
    qsizetype i = findKey(h, key);
    // Only the first match goes; a duplicate further down is then the one that lookups find.
    if (i >= 0)
        m_lines.removeAt(i);
}

void IniDocument::eraseSection(const QString &section)
{
    qsizetype h = findSection(section);
    if (h < 0)
        return;
    // Takes the header and all up to the next header, comments and blank lines included.
    m_lines.remove(h, sectionEnd(h) - h);
}

namespace {

// The cause of each file's first failed write of this run, until taken.
QHash<QString, QString> &writeFailures()
{
    static QHash<QString, QString> failures;
    return failures;
}

QString failureKey(const QString &path)
{
    // Made absolute so that a relative and a full path to one file share an entry.
    return QFileInfo(path).absoluteFilePath();
}

void noteWriteFailure(const QString &path, const QString &cause)
{
    const QString key = failureKey(path);
    // insert would overwrite, and the first cause is the one to be told.
    if (!writeFailures().contains(key))
        writeFailures().insert(key, cause);
}

// What a file would hold had its failed changes been written, and what it
// held then: while the file still holds that, the next change of it starts
// from the changes, so a later write that goes through (the disk has room
// again) carries them too, and the failure is over. A file changed or
// removed since keeps its failure.
struct Unwritten
{
    // Holds the parsed document turned back into bytes, not the raw file; update compares it with
    // the same form.
    QByteArray found;
    IniDocument changed;
};

QHash<QString, Unwritten> &unwrittenDocuments()
{
    static QHash<QString, Unwritten> documents;
    return documents;
}

} // namespace

bool IniFile::read(IniDocument &doc, QString *cause) const
{
    std::lock_guard lock(fileLock());
    // Emptied first, so that every failure below leaves an empty document and not the caller's old
    // one.
    doc = {};
    QFile f(m_path);
    if (!f.exists())
        return true;
    // Cleared so that the error of some earlier call is not reported as the cause of this open.
    errno = 0;
    if (const int injected = platform::InjectedFileFault(m_path, platform::FileAccess::Read)) {
        if (cause)
            *cause = platform::FileErrorCause(injected);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (cause)
            *cause = errno ? platform::FileErrorCause(errno) : f.errorString();
        return false;
    }
    const qint64 size = f.size();
    const QByteArray bytes = f.readAll();
    // A file that reads shorter than it is (or not at all) is no document:
    // written back, it would lose everything that was not read.
    if (f.error() != QFileDevice::NoError || bytes.size() < size) {
        if (cause)
            *cause = u"读取不完整"_s;
        return false;
    }
    doc = IniDocument::fromBytes(bytes);
    return true;
}

IniDocument IniFile::load() const
{
    // A failed read is dropped here and looks like an empty file, so readers get their defaults.
    // Don't save this result back; update is the way to change a file, as it stops when the read
    // fails.
    IniDocument doc;
    read(doc);
    return doc;
}

bool IniFile::save(const IniDocument &doc)
{
    std::lock_guard lock(fileLock());
    const QString cause = platform::ReplaceFileWhole(m_path, doc.toBytes());
    if (cause.isEmpty())
        return true;
    // A success clears no earlier failure here, as only update knows whether the failed changes
    // were carried along.
    noteWriteFailure(m_path, cause);
    return false;
}

bool IniFile::update(const std::function<void(IniDocument &)> &change)
{
    std::lock_guard lock(fileLock());
    const QString key = failureKey(m_path);
    IniDocument doc;
    // The change is not even called when the file cannot be read, and nothing is kept for a later
    // try.
    if (QString cause; !read(doc, &cause)) {
        noteWriteFailure(m_path, cause);
        return false;
    }
    const QByteArray found = doc.toBytes();
    const auto unwritten = unwrittenDocuments().constFind(key);
    // Say the file holds A and writing B failed: if it still holds A, this update starts from B
    // and adds its own change. If it holds anything else, B is out of date and is forgotten.
    const bool carried = unwritten != unwrittenDocuments().cend() && unwritten->found == found;
    if (carried)
        doc = unwritten->changed;
    else
        unwrittenDocuments().remove(key);
    change(doc);
    if (save(doc)) {
        // every change of the file that failed is in it now
        unwrittenDocuments().remove(key);
        // Without the carried changes an earlier failure still means a lost setting, so its cause
        // stays until it is taken.
        if (carried)
            writeFailures().remove(key);
        return true;
    }
    // The document already includes changes carried from before, so repeated failures add up in
    // this one entry.
    unwrittenDocuments().insert(key, Unwritten{found, doc});
    return false;
}

QString IniFile::takeWriteFailure(const QString &path)
{
    std::lock_guard lock(fileLock());
    // the failure is told: its changes are not tried again
    unwrittenDocuments().remove(failureKey(path));
    return writeFailures().take(failureKey(path));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    // Each call reads the file again, so two calls may see different states. Load once and ask the
    // document when values must belong together.
    return load().readString(section, key, def);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    return load().readInteger(section, key, def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return load().readBool(section, key, def);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // The result tells whether the file was written. The captured references hold because update
    // runs the change before it returns.
    return update([&](IniDocument &d) { d.writeString(section, key, value); });
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return update([&](IniDocument &d) { d.writeInteger(section, key, value); });
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return update([&](IniDocument &d) { d.writeBool(section, key, value); });
}

// These answer for an unreadable file as for an empty one: false, or an empty list.
bool IniFile::sectionExists(const QString &section) const { return load().sectionExists(section); }
bool IniFile::valueExists(const QString &section, const QString &key) const { return load().valueExists(section, key); }
QStringList IniFile::sections() const { return load().sections(); }
QStringList IniFile::keys(const QString &section) const { return load().keys(section); }
QStringList IniFile::sectionValues(const QString &section) const { return load().sectionValues(section); }

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    // A missing key is no failure: the file is rewritten all the same, and the result tells only
    // of that write.
    return update([&](IniDocument &d) { d.deleteKey(section, key); });
}

bool IniFile::eraseSection(const QString &section)
{
    return update([&](IniDocument &d) { d.eraseSection(section); });
}

} // namespace vq
