// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinIni.h"

#include "SkinFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace vq::skin {

using namespace Qt::StringLiterals;

// Holds INI text as a list of lines and answers reads by scanning those lines, with no parsed key
// table. Loading decodes the bytes, trims the lines and stores them; an index then maps each
// lower-cased header to its line, and lookups start there. Whatever adds, removes or moves a
// header line has to rebuild that index before the next lookup, since it stores plain line
// numbers. Saving to a named file turns the lines back into bytes and hands them to one replacer
// function shared by the whole process, which must be set first.
QString TrimText(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    // For a blank text the first loop has already moved b to e, so this one stops at once and the
    // result is empty.
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

namespace {

// The function-local static is built on first use, so the slot exists however early the setter is
// called.
FileReplacer &fileReplacer()
{
    static FileReplacer replacer;
    return replacer;
}

// An empty cause means success, and error is then left untouched. With no replacer set, a fixed
// message serves as the cause, so the save fails without calling an empty std::function.
bool ReplaceWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    const FileReplacer &replace = fileReplacer();
    const QString cause = replace ? replace(path, bytes) : u"程序没有提供写入文件的方式"_s;
    if (cause.isEmpty())
        return true;
    if (error)
        *error = u"无法写入文件 '%1'：%2"_s.arg(QDir::toNativeSeparators(path), cause);
    return false;
}

} // namespace

void SetFileReplacer(FileReplacer replacer)
{
    fileReplacer() = std::move(replacer);
}

bool HasFileReplacer()
{
    return bool(fileReplacer());
}

TQuickIni::TQuickIni() = default;

// Splits at the first '=', so "Path = a=b" gives "path". A line without '=' gives an empty key,
// the same result as "=x".
QString TQuickIni::KeyOfLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : TrimText(line.left(eq)).toLower();
}

// key must already be lower case, because it is compared with the lowered result of KeyOfLine. An
// empty result can mean no match or an empty value.
QString TQuickIni::ValueOfLine(const QString &line, const QString &key)
{
    if (line.isEmpty() || key.isEmpty())
        return {};
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || KeyOfLine(line) != key)
        return {};
    return TrimText(line.mid(eq + 1));
}

bool TQuickIni::IsSectionLine(const QString &line)
{
    const QString t = TrimText(line);
    return !t.isEmpty() && t.startsWith(u'[') && t.endsWith(u']');
}

// Returns the header's line, or -1 when the section is absent. The brackets are added here because
// the index is keyed by the whole header text.
int TQuickIni::FindSection(const QString &name) const
{
    return FSectionLookup.value((u'[' + name + u']').toLower(), -1);
}

int TQuickIni::SectionEnd(int header) const
{
    int i = header + 1;
    while (i < FIniFile.size() && !IsSectionLine(FIniFile.at(i)))
        ++i;
    return i;
}

QString TQuickIni::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    const int header = FindSection(Section);
    if (header < 0)
        return Default;
    const QString key = Ident.toLower();
    for (int i = header + 1; i < FIniFile.size(); ++i) {
        const QString &line = FIniFile.at(i);
        if (IsSectionLine(line))
            break;
        // Lines without '=' have an empty key, so an empty Ident would match them without the
        // second test.
        if (KeyOfLine(line) == key && !key.isEmpty()) {
            const QString value = ValueOfLine(line, key);
            // The first matching key decides, even if a later duplicate has a value; "Key=" reads
            // as Default.
            return value.isEmpty() ? Default : value;
        }
    }
    return Default;
}

// Accepts an optional sign, then decimal digits or '$' with one to eight hex digits. Spaces are
// refused, and value is written only on success.
bool TQuickIni::StrToIntDef(const QString &text, int &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    if (i >= text.size())
        return false;
    if (text.at(i) == u'$') {
        ++i;
        if (i >= text.size() || text.size() - i > 8)
            return false;
        uint32_t v = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            const int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                          : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                          : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                     : -1;
            if (d < 0)
                return false;
            v = (v << 4) | uint32_t(d);
        }
        // Hex fills all 32 bits and wraps into the sign: "$FFFFFFFF" gives -1, and so does "-$1".
        // Negating as unsigned avoids signed overflow.
        value = negative ? int(0u - v) : int(v);
        return true;
    }
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Stopping here keeps v far from 64-bit overflow on long digit strings. One above
        // INT32_MAX is let through for "-2147483648"; the range test below refuses it without the
        // minus.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = int(v);
    return true;
}

int TQuickIni::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    QString text = ReadString(Section, Ident, QString());
    // Only a prefix at the very start is rewritten: "0x1F" becomes "$1F" and gives 31, while
    // "-0x1F" doesn't convert and gives Default.
    if (text.size() >= 3 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X'))
        text.replace(0, 2, u"$"_s);
    int value = 0;
    return StrToIntDef(text, value) ? value : Default;
}

// Any non-zero number is true; text that isn't a number, such as "yes", gives Default.
bool TQuickIni::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TQuickIni::ReadSection(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    const int header = FindSection(Section);
    if (header < 0)
        return;
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
        const QString key = KeyOfLine(FIniFile.at(i));
        if (!key.isEmpty())
            Strings.append(key);
    }
}

