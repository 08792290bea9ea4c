// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Vorqline.h"

#include "Gbk.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "ut_FileDownLoadThread.h"
#include "ut_Info.h"
#include "WholeFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <variant>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// Built-in configuration of the product

const QString DefaultServerHost = u"sms.vorqline.com"_s;

const THostPort HostPorts[4] = {
    {u"sms.vorqline.com"_s, u"80"_s, false},
    {u"sms2.vorqline.com"_s, u"80"_s, false},
    {u"203.0.113.10"_s, u"9876"_s, true},
    {u"203.0.113.11"_s, u"9876"_s, true},
};

namespace {
// These stand above the globals that copy them. Dynamic initialization follows the order of
// definition within a source file, so moving them below would copy strings that are not
// constructed yet.
const QString kHomepageUrl = u"http://www.vorqline.com/"_s;
const QString kRegisterUrl = u"http://www.vorqline.com/register.aspx"_s;
const QString kPayUrl = u"http://www.vorqline.com/pay.aspx"_s;
const QString kAppTitle = u"Vorqline 短信通"_s;
} // namespace

// ---------------------------------------------------------------------------
// Process-wide values

TSystem SystemConfig;
// These four are kept in the system settings file but not in the SystemConfig record, so
// kSystemFields does not cover them. LoadSystemSettings and SaveSystemSettings name each one, and
// a new value of this kind must be added to both.
bool AutoUpdate = true;
QString UpdateCardByMobile = u"否"_s;
QString UpdateCardByName = u"否"_s;
bool UpdateCardSame = false;

// InitSettings fills the folder paths. File and folder names are appended to them directly, so
// each must end with a slash.
QString AppPath;
QString DataPath;
QString TempPath;
// Equals DataPath while no user is known, otherwise the user's own folder below it.
vq::SharedText UserDataPath;

// The starting values of host, port and service path are also the defaults LoadClientSettings uses
// for keys the file lacks, so a reload keeps the current value of a missing key.
vq::SharedText ServerHost{DefaultServerHost};
vq::SharedText ServerPort{u"80"_s};
std::atomic<bool> UseIP{false};
vq::SharedText ServicePath{u"plan/"_s};
vq::SharedText MmsServerAddr;
vq::SharedText CurrentUser;
vq::SharedText CurrentPassword;
QString ConnectState;
QString RecentUsers;

// LoadClientSettings fills this while holding NetProxyLock. Host and Port repeat the values of
// ServerHost and ServerPort, so code that changes the server has to keep both in step.
TskNetProxy NetProxy;
std::mutex NetProxyLock;
std::atomic<bool> UseProxy{true};

QString MobileField;
QString DisplayField;
QString NameField;
QString ImportNameField;

QString LogoPicture = u"loading.jpg"_s;
int LogoDelay = 5000;
// LoadBranding may replace the values from here to RightsText, first from the branding strings and
// then, for the three addresses, from the client settings.
QString HomepageUrl = kHomepageUrl;
QString RegisterUrl = kRegisterUrl;
QString PayUrl = kPayUrl;
QString GameNotifyUrl = u"http://www.vorqline.com/notice.aspx"_s;
bool ShowRegister = true;
bool ShowPay = true;
bool ShowUpdate = true;
bool WebBroadcast = true;
QString AgentId = u"vorqline"_s;
QString AppTitle = kAppTitle;
QString NoticeText = u"欢迎使用 Vorqline 短信通"_s;
QString AboutHomepage = u"www.vorqline.com"_s;
QString AboutTitle = u"关于 Vorqline 短信通"_s;
QString RightsText = u"版权所有 (C) Vorqline，保留所有权利。"_s;
QIcon MainIconHandle;
QImage AboutBitmapHandle;

// The starting values of the receive, holiday and birthday options last only until
// LoadClientSettings runs. For a missing key it takes the key's own default or a fixed one, not
// the value set here.
bool RecvAuto = false;
bool RecvPopup = false;
bool RecvSound = false;
bool RecvAutoReply = false;
QString RecvContent1;
QString RecvContent2;

bool HolidayAuto = false;
bool HolidayIsAtTime = false;
QString HolidayAtTime = u"09:00:00"_s;
int HolidayAdvanceDay = 0;
QString HolidayMobiles;
QString HolidayContent;

