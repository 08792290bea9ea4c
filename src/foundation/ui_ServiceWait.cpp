// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_ServiceWait.h"

#include "ut_Base.h"
#include "ut_Vorqnet.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The modal window that was active when each running wait began, innermost
// last.
std::vector<QPointer<QWidget>> g_modalAtWait;

// A modal window opened while the innermost wait runs (a timer's message box,
// the screen lock) must take input: the wait cannot end before that window's
// own loop has, so blocking it would hold the program for good.
bool reachesWindowOpenedWhileWaiting(QObject *receiver)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || g_modalAtWait.empty() || modal == g_modalAtWait.back())
        return false;
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget) {
        auto *window = qobject_cast<QWindow *>(receiver);
        return window && modal->windowHandle() == window;
    }
    // Also the pop-ups of that window (a combo box's list, a menu).
    QWidget *window = widget->window();
    while (window != modal && window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window == modal;
}

// Drops the user's input to every object of the program while installed.
class InputBlocker : public QObject
{
public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (reachesWindowOpenedWhileWaiting(receiver))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // Only the window system's close (the title bar, Alt+F4): the
            // program itself may still close its windows.
            if (event->spontaneous()) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
};

int g_depth = 0;
InputBlocker *g_blocker = nullptr;

struct WaitState
{
    std::atomic<bool> done{false};
    std::exception_ptr error;
    QEventLoop *loop = nullptr; // main thread only
};

// Installs the blocker and the busy cursor for the outermost wait.
class WaitScope
{
public:
    WaitScope()
    {
        g_modalAtWait.emplace_back(QApplication::activeModalWidget());
        if (g_depth++ == 0) {
            g_blocker = new InputBlocker;
            qApp->installEventFilter(g_blocker);
            QApplication::setOverrideCursor(Qt::BusyCursor);
        }
    }
    ~WaitScope()
    {
        g_modalAtWait.pop_back();
        if (--g_depth == 0) {
            QApplication::restoreOverrideCursor();
            qApp->removeEventFilter(g_blocker);
            delete g_blocker;
            g_blocker = nullptr;
        }
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

} // namespace

namespace vq {

bool RunWithoutFreezing(const std::function<void()> &work)
{
    Q_ASSERT(IsMainThread());
    auto state = std::make_shared<WaitState>();
    TMethod method = [state, work] {
        try {
            work();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        // Wakes the waiting loop; qApp outlives every wait.
        QMetaObject::invokeMethod(
            qApp,
            [state] {
                if (state->loop)
                    state->loop->quit();
            },
            Qt::QueuedConnection);
    };
    WaitScope scope;
    if (!TUTParasiticThread::Create({method}, {}))
        return false;
    QEventLoop loop;
    state->loop = &loop;
    while (!state->done)
        loop.exec();
    state->loop = nullptr;
    if (state->error)
        std::rethrow_exception(state->error);
    return true;
}

bool WaitingForWork() { return g_depth > 0; }

NameValueList InvokeServiceWaiting(const QString &page, const NameValueList &request)
{
    NameValueList reply;
    const bool ran = RunWithoutFreezing([&] {
        TUTHttpClient hc;
        TVqSmsClient client(&hc);
        client.InvokeService(page, request, reply);
    });
    if (!ran) {
        reply.setValue(u"result"_s, u"-1"_s);
        reply.setValue(u"description"_s, WorkersStopping() ? u"程序正在退出"_s : WorkerNotStartedText());
    }
    return reply;
}

} // namespace vq