void TQuickIni::ReadSections(QStringList &Strings) const
{
    Strings.clear();
    // A section line holds at least its two brackets, so the length can't go negative; "[]" yields
    // an empty name. Repeated headers are listed each time, in file order.
    for (const auto &entry : FSections)
        Strings.append(TrimText(entry.first.mid(1, entry.first.size() - 2)));
}

void TQuickIni::ReadSectionValues(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    const int header = FindSection(Section);
    if (header < 0)
        return;
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (!FIniFile.at(i).isEmpty())
            Strings.append(FIniFile.at(i));
}

void TQuickIni::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    const int header = FindSection(Section);
    if (header < 0) {
        FIniFile.append(u'[' + Section + u']');
        if (!Ident.isEmpty())
            FIniFile.append(Ident + u'=' + Value);
        RebuildSections();
        return;
    }
    if (Ident.isEmpty())
        return;
    const QString key = Ident.toLower();
    const QString line = Ident + u'=' + Value;
    int i = header + 1;
    for (; i < FIniFile.size(); ++i) {
        if (IsSectionLine(FIniFile.at(i)))
            break;
        if (KeyOfLine(FIniFile.at(i)) == key) {
            FIniFile[i] = line;
            return; // no header moved
        }
    }
    // i is the next header or the end of the list, so the new key becomes the section's last line.
    // Later headers move down by one, hence the rebuild.
    FIniFile.insert(i, line);
    RebuildSections();
}

void TQuickIni::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TQuickIni::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? u"1"_s : u"0"_s);
}

void TQuickIni::DeleteKey(const QString &Section, const QString &Ident)
{
    const int header = FindSection(Section);
    if (header < 0)
        return;
    const QString key = Ident.toLower();
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (!key.isEmpty() && KeyOfLine(FIniFile.at(i)) == key) {
            FIniFile.removeAt(i);
            // Later headers have moved up and end is stale, so the loop must not go on; a
            // duplicate of the key stays.
            RebuildSections();
            return;
        }
    }
}

void TQuickIni::EraseSection(const QString &Section)
{
    const int header = FindSection(Section);
    if (header < 0)
        return;
    const int end = SectionEnd(header);
    FIniFile.remove(header, end - header);
    if (header > 0)
        FIniFile.insert(header, QString());
    RebuildSections();
}

void TQuickIni::LoadFromBytes(const QByteArray &bytes)
{
    Clear();
    // Text stops at the first zero byte; whatever follows it is ignored.
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArrayView text = zero >= 0 ? QByteArrayView(bytes).first(zero) : QByteArrayView(bytes);
    for (const QString &raw : SplitLines(AnsiToWide(text))) {
        const QString line = TrimText(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        FIniFile.append(line);
    }
    RebuildSections();
}

void TQuickIni::LoadFromStream(QIODevice *Stream)
{
    if (Stream)
        LoadFromBytes(Stream->readAll());
}

bool TQuickIni::LoadFromFile(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    LoadFromStream(&f);
    return true;
}

QByteArray TQuickIni::SaveToBytes() const
{
    QByteArray out;
    for (const QString &line : FIniFile)
        out += WideToAnsi(line) + "\r\n";
    return out;
}

void TQuickIni::SaveToStream(QIODevice *Stream) const
{
    if (Stream)
        Stream->write(SaveToBytes());
}

bool TQuickIni::SaveToFile(const QString &name, QString *error) const
{
    return ReplaceWhole(name, SaveToBytes(), error);
}

bool TQuickIni::LoadFromZip(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text;
    // Unpacking goes into a local buffer first, so a file that can't be opened or unpacked leaves
    // the current lines as they were.
    if (!TLZH::Decompress(f.readAll(), text))
        return false;
    LoadFromBytes(text);
    return true;
}

bool TQuickIni::SavetoZip(const QString &name, QString *error) const
{
    return ReplaceWhole(name, TLZH::Compress(SaveToBytes()), error);
}

void TQuickIni::SetFileName(const QString &value)
{
    if (value != FFileName)
        FFileName = value;
}

// Takes the lines as given: unlike loading, it neither trims them nor drops blank lines and
// comments.
void TQuickIni::SetIniFile(const QStringList &lines)
{
    FIniFile = lines;
    RebuildSections();
}

void TQuickIni::RebuildSections()
{
    FSections.clear();
    FSectionLookup.clear();
    for (int i = 0; i < FIniFile.size(); ++i) {
        const QString &line = FIniFile.at(i);
        if (line.isEmpty() || !IsSectionLine(line))
            continue;
        const QString header = TrimText(line);
        FSections.append({header, i});
        // Looking up the old value first keeps the earliest line for a repeated header: with "[A]"
        // at 0 and "[a]" at 5, the index stays at 0.
        FSectionLookup.insert(header.toLower(), FSectionLookup.value(header.toLower(), i));
    }
}

// Empties the lines together with both indexes, so no stale line number survives; the file name is
// kept.
void TQuickIni::Clear()
{
    FIniFile.clear();
    FSections.clear();
    FSectionLookup.clear();
}

} // namespace vq::skin
