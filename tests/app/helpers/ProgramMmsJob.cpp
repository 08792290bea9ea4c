// SPDX-License-Identifier: GPL-3.0-or-later
// The program as main() runs it, in the program folder given by "--root DIR",
// with a hand that works its MMS page once the login has put it on the
// screen: it brings the "彩信" tab to the front, chooses the package PACKAGE
// (its subject the file's name), pastes N numbers from FIRST on through the
// receiver menu and presses "发送彩信". The MMS job's tests kill this
// process while a call is out, or have it kill itself at a crash point
// (VQ_CRASH_AT). Arguments: --root DIR PACKAGE N FIRST.
#include "ShellMain.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_GlobalData.h"
#include "ut_MmsClient.h"
#include "ut_Vorqline.h"

#include "ProgramFolder.h"
#include "ProgramHand.h"
#include "../../support/Named.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

enum class Step { WaitForPage, WaitForReceivers, Sending };

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = vq::platform::initProgramFolder(QApplication::arguments());
    const QString package = args.value(1);
    const int count = args.value(2).toInt();
    const qint64 first = args.value(3).toLongLong();
    if (package.isEmpty() || count <= 0 || first <= 0)
        return 2;

    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(QString::number(first + i));

    // The hand: polls, because the page appears inside the main window's
    // creation and the paste ends on a worker.
    Step step = Step::WaitForPage;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, &app, [&] {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page || !page->isVisible() || QApplication::activeModalWidget())
            return;
        TVqMmsSender *mms = page->MmsPage();
        switch (step) {
        case Step::WaitForPage: {
            auto *tabs = vq::test::nearestChild<QTabWidget>(page, u"pg_Main"_s);
            tabs->setCurrentWidget(vq::test::nearestChild<QWidget>(page, u"tab_Mms"_s));
            mms->SetMmsPackage(package, QFileInfo(package).completeBaseName(), false);
            QApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
            vq::test::nearestChild<QAction>(mms, u"mi_MmsPast"_s)->trigger();
            step = Step::WaitForReceivers;
            break;
        }
        case Step::WaitForReceivers:
            if (mms->MmsSender()->GetSection(SMmsMobiles)->size() != count)
                return;
            vq::PushMessageBoxAnswer(QMessageBox::Yes); // the confirmation
            step = Step::Sending;
            vq::test::PressSend(vq::test::nearestChild<QPushButton>(mms, u"b_MmsSender"_s), hand);
            break;
        case Step::Sending:
            break;
        }
    });
    hand.start(20);

    return vq::test::RunProgramToItsEnd();
}
