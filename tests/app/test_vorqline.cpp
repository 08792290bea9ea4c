// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up and closing steps, run by the program itself.
#include "Gbk.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ProgramTest : public vq::test::ProgramFolderTest
{
protected:
    // Starts the built program as a separate process on this test's folder and returns its exit
    // code. A timeout or a crash gives -1, so a caller that expects 0 fails on either.
    int run()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the windows open without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VQ_APP_BINARY), {u"--root"_s, folder.path(), u"--exit-after-start"_s});
        if (!p.waitForFinished(vq::test::WaitCeilingMs)) {
            p.kill();
            // Waits for the killed process to be gone before `p` is destroyed.
            p.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        // After a crash exitCode() means nothing, so only a normal exit passes it on.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(ProgramTest, FirstStartMakesTheFoldersAndExitWritesTheSettings)
{
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(QFileInfo(folder.file(u"data"_s)).isDir());
    EXPECT_TRUE(QFileInfo(folder.file(u"temp"_s)).isDir());
    vq::IniFile dat(folder.file(u"vqSystem.Dat"_s));
    // An exact count: a key added to or dropped from this section must change it too.
    EXPECT_EQ(dat.keys(u"System"_s).size(), 21);
    EXPECT_EQ(dat.readString(u"System"_s, u"SendSpeed"_s), u"200"_s);
    EXPECT_TRUE(vq::IniFile(folder.file(u"vorqline.ini"_s)).valueExists(u"LOGIN"_s, u"RecentUsers"_s));
}

TEST_F(ProgramTest, SavedUserGetsItsFolderAndSettingsSurvive)
{
    // The settings must be on disk before run(), as the program is a process of its own and shares
    // only the folder.
    vq::IniFile ini(folder.file(u"vorqline.ini"_s));
    ini.writeString(u"SMS"_s, u"Username"_s, u"张三"_s);
    ini.writeString(u"LOGIN"_s, u"RecentUsers"_s, u"张三,bob"_s);
    vq::IniFile dat(folder.file(u"vqSystem.Dat"_s));
    dat.writeString(u"System"_s, u"SendSpeed"_s, u"601"_s);
    dat.writeString(u"System"_s, u"iLockWaitTime"_s, u"25"_s);

    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(QFileInfo(folder.file(u"data/张三"_s)).isDir());
    // The stored 601 is not kept: it comes back as 200, the value a first start writes, while the
    // lock time of 25 stays.
    EXPECT_EQ(dat.readString(u"System"_s, u"SendSpeed"_s), u"200"_s);
    EXPECT_EQ(dat.readString(u"System"_s, u"iLockWaitTime"_s), u"25"_s);
    EXPECT_EQ(ini.readString(u"LOGIN"_s, u"RecentUsers"_s), u"张三,bob"_s);
    // Read as raw bytes, without the Text flag, so that the GBK encoding and the CRLF line end are
    // checked too.
    QFile raw(folder.file(u"vorqline.ini"_s));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains(vq::gbk::encode(u"Username=张三\r\n"_s)));
}

} // namespace
