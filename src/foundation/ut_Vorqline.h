// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's settings: the machine-level options record in "vqSystem.Dat",
// the product settings file "vorqline.ini" (one section per user), the
// program's folders, the built-in server list, branding and the process-wide
// values every unit reads directly.
//
// The process-wide values are global (no namespace) under their documented
// names. The few texts that worker threads read while the main thread may
// replace them (service address, current user and password, the per-user
// folder) are vq::SharedText: read them with `ServerHost()` or by converting to
// QString, replace them by assignment.

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace vq {

// A value that one thread may replace while others read it: every read takes
// a copy under the lock.
template<typename T>
class Guarded
{
public:
    Guarded() = default;
    Guarded(T value) : m_value(std::move(value)) {}
    Guarded(const Guarded &) = delete;

    T get() const
    {
        std::lock_guard lock(m_lock);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard lock(m_lock);
        m_value = std::move(value);
    }
    T operator()() const { return get(); }
    operator T() const { return get(); }
    Guarded &operator=(T value)
    {
        set(std::move(value));
        return *this;
    }
    Guarded &operator=(const Guarded &other)
    {
        set(other.get());
        return *this;
    }

private:
    mutable std::mutex m_lock;
    T m_value{};
};
using SharedText = Guarded<QString>;

// A folder could not be created (EnsureFolder).
class FolderError : public std::runtime_error
{
public:
    // `systemError`: the system's error number behind the failure (0: none known).
    explicit FolderError(const QString &path, int systemError = 0);
    QString path;
    int systemError = 0;
    // "无法创建文件夹 '…'：" and the cause in the user's words.
    QString message() const;
};

// One key of a settings file: section, key and the default as stored text.
// `section` is empty for the keys of the per-user sections, whose section is
// the user name.
struct IniKey
{
    QStringView section;
    QStringView key;
    QStringView def;
    QString sectionName() const { return section.toString(); }
    QString keyName() const { return key.toString(); }
    QString defText() const { return def.toString(); }
};

} // namespace vq

// ---------------------------------------------------------------------------
// "vqSystem.Dat": the options record and its companions

struct TSystem
{
    bool bAutoLogin = false;
    QString sSysUser;
    QString sSysPass;
    bool bAutoLoginSoft = false;
    QString sSoftUser;
    QString sSoftPass;
    bool bAutoShutDown = false;
    bool bAutoRunSoft = false;
    bool bAutoMind = false;
    bool bAutoLock = false;
    int iLockWaitTime = 10;
    bool bAutoSend = false; // memory only
    QString sBegin;         // memory only
    QString sList;          // memory only
    int iStat = 0;          // memory only
    bool bAutoShowStats = true;
    bool bAutoClearMobile = true;
    bool bAuto = false;
    bool bAtUpLoad = false;
    QString dtp_UpTime = QStringLiteral("09:00:00");
    bool bAtDownLoad = false;
    QString dtp_DownTime = QStringLiteral("09:00:00");
    bool bSetSpeed = true;
    int SendSpeed = 200;
};

extern TSystem SystemConfig;
extern bool AutoUpdate;             // System UPDATE
extern QString UpdateCardByMobile;  // DATA UpdateCardByMobile, "是" or "否"
extern QString UpdateCardByName;    // DATA UpdateCardByName, "是" or "否"
extern bool UpdateCardSame;         // DATA UpdateCardSame

// ---------------------------------------------------------------------------
// Folders (each with a trailing '/')

extern QString AppPath;
extern QString DataPath;
extern QString TempPath;
extern vq::SharedText UserDataPath;

// ---------------------------------------------------------------------------
// Service address, user and connection

struct THostPort
{
    QString Host;
    QString Port;
    bool useIP = false;
};
extern const THostPort HostPorts[4];
extern const QString DefaultServerHost; // the built-in service host

extern vq::SharedText ServerHost;
extern vq::SharedText ServerPort;
extern std::atomic<bool> UseIP;
extern vq::SharedText ServicePath;
extern vq::SharedText MmsServerAddr;
extern vq::SharedText CurrentUser;
extern vq::SharedText CurrentPassword; // never stored
extern QString ConnectState;           // "联机", "脱机" or empty
extern QString RecentUsers;            // comma text, see CommaTextToList

// The proxy and target record of the HTTP transport. The settings fill it at
// start; whoever touches it holds NetProxyLock.
struct TskNetProxy
{
    int ProxyMode = 0;
    QString ProxyHost;
    int ProxyPort = 808;
    QString ProxyUser;
    QString ProxyPass;
    QString Host;
    int Port = 80;
};
extern TskNetProxy NetProxy;
extern std::mutex NetProxyLock;
extern std::atomic<bool> UseProxy; // shown by the network form; transport decides by ProxyMode

