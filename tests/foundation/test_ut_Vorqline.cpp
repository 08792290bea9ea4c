// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Vorqline.h"

#include "Gbk.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TestProgramFolder.h"
#include "WholeFile.h"
#include "ut_FileDownLoadThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every test starts from the values the program has when it starts.
class SettingsTest : public vq::test::ProgramFolderTest
{
protected:
    // The settings are globals shared by the tests of this process, so each one a test may change
    // is set back here. AppPath comes last and points to the test's own folder, from which the
    // settings files are found.
    void SetUp() override
    {
        SystemConfig = TSystem{};
        ServerHost = DefaultServerHost;
        ServerPort = u"80"_s;
        UseIP = false;
        ServicePath = u"plan/"_s;
        vq::ServiceWebHost = QString();
        CurrentUser = QString();
        RecentUsers.clear();
        MobileField.clear();
        AgentId = u"vorqline"_s;
        ShowRegister = ShowPay = ShowUpdate = WebBroadcast = true;
        AutoUpdate = true;
        UpdateCardByMobile = UpdateCardByName = u"否"_s;
        UpdateCardSame = false;
        BirthdayDay = 1;
        AppPath = folder.path();
    }

    void writeFile(const QString &name, const QString &text)
    {
        // Opening with WriteOnly empties an existing file, so a second call replaces the whole
        // content. The text is encoded as GBK, the encoding of the settings files. A failed open
        // leaves only this helper, not the test.
        QFile f(folder.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vq::gbk::encode(text));
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so a test
    // should look for content and not for its absence.
    QByteArray readFile(const QString &name)
    {
        QFile f(folder.file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    vq::IniFile systemFile() { return vq::IniFile(folder.file(u"vqSystem.Dat"_s)); }
    vq::IniFile clientFile() { return vq::IniFile(folder.file(u"vorqline.ini"_s)); }
};

// Starts in a folder without settings files: the data and temp folders are created and the
// defaults hold. The expected paths are joined without a separator because folder.path() already
// ends with one.
TEST_F(SettingsTest, FirstStartCreatesFoldersAndUsesDefaults)
{
    InitSettings();
    EXPECT_EQ(AppPath, folder.path());
    EXPECT_EQ(DataPath, folder.path() + u"data/"_s);
    EXPECT_EQ(TempPath, folder.path() + u"temp/"_s);
    EXPECT_TRUE(QFileInfo(DataPath).isDir());
    EXPECT_TRUE(QFileInfo(TempPath).isDir());
    // With no saved user the per-user folder is the data folder itself.
    EXPECT_EQ(UserDataPath(), DataPath);
    EXPECT_EQ(ServerHost(), DefaultServerHost);
    EXPECT_EQ(ServerPort(), u"80"_s);
    EXPECT_EQ(ServicePath(), u"plan/"_s);
    // The shared texts read like plain texts where callers use them.
    EXPECT_TRUE(ServerHost == DefaultServerHost);
    EXPECT_EQ(ServicePath + u"api/send.aspx"_s, u"plan/api/send.aspx"_s);
    const QString copy = CurrentUser;
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(LogoPicture, u"loading.jpg"_s);
    EXPECT_EQ(LogoDelay, 5000);
    EXPECT_EQ(SystemConfig.SendSpeed, 200);
    EXPECT_TRUE(SystemConfig.bSetSpeed);
    EXPECT_TRUE(SystemConfig.bAutoShowStats);
    EXPECT_EQ(SystemConfig.iLockWaitTime, 10);
    EXPECT_TRUE(AutoUpdate);
    EXPECT_EQ(ClientIniFileName(), folder.path() + u"vorqline.ini"_s);
    {
        // NetProxy is read under its lock, and the inner block gives the lock back as soon as the
        // checks are done.
        std::lock_guard lock(NetProxyLock);
        EXPECT_EQ(NetProxy.ProxyPort, 808);
        EXPECT_EQ(NetProxy.Host, DefaultServerHost);
        // The port is kept twice, as text in ServerPort and as a number here; both must say 80.
        EXPECT_EQ(NetProxy.Port, 80);
    }
}

// Nothing is changed between start and exit, so the files hold the defaults, and what is checked
// is which keys are written, how they are spelled and in which form.
TEST_F(SettingsTest, ExitWritesEveryStoredKey)
{
    InitSettings();
    DoneSettings();

    const QStringList stored = {
        u"bAutoLogin"_s, u"sSysUser"_s, u"sSysPass"_s, u"bAutoLoginSoft"_s, u"sSoftUser"_s,
        u"sSoftPass"_s, u"bAutoShutDown"_s, u"bAutoRunSoft"_s, u"bAutoMind"_s, u"bAutoLock"_s,
        u"iLockWaitTime"_s, u"bAutoShowStats"_s, u"bAutoClearMobile"_s, u"BAuto"_s, u"bAtUpLoad"_s,
        u"ATUpTime"_s, u"bAtDownLoad"_s, u"ATDownTime"_s, u"SetSpeed"_s, u"SendSpeed"_s, u"UPDATE"_s};
    const vq::IniDocument doc = systemFile().load();
    QStringList keys = doc.keys(u"System"_s);
    // The equal count and the search for each name together prove that the two sets are the same;
    // a surplus key would show only in the count.
    EXPECT_EQ(keys.size(), stored.size()) << keys.join(u',').toStdString();
    for (const QString &k : stored)
        EXPECT_TRUE(keys.contains(k)) << k.toStdString(); // exact letter case as written
    // These fields of the record live in memory and must not reach the file.
    for (const QString &memoryOnly : {u"bAutoSend"_s, u"sBegin"_s, u"sList"_s, u"iStat"_s})
        EXPECT_FALSE(doc.valueExists(u"System"_s, memoryOnly));
    EXPECT_EQ(doc.readString(u"System"_s, u"SendSpeed"_s), u"200"_s);
    EXPECT_EQ(doc.readString(u"System"_s, u"bAutoShowStats"_s), u"1"_s);
    EXPECT_EQ(doc.readString(u"System"_s, u"ATUpTime"_s), u"09:00:00"_s);
    // Lists are compared in order, so the order of the keys in the section is checked as well.
    EXPECT_EQ(doc.keys(u"DATA"_s), (QStringList{u"UpdateCardByMobile"_s, u"UpdateCardByName"_s, u"UpdateCardSame"_s}));

    // GBK with CR LF: "否" is B7 F1.
    const QByteArray raw = readFile(u"vqSystem.Dat"_s);
    EXPECT_TRUE(raw.contains("UpdateCardByMobile=\xB7\xF1\r\n"));
    EXPECT_FALSE(raw.contains("\n\n"));

    EXPECT_TRUE(clientFile().valueExists(u"LOGIN"_s, u"RecentUsers"_s));
    // The default "x" tells an empty value from a missing key: a missing key would give "x", while
    // the stored empty list gives an empty text.
    EXPECT_EQ(clientFile().readString(u"LOGIN"_s, u"RecentUsers"_s, u"x"_s), QString());
}

TEST_F(SettingsTest, SystemRecordRoundTrips)
{
    InitSettings();
    SystemConfig.bAutoLogin = true;
    SystemConfig.sSysUser = u"管理员"_s;
    // A blank and a quotation mark inside the value would show a fault in how values are quoted
    // when written and read.
    SystemConfig.sSoftPass = u"p w\"d"_s;
    SystemConfig.bAuto = true;
    SystemConfig.dtp_DownTime = u"18:30:00"_s;
    SystemConfig.bSetSpeed = false;
    SystemConfig.SendSpeed = 450;
    SystemConfig.iStat = 7;
    AutoUpdate = false;
    UpdateCardByName = u"是"_s;
    UpdateCardSame = true;
    SaveSystemSettings();

    // Setting the globals back to their defaults means that the values checked below can only come
    // from the file.
    SystemConfig = TSystem{};
    AutoUpdate = true;
    UpdateCardByName = u"否"_s;
    UpdateCardSame = false;
    LoadSystemSettings();
    EXPECT_TRUE(SystemConfig.bAutoLogin);
    EXPECT_EQ(SystemConfig.sSysUser, u"管理员"_s);
    EXPECT_EQ(SystemConfig.sSoftPass, u"p w\"d"_s);
    EXPECT_TRUE(SystemConfig.bAuto);
    EXPECT_EQ(SystemConfig.dtp_DownTime, u"18:30:00"_s);
    EXPECT_FALSE(SystemConfig.bSetSpeed);
    EXPECT_EQ(SystemConfig.SendSpeed, 450);
    // The record was saved with 7, but this field is not stored, so after loading it has its
    // default.
    EXPECT_EQ(SystemConfig.iStat, 0); // memory only
    EXPECT_FALSE(AutoUpdate);
    EXPECT_EQ(UpdateCardByName, u"是"_s);
    EXPECT_TRUE(UpdateCardSame);
}

// A start that could not read the system settings (the disk failing for a
// moment) holds defaults: quitting leaves the user's file as it was, byte
// for byte, while a save the user asks for still writes.
TEST_F(SettingsTest, SettingsThatWereNeverReadAreNotWrittenBackAtQuit)
{
    InitSettings();
    // Values other than the defaults go into the file first. If defaults were written at quit, the
    // bytes would differ from `before`.
    SystemConfig.bAutoLogin = true;
    SystemConfig.sSysUser = u"管理员"_s;
    SystemConfig.SendSpeed = 450;
    SaveSystemSettings();
    QFile file(SystemIniFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    SystemConfig = TSystem{};
    // Reading the system file fails with EIO while other access, writing included, goes on as
    // usual (0 means no fault).
    vq::platform::SetFileFault([](const QString &path, vq::platform::FileAccess access) {
        return access == vq::platform::FileAccess::Read && path.endsWith(u"vqSystem.Dat"_s) ? EIO : 0;
    });
    LoadSystemSettings();
    // The fault is lifted before quitting, so a write by DoneSettings could succeed. An unchanged
    // file then means that it chose not to write.
    vq::platform::SetFileFault({});
    // The file says true, so false shows that the load really failed and left the default.
    EXPECT_FALSE(SystemConfig.bAutoLogin);
    DoneSettings();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    SystemConfig.SendSpeed = 300;
    // A save that was asked for writes even though the last load failed; 300 replaces the stored
    // 450.
    SaveSystemSettings();
    EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"SendSpeed"_s), u"300"_s);
}

TEST_F(SettingsTest, SavingTheSystemRecordLosesNoWriteOfAnotherThread)
{
    // A worker writes its keys (the declined update, say) while the main
    // thread saves the record: each key it wrote must still be there.
    InitSettings();
    // Being a constexpr, the count can be used in the thread's lambda without a capture.
    constexpr int writes = 60;
    std::thread worker([] {
        // The worker has its own IniFile object, so nothing in this test but the file name links
        // its writes to the saves on the main thread.
        vq::IniFile file(SystemIniFileName());
        for (int i = 0; i < writes; ++i)
            file.writeString(u"Worker"_s, u"K"_s + QString::number(i), u"1"_s);
    });
    // A save that reads the file and writes it back without holding off the worker would drop a
    // key written in between. Sixty rounds on each side give the two many chances to meet.
    for (int i = 0; i < writes; ++i)
        SaveSystemSettings();
    worker.join();
    EXPECT_EQ(systemFile().keys(u"Worker"_s).size(), writes);
}

TEST_F(SettingsTest, BAutoWrittenInOtherCaseReadsBack)
{
    // Section and key are both in lower case here, while the program writes System and BAuto;
    // names are matched without regard to case.
    writeFile(u"vqSystem.Dat"_s, u"[system]\r\nbauto=1\r\n"_s);
    LoadSystemSettings();
    EXPECT_TRUE(SystemConfig.bAuto);
    SystemConfig.bAuto = false;
    SaveSystemSettings();
    // The count is case-sensitive, so the key must stand there once in the program's spelling.
    EXPECT_EQ(systemFile().keys(u"System"_s).count(u"BAuto"_s), 1);
    // Loading again shows that no old bauto=1 is left to win over the new value.
    LoadSystemSettings();
    EXPECT_FALSE(SystemConfig.bAuto);
}

TEST_F(SettingsTest, SendSpeedOutsideRangeLoadsAs200)
{
    const struct
    {
        const char *stored;
        int loaded;
    } cases[] = {{"9", 200}, {"601", 200}, {"10", 10}, {"600", 600}, {"-5", 200}, {"fast", 200}, {"350", 350}};
    for (const auto &c : cases) {
        writeFile(u"vqSystem.Dat"_s, u"[System]\r\nSendSpeed="_s + QString::fromLatin1(c.stored) + u"\r\n"_s);
        // The record is not reset between the cases, so a bad value must set 200 itself: "-5"
        // follows 600 and must not leave 600 standing.
        LoadSystemSettings();
        EXPECT_EQ(SystemConfig.SendSpeed, c.loaded) << c.stored;
    }
}

// The placeholder text, which asks the user to enter a server address, counts as no host. The port
// stored with it is dropped too: 9999 becomes 80 in the globals, in the file and in NetProxy.
TEST_F(SettingsTest, PlaceholderHostResetsToBuiltInAndIsWrittenBack)
{
    writeFile(u"vorqline.ini"_s, u"[SMS]\r\nHost=请输入服务器地址\r\nPort=9999\r\n"_s);
    InitSettings();
    EXPECT_EQ(ServerHost(), DefaultServerHost);
    EXPECT_EQ(ServerPort(), u"80"_s);
    EXPECT_EQ(clientFile().readString(u"SMS"_s, u"Host"_s), DefaultServerHost);
    EXPECT_EQ(clientFile().readString(u"SMS"_s, u"Port"_s), u"80"_s);
    std::lock_guard lock(NetProxyLock);
    EXPECT_EQ(NetProxy.Host, DefaultServerHost);
    EXPECT_EQ(NetProxy.Port, 80);
}

// Each value differs from its default, so a key that is not read shows up. The quotes around
// ProxyPass are dropped on reading, and WebHost keeps its own port, 8081, beside the service's
// 8080.
TEST_F(SettingsTest, ServiceAddressAndProxyLoad)
{
    writeFile(u"vorqline.ini"_s,
              u"[SMS]\r\nHost=127.0.0.1\r\nPort=8080\r\nUSEIP=1\r\nProxy=true\r\nProxyMode=2\r\n"
              u"ProxyHost=proxy.lan\r\nProxyPort=1080\r\nProxyUser=u\r\nProxyPass=\"p\"\r\n"
              u"ServicePath=svc/\r\nUsername=alice\r\nMobileField=手机号码\r\n"
              u"WebHost=http://127.0.0.1:8081\r\n"_s);
    InitSettings();
    EXPECT_EQ(ServerHost(), u"127.0.0.1"_s);
    EXPECT_EQ(vq::WebHostUrl(), u"http://127.0.0.1:8081"_s);
    EXPECT_EQ(ServerPort(), u"8080"_s);
    EXPECT_TRUE(UseIP);
    EXPECT_TRUE(UseProxy);
    EXPECT_EQ(ServicePath(), u"svc/"_s);
    EXPECT_EQ(CurrentUser(), u"alice"_s);
    EXPECT_EQ(MobileField, u"手机号码"_s);
    EXPECT_EQ(UserDataPath(), DataPath + u"alice/"_s);
    // Loading a saved user also creates that user's folder under the data folder.
    EXPECT_TRUE(QFileInfo(UserDataPath()).isDir());
    // Taken only after the calls into the settings code, which would block here if one of them
    // needed the same lock.
    std::lock_guard lock(NetProxyLock);
    EXPECT_EQ(NetProxy.ProxyMode, 2);
    EXPECT_EQ(NetProxy.ProxyHost, u"proxy.lan"_s);
    EXPECT_EQ(NetProxy.ProxyPort, 1080);
    EXPECT_EQ(NetProxy.ProxyUser, u"u"_s);
    EXPECT_EQ(NetProxy.ProxyPass, u"p"_s);
    EXPECT_EQ(NetProxy.Port, 8080);
}

// A port that cannot be read as a number is replaced in both places, so the text and the number
// agree on 80 and "eighty" does not stay in ServerPort.
TEST_F(SettingsTest, PortThatIsNoNumberCountsAs80)
{
    writeFile(u"vorqline.ini"_s, u"[SMS]\r\nPort=eighty\r\nProxy=TRUE\r\n"_s);
    LoadClientSettings();
    EXPECT_EQ(ServerPort(), u"80"_s);
    EXPECT_FALSE(UseProxy); // only the exact text "true" switches it on
    std::lock_guard lock(NetProxyLock);
    EXPECT_EQ(NetProxy.Port, 80);
}

TEST_F(SettingsTest, ReceiveAndReminderOptionsLoadIndependently)
{
    writeFile(u"vorqline.ini"_s, u"[RECV]\r\nBOX=1\r\nVOICE=0\r\nCONTENT2=稍后回复\r\n"
                                 u"[BIRTHDAY]\r\nDAY=abc\r\nATTIME=08:00:00\r\nTYPE=1\r\n"
                                 u"[HOLIDAY]\r\nADVANCEDAY=3\r\nMOBILES=13800000000,13900000000\r\n"_s);
    LoadClientSettings();
    EXPECT_TRUE(RecvPopup);
    EXPECT_FALSE(RecvSound);
    // The file has no key for this option, so it stays off whatever its neighbours say.
    EXPECT_FALSE(RecvAuto);
    EXPECT_EQ(RecvContent2, u"稍后回复"_s);
    // DAY=abc is no number, so the value is 1.
    EXPECT_EQ(BirthdayDay, 1);
    EXPECT_EQ(BirthdayAtTime, u"08:00:00"_s);
    EXPECT_EQ(BirthdayType, 1);
    EXPECT_EQ(HolidayAdvanceDay, 3);
    // The [HOLIDAY] section gives no time. The default appears, and not the 08:00:00 of the
    // [BIRTHDAY] section.
    EXPECT_EQ(HolidayAtTime, u"09:00:00"_s);
    EXPECT_EQ(HolidayMobiles, u"13800000000,13900000000"_s);

    // The same two keys with their values swapped. Each option must follow its own key, and a
    // second load must be able to switch an option off as well as on.
    writeFile(u"vorqline.ini"_s, u"[RECV]\r\nBOX=0\r\nVOICE=1\r\n"_s);
    LoadClientSettings();
    EXPECT_FALSE(RecvPopup);
    EXPECT_TRUE(RecvSound);
}

// Joined to the data folder, this name would lead out of it. It is dropped as if no user had been
// saved, so the per-user folder is the data folder itself and no subfolder is made.
TEST_F(SettingsTest, UnsafeSavedUserNameIsIgnored)
{
    writeFile(u"vorqline.ini"_s, u"[SMS]\r\nUsername=../../etc\r\n"_s);
    InitSettings();
    EXPECT_EQ(CurrentUser(), QString());
    EXPECT_EQ(UserDataPath(), DataPath);
    EXPECT_EQ(QDir(DataPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(SettingsTest, SelectUserDataPathCreatesTheUsersFolder)
{
    InitSettings();
    EXPECT_TRUE(SelectUserDataPath(u"张三"_s));
    EXPECT_EQ(UserDataPath(), DataPath + u"张三/"_s);
    EXPECT_TRUE(QFileInfo(UserDataPath()).isDir());
    // A refused name returns false and changes nothing: the folder chosen before stays in use.
    EXPECT_FALSE(SelectUserDataPath(u"a/b"_s));
    EXPECT_EQ(UserDataPath(), DataPath + u"张三/"_s);
}

TEST_F(SettingsTest, BrandingFolderOverridesTextsAndSwitches)
{
    // The folder must exist before writeFile can create a file in it.
    QDir().mkpath(folder.file(u"Resources"_s));
    // The switches are 1 or 0 under numbered keys. SetUp turned all four on, so the two found off
    // below were switched off by this load.
    writeFile(u"Resources/strings.ini"_s, u"[Strings]\r\n1=某某短信\r\n9=1\r\n10=0\r\n11=1\r\n13=agent7\r\n"_s);
    writeFile(u"vorqline.ini"_s, u"[URL]\r\nHomepage=http://127.0.0.1/home\r\n"_s);
    InitSettings();
    EXPECT_EQ(AppTitle, u"某某短信"_s);
    EXPECT_TRUE(ShowRegister);
    EXPECT_FALSE(WebBroadcast);
    EXPECT_TRUE(ShowUpdate);
    EXPECT_FALSE(ShowPay); // missing string
    EXPECT_EQ(AgentId, u"agent7"_s);
    // The address is in the file, but the agent id read from the strings is no longer the
    // program's own, so the key is passed over.
    EXPECT_EQ(HomepageUrl, QString()); // an agent's build reads no URL keys
}

TEST_F(SettingsTest, UrlKeysReadForTheOwnBrand)
{
    writeFile(u"vorqline.ini"_s, u"[URL]\r\nHomepage=\"http://127.0.0.1/home\"\r\n"_s);
    // The file has no key for this address, so the value from before the load is kept for
    // comparison: a missing key must leave it as it was.
    const QString pay = PayUrl;
    LoadBranding();
    EXPECT_EQ(HomepageUrl, u"http://127.0.0.1/home"_s);
    EXPECT_EQ(PayUrl, pay);
}

// A folder that cannot be made is named with the cause in the user's words
// (a file of its name in the way, a disk that refuses it), as the send's
// task folder says it.
TEST_F(SettingsTest, AFolderThatCannotBeMadeIsNamedWithTheCause)
{
    // A plain file takes the place of a parent folder, so the first case fails in the real file
    // system, without an injected error.
    writeFile(u"plain"_s, u"x"_s);
    struct Case
    {
        const char *name;
        QString folder;
        int injected; // by the platform's seam, on the folder itself
        QString cause;
    };
    const Case cases[] = {
        {"a file in the way", folder.file(u"plain/sub/"_s), 0, u"已有同名的文件"_s},
        {"a folder that may not be written", folder.file(u"backup/skt/"_s), EACCES, u"没有写入权限"_s},
        {"a full disk", folder.file(u"backup/skt/"_s), ENOSPC, u"磁盘已满"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vq::platform::SetFileFault([&](const QString &path, vq::platform::FileAccess access) {
            // The error is given for the last folder of the path alone, so its parent "backup" can
            // still be made. The path arrives here without the closing slash, which is why it ends
            // with "skt".
            return access == vq::platform::FileAccess::Write && path.endsWith(u"skt"_s) ? c.injected : 0;
        });
        QString message;
        try {
            EnsureFolder(c.folder);
            // ADD_FAILURE records the failure and goes on, so the fault is still lifted below.
            ADD_FAILURE() << "made";
        } catch (const vq::FolderError &e) {
            message = e.message();
        }
        // Lifted before the checks and before `c` goes out of scope, since the callback holds a
        // reference to it.
        vq::platform::SetFileFault({});
        EXPECT_TRUE(message.contains(c.folder)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.cause)) << message.toStdString();
        EXPECT_FALSE(QFileInfo(c.folder).isDir());
    }
    // Backslashes count as separators when the folder is made, but the returned text is the one
    // passed in, unchanged.
    EXPECT_EQ(EnsureFolder(folder.file(u"a\\b\\"_s)), folder.file(u"a\\b\\"_s));
    EXPECT_TRUE(QFileInfo(folder.file(u"a/b"_s)).isDir());
}

TEST(UserNames, RefusesNamesThatEscapeTheirFolderOrSection)
{
    // Refused are empty and blank names, a leading blank, both kinds of slash, two dots in a row,
    // a "]", which would close an INI section header early, and control characters, among them
    // 0x85 beyond ASCII.
    for (const QString &bad : {u""_s, u"  "_s, u" bob"_s, u"a/b"_s, u"a\\b"_s, u".."_s, u"a..b"_s, u"a]b"_s,
                               u"a\tb"_s, u"a\nb"_s, QString(QChar(0x85))})
        EXPECT_FALSE(UserNameError(bad).isEmpty()) << bad.toStdString();
    // A single dot and a blank inside the name are allowed.
    for (const QString &good : {u"bob"_s, u"张三"_s, u"a.b"_s, u"a b"_s, u"user_01"_s})
        EXPECT_TRUE(IsValidUserName(good)) << good.toStdString();
}

// Each character is combined by XOR with the user name, repeated as needed, and written as two hex
// digits, the low one first. For "123" and "ab": 31^61=50 gives "05", 32^62=50 gives "05",
// 33^61=52 gives "25". Both directions are checked.
TEST(Scrambling, StoredFormOfKnownPasswords)
{
    const struct
    {
        QString password, user, stored;
    } cases[] = {
        {u"123"_s, u"ab"_s, u"050525"_s},
        {u"1"_s, u"A"_s, u"07"_s},
        {u"abc"_s, QString(), u"162636"_s}, // no key: the text itself
        {QString(), u"ab"_s, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScramblePassword(c.password, c.user), c.stored) << c.password.toStdString();
        EXPECT_EQ(UnscramblePassword(c.stored, c.user), c.password) << c.stored.toStdString();
    }
}

TEST(Scrambling, DecodeRules)
{
    // The first digit is the low half, so "0a" is A0 and not 0A; letters count the same in either
    // case.
    EXPECT_EQ(HexLowFirstDecode(u"0a"_s), QString(QChar(0xA0)));
    EXPECT_EQ(HexLowFirstDecode(u"0A"_s), QString(QChar(0xA0)));
    EXPECT_EQ(HexLowFirstDecode(u"1"_s), QString());                      // odd last digit ignored
    EXPECT_EQ(HexLowFirstDecode(u"zz41"_s), QString(QChar(0)) + u'\x14'); // other characters count as 0
    // The key of two characters starts again at the third: 61^01=60, 62^02=60, 63^01=62, which
    // reads "``b".
    EXPECT_EQ(XorText(u"abc"_s, u"\x01\x02"_s), u"``b"_s);                // key cycles
    // 0x4E2D keeps only 2D, written low digit first as "D2". The upper half is lost, so text
    // beyond Latin-1 needs another stored form.
    EXPECT_EQ(HexLowFirst(QString(QChar(0x4E2D))), u"D2"_s);               // low 8 bits only
}

TEST(Scrambling, NonLatinPasswordsSurvive)
{
    // One character beyond Latin-1 is enough to change the form, as "é中" shows. The user name used
    // as key is also beyond Latin-1.
    for (const QString &pw : {u"密码123"_s, u"中"_s, u"é中"_s}) {
        const QString stored = ScramblePassword(pw, u"张三"_s);
        // "#" is no hex digit, so it cannot begin a value in the classic form, and the two can be
        // told apart when read.
        EXPECT_TRUE(stored.startsWith(u'#'));
        EXPECT_EQ(UnscramblePassword(stored, u"张三"_s), pw);
    }
    // Latin-1 passwords keep the classic form, readable by older installs.
    const QString latin = u"pässwörd"_s;
    // ä and ö lie below 0x100 and fit in two hex digits, so this password gets no "#".
    EXPECT_EQ(ScramblePassword(latin, u"bob"_s), HexLowFirst(XorText(latin, u"bob"_s)));
    EXPECT_EQ(UnscramblePassword(ScramblePassword(latin, u"bob"_s), u"bob"_s), latin);
}

TEST(ExtractMobiles, FindsNumbersInFreeText)
{
    const struct
    {
        QString text;
        // `before` is what the list holds at the call and `after` what it must hold then. A number
        // is added once even if the text has it twice, as in the first case, where 013812345678
        // loses its leading 0 and equals the second number. New numbers come after the entries
        // already held, and 138... stands before 139... in whichever order the text has them.
        QStringList before, after;
    } cases[] = {
        {u"call 013812345678 or 13812345678"_s, {}, {u"13812345678"_s}},
        {u"x13912345678"_s, {}, {u"13912345678"_s}},          // ends exactly at its 11th digit
        {u"1391234567"_s, {}, {}},                              // too short at the end
        {u"tel:13900000000,13800000000"_s, {}, {u"13800000000"_s, u"13900000000"_s}},
        {u"13800000000"_s, {u"13800000000"_s}, {u"13800000000"_s}}, // already held
        // blanks inside an entry are part of how a number is written
        {u"01012345678 9"_s, {u"z"_s}, {u"z"_s, u"010123456789"_s}},
        {u"+86 138 1234 5679, 139-1234-5670"_s, {}, {u"13812345679"_s, u"13912345670"_s}},
        {u"x139123456789"_s, {}, {}}, // a digit too many: no number inside it
        {u"no numbers"_s, {u"a"_s}, {u"a"_s}},
        {u"１３８１２３４５６７８"_s, {}, {u"13812345678"_s}}, // full-width digits read as plain ones
    };
    for (const auto &c : cases) {
        // ExtractMobiles changes the list it is given, so each case works on a copy.
        QStringList list = c.before;
        ExtractMobiles(c.text, list);
        EXPECT_EQ(list, c.after) << c.text.toStdString();
    }
    // "010" + nine digits is kept whole with its 0, which the rule takes;
    // the "1..." inside it is no number of its own.
    QStringList list;
    ExtractMobiles(u"010123456789"_s, list);
    EXPECT_EQ(list, (QStringList{u"010123456789"_s}));
}

// Names are matched without regard to case, so name fills both $Name and $NAME. A marker with no
// matching name, like $c, stays in the text.
TEST(TextHelpers, TemplatesAndPaths)
{
    EXPECT_EQ(FillTemplate(u"<p><!--$Name--> <!--$NAME--> <!--$age--></p>"_s, {u"name"_s, u"Age"_s},
                           {u"张三"_s, u"30"_s}),
              u"<p>张三 张三 30</p>"_s);
    // a value is put in as it is, never read for markers
    EXPECT_EQ(FillTemplate(u"<!--$a-->|<!--$b-->|<!--$c-->"_s, {u"a"_s, u"b"_s}, {u"<!--$b-->"_s, u"x"_s}),
              u"<!--$b-->|x|<!--$c-->"_s);
    // The part before the last backslash is the parent; a path without one has an empty parent.
    EXPECT_EQ(ParentPath(u"a\\b\\c"_s), u"a\\b"_s);
    EXPECT_EQ(ParentPath(u"abc"_s), QString());
    QStringList paths{u"a\\b\\c"_s, u"a\\d"_s, u"e"_s};
    ExpandPathList(paths);
    // Each path is followed by its parents up to the top. For a\d the parent "a" is already in the
    // list from a\b\c, so it is not added again.
    EXPECT_EQ(paths, (QStringList{u"a\\b\\c"_s, u"a\\b"_s, u"a"_s, u"a\\d"_s, u"e"_s}));
}

TEST(TextHelpers, CommaTextRoundTrips)
{
    const QStringList users{u"bob"_s, u"张 三"_s, u"a,b"_s, u"say \"hi\""_s};
    const QString text = ListToCommaText(users);
    // Entries with a blank, a comma or a quotation mark are put in quotes, and a quotation mark
    // inside is doubled; "bob" needs none.
    EXPECT_EQ(text, u"bob,\"张 三\",\"a,b\",\"say \"\"hi\"\"\""_s);
    EXPECT_EQ(CommaTextToList(text), users);
    // Outside quotes a blank separates entries just as a comma does, which is why a name with a
    // blank has to be quoted when written.
    EXPECT_EQ(CommaTextToList(u"a b,c"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Empty text gives an empty list, not a list with one empty entry.
    EXPECT_EQ(CommaTextToList(QString()), QStringList());
}

} // namespace
