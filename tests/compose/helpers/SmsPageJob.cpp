// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS page sending a one-to-many job of N numbers in a process of its
// own, for the test that kills a job mid-way: program folder, service port,
// count of numbers. It pastes the numbers, writes a text, presses "发送短信"
// and waits for the end.
#include "../SmsPageSetup.h"
#include "ProgramFolder.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QThread>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    vq::platform::setProgramFolder(args[1]);
    vq::test::SetUpSmsPageWorld(args[1], args[2].toInt());
    SystemConfig.bAutoShowStats = false;

    TVqSmsSender page;
    page.show();
    QStringList numbers;
    for (int i = 0; i < args[3].toInt(); ++i)
        numbers.append(QString::number(13800000000LL + i));
    auto wait = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return done();
    };
    page.ExtractReceivers(numbers.join(u'\n'));
    if (!wait([&] { return page.PanelText(3) == QString::number(numbers.size()); }))
        return 3;
    page.ui->m_Content->setPlainText(u"会议通知\n明天九点"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    page.ui->b_Send->click();
    wait([&] { return !page.JobRunning(); });
    return 0;
}