extern QString MobileField;
extern QString DisplayField;
extern QString NameField;
extern QString ImportNameField; // no key and no writer: stays empty

// ---------------------------------------------------------------------------
// Splash, branding and web pages

extern QString LogoPicture;
extern int LogoDelay;
extern QString HomepageUrl;
extern QString RegisterUrl;
extern QString PayUrl;
extern QString GameNotifyUrl;
extern bool ShowRegister;
extern bool ShowPay;
extern bool ShowUpdate;
extern bool WebBroadcast;
extern QString AgentId;
extern QString AppTitle;
extern QString NoticeText;
extern QString AboutHomepage;
extern QString AboutTitle;
extern QString RightsText;
extern QIcon MainIconHandle;
extern QImage AboutBitmapHandle;

// ---------------------------------------------------------------------------
// Receiving, holiday and birthday options

extern bool RecvAuto;
extern bool RecvPopup;
extern bool RecvSound;
extern bool RecvAutoReply;
extern QString RecvContent1;
extern QString RecvContent2;

extern bool HolidayAuto;
extern bool HolidayIsAtTime;
extern QString HolidayAtTime;
extern int HolidayAdvanceDay;
extern QString HolidayMobiles;
extern QString HolidayContent;

extern bool BirthdayAuto;
extern bool BirthdayIsAtTime;
extern int BirthdayAdvanceDay;
extern int BirthdayType;
extern int BirthdayDay;
extern QString BirthdayAtTime;
extern QString BirthdayContent;

// ---------------------------------------------------------------------------
// Account settings from the login reply

extern QString CallerIdStatus;   // "开通", "已开通"
extern QString ShowShortName;    // "是" or "否"
extern QString ShortNameStyle;
extern QString NormalSmsLength;  // "70"
extern QString LongSmsLength;    // "67"
extern QString MaxSmsLength;     // "300"

// ---------------------------------------------------------------------------
// Keys of the two files. Readers and writers everywhere name keys through
// these tables, never by literal.

namespace SystemIni {
using vq::IniKey;
inline constexpr QStringView FileName = u"vqSystem.Dat";
inline constexpr IniKey AutoUpdate{u"System", u"UPDATE", u"1"};
inline constexpr IniKey UpdateCardByMobile{u"DATA", u"UpdateCardByMobile", u"否"};
inline constexpr IniKey UpdateCardByName{u"DATA", u"UpdateCardByName", u"否"};
inline constexpr IniKey UpdateCardSame{u"DATA", u"UpdateCardSame", u"0"};
// The Windows auto-logon values, kept here as settings: this system has no
// auto-logon of its own to switch.
inline constexpr IniKey WinlogonUser{u"Winlogon", u"DefaultUserName", u""};
inline constexpr IniKey WinlogonPassword{u"Winlogon", u"DefaultPassword", u""};
inline constexpr IniKey WinlogonAuto{u"Winlogon", u"AutoAdminLogon", u"0"};
} // namespace SystemIni

