// SPDX-License-Identifier: GPL-3.0-or-later
// The program as main() runs it, in the program folder given by "--root DIR",
// with a hand that works its SMS page once the login has put it on the
// screen: it pastes N numbers through the receiver menu, writes a text and
// presses "发送短信". With "--resume" it takes the page's offer of an
// interrupted job instead and presses "发送短信" once the N numbers left are
// back on the page. The send test kills this process while a batch is in
// flight. Arguments: --root DIR, the count of numbers, optionally --resume,
// optionally --from N (the first number; 13800000000 when not given).
#include "ShellMain.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include "ProgramFolder.h"
#include "ProgramHand.h"
#include "../../support/Named.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QPlainTextEdit>


using namespace Qt::StringLiterals;

namespace {

enum class Step { WaitForPage, WaitForReceivers, Sending };
const QString Text = QStringLiteral("会议通知\n明天九点");

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = vq::platform::initProgramFolder(QApplication::arguments());
    const int count = args.value(1).toInt();
    const bool resume = args.contains(u"--resume"_s);
    const qsizetype fromAt = args.indexOf(u"--from"_s);
    const qint64 from = fromAt > 0 ? args.value(fromAt + 1).toLongLong() : 13800000000LL;
    if (count <= 0)
        return 2;

    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(QString::number(from + i));

    // The hand: polls, because the page appears inside the main window's
    // creation and the paste ends on a worker.
    Step step = resume ? Step::WaitForReceivers : Step::WaitForPage;
    if (resume)
        vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer of the interrupted job
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, &app, [&] {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page || !page->isVisible())
            return;
        switch (step) {
        case Step::WaitForPage:
            QApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
            vq::test::nearestChild<QAction>(page, u"N8"_s)->trigger();
            step = Step::WaitForReceivers;
            break;
        case Step::WaitForReceivers:
            if (page->PanelText(3) != QString::number(count))
                return;
            if (!resume)
                vq::test::nearestChild<QPlainTextEdit>(page, u"m_Content"_s)->setPlainText(Text);
            else if (vq::test::nearestChild<QPlainTextEdit>(page, u"m_Content"_s)->toPlainText() != Text)
                return; // the offered job's text is not back yet
            vq::PushMessageBoxAnswer(QMessageBox::Yes); // the confirmation
            step = Step::Sending;
            vq::test::PressSend(vq::test::nearestChild<QPushButton>(page, u"b_Send"_s), hand);
            break;
        case Step::Sending:
            break;
        }
    });
    hand.start(20);

    return vq::test::RunProgramToItsEnd();
}
