// SPDX-License-Identifier: GPL-3.0-or-later
// A send path running in a process of its own, for the tests that kill a job
// mid-way (SIGKILL from outside, or a crash point named by VQ_CRASH_AT):
//   SmsPageJob <program folder> <service port> <count> [--path P] [--batch N] [--resume]
// Paths:
//   many       the SMS page sends N numbers one-to-many (the default); with
//              --batch N the page's speed setting makes batches of N
//   one        the SMS page sends N numbers one-to-one
//   scheduled  the scheduled-message poller and its automatic sender post the
//              rows of "SMS记录表"; the first start inserts N rows
// With --resume it starts again as the program would after a kill: the SMS
// page takes the offer of the interrupted job and sends what it put back;
// the scheduled sender takes back its rows and posts whatever is left. The
// process ends when the job has ended (exit code 0).
#include "../SmsPageSetup.h"
#include "ProgramFolder.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_DBThread.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

const QString Text = u"会议通知\n明天九点"_s;

bool wait(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

int count(const QString &sql)
{
    QStringList values;
    vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(sql, {&values});
    return values.value(0).toInt();
}

int runPage(const QStringList &numbers, bool oneToOne, bool resume)
{
    if (resume)
        vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer of the interrupted job
    TVqSmsSender page;
    page.show();
    if (resume) {
        // No offer (the job had ended) leaves nothing to send.
        if (!wait([&] { return page.ui->m_Content->toPlainText() == Text; }, 1500))
            return 0;
        if (page.PanelText(3) == u"0"_s)
            return 0;
    } else {
        page.ExtractReceivers(numbers.join(u'\n'));
        if (!wait([&] { return page.PanelText(3) == QString::number(numbers.size()); }))
            return 3;
        page.ui->m_Content->setPlainText(Text);
    }
    (oneToOne ? page.ui->rb_OneToOne : page.ui->rb_OneToMore)->setChecked(true);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    page.ui->b_Send->click();
    wait([&] { return !page.JobRunning() && page.ui->b_Send->isEnabled(); });
    return 0;
}

int runScheduled(const QStringList &numbers, bool resume)
{
    if (!resume) {
        auto db = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        for (const QString &m : numbers)
            db->ExecuteNonQuery(u"insert into SMS记录表(手机号码, 发送内容, 定时时间, 提醒类型) values('%1', '生日快乐', '', '生日提醒')"_s.arg(m));
    }
    vq::db::TDBThread poller(u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s);
    poller.PollInterval = 50;
    poller.Start();
    const bool done = wait([] { return count(u"select count(*) from SMS记录表 where 处理状态 <> 2"_s) == 0; });
    poller.Stop();
    return done ? 0 : 4;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    vq::platform::setProgramFolder(args[1]);
    vq::test::SetUpSmsPageWorld(args[1], args[2].toInt());
    // The scheduled sender aims the transport at the service host itself.
    ServerHost = u"127.0.0.1"_s;
    ServerPort = args[2];
    SystemConfig.bAutoShowStats = false;
    const QString path = args.contains(u"--path"_s) ? args.value(args.indexOf(u"--path"_s) + 1) : u"many"_s;
    if (args.contains(u"--batch"_s)) {
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = args.value(args.indexOf(u"--batch"_s) + 1).toInt();
    }
    const bool resume = args.contains(u"--resume"_s);

    QStringList numbers;
    for (int i = 0; i < args[3].toInt(); ++i)
        numbers.append(QString::number(13800000000LL + i));
    if (path == u"many"_s || path == u"one"_s)
        return runPage(numbers, path == u"one"_s, resume);
    if (path == u"scheduled"_s)
        return runScheduled(numbers, resume);
    return 2;
}