bool BirthdayAuto = false;
bool BirthdayIsAtTime = false;
int BirthdayAdvanceDay = 0;
int BirthdayType = 0;
int BirthdayDay = 1;
QString BirthdayAtTime = u"00:00:01"_s;
QString BirthdayContent;

QString CallerIdStatus = u"开通"_s;
QString ShowShortName = u"否"_s;
QString ShortNameStyle;
QString NormalSmsLength = u"70"_s;
QString LongSmsLength = u"67"_s;
QString MaxSmsLength = u"300"_s;

namespace vq {
// The path is kept as the caller gave it. An error of 0 means that no system cause was found.
FolderError::FolderError(const QString &p, int error)
    : std::runtime_error("cannot create folder " + p.toStdString()), path(p), systemError(error)
{
}

QString FolderError::message() const
{
    // Without a system error number the text falls back to the two likely causes: no write
    // permission, or a file of the same name.
    return u"无法创建文件夹 '%1'：%2。"_s.arg(
        path, systemError ? vq::platform::FileErrorCause(systemError) : u"没有写入权限或同名的文件已存在"_s);
}
} // namespace vq

// ---------------------------------------------------------------------------
// The options record: one row per stored field. Defaults are the record's own.

namespace {

using Field = std::variant<bool TSystem::*, int TSystem::*, QString TSystem::*>;
// Ties a key in the file to a member of TSystem. The variant holds a pointer to the member, so its
// type picks the matching read or write call.
struct SystemField
{
    QStringView readKey;
    QStringView writeKey; // the key as written; names are case-blind
    Field field;
};
constexpr QStringView kSystemSection = u"System";

// Loading and saving both walk this table, so a new bool, int or QString option needs only a
// member in TSystem and a row here. Changing a readKey loses the values users have already stored
// under it.
const SystemField kSystemFields[] = {
    {u"bAutoLogin", u"bAutoLogin", &TSystem::bAutoLogin},
    {u"sSysUser", u"sSysUser", &TSystem::sSysUser},
    {u"sSysPass", u"sSysPass", &TSystem::sSysPass},
    {u"bAutoLoginSoft", u"bAutoLoginSoft", &TSystem::bAutoLoginSoft},
    {u"sSoftUser", u"sSoftUser", &TSystem::sSoftUser},
    {u"sSoftPass", u"sSoftPass", &TSystem::sSoftPass},
    {u"bAutoShutDown", u"bAutoShutDown", &TSystem::bAutoShutDown},
    {u"bAutoRunSoft", u"bAutoRunSoft", &TSystem::bAutoRunSoft},
    {u"bAutoMind", u"bAutoMind", &TSystem::bAutoMind},
    {u"bAutoLock", u"bAutoLock", &TSystem::bAutoLock},
    {u"iLockWaitTime", u"iLockWaitTime", &TSystem::iLockWaitTime},
    {u"bAutoShowStats", u"bAutoShowStats", &TSystem::bAutoShowStats},
    {u"bAutoClearMobile", u"bAutoClearMobile", &TSystem::bAutoClearMobile},
    {u"bAuto", u"BAuto", &TSystem::bAuto},
    {u"bAtUpLoad", u"bAtUpLoad", &TSystem::bAtUpLoad},
    {u"ATUpTime", u"ATUpTime", &TSystem::dtp_UpTime},
    {u"bAtDownLoad", u"bAtDownLoad", &TSystem::bAtDownLoad},
    {u"ATDownTime", u"ATDownTime", &TSystem::dtp_DownTime},
    {u"SetSpeed", u"SetSpeed", &TSystem::bSetSpeed},
    {u"SendSpeed", u"SendSpeed", &TSystem::SendSpeed},
};

QString str(QStringView v) { return v.toString(); }

// A section named by the key wins; the caller's section counts only for keys that name none.
QString sectionOf(const vq::IniKey &key, const QString &section)
{
    return key.section.isEmpty() ? section : key.sectionName();
}

int toNumber(const QString &text, int def) { return vq::IniDocument::toInteger(text, def); }

} // namespace

// ---------------------------------------------------------------------------
// Files and keys

