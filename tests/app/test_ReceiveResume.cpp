// SPDX-License-Identifier: GPL-3.0-or-later
// A program killed in the middle of an automatic receive: the service has
// handed the messages out (and never hands them out again), the program has
// not stored them yet. The next start in the same folder stores every one
// of them, once, and answers each once.
#include "AutoLoginProgramTest.h"

#include "MainFormTimings.h"
#include "WaitUntil.h"
#include "db_Access.h"
#include "db_Vorqline.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

class ReceiveResumeTest : public vq::test::AutoLoginProgramTest
{
protected:
    void SetUp() override
    {
        // Automatic receiving with automatic answers.
        vq::IniFile ini(folder.file(u"vorqline.ini"_s));
        ini.writeString(u"RECV"_s, u"AUTO"_s, u"1"_s);
        ini.writeString(u"RECV"_s, u"SMS"_s, u"1"_s);
        ini.writeString(u"RECV"_s, u"CONTENT2"_s, u"已收到"_s);
        AutoLoginProgramTest::SetUp();
        m_timings = vq::shell::Timings();
    }

    void TearDown() override
    {
        ShellFixture::TearDown();
        vq::shell::Timings() = m_timings;
    }

    static QStringList column(const QString &sql)
    {
        QStringList values;
        vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(sql, {&values});
        return values;
    }

private:
    vq::shell::MainFormTimings m_timings;
};

TEST_F(ReceiveResumeTest, KilledBeforeStoringTheNextStartStoresAndAnswersEveryMessageOnce)
{
    const QStringList numbers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};
    for (int i = 0; i < numbers.size(); ++i)
        service.addReply(u"tester"_s, numbers[i], u"回复"_s + QString::number(i + 1),
                         u"2026-12-01 10:0%1:00"_s.arg(i));

    QProcess program;
    program.start(QStringLiteral(VQ_PROGRAM_RECEIVE), {u"--root"_s, folder.path()});
    ASSERT_TRUE(program.waitForStarted(vq::test::WaitCeilingMs));
    QByteArray said;
    QElapsedTimer t;
    t.start();
    while (!said.contains("spooled") && t.elapsed() < vq::test::WaitCeilingMs && program.state() == QProcess::Running) {
        program.waitForReadyRead(50);
        said += program.readAllStandardError();
    }
    program.kill(); // SIGKILL: nothing of the program runs after it
    ASSERT_TRUE(program.waitForFinished(vq::test::WaitCeilingMs));
    ASSERT_TRUE(said.contains("spooled")) << said.constData();

    EXPECT_EQ(service.waitingReplies(u"tester"_s), 0) << "the service handed the messages out";
    EXPECT_TRUE(QFileInfo::exists(DataPath + u"tester/RecvSpool.json"_s));

    // The next start, online, with the answers' sender running.
    vq::shell::Timings().pollMs = 40;
    vq::shell::Timings().showMs = 20;
    create();
    ASSERT_TRUE(waitUntil([] { return !QFileInfo::exists(DataPath + u"tester/RecvSpool.json"_s); }));
    EXPECT_EQ(column(u"select 手机号码 from 短信接收表 order by 接收时间"_s), numbers);
    EXPECT_EQ(column(u"select 接收内容 from 短信接收表 order by 接收时间"_s),
              (QStringList{u"回复1"_s, u"回复2"_s, u"回复3"_s}));
    EXPECT_EQ(column(u"select 手机号码 from SMS记录表 where 提醒类型='收信提醒' order by 手机号码"_s), numbers);
    EXPECT_EQ(ReadClientString(ClientIni::UserReceiveDate, u"tester"_s), u"2026-12-01 10:02:00"_s);
    // Each answer reaches the service once.
    ASSERT_TRUE(waitUntil([&] { return service.sentMessages().size() >= 3; }));
    QTest::qWait(200); // no answer is sent twice
    EXPECT_EQ(service.sentMobiles(), numbers);
}

} // namespace
