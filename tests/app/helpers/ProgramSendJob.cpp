// SPDX-License-Identifier: GPL-3.0-or-later
// The program as main() runs it, in the program folder given by "--root DIR",
// with a hand that works its SMS page once the login has put it on the
// screen: it pastes N numbers through the receiver menu, writes a text and
// presses "发送短信". The send test kills this process while a batch is in
// flight. Arguments: --root DIR, the count of numbers.
#include "ShellMain.h"
#include "db_Base.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include "ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

enum class Step { WaitForPage, WaitForReceivers, Sending };

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = vq::platform::initProgramFolder(QApplication::arguments());
    const int count = args.value(1).toInt();
    if (count <= 0)
        return 2;
    InitSettings();
    vq::db::RegisterEngines();
    QApplication::setApplicationDisplayName(AppTitle);

    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(QString::number(13800000000LL + i));

    // The hand: polls, because the page appears inside the main window's
    // creation and the paste ends on a worker.
    Step step = Step::WaitForPage;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, &app, [&] {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page || !page->isVisible())
            return;
        switch (step) {
        case Step::WaitForPage:
            QApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
            page->ui->N8->trigger();
            step = Step::WaitForReceivers;
            break;
        case Step::WaitForReceivers:
            if (page->PanelText(3) != QString::number(count))
                return;
            page->ui->m_Content->setPlainText(u"会议通知\n明天九点"_s);
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
            page->ui->b_Send->click();
            std::fprintf(stderr, "send pressed\n");
            step = Step::Sending;
            hand.stop();
            break;
        case Step::Sending:
            break;
        }
    });
    hand.start(20);

    const vq::shell::MainRoutineResult result = vq::shell::RunMainRoutine();
    vq::shell::RunClosingSteps(result);
    return result.exitCode;
}