QString ClientIniFileName() { return AppPath + ClientIni::FileName.toString(); }
// Built anew on each call, so it follows AppPath. Before InitSettings has set AppPath, the name
// has no folder in front.
QString SystemIniFileName() { return AppPath + SystemIni::FileName.toString(); }

QString ReadClientString(const vq::IniKey &key, const QString &section)
{
    return vq::IniFile(ClientIniFileName()).readString(sectionOf(key, section), key.keyName(), key.defText());
}

// The key's default is stored as text and converted here; a default that is no number counts as 0.
int ReadClientInteger(const vq::IniKey &key, const QString &section)
{
    return vq::IniFile(ClientIniFileName())
        .readInteger(sectionOf(key, section), key.keyName(), toNumber(key.defText(), 0));
}

// The default is true when its text is a number other than 0, so a flag key has to give its
// default as a number and not as a word.
bool ReadClientBool(const vq::IniKey &key, const QString &section)
{
    return vq::IniFile(ClientIniFileName())
        .readBool(sectionOf(key, section), key.keyName(), toNumber(key.defText(), 0) != 0);
}

// The writers hand back no result. Whether a file could not be written is asked for later, through
// TakeSettingsWriteFailures.
void WriteClientString(const vq::IniKey &key, const QString &value, const QString &section)
{
    vq::IniFile(ClientIniFileName()).writeString(sectionOf(key, section), key.keyName(), value);
}

void WriteClientInteger(const vq::IniKey &key, int value, const QString &section)
{
    vq::IniFile(ClientIniFileName()).writeInteger(sectionOf(key, section), key.keyName(), value);
}

void WriteClientBool(const vq::IniKey &key, bool value, const QString &section)
{
    vq::IniFile(ClientIniFileName()).writeBool(sectionOf(key, section), key.keyName(), value);
}

// Returns the path exactly as given, trailing slash included, so callers can assign the result and
// append to it. Raises FolderError when the folder is missing and cannot be made.
QString EnsureFolder(const QString &path)
{
    const QString native = vq::platform::nativePath(path);
    if (QFileInfo(native).isDir())
        return path;
    // Comes after the test for an existing folder, so an injected fault only affects folders that
    // would have to be created.
    if (const int injected = vq::platform::InjectedFileFault(QDir::cleanPath(native), vq::platform::FileAccess::Write))
        throw vq::FolderError(path, injected);
    if (QDir().mkpath(native))
        return path;
    // The cause: the first part of the path that is no folder and cannot be made.
    int cause = 0;
    // mkpath reports only success or failure, so the path is walked again to find the part that
    // fails. For /a/b/c the parts are an empty one, a, b and c, and the prefixes tried are /a,
    // /a/b and /a/b/c.
    const QStringList parts = QDir::cleanPath(native).split(u'/');
    QString prefix;
    for (qsizetype i = 0; i < parts.size() && !cause; ++i) {
        prefix += (i == 0 ? QString() : u"/"_s) + parts.at(i);
        // The empty prefix is the part before the leading slash of an absolute path and names no
        // folder to test.
        if (prefix.isEmpty() || QFileInfo(prefix).isDir())
            continue;
        // Something exists here that is not a folder, so nothing can be created below it.
        // Otherwise mkdir is tried just for its errno; EEXIST from it means the entry appeared in
        // the meantime, and the walk goes on.
        if (QFileInfo::exists(prefix))
            cause = EEXIST;
        else if (::mkdir(QFile::encodeName(prefix).constData(), 0777) != 0 && errno != EEXIST)
            cause = errno;
    }
    throw vq::FolderError(path, cause);
}

// ---------------------------------------------------------------------------
// Start and end

namespace {
// Whether the system settings in memory are the file's: after a load that
// could not read the file they are defaults, and the end of the program
// must not write them over the user's values.
bool g_systemSettingsRead = true;
} // namespace

// The order matters. AppPath comes first because the names of both settings files are built from
// it, and the client settings come before UserDataPath because they supply the current user. A
// folder that cannot be made raises FolderError and ends the start at that point.
void InitSettings()
{
    AppPath = vq::platform::programFolder();
    DataPath = EnsureFolder(AppPath + u"data/"_s);
    TempPath = EnsureFolder(AppPath + u"temp/"_s);
    LoadClientSettings();
    const QString user = CurrentUser();
    // LoadClientSettings has dropped a saved name that UserNameError rejects, so the name can be
    // used as a folder here.
    UserDataPath = EnsureFolder(user.isEmpty() ? DataPath : DataPath + user + u'/');
    LoadBranding();
    LoadSystemSettings();
}

