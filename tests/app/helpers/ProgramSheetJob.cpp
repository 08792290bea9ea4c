// SPDX-License-Identifier: GPL-3.0-or-later
// The program as main() runs it, in the program folder given by "--root DIR",
// with a hand that works its sheet sender ("一对一短信文件发送") once the
// login has put the main window on the screen: it opens the form, imports
// the sheet SHEET (从文件中导入), takes its first column for the numbers and
// its second for each receiver's text, and presses "发送短信". The sheet
// job's test kills this process while a message is in flight.
// Arguments: --root DIR SHEET.
#include "ShellMain.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MainForm.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include "ProgramFolder.h"
#include "ProgramHand.h"
#include "../../support/Named.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

enum class Step { WaitForMain, WaitForForm, Reading, Sending };

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = vq::platform::initProgramFolder(QApplication::arguments());
    const QString sheet = args.value(1);
    if (sheet.isEmpty())
        return 2;

    // The hand: polls, because the main window appears inside the login and
    // the form is modal (its own loop runs the hand's next steps).
    Step step = Step::WaitForMain;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, &app, [&] {
        switch (step) {
        case Step::WaitForMain: {
            QWidget *main = ::VqMainForm;
            if (!main || !main->isVisible() || QApplication::activeModalWidget())
                return;
            step = Step::WaitForForm;
            // opened from the event loop: the form's own loop runs meanwhile
            QTimer::singleShot(0, main, [main] {
                vq::test::nearestChild<QAction>(main, u"ActionExcelSms"_s)->trigger();
            });
            break;
        }
        case Step::WaitForForm: {
            auto *form = dynamic_cast<TVqFormExcel *>(QApplication::activeModalWidget());
            if (!form)
                return;
            vq::PushFileDialogAnswer(sheet);
            vq::test::nearestChild<QPushButton>(form, u"b_Select"_s)->click();
            step = Step::Reading;
            break;
        }
        case Step::Reading: {
            auto *form = dynamic_cast<TVqFormExcel *>(QApplication::activeModalWidget());
            if (!form || form->Reading())
                return;
            vq::test::nearestChild<QComboBox>(form, u"cb_ColumnMobiles"_s)->setCurrentText(u"F1"_s);
            vq::test::nearestChild<QComboBox>(form, u"cb_ColumConents"_s)->setCurrentText(u"F2"_s);
            step = Step::Sending;
            vq::test::PressSend(vq::test::nearestChild<QPushButton>(form, u"b_Send"_s), hand);
            break;
        }
        case Step::Sending:
            break;
        }
    });
    hand.start(20);

    return vq::test::RunProgramToItsEnd();
}