namespace ClientIni {
using vq::IniKey;
inline constexpr QStringView FileName = u"vorqline.ini";
inline constexpr IniKey RecentUsers{u"LOGIN", u"RecentUsers", u""};
inline constexpr IniKey Host{u"SMS", u"Host", u""}; // default: DefaultServerHost
inline constexpr IniKey Port{u"SMS", u"Port", u"80"};
inline constexpr IniKey UseIP{u"SMS", u"USEIP", u"0"};
inline constexpr IniKey Proxy{u"SMS", u"Proxy", u"false"};
inline constexpr IniKey ProxyMode{u"SMS", u"ProxyMode", u"0"};
inline constexpr IniKey ProxyHost{u"SMS", u"ProxyHost", u""};
inline constexpr IniKey ProxyPort{u"SMS", u"ProxyPort", u"808"};
inline constexpr IniKey ProxyUser{u"SMS", u"ProxyUser", u""};
inline constexpr IniKey ProxyPass{u"SMS", u"ProxyPass", u""};
inline constexpr IniKey ServicePath{u"SMS", u"ServicePath", u"plan/"};
// "http://host[:port]" of the downloads and the upload service; empty: the
// built-in host.
inline constexpr IniKey WebHost{u"SMS", u"WebHost", u""};
inline constexpr IniKey Username{u"SMS", u"Username", u""};
inline constexpr IniKey MobileField{u"SMS", u"MobileField", u""};
inline constexpr IniKey DisplayField{u"SMS", u"DisplayField", u""};
inline constexpr IniKey NameField{u"SMS", u"NameField", u""};
inline constexpr IniKey ServerIndex{u"SMS", u"index", u"0"};
inline constexpr IniKey IpHost{u"SMS", u"IPHOST", u""};
inline constexpr IniKey IpPort{u"SMS", u"IPPORT", u"9876"};
inline constexpr IniKey IpIndex{u"SMS", u"IPINDEX", u"0"};
inline constexpr IniKey LogoPicture{u"STYLE", u"LogoPicture", u"loading.jpg"};
inline constexpr IniKey LogoDelay{u"STYLE", u"LogoDelay", u"5000"};
inline constexpr IniKey UrlHomepage{u"URL", u"Homepage", u""}; // default: the branding value
inline constexpr IniKey UrlRegister{u"URL", u"Register", u""};
inline constexpr IniKey UrlPay{u"URL", u"Pay", u""};
inline constexpr QStringView UrlSection = u"URL";
inline constexpr IniKey RecvAuto{u"RECV", u"AUTO", u"0"};
inline constexpr IniKey RecvBox{u"RECV", u"BOX", u"0"};
inline constexpr IniKey RecvVoice{u"RECV", u"VOICE", u"0"};
inline constexpr IniKey RecvSms{u"RECV", u"SMS", u"0"};
inline constexpr IniKey RecvContent1{u"RECV", u"CONTENT1", u""};
inline constexpr IniKey RecvContent2{u"RECV", u"CONTENT2", u""};
inline constexpr IniKey HolidayAuto{u"HOLIDAY", u"AUTO", u"0"};
inline constexpr IniKey HolidayIsAtTime{u"HOLIDAY", u"ISATTIME", u"0"};
inline constexpr IniKey HolidayAtTime{u"HOLIDAY", u"ATTIME", u"09:00:00"};
inline constexpr IniKey HolidayAdvanceDay{u"HOLIDAY", u"ADVANCEDAY", u"0"};
inline constexpr IniKey HolidayMobiles{u"HOLIDAY", u"MOBILES", u""};
inline constexpr IniKey HolidayContent{u"HOLIDAY", u"CONTENT", u""};
inline constexpr IniKey HolidayDate{u"HOLIDAY", u"DATE", u"2011-01-01 00:00:01"};
inline constexpr IniKey BirthdayAuto{u"BIRTHDAY", u"AUTO", u"0"};
inline constexpr IniKey BirthdayIsAtTime{u"BIRTHDAY", u"ISATTIME", u"0"};
inline constexpr IniKey BirthdayType{u"BIRTHDAY", u"TYPE", u"0"};
inline constexpr IniKey BirthdayDay{u"BIRTHDAY", u"DAY", u"1"};
inline constexpr IniKey BirthdayAdvanceDay{u"BIRTHDAY", u"ADVANCEDAY", u"0"};
inline constexpr IniKey BirthdayContent{u"BIRTHDAY", u"CONTENT", u""};
inline constexpr IniKey BirthdayAtTime{u"BIRTHDAY", u"ATTime", u"00:00:01"};
inline constexpr IniKey BirthdayDate{u"BIRTHDAY", u"DATE", u"2011"};
inline constexpr IniKey MainWidth{u"MAIN", u"WIDTH", u"1020"};
inline constexpr IniKey MainHeight{u"MAIN", u"HEIGHT", u"700"};
inline constexpr IniKey SkinName{u"skin", u"skinName", u"系统默认.skn"};
inline constexpr IniKey BalanceAlertState{u"提醒设置", u"状态", u"Open"};
inline constexpr IniKey BalanceAlertCount{u"提醒设置", u"短信条数", u"2000"};
inline constexpr IniKey BirthdayRemindState{u"生日提醒", u"状态", u"Close"};
inline constexpr IniKey BirthdayRemindDays{u"生日提醒", u"提前天数", u"0"};
inline constexpr IniKey BirthdayRemindType{u"生日提醒", u"提醒类型", u"0"};
// Keys of the section named after the user.
inline constexpr IniKey UserRemember{u"", u"Remember", u"No"};
inline constexpr IniKey UserPassword{u"", u"Password", u""};
inline constexpr IniKey UserReceiveDate{u"", u"ReceiveDate", u"2009-12-01"};
inline constexpr IniKey UserPraseDate{u"", u"PraseDate", u"2009-12-01"};
} // namespace ClientIni