// Only the recent users go back to the client file here; the other client settings are not written
// at the end.
void DoneSettings()
{
    WriteClientString(ClientIni::RecentUsers, RecentUsers);
    // Settings that were never read are not written back: the file keeps
    // what the user had (a save the user asked for still writes).
    if (g_systemSettingsRead)
        SaveSystemSettings();
}

// Returns one message that covers both settings files, with a line for each file that reports a
// failure, or an empty string when neither does.
QString TakeSettingsWriteFailures()
{
    QStringList lines;
    for (const QString &file : {ClientIniFileName(), SystemIniFileName()}) {
        if (const QString cause = vq::IniFile::takeWriteFailure(file); !cause.isEmpty())
            lines << u"文件 '%1'：%2"_s.arg(vq::platform::nativePath(file), cause);
    }
    if (lines.isEmpty())
        return {};
    // The closing sentence differs for one file and for two.
    return u"未能保存设置：\r\n"_s + lines.join(u"\r\n"_s)
           + (lines.size() == 1 ? u"\r\n该文件保持上次完整保存的内容，本次改动的设置没有保存。"_s
                                : u"\r\n这些文件保持上次完整保存的内容，本次改动的设置没有保存。"_s);
}

// Reads the file once and takes all values from that copy. The text and number helpers get their
// default from the caller, often the current value, while flag uses the key's own default.
void LoadClientSettings()
{
    using namespace ClientIni;
    const vq::IniDocument ini = vq::IniFile(ClientIniFileName()).load();
    auto text = [&](const vq::IniKey &k, const QString &def) {
        return ini.readString(k.sectionName(), k.keyName(), def);
    };
    auto number = [&](const vq::IniKey &k, int def) { return ini.readInteger(k.sectionName(), k.keyName(), def); };
    auto flag = [&](const vq::IniKey &k) {
        return ini.readBool(k.sectionName(), k.keyName(), toNumber(k.defText(), 0) != 0);
    };

    ::RecentUsers = text(ClientIni::RecentUsers, ClientIni::RecentUsers.defText());

    // Host and port stay in local variables until the placeholder test below is done, so other
    // code does not see the placeholder text in ServerHost.
    QString host = text(Host, ServerHost());
    QString port = text(Port, ServerPort());
    if (host.contains(u"服务器"_s)) {
        // A placeholder left by an old set-up: fall back to the built-in service.
        host = DefaultServerHost;
        port = u"80"_s;
        // The correction is also written to the file, so the next start reads a real host.
        vq::IniFile file(ClientIniFileName());
        file.writeString(Host.sectionName(), Host.keyName(), host);
        file.writeString(Port.sectionName(), Port.keyName(), port);
    }
    ServerHost = host;

    ::UseIP = ini.readBool(ClientIni::UseIP.sectionName(), ClientIni::UseIP.keyName(), ::UseIP.load());
    ::UseProxy = text(Proxy, Proxy.defText()) == u"true"_s;

    // The port goes through a number, so text that is no number becomes 80 and ServerPort and
    // NetProxy.Port agree.
    const int portNumber = toNumber(port, 80);
    ServerPort = QString::number(portNumber);
    {
        // One lock spans all the fields, so a reader that takes it sees either the old settings or
        // the new ones and not a mixture.
        std::lock_guard lock(NetProxyLock);
        NetProxy.ProxyMode = number(ProxyMode, 0);
        NetProxy.ProxyHost = text(ProxyHost, {});
        NetProxy.ProxyPort = number(ProxyPort, 808);
        NetProxy.ProxyUser = text(ProxyUser, {});
        NetProxy.ProxyPass = text(ProxyPass, {});
        NetProxy.Host = host;
        NetProxy.Port = portNumber;
    }

    ::ServicePath = text(ClientIni::ServicePath, ::ServicePath());
    vq::ServiceWebHost = text(ClientIni::WebHost, vq::ServiceWebHost());
    const QString user = text(Username, CurrentUser());
    // An empty name is allowed and means that no user is known yet. UserNameError would reject it,
    // hence the extra test. Any other rejected name is dropped, because InitSettings builds a
    // folder path from it.
    if (const QString error = UserNameError(user); !user.isEmpty() && !error.isEmpty()) {
        qWarning().noquote() << "Ignoring the saved user name:" << error;
        CurrentUser = QString();
    } else {
        CurrentUser = user;
    }
    ::MobileField = text(ClientIni::MobileField, ::MobileField);
    ::DisplayField = text(ClientIni::DisplayField, ::DisplayField);
    ::NameField = text(ClientIni::NameField, ::NameField);

    ::LogoPicture = text(ClientIni::LogoPicture, ::LogoPicture);
    ::LogoDelay = number(ClientIni::LogoDelay, ::LogoDelay);

    ::RecvAuto = flag(ClientIni::RecvAuto);
    ::RecvPopup = flag(RecvBox);
    ::RecvSound = flag(RecvVoice);
    ::RecvAutoReply = flag(RecvSms);
    ::RecvContent1 = text(ClientIni::RecvContent1, {});
    ::RecvContent2 = text(ClientIni::RecvContent2, {});

    ::HolidayAuto = flag(ClientIni::HolidayAuto);
    ::HolidayIsAtTime = flag(ClientIni::HolidayIsAtTime);
    ::HolidayAtTime = text(ClientIni::HolidayAtTime, ClientIni::HolidayAtTime.defText());
    ::HolidayAdvanceDay = number(ClientIni::HolidayAdvanceDay, 0);
    ::HolidayMobiles = text(ClientIni::HolidayMobiles, {});
    ::HolidayContent = text(ClientIni::HolidayContent, {});

    ::BirthdayAuto = flag(ClientIni::BirthdayAuto);
    ::BirthdayIsAtTime = flag(ClientIni::BirthdayIsAtTime);
    ::BirthdayType = number(ClientIni::BirthdayType, 0);
    // A day count that is no number counts as 1: birthdays of today.
    ::BirthdayDay = toNumber(text(ClientIni::BirthdayDay, ClientIni::BirthdayDay.defText()), 1);
    ::BirthdayAdvanceDay = number(ClientIni::BirthdayAdvanceDay, 0);
    ::BirthdayContent = text(ClientIni::BirthdayContent, {});
    ::BirthdayAtTime = text(ClientIni::BirthdayAtTime, ClientIni::BirthdayAtTime.defText());
}

