// SPDX-License-Identifier: GPL-3.0-or-later
// The checks the SMS and MMS send buttons share, in their fixed order.
#include "SmsSenderPrivate.h"

#include "ReceiverTree.h"
#include "ui_Base.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vq::compose {

bool HoldsRefusedCharacters(const QString &text)
{
    // One match anywhere is enough to refuse; an empty text passes.
    static const QRegularExpression special(u"['\"\\[\\]]"_s);
    return text.contains(special);
}

std::unique_ptr<NetRetryWatch> ShowRetryWaits(QPointer<QLabel> line)
{
    return std::make_unique<NetRetryWatch>([line](int attempt, const QString &) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [line, text = NetRetryWatch::WaitingText(attempt)] {
                // Tested when the queued call runs on the application object's thread, as the
                // label may be gone by then.
                if (line)
                    line->setText(text);
            },
            Qt::QueuedConnection);
    });
}

// Returns true only once guards.start() has succeeded, and the button then stays disabled: for the
// SMS page, JobEnded enables it again. A refusal after the confirmation enables it at once.
bool RunSendGuards(const SendGuards &guards)
{
    if (!ShowConfirmBox(guards.confirm, guards.caption))
        return false;
    guards.button->setEnabled(false);
    if (guards.begin)
        guards.begin();
    auto refuse = [&](const QString &message, const QString &caption) {
        // An empty message refuses without a box, for steps where the user has just said no or
        // been told the cause.
        if (!message.isEmpty())
            ShowInfoBox(message, caption);
        guards.button->setEnabled(true);
        return false;
    };
    if (ConnectState != u"联机"_s)
        return refuse(u"离线状态下不能发送短信"_s, guards.caption);
    const QStringList numbers = guards.receivers();
    if (numbers.isEmpty())
        return refuse(u"没有填写接收号码"_s, guards.caption);
    if (guards.pageChecks) {
        // nullopt lets the send go on; a set but empty string, as after a No to the timed-send
        // question, still refuses, silently.
        if (const std::optional<QString> refusal = guards.pageChecks())
            return refuse(*refusal, guards.caption);
    }
    if (!ConfirmInvalidNumbers(numbers))
        return refuse(QString(), guards.caption);
    try {
        if (!guards.start())
            return refuse(QString(), guards.caption);
    } catch (const std::exception &e) {
        // The SMS page's start has already put this text in the status bar before rethrowing.
        return refuse(QString::fromUtf8(e.what()), guards.startErrorCaption);
    }
    return true;
}

} // namespace vq::compose