// ---------------------------------------------------------------------------
// Routines

// AppPath + "vorqline.ini" / "vqSystem.Dat".
QString ClientIniFileName();
QString SystemIniFileName();

// Reads and writes one key of the product settings file. For the per-user
// keys pass the user name as `section`.
QString ReadClientString(const vq::IniKey &key, const QString &section = {});
int ReadClientInteger(const vq::IniKey &key, const QString &section = {});
bool ReadClientBool(const vq::IniKey &key, const QString &section = {});
void WriteClientString(const vq::IniKey &key, const QString &value, const QString &section = {});
void WriteClientInteger(const vq::IniKey &key, int value, const QString &section = {});
void WriteClientBool(const vq::IniKey &key, bool value, const QString &section = {});

// Creates the folder with its missing parents; throws vq::FolderError.
QString EnsureFolder(const QString &path);

// Start-up step: folders, product settings, per-user folder, branding, then
// the system settings. Throws vq::FolderError when a folder can't be made.
void InitSettings();
// Closing step: LOGIN RecentUsers, then the system settings.
void DoneSettings();
// What the user is told when a write of the two settings files failed in
// this run (each file named with its cause; the files themselves stay as
// they were last written whole), or an empty text; taking it clears it, so
// the closing steps say it once.
QString TakeSettingsWriteFailures();

void LoadClientSettings();
void LoadSystemSettings();
void SaveSystemSettings();
void LoadBranding();

// User names become a folder and an INI section: a name holding "/", "\",
// "..", "]" or a control character, or one that is empty or padded with
// blanks, is refused. Returns the message to show, or an empty text.
QString UserNameError(const QString &user);
inline bool IsValidUserName(const QString &user) { return UserNameError(user).isEmpty(); }
// Makes data/<user>/ the per-user folder (created). False (and nothing
// changes) for a name that UserNameError refuses.
bool SelectUserDataPath(const QString &user);

// Remembered-password scrambling.
QString XorText(const QString &text, const QString &key);
QString HexLowFirst(const QString &text);
QString HexLowFirstDecode(const QString &text);
// The stored form of a remembered password for the user, and back. A
// password of characters up to U+00FF keeps the classic form; any other is
// scrambled on its GBK bytes and marked with a leading '#'.
QString ScramblePassword(const QString &password, const QString &user);
QString UnscramblePassword(const QString &stored, const QString &user);

// Text helpers.
QString ParentPath(const QString &path);
void ExpandPathList(QStringList &list);
QString FillTemplate(const QString &templ, const QStringList &names, const QStringList &values);
// Appends the numbers a free text holds (vq::ReadMobiles), sorted, each
// once, none the list holds already.
void ExtractMobiles(const QString &text, QStringList &list);

// Comma text as the recent-user list keeps it: items with blanks, commas or
// quotes stand in double quotes (inner quotes doubled).
QStringList CommaTextToList(const QString &text);
QString ListToCommaText(const QStringList &list);

// ---------------------------------------------------------------------------
// Desktop integration

// Adds or removes the XDG autostart entry that starts the program with the
// session. The entry is replaced whole or left as it was; a failure is
// returned naming the file and the cause in the user's words, empty when
// done.
QString SetAutoRun(bool enable);
// The desktop logs its user in by its own settings; the program keeps only
// the user name and the switch ("Winlogon" of "vqSystem.Dat") and never a
// password: both drop any password an earlier version stored there.
void SetAutoLogon(const QString &user);
void ClearAutoLogon();
// Milliseconds since the session's last input in any application (the X
// screen-saver extension); where the platform can't tell (offscreen,
// Wayland), since the program's own last keyboard or mouse input (since the
// input monitor was installed when there was none).
int IdleMilliseconds();
// Forced power-off: starts `systemctl poweroff` through
// vq::platform::StartOutside; always true.
bool ShutdownComputer();

namespace vq {
// The autostart entry: $XDG_CONFIG_HOME/autostart/vorqline.desktop.
QString AutostartFileName();
// Watches the application's input events for IdleMilliseconds. Main thread,
// once the application object exists; installing twice does nothing.
void InstallInputMonitor();
// Replaces what IdleMilliseconds tells (a test plays minutes of idle time
// without waiting them); an empty function gives the session's idle time
// back. Returns the previous function.
using IdleFunction = std::function<int()>;
IdleFunction SetIdleFunction(IdleFunction function);
} // namespace vq