// Fills SystemConfig through the field table, then the four card and update values that lie
// outside it. If the file cannot be read the defaults are used, and g_systemSettingsRead keeps
// DoneSettings from writing them back.
void LoadSystemSettings()
{
    vq::IniDocument ini;
    g_systemSettingsRead = vq::IniFile(SystemIniFileName()).read(ini);
    // Defaults come from a fresh record and not from SystemConfig, so a second load resets keys
    // that are missing from the file.
    const TSystem defaults;
    const QString section = str(kSystemSection);
    for (const SystemField &f : kSystemFields) {
        const QString key = str(f.readKey);
        // The generic lambda is compiled once for each member type in the variant, and the
        // constexpr branches leave just the read call that fits that type.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(SystemConfig.*member)>;
                if constexpr (std::is_same_v<T, bool>)
                    SystemConfig.*member = ini.readBool(section, key, defaults.*member);
                else if constexpr (std::is_same_v<T, int>)
                    SystemConfig.*member = ini.readInteger(section, key, defaults.*member);
                else
                    SystemConfig.*member = ini.readString(section, key, defaults.*member);
            },
            f.field);
    }
    // A speed outside 10 to 600 becomes 200 and is not moved to the nearer limit: 5 and 900 both
    // give 200, while 10 and 600 are kept.
    if (SystemConfig.SendSpeed < 10 || SystemConfig.SendSpeed > 600)
        SystemConfig.SendSpeed = 200;

    auto flag = [&](const vq::IniKey &k) {
        return ini.readBool(k.sectionName(), k.keyName(), toNumber(k.defText(), 0) != 0);
    };
    auto text = [&](const vq::IniKey &k) { return ini.readString(k.sectionName(), k.keyName(), k.defText()); };
    ::AutoUpdate = flag(SystemIni::AutoUpdate);
    ::UpdateCardByMobile = text(SystemIni::UpdateCardByMobile);
    ::UpdateCardByName = text(SystemIni::UpdateCardByName);
    ::UpdateCardSame = flag(SystemIni::UpdateCardSame);
}

