// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <memory>

namespace vq::ec {

enum TEcPathType : std::uint8_t { ptIniFile, ptRegistry };
enum TEcRegKey : std::uint8_t {
    hkeyClassesRoot, hkeyCurrentUser, hkeyLocalMachine, hkeyUsers, hkeyPerformanceData, hkeyCurrentConfig, hkeyDynData
};
enum TEcRegAccessKey : std::uint8_t {
    keyQueryValue, keySetValue, keyCreateSubKey, keyEnumerateSubKeys, keyNotify, keyCreateLink, keyRead, keyWrite,
    keyExecute, keyAllAccess
};
using TEcRegAccess = std::uint16_t; // bit n for TEcRegAccessKey n
enum TEcSpecialFolder : std::uint8_t { sfNone, sfUserAppDataRoaming, sfUserAppDataLocal, sfUserDocuments, sfProgramData };
enum TEcIniFileEncoding : std::uint8_t { feDefault, feUTF8, feUnicode };

// The access mask the selected members of a TEcRegAccess set stand for.
std::uint32_t RegAccessMask(TEcRegAccess access);

class EcIniStore;

// One section/key/value interface over an INI file or a "registry key".
// There is no registry here: a key is an INI file of the same path under the
// user's configuration folder (other roots than the current user get a
// folder of their root's name there), its sub-keys are the file's sections.
// Every change is on disk before the call returns.
class TEcRegIniFile : public QObject
{
    Q_OBJECT
public:
    explicit TEcRegIniFile(QObject *parent = nullptr);
    ~TEcRegIniFile() override;

    QString Path() const { return FPath; }
    void setPath(const QString &path);
    TEcPathType PathType() const { return FPathType; }
    void setPathType(TEcPathType t);
    TEcRegKey RegKey() const { return FRegKey; }
    void setRegKey(TEcRegKey k);
    TEcRegAccess RegAccess() const { return FRegAccess; }
    void setRegAccess(TEcRegAccess a);
    TEcSpecialFolder SpecialFolder() const { return FSpecialFolder; }
    void setSpecialFolder(TEcSpecialFolder f);
    TEcIniFileEncoding FileEncoding() const { return FFileEncoding; }
    void setFileEncoding(TEcIniFileEncoding e);
    // The file the store lives in once opened.
    QString FileName() const;

    bool SectionExists(const QString &section);
    bool ValueExists(const QString &section, const QString &name);
    QString ReadString(const QString &section, const QString &name, const QString &def);
    void WriteString(const QString &section, const QString &name, const QString &value);
    int ReadInteger(const QString &section, const QString &name, int def);
    void WriteInteger(const QString &section, const QString &name, int value);
    bool ReadBool(const QString &section, const QString &name, bool def);
    void WriteBool(const QString &section, const QString &name, bool value);
    double ReadFloat(const QString &section, const QString &name, double def);
    void WriteFloat(const QString &section, const QString &name, double value);
    QDate ReadDate(const QString &section, const QString &name, const QDate &def);
    void WriteDate(const QString &section, const QString &name, const QDate &value);
    QDateTime ReadDateTime(const QString &section, const QString &name, const QDateTime &def);
    void WriteDateTime(const QString &section, const QString &name, const QDateTime &value);
    QTime ReadTime(const QString &section, const QString &name, const QTime &def);
    void WriteTime(const QString &section, const QString &name, const QTime &value);
    QByteArray ReadBinaryStream(const QString &section, const QString &name);
    void WriteBinaryStream(const QString &section, const QString &name, const QByteArray &value);
    QStringList ReadSection(const QString &section);
    QStringList ReadSections();
    QStringList ReadSectionValues(const QString &section);
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &name);

    // The program whose name and folder an empty or bare Path falls back to;
    // the running executable unless set.
    static void setProgramFile(const QString &file);
    static QString programFile();

private:
    void OpenStore();
    void changed();
    void flush();

    QString FPath;
    TEcPathType FPathType = ptIniFile;
    TEcRegKey FRegKey = hkeyCurrentUser;
    TEcRegAccess FRegAccess = TEcRegAccess(1u << keyAllAccess);
    TEcSpecialFolder FSpecialFolder = sfNone;
    TEcIniFileEncoding FFileEncoding = feDefault;
    bool FRefreshStorage = true;
    std::unique_ptr<EcIniStore> FStore;
};

} // namespace vq::ec
