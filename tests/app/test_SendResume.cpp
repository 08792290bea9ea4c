// SPDX-License-Identifier: GPL-3.0-or-later
// A crash in the middle of a large send: the program, started in its folder
// with automatic login, sends 5,000 numbers from its SMS page and is killed
// while the service holds a batch. The next start in the same folder offers
// the job again; taking the offer sends the rest, so that every number
// reaches the service and only the batch in flight reaches it twice.
#include "../shell/ShellFixture.h"

#include "RecordWindows.h"
#include "ui_CardListBrowser.h"
#include "ui_SmsSender.h"
#include "ui_ui_SmsSender.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <set>

using namespace Qt::StringLiterals;

namespace {

constexpr int Total = 5000;
constexpr int Batch = 200; // the page's batch size when no speed is set
constexpr int Held = 8;    // the batch whose answer never comes

QStringList numbers(int from, int count)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(QString::number(13800000000LL + i));
    return list;
}

class SendResumeTest : public vq::test::ShellFixture
{
protected:
    void SetUp() override
    {
        // The folder as an installed program has it: the shipped files, and
        // the settings that log "tester" in at start without the dialog.
        vq::platform::seedFolder(vq::test::sourceResources(), folder.path());
        vq::IniFile dat(folder.file(u"vqSystem.Dat"_s));
        dat.writeString(u"System"_s, u"bAutoLoginSoft"_s, u"1"_s);
        dat.writeString(u"System"_s, u"sSoftUser"_s, u"tester"_s);
        dat.writeString(u"System"_s, u"sSoftPass"_s, u"secret"_s);
        dat.writeString(u"System"_s, u"bAutoShowStats"_s, u"0"_s);
        ShellFixture::SetUp();
        service.addAccount(u"tester"_s, u"secret"_s, 1000000);
        vq::shell::RegisterRecordWindows();
    }

    // Starts the program in the folder and kills it once the service has
    // taken the batch it will never answer; gives that batch's numbers.
    QStringList runAndKillDuringBatch()
    {
        service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::slow(0, Held - 1));
        service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::holdReply());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VQ_PROGRAM_SEND_JOB), {u"--root"_s, folder.path(), QString::number(Total)});
        EXPECT_TRUE(program.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (service.requests(u"api/send.aspx"_s).size() < Held && t.elapsed() < 40000
               && program.state() == QProcess::Running)
            QThread::msleep(5);
        program.kill(); // SIGKILL: nothing of the program runs after it
        EXPECT_TRUE(program.waitForFinished(5000));
        service.releaseHangs();
        const auto posted = service.requests(u"api/send.aspx"_s);
        if (posted.size() != Held) {
            ADD_FAILURE() << "the program posted " << posted.size() << " batches before the kill";
            return {};
        }
        return posted.last().field(u"mobiles"_s).split(u',');
    }

    static QStringList column(const QString &sql)
    {
        QStringList values;
        auto db = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(sql, {&values});
        return values;
    }
};

TEST_F(SendResumeTest, KilledSendIsOfferedAtTheNextStartAndEveryNumberArrives)
{
    const QStringList all = numbers(0, Total);
    const QStringList inFlight = runAndKillDuringBatch();
    ASSERT_EQ(inFlight, all.mid((Held - 1) * Batch, Batch));
    ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the killed job left no resume point";

    // The next start: the page that the login puts on the screen asks.
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    TVqMainForm *w = create();
    w->show();
    const QString rest = QString::number(Total - (Held - 1) * Batch);
    ASSERT_TRUE(waitUntil([&] { return VqSmsSender && VqSmsSender->PanelText(3) == rest; }, 20000))
        << "receivers on the page: " << (VqSmsSender ? VqSmsSender->PanelText(3).toStdString() : "no page");
    TVqSmsSender *page = VqSmsSender.data();
    QStringList asked;
    for (const auto &box : vq::TakeShownMessageBoxes())
        asked.append(box.text);
    EXPECT_EQ(asked, QStringList{u"由于上一次意外退出,发送任务没有正常结束,是否重新加载此项任务?"_s});
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"会议通知\n明天九点"_s);
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), all.mid((Held - 1) * Batch));
    // What the service answered before the kill is in the log; the batch in
    // flight is not.
    EXPECT_EQ(column(u"select 手机号码 from 短信发送表"_s), all.mid(0, (Held - 1) * Batch));

    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }, 30000));
    EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists()) << "a finished job is not offered again";

    std::multiset<QString> reached;
    for (const auto &m : service.sentMessages())
        reached.insert(m.mobile);
    const std::set<QString> twice(inFlight.cbegin(), inFlight.cend());
    int lost = 0, repeated = 0;
    for (const QString &m : all) {
        const size_t times = reached.count(m);
        lost += times == 0;
        repeated += times != (twice.count(m) ? 2u : 1u);
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(repeated, 0) << "a number reached the service a wrong number of times";
    EXPECT_EQ(reached.size(), size_t(Total + Batch));
    EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{QString::number(Total)});

    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