// Writes the whole record and the four separate values in a single update. The password member is
// written as an empty string, so a value stored earlier is overwritten too.
void SaveSystemSettings()
{
    vq::IniFile file(SystemIniFileName());
    const QString section = str(kSystemSection);
    const bool saved = file.update([&](vq::IniDocument &ini) {
        for (const SystemField &f : kSystemFields) {
            const QString key = str(f.writeKey);
            std::visit(
                [&](auto member) {
                    using T = std::remove_reference_t<decltype(SystemConfig.*member)>;
                    if constexpr (std::is_same_v<T, bool>)
                        ini.writeBool(section, key, SystemConfig.*member);
                    else if constexpr (std::is_same_v<T, int>)
                        ini.writeInteger(section, key, SystemConfig.*member);
                    else if (member == &TSystem::sSysPass)
                        ini.writeString(section, key, QString()); // the desktop's password is never stored
                    else
                        ini.writeString(section, key, SystemConfig.*member);
                },
                f.field);
        }
        auto put = [&](const vq::IniKey &k, const QString &v) { ini.writeString(k.sectionName(), k.keyName(), v); };
        auto putFlag = [&](const vq::IniKey &k, bool v) { ini.writeBool(k.sectionName(), k.keyName(), v); };
        putFlag(SystemIni::AutoUpdate, ::AutoUpdate);
        put(SystemIni::UpdateCardByMobile, ::UpdateCardByMobile);
        put(SystemIni::UpdateCardByName, ::UpdateCardByName);
        putFlag(SystemIni::UpdateCardSame, ::UpdateCardSame);
    });
    // After a successful save the file and the memory agree, so DoneSettings may write again even
    // if the first load had failed. After a failed save the flag keeps its old value.
    if (saved)
        g_systemSettingsRead = true;
    else
        qWarning().noquote() << "Could not write" << file.fileName();
}

// Needs AppPath. Without a branding folder the built-in texts and pictures stay. With one, all
// thirteen strings are taken from it, and the client settings may then still replace the three
// addresses.
void LoadBranding()
{
    // The branding folder stands in for the branding library: strings.ini
    // (section "Strings", keys 1 to 13) and the pictures as image files.
    const QString folder = AppPath + u"Resources/"_s;
    if (QFileInfo(folder).isDir()) {
        auto picture = [&](const QString &name) -> QString {
            // The order of the extensions is the order of preference: with both a .ico and a .png
            // present, the .ico is used.
            for (const char16_t *ext : {u".ico", u".png", u".bmp", u".jpg"}) {
                const QString path = folder + name + QString::fromUtf16(ext);
                if (QFileInfo::exists(path))
                    return path;
            }
            return {};
        };
        if (const QString icon = picture(u"MAINICON"_s); !icon.isEmpty())
            MainIconHandle = QIcon(icon);
        if (const QString bmp = picture(u"ABOUTBMP"_s); !bmp.isEmpty())
            AboutBitmapHandle = QImage(bmp);

        const vq::IniDocument strings = vq::IniFile(folder + u"strings.ini"_s).load();
        // Keeping 253 characters leaves room for the closing null in a buffer of 254.
        auto string = [&](int id) {
            // The library's strings were read into a buffer of 254 characters.
            return strings.readString(u"Strings"_s, QString::number(id)).left(253);
        };
        AppTitle = string(1);
        AboutHomepage = string(2);
        AboutTitle = string(3);
        RightsText = string(4);
        HomepageUrl = string(5);
        RegisterUrl = string(6);
        PayUrl = string(7);
        NoticeText = string(8);
        // Only the exact text 1 switches an option on; a different or empty text switches it off.
        ShowRegister = string(9) == u"1"_s;
        WebBroadcast = string(10) == u"1"_s;
        ShowUpdate = string(11) == u"1"_s;
        ShowPay = string(12) == u"1"_s;
        AgentId = string(13);
    }
    // Tested after the strings are read, since string 13 may have changed the agent. For another
    // agent the addresses in the client settings are ignored and the branding's own are kept.
    if (AgentId.toLower() == u"vorqline"_s) {
        const vq::IniDocument ini = vq::IniFile(ClientIniFileName()).load();
        auto url = [&](const vq::IniKey &k, const QString &current) {
            return ini.readString(k.sectionName(), k.keyName(), current);
        };
        HomepageUrl = url(ClientIni::UrlHomepage, HomepageUrl);
        RegisterUrl = url(ClientIni::UrlRegister, RegisterUrl);
        PayUrl = url(ClientIni::UrlPay, PayUrl);
    }
}

