// SPDX-License-Identifier: GPL-3.0-or-later
// A send path running in a process of its own, for the tests that kill a job
// mid-way (SIGKILL from outside, or a crash point named by VQ_CRASH_AT):
//   SmsPageJob <program folder> <service port> <count> [--path P] [--batch N] [--resume [--cancel]]
// Paths:
//   many       the SMS page sends N numbers one-to-many (the default); with
//              --batch N the page's speed setting makes batches of N
//   one        the SMS page sends N numbers one-to-one
//   sheet      the sheet sender sends a comma-separated sheet of N rows
//   mms        the MMS page sends a one-frame package to N numbers
//   scheduled  the scheduled-message poller and its automatic sender post the
//              rows of "SMS记录表"; the first start inserts N rows
// With --resume it starts again as the program would after a kill: the SMS
// page takes the offer of the interrupted job and sends what it put back;
// the scheduled sender closes the row it was posting and posts whatever is left (a
// one-to-one, sheet or MMS job is not taken up here: its resume data stays
// offered, the MMS job's in its own task, kept package and resume file). With
// --cancel (many, one, sheet)
// the SMS page's offer is answered 取消 and nothing is sent; the process ends
// once the job is let go. Otherwise it ends when the job has ended (exit
// code 0).
#include "../../support/WaitUntil.h"
#include "../SmsPageSetup.h"
#include "ProgramFolder.h"
#include "TmsPackage.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_DBThread.h"
#include "ut_SmsSender.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString Text = u"会议通知\n明天九点"_s;

bool wait(const std::function<bool()> &done, int ms = vq::test::WaitCeilingMs)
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

// The offer of the interrupted job, on the standard output as one line
// "offer: " + its text (CR written "\r"): what the test reads of it.
void printOffer()
{
    for (const auto &box : vq::TakeShownMessageBoxes())
        std::printf("offer: %s\n", qPrintable(QString(box.text).replace(u"\r"_s, u"\\r"_s)));
    std::fflush(stdout);
}

int runPage(const QStringList &numbers, bool oneToOne, bool resume, bool cancel)
{
    if (cancel) {
        vq::PushMessageBoxAnswer(QMessageBox::Cancel);
        TVqSmsSender page;
        page.show();
        // the job let go: its rows never posted, then its resume data, go
        // on a worker
        wait([] { return !vq::TVqSmsLog::ISLogCatchExists(); });
        printOffer();
        return 0;
    }
    if (resume)
        vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer of the interrupted job
    TVqSmsSender page;
    page.show();
    if (resume) {
        // No offer (the job had ended) leaves nothing to send.
        const bool offered = wait([&] { return page.ui->m_Content->toPlainText() == Text; }, 1500);
        printOffer();
        if (!offered)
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

int runSheet(const QString &folder, const QStringList &numbers)
{
    QStringList lines;
    for (const QString &m : numbers)
        lines.append(m + u",您好 "_s + m);
    const QString file = folder + u"客户.csv"_s;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines.join(u"\r\n"_s).toUtf8()) < 0)
        return 3;
    f.close();
    TVqFormExcel form;
    form.show();
    vq::PushFileDialogAnswer(file);
    form.ui->b_Select->click();
    if (!wait([&] { return !form.Reading(); }))
        return 3;
    form.ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form.ui->cb_ColumConents->setCurrentText(u"F2"_s);
    form.ui->b_Send->click();
    wait([&] { return !form.Sending(); });
    return 0;
}

int runMms(const QString &folder, const QStringList &numbers)
{
    const QString work = folder + u"mms.work/"_s;
    QDir().mkpath(work);
    vq::tms::TCxConfig config;
    config[0].cxPlaySeconds = 3;
    config[0].cxTxtFileName = u"1.txt"_s;
    QFile text(work + u"1.txt"_s);
    if (!text.open(QIODevice::WriteOnly) || text.write("hello") < 0)
        return 3;
    text.close();
    vq::tms::SaveConfig(work, config);
    const QString package = folder + u"活动.tms"_s;
    QFile out(package);
    if (!out.open(QIODevice::WriteOnly) || out.write(vq::tms::PackFolder(work, config)) < 0)
        return 3;
    out.close();

    TVqSmsSender sms;
    sms.ui->pg_Main->setCurrentWidget(sms.ui->tab_Mms);
    sms.show();
    TVqMmsSender *page = sms.MmsPage();
    page->SetMmsPackage(package, u"活动"_s, false);
    page->AddReceivers(numbers, QStringList(numbers.size()));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    vq::PushMessageBoxAnswer(QMessageBox::No); // the end question
    page->ui->b_MmsSender->click();
    wait([&] { return !page->JobRunning() && page->ui->b_MmsSender->isEnabled(); });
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
    // What the pages make below the program folder (the MMS page's preview
    // folders, which a kill leaves behind) stays there, not in the working folder.
    vq::test::SetUpSmsPageWorld(vq::platform::programFolder(), args[2].toInt());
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
    const bool cancel = resume && args.contains(u"--cancel"_s);

    QStringList numbers;
    for (int i = 0; i < args[3].toInt(); ++i)
        numbers.append(QString::number(13800000000LL + i));
    const int rc = [&] {
        if (cancel && (path == u"many"_s || path == u"one"_s || path == u"sheet"_s))
            return runPage(numbers, path == u"one"_s, resume, cancel); // the offer answered 取消
        if (resume && path == u"one"_s)
            return 0; // a one-to-one job is not taken up here: it stays offered
        if (path == u"many"_s || path == u"one"_s)
            return runPage(numbers, path == u"one"_s, resume, cancel);
        if (path == u"scheduled"_s)
            return runScheduled(numbers, resume);
        if (resume)
            return 0; // a sheet or MMS job stays offered
        if (path == u"sheet"_s)
            return runSheet(args[1], numbers);
        if (path == u"mms"_s)
            return runMms(args[1], numbers);
        return 2;
    }();
    // A job's worker still runs its last steps after the page saw its end;
    // the process must not tear down what they use under them, as the
    // program does not at its end either.
    if (!vq::WaitForWorkers(vq::test::WaitCeilingMs)) {
        std::fflush(nullptr);
        std::_Exit(5);
    }
    return rc;
}
