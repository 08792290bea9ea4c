// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcRegIniFile.h"

#include "EcIniStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace vq::ec {

// Stores typed settings by section and name in an INI file, which also stands in for a registry
// key. Setters only mark the store as stale; the next read or write goes through OpenStore, which
// works out the file and builds an EcIniStore for it. Typed readers and writers are conversions on
// top of ReadString and WriteString, and a value that does not parse gives the caller's default.
// Changes run in a fixed order: open, reload, change, flush. RegAccessMask stands apart and merely
// combines access bits.
std::uint32_t RegAccessMask(TEcRegAccess access)
{
    static constexpr std::uint32_t masks[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x20019, 0x20006, 0x20019, 0xF003F};
    std::uint32_t m = 0;
    // Entry i belongs to member i of TEcRegAccessKey, so both must keep the same order. keyRead
    // with keyWrite gives 0x20019 | 0x20006 = 0x2001F; bits above 9 are ignored.
    for (int i = 0; i < 10; ++i)
        if (access & (1u << i))
            m |= masks[i];
    return m;
}

namespace {

// One value for the whole process, shared by all instances and built on first use, so it does not
// depend on the order of static initialisation.
QString &programFileOverride()
{
    static QString file;
    return file;
}

// Replaces only the last suffix: "a.b.cfg" becomes "a.b.ini" and "app" becomes "app.ini".
QString withIniExtension(const QString &path)
{
    const QFileInfo fi(path);
    // QFileInfo reports "." as the path of a bare name; that case is caught so a bare name stays
    // bare instead of becoming "./name".
    const QString dir = fi.path() == QLatin1String(".") && !path.contains(QLatin1Char('/')) ? QString() : fi.path() + QLatin1Char('/');
    return dir + fi.completeBaseName() + QLatin1String(".ini");
}

// An empty answer, for sfNone or when Qt finds no location, makes OpenStore go on as if no folder
// were chosen.
QString specialFolderPath(TEcSpecialFolder f)
{
    switch (f) {
    case sfUserAppDataRoaming: return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case sfUserAppDataLocal: return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case sfUserDocuments: return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case sfProgramData: return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case sfNone: break;
    }
    return {};
}

// Indexed by the enum value, so the names must stay in the order of TEcRegKey.
QString rootFolderName(TEcRegKey k)
{
    static const char *names[] = {"HKEY_CLASSES_ROOT",  "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                  "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    return QLatin1String(names[k]);
}

// The bytes 0x0A and 0xFF give "0AFF", or "0A FF " with a trailing space when spaced. The cast to
// uchar keeps bytes above 0x7F from turning negative.
QString hexBytes(const QByteArray &b, bool spaced)
{
    QString s;
    for (char c : b) {
        s += QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
        if (spaced)
            s += QLatin1Char(' ');
    }
    return s;
}

} // namespace

// Does not mark any instance as stale: a store already open stays on its file.
void TEcRegIniFile::setProgramFile(const QString &file) { programFileOverride() = file; }

QString TEcRegIniFile::programFile()
{
    return programFileOverride().isEmpty() ? QCoreApplication::applicationFilePath() : programFileOverride();
}

TEcRegIniFile::TEcRegIniFile(QObject *parent) : QObject(parent) {}
TEcRegIniFile::~TEcRegIniFile() = default;

// The old store stays in place until the next OpenStore, so FileName() still answers the previous
// file until then.
void TEcRegIniFile::changed() { FRefreshStorage = true; }

// Setting an equal value keeps the open store. Path is compared with FPath, which holds the
// resolved path once the store has been opened.
#define EC_STORE_WRITER(Name, Type, Field)                                                                           \
    void TEcRegIniFile::set##Name(Type v)                                                                           \
    {                                                                                                               \
        if (Field == v)                                                                                             \
            return;                                                                                                 \
        Field = v;                                                                                                  \
        changed();                                                                                                  \
    }
EC_STORE_WRITER(Path, const QString &, FPath)
EC_STORE_WRITER(PathType, TEcPathType, FPathType)
EC_STORE_WRITER(RegKey, TEcRegKey, FRegKey)
EC_STORE_WRITER(RegAccess, TEcRegAccess, FRegAccess)
EC_STORE_WRITER(SpecialFolder, TEcSpecialFolder, FSpecialFolder)
EC_STORE_WRITER(FileEncoding, TEcIniFileEncoding, FFileEncoding)
#undef EC_STORE_WRITER

QString TEcRegIniFile::FileName() const { return FStore ? FStore->fileName() : QString(); }

// Called first by the public methods that use FStore. It returns at once unless a setter has run
// since the last opening or nothing was opened yet.
void TEcRegIniFile::OpenStore()
{
    if (!FRefreshStorage)
        return;
    FStore.reset();
    QString p = FPath;
    const QFileInfo program(programFile());
    QString file;
    if (FPathType == ptIniFile) {
        if (FSpecialFolder != sfNone) {
            QString d = specialFolderPath(FSpecialFolder);
            if (!d.isEmpty()) {
                const QString sub = QFileInfo(p).path();
                // A folder part in the path is kept below the special folder: "sub/app.cfg" ends
                // as sub/app.ini inside it, and the folders are created.
                if (!p.isEmpty() && sub != QLatin1String("."))
                    d += QLatin1Char('/') + sub;
                QDir().mkpath(d);
                const QString name = p.isEmpty() ? program.fileName() : QFileInfo(p).fileName();
                p = withIniExtension(QDir(d).filePath(name));
            }
        }
        // A bare name lands beside the program with an .ini suffix, and an empty path takes the
        // program's own name: /opt/demo/tool gives /opt/demo/tool.ini. A path with a slash is used
        // unchanged, which also lets the special folder result through.
        if (!p.isEmpty() && !p.contains(QLatin1Char('/')))
            p = withIniExtension(program.dir().filePath(p));
        else if (p.isEmpty())
            p = withIniExtension(program.filePath());
        file = p;
    } else {
        if (p.isEmpty()) {
            QString title = QCoreApplication::applicationName();
            if (title.isEmpty())
                title = program.completeBaseName();
            p = QLatin1String("\\Software\\Temp\\") + title;
        }
        // Works on a copy, so Path() keeps its backslashes. "\Software\Temp\Demo" becomes
        // "Software/Temp/Demo" and then Demo.ini in the folder Software/Temp; a leading or
        // trailing separator makes no difference.
        QString key = p;
        key.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (key.startsWith(QLatin1Char('/')))
            key.remove(0, 1);
        while (key.endsWith(QLatin1Char('/')))
            key.chop(1);
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (FRegKey != hkeyCurrentUser)
            base += QLatin1Char('/') + rootFolderName(FRegKey);
        file = base + QLatin1Char('/') + key + QLatin1String(".ini");
        // Opening a key creates it when missing.
        QDir().mkpath(QFileInfo(file).path());
    }
    // FileEncoding counts only for INI files; a registry key is opened as UTF-8 whatever it says.
    FStore = std::make_unique<EcIniStore>(file, FPathType == ptIniFile ? FFileEncoding : feUTF8);
    // Path() answers the resolved value from now on, including a default that was filled in.
    FPath = p;
    FRefreshStorage = false;
}

// Needs an open store, so callers run OpenStore first. The encoding is set again before each save,
// in INI mode only.
void TEcRegIniFile::flush()
{
    if (FPathType == ptIniFile)
        FStore->setEncoding(FFileEncoding);
    FStore->save();
}

bool TEcRegIniFile::SectionExists(const QString &section)
{
    OpenStore();
    return FStore->section(section) != nullptr;
}

bool TEcRegIniFile::ValueExists(const QString &section, const QString &name)
{
    OpenStore();
    return FStore->entry(section, name) != nullptr;
}

QString TEcRegIniFile::ReadString(const QString &section, const QString &name, const QString &def)
{
    OpenStore();
    const EcIniStore::Entry *e = FStore->entry(section, name);
    // The default stands in for a missing entry only; an entry with an empty value gives an empty
    // string.
    return e ? e->value : def;
}

void TEcRegIniFile::WriteString(const QString &section, const QString &name, const QString &value)
{
    OpenStore();
    // Reloading has to come before the change, which is then made to the reloaded contents and not
    // to the copy held since opening.
    FStore->reload();
    FStore->write(section, name, value);
    flush();
}

// Accepts decimal and the hexadecimal forms "$1F" and "0x1F", both 31. Hexadecimal is read as
// unsigned and then cast, so "$FFFFFFFF" gives -1. Missing, blank, malformed or too large text
// gives the default.
int TEcRegIniFile::ReadInteger(const QString &section, const QString &name, int def)
{
    QString s = ReadString(section, name, QString()).trimmed();
    bool ok = false;
    int v;
    if (s.startsWith(QLatin1Char('$')))
        v = int(s.mid(1).toUInt(&ok, 16));
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = int(s.mid(2).toUInt(&ok, 16));
    else
        v = s.toInt(&ok);
    return ok ? v : def;
}

void TEcRegIniFile::WriteInteger(const QString &section, const QString &name, int value)
{
    WriteString(section, name, QString::number(value));
}

// Any number other than 0 is true; words such as "true" are not numbers and give the default.
bool TEcRegIniFile::ReadBool(const QString &section, const QString &name, bool def)
{
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TEcRegIniFile::WriteBool(const QString &section, const QString &name, bool value)
{
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TEcRegIniFile::ReadFloat(const QString &section, const QString &name, double def)
{
    bool ok = false;
    const double v = ReadString(section, name, QString()).trimmed().toDouble(&ok);
    return ok ? v : def;
}

void TEcRegIniFile::WriteFloat(const QString &section, const QString &name, double value)
{
    // Keeps 15 significant digits: the sum 0.1 + 0.2 is stored as 0.3.
    WriteString(section, name, QString::number(value, 'g', 15));
}

QDate TEcRegIniFile::ReadDate(const QString &section, const QString &name, const QDate &def)
{
    const QDate d = QDate::fromString(ReadString(section, name, QString()), Qt::ISODate);
    return d.isValid() ? d : def;
}

// An invalid date is written as an empty string, which ReadDate later answers with its default.
void TEcRegIniFile::WriteDate(const QString &section, const QString &name, const QDate &value)
{
    WriteString(section, name, value.toString(Qt::ISODate));
}

// The text must match the pattern exactly, as it is not trimmed. It carries no time zone and is
// read as local time.
QDateTime TEcRegIniFile::ReadDateTime(const QString &section, const QString &name, const QDateTime &def)
{
    const QDateTime d = QDateTime::fromString(ReadString(section, name, QString()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return d.isValid() ? d : def;
}

// Milliseconds and the time zone are dropped.
void TEcRegIniFile::WriteDateTime(const QString &section, const QString &name, const QDateTime &value)
{
    WriteString(section, name, value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QTime TEcRegIniFile::ReadTime(const QString &section, const QString &name, const QTime &def)
{
    const QTime t = QTime::fromString(ReadString(section, name, QString()), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t : def;
}

void TEcRegIniFile::WriteTime(const QString &section, const QString &name, const QTime &value)
{
    WriteString(section, name, value.toString(QStringLiteral("HH:mm:ss")));
}

// Removing the spaces lets one reader serve both layouts of WriteBinaryStream. A missing entry and
// an empty value both give an empty array.
QByteArray TEcRegIniFile::ReadBinaryStream(const QString &section, const QString &name)
{
    QString s = ReadString(section, name, QString());
    s.remove(QLatin1Char(' '));
    return QByteArray::fromHex(s.toLatin1());
}

void TEcRegIniFile::WriteBinaryStream(const QString &section, const QString &name, const QByteArray &value)
{
    // Bytes are separated by spaces for a registry key and run together for an INI file.
    WriteString(section, name, hexBytes(value, FPathType == ptRegistry));
}

// Names come in the order the store holds them; an unknown section gives an empty list.
QStringList TEcRegIniFile::ReadSection(const QString &section)
{
    OpenStore();
    QStringList names;
    if (const EcIniStore::Section *s = FStore->section(section))
        for (const EcIniStore::Entry &e : s->entries)
            names << e.name;
    return names;
}

QStringList TEcRegIniFile::ReadSections()
{
    OpenStore();
    QStringList names;
    for (const EcIniStore::Section &s : FStore->sections())
        names << s.name;
    return names;
}

QStringList TEcRegIniFile::ReadSectionValues(const QString &section)
{
    OpenStore();
    QStringList lines;
    const EcIniStore::Section *s = FStore->section(section);
    if (!s)
        return lines;
    for (const EcIniStore::Entry &e : s->entries)
        lines << e.name + QLatin1Char('=') + e.value;
    // A registry key lists its values by name.
    if (FPathType == ptRegistry)
        lines.sort(Qt::CaseInsensitive);
    return lines;
}

void TEcRegIniFile::EraseSection(const QString &section)
{
    OpenStore();
    FStore->reload();
    FStore->eraseSection(section);
    flush();
}

void TEcRegIniFile::DeleteKey(const QString &section, const QString &name)
{
    OpenStore();
    FStore->reload();
    FStore->deleteKey(section, name);
    flush();
}

} // namespace vq::ec
