// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerBox.h"

#include "ui_Base.h"
#include "ut_Base.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const QString &, qint64)> g_step;

// While alive, the user's input (clicks, keys, a window's close) reaches
// only `only` and its children; the rest of the program keeps painting and
// serving its timers.
class InputOnlyTo : public QObject
{
public:
    explicit InputOnlyTo(QWidget &only) : m_only(only) { qApp->installEventFilter(this); }
    ~InputOnlyTo() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Shortcut: // a menu's or a button's keys, sent by the program on the user's keys
        case QEvent::ShortcutOverride:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::Close:
            if (!event->spontaneous()) // the program's own doing, not the user's
                return false;
            break;
        default:
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == &m_only || m_only.isAncestorOf(widget)))
            return false;
        if (!widget && qobject_cast<QWindow *>(watched) && qobject_cast<QWindow *>(watched) == m_only.windowHandle())
            return false;
        event->ignore();
        return true;
    }

private:
    QWidget &m_only;
};

} // namespace

bool WorkerRun::Stopping() const
{
    return stop || vq::WorkersStopping();
}

bool WorkerRun::StepOn()
{
    if (g_step)
        g_step(name, done.load());
    return !Stopping();
}

void SetWorkerStep(std::function<void(const QString &name, qint64 done)> step)
{
    g_step = std::move(step);
}

bool RunOnWorkerWithBox(const WorkerBoxText &text, const std::function<void(WorkerRun &)> &work)
{
    auto run = std::make_shared<WorkerRun>();
    run->name = text.objectName;
    run->total = text.total;
    auto body = [run, work] {
        try {
            work(*run);
        } catch (...) {
            run->error = std::current_exception();
        }
        run->ended = true;
        run->ended.notify_all();
    };
    if (!TUTParasiticThread::Create({body}, {}, true)) {
        TellWorkerNotStarted(); // nothing done, as after 停止
        return false;
    }
    const auto bounded = [](qint64 n) { return int(std::clamp<qint64>(n, 0, INT_MAX)); };
    QProgressDialog box(text.figure(0, text.total), u"停止"_s, 0, std::max(bounded(text.total), 1));
    box.setObjectName(text.objectName);
    box.setWindowTitle(text.title);
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(300);
    box.setAutoClose(false);
    box.setAutoReset(false);
    QObject::connect(&box, &QProgressDialog::canceled, &box, [&] { run->stop = true; });
    InputOnlyTo input(box);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (run->ended) {
            loop.quit();
            return;
        }
        if (!run->stop) {
            const qint64 done = run->done.load(), total = run->total.load();
            box.setLabelText(text.figure(done, total));
            box.setMaximum(std::max(bounded(total), 1));
            box.setValue(bounded(done));
        }
    });
    poll.start();
    if (!run->ended)
        loop.exec();
    poll.stop();
    if (!run->ended) {
        // the loop was ended from outside (the program quits): the work
        // writes into its caller's frame, so it ends before the frame does
        run->stop = true;
        run->ended.wait(false);
    }
    if (run->error)
        std::rethrow_exception(run->error);
    return !run->Stopping();
}

void ReleaseOnWorker(const std::function<void()> &release)
{
    if (!TUTParasiticThread::Create({release}, {}, false))
        release();
}