// ---------------------------------------------------------------------------
// User names

QString UserNameError(const QString &user)
{
    // Returns an empty string for a usable name, otherwise the text to show. The name becomes a
    // folder below DataPath, and a separator or two dots in it could lead to a different folder.
    if (user.trimmed().isEmpty())
        return u"用户名不能为空。"_s;
    // Rejected and not trimmed silently, so the name in use is the one the user typed.
    if (user.trimmed() != user)
        return u"用户名的开头和结尾不能是空格。"_s;
    const bool control = std::any_of(user.begin(), user.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
    });
    if (control || user.contains(u'/') || user.contains(u'\\') || user.contains(u"..") || user.contains(u']'))
        return u"用户名不能包含“/”、“\\”、“..”、“]”或控制字符。"_s;
    return {};
}

// False means the name was rejected and UserDataPath is unchanged. It is also unchanged when
// EnsureFolder raises FolderError, because the assignment comes after that call.
bool SelectUserDataPath(const QString &user)
{
    if (!IsValidUserName(user))
        return false;
    UserDataPath = EnsureFolder(DataPath + user + u'/');
    return true;
}

// ---------------------------------------------------------------------------
// Password scrambling

QString XorText(const QString &text, const QString &key)
{
    // Without this return, the index below would take a remainder by zero.
    if (key.isEmpty())
        return text;
    // The key repeats along the text and each result keeps its low eight bits. With key k (0x6B),
    // the text AB (0x41, 0x42) gives 0x2A and 0x29. Applying the same key again restores any text
    // whose characters are at most 0xFF.
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(char16_t((text[i].unicode() ^ key[i % key.size()].unicode()) & 0xFF));
    return out;
}

// Writes two digits per character with the low half first: 0x2A becomes A2, not 2A. Only the low
// eight bits of a character are used.
QString HexLowFirst(const QString &text)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const unsigned b = c.unicode() & 0xFF;
        out += QChar(digits[b & 0x0F]);
        out += QChar(digits[b >> 4]);
    }
    return out;
}

// Reverses HexLowFirst and accepts both letter cases: A2 gives 0x0A | (0x02 << 4) = 0x2A. A
// character that is no hex digit counts as 0, and an odd last digit is ignored.
QString HexLowFirstDecode(const QString &text)
{
    auto nibble = [](QChar c) -> unsigned {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        return 0;
    };
    QString out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        out += QChar(char16_t(nibble(text[i]) | (nibble(text[i + 1]) << 4)));
    return out;
}

namespace {
constexpr QChar kGbkMark = u'#'; // never a hex digit, so classic stored texts can't start with it

bool isLatin1(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}
} // namespace

// The password AB for user k becomes A292: XorText gives 0x2A and 0x29, and HexLowFirst writes A2
// and 92. The user name is the key, so the stored text can be read back only with the same name.
QString ScramblePassword(const QString &password, const QString &user)
{
    if (isLatin1(password))
        return HexLowFirst(XorText(password, user));
    // Eight bits per character would lose a Chinese password: scramble its
    // GBK bytes instead, each byte as one character of 0 to 255.
    return kGbkMark + HexLowFirst(XorText(QString::fromLatin1(vq::gbk::encode(password)), user));
}

QString UnscramblePassword(const QString &stored, const QString &user)
{
    // The mark shows that the characters are GBK bytes. toLatin1 turns each character back into
    // one byte before decoding, and the mark itself has to be cut off first because it is not part
    // of the hex text.
    if (stored.startsWith(kGbkMark))
        return vq::gbk::decode(XorText(HexLowFirstDecode(stored.mid(1)), user).toLatin1());
    return XorText(HexLowFirstDecode(stored), user);
}

// ---------------------------------------------------------------------------
// Text helpers

QString ParentPath(const QString &path)
{
    // Cuts at the last backslash: A\B\C gives A\B, and a text without a backslash gives an empty
    // one, which ends the loop in ExpandPathList.
    const qsizetype i = path.lastIndexOf(u'\\');
    return i < 0 ? QString() : path.left(i);
}

// Puts each entry before its parents and leaves out repeats: A\B\C and A\D become A\B\C, A\B, A,
// A\D.
void ExpandPathList(QStringList &list)
{
    QStringList out;
    for (const QString &entry : std::as_const(list)) {
        // Stopping at the first path already listed is enough, because its parents were added
        // together with it.
        for (QString p = entry; !p.isEmpty() && !out.contains(p); p = ParentPath(p))
            out << p;
    }
    list = out;
}

// Replaces each known marker with the value at the same position as its name, so names and values
// must run in parallel. Names match without regard to case, and the first match counts.
QString FillTemplate(const QString &templ, const QStringList &names, const QStringList &values)
{
    // One pass over the template: a value is never searched for markers.
    static const QRegularExpression marker(u"<!--\\$(.*?)-->"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = marker.globalMatch(templ); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        const auto found = std::find_if(names.cbegin(), names.cend(), [&](const QString &n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        // The copy position is not moved, so an unknown marker stays in the output as written,
        // together with the text around it.
        if (found == names.cend())
            continue;
        out += QStringView(templ).mid(last, m.capturedStart() - last);
        // value() gives an empty string when there are fewer values than names.
        out += values.value(found - names.cbegin());
        last = m.capturedEnd();
    }
    out += QStringView(templ).mid(last);
    return out;
}

// Adds the numbers found in the text to the end of the list. Entries already there keep their
// place, and only the added numbers are sorted.
void ExtractMobiles(const QString &text, QStringList &list)
{
    // The numbers as the one reading of written numbers finds them, sorted
    // among themselves.
    QStringList found = vq::ReadMobiles(text).numbers;
    found.sort();
    // A hashed set of what the list holds: a list scan per number would be
    // quadratic in a pasted list of 100,000 numbers.
    QSet<QString> present(list.cbegin(), list.cend());
    for (const QString &n : std::as_const(found)) {
        if (!present.contains(n))
            list << n;
    }
}

// ---------------------------------------------------------------------------
// Comma text

QStringList CommaTextToList(const QString &text)
{
    // Items are separated by a comma or by blanks alone. The text a "b,c", gives three items: a,
    // then b,c, then an empty one for the trailing comma.
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Every character up to and including the space counts as blank, so tabs and line breaks
    // separate items too.
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            // Inside quotes, commas and blanks belong to the item and a doubled quote stands for
            // one. If the closing quote is missing, the item runs to the end of the text.
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // A comma at the start of an item, as in a,,b, ends this loop at once and yields an
            // empty item.
            while (i < n && text[i].unicode() > u' ' && text[i] != u',')
                item += text[i++];
        }
        out << item;
        skipBlanks();
        if (i < n && text[i] == u',') {
            ++i;
            skipBlanks();
            if (i == n)
                out << QString(); // a trailing comma ends with an empty item
        }
    }
    return out;
}

// Writes a form that CommaTextToList reads back to the same items. An empty item is written as two
// quotes, so a list with one empty item differs from an empty list, which gives empty text.
QString ListToCommaText(const QStringList &list)
{
    QStringList parts;
    for (const QString &item : list) {
        // An item is quoted when reading would otherwise split or change it. The item say "hi" has
        // a blank and quotes, so it is written as "say ""hi""".
        const bool quote = item.isEmpty() || std::any_of(item.begin(), item.end(), [](QChar c) {
            return c.unicode() <= u' ' || c == u',' || c == u'"';
        });
        if (quote)
            parts << u'"' + QString(item).replace(u"\""_s, u"\"\""_s) + u'"';
        else
            parts << item;
    }
    return parts.join(u',');
}
