// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Base.h"

#include "Gbk.h"
#include "ProgramFolder.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

struct HandOff
{
    std::function<void()> call;
    bool done = false;
    bool cancelled = false;
    std::exception_ptr error;
};

// One lock for the registry and the hand-off queue, so that a waiting main
// thread wakes both for a finished worker and for a hand-off to serve.
std::mutex g_lock;
std::condition_variable g_changed;
std::deque<std::shared_ptr<HandOff>> g_queue;
std::set<TUTParasiticThread *> g_running;   // run() not yet returned
std::set<TUTParasiticThread *> g_finishing; // run() returned, thread not yet joined
// started, not yet looked at by their Create: their run() does not end meanwhile
std::set<TUTParasiticThread *> g_starting;
// threads let go that hold the closing up, owned here, with their names
std::map<QThread *, QString> g_letGo;
QStringList g_leftRunning;
bool g_stopping = false;
std::atomic<bool> g_failNextStart = false;

// Joins and frees a worker whose run has ended; main thread only, once.
void reap(TUTParasiticThread *thread)
{
    {
        std::lock_guard lock(g_lock);
        if (g_finishing.erase(thread) == 0)
            return;
    }
    thread->wait();
    vq::ThreadJoined(thread);
    delete thread;
}

void drainHandOffs()
{
    for (;;) {
        std::shared_ptr<HandOff> h;
        {
            std::lock_guard lock(g_lock);
            if (g_queue.empty())
                return;
            h = g_queue.front();
            g_queue.pop_front();
        }
        try {
            h->call();
        } catch (...) {
            h->error = std::current_exception();
        }
        {
            std::lock_guard lock(g_lock);
            h->done = true;
        }
        g_changed.notify_all();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Wrappers

void TUTMethodWrapper::Invoke()
{
    std::unique_ptr<TUTMethodWrapper> self(this);
    DoInvoke();
}

TUTNotifyEventWrapper::TUTNotifyEventWrapper(TNotifyEvent ANotify, QObject *ASender)
    : FNotify(std::move(ANotify)), FSender(ASender)
{
}

void TUTNotifyEventWrapper::DoInvoke()
{
    if (FNotify)
        FNotify(FSender);
}

// ---------------------------------------------------------------------------
// The worker

TUTParasiticThread::TUTParasiticThread(QList<TMethod> methods, QList<TNotifyEvent> notifies, bool comUsed)
    : FMethodList(std::move(methods)), FNotifyList(std::move(notifies)), FComUsed(comUsed)
{
}

TUTParasiticThread *TUTParasiticThread::Create(QList<TMethod> methods, QList<TNotifyEvent> notifies, bool comUsed)
{
    auto *thread = new TUTParasiticThread(std::move(methods), std::move(notifies), comUsed);
    {
        std::lock_guard lock(g_lock);
        if (g_stopping) {
            delete thread;
            return nullptr;
        }
        g_running.insert(thread);
        g_starting.insert(thread);
    }
    // Free the thread object on the main thread: the creator may itself be a
    // worker without an event loop.
    if (auto *app = QCoreApplication::instance()) {
        thread->moveToThread(app->thread());
        QObject::connect(thread, &QThread::finished, thread, [thread] { reap(thread); });
    }
    if (g_failNextStart.exchange(false))
        thread->setStackSize(1); // below any system's least: the start fails as a refused creation does
    thread->start();
    // A thread that could not be made (no memory or address space left, the
    // system's thread limit) never runs: it is neither running nor finished,
    // and no finished signal comes. It leaves the registry at once, so that
    // neither a window nor the closing waits for it. A thread that was made
    // is running or finished here, and still alive: its run() does not end
    // before it has left g_starting (from a worker, the main thread would
    // otherwise free a worker that ended at once while it is looked at).
    bool made = true;
    {
        std::lock_guard lock(g_lock);
        made = thread->isRunning() || thread->isFinished();
        g_starting.erase(thread);
        if (!made)
            g_running.erase(thread);
    }
    g_changed.notify_all();
    if (!made) {
        qWarning("a worker could not be started: the system made no thread for it");
        delete thread;
        return nullptr;
    }
    return thread;
}

void TUTParasiticThread::run()
{
    const vq::ThreadRunEnd end(this);
    // FComUsed: there is no COM here; every database user opens its own
    // connection on its thread anyway.
    try {
        for (const TMethod &m : std::as_const(FMethodList)) {
            if (m)
                m();
        }
        for (const TNotifyEvent &n : std::as_const(FNotifyList)) {
            if (n)
                n(this);
        }
    } catch (const std::exception &e) {
        qDebug() << "worker ended by an exception:" << e.what();
    } catch (...) {
        qDebug() << "worker ended by an exception";
    }
    // Told under the lock: once the main thread sees the registry empty it
    // may go on to the program's end, which destroys the condition.
    std::unique_lock lock(g_lock);
    g_changed.wait(lock, [this] { return g_starting.count(this) == 0; });
    g_running.erase(this);
    g_finishing.insert(this);
    g_changed.notify_all();
}

// ---------------------------------------------------------------------------
// Hand-off and shutdown

namespace vq {

bool IsMainThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool SyncToMainThread(const std::function<void()> &call)
{
    if (IsMainThread()) {
        call();
        return true;
    }
    auto h = std::make_shared<HandOff>();
    h->call = call;
    {
        std::lock_guard lock(g_lock);
        if (g_stopping)
            return false;
        g_queue.push_back(h);
    }
    g_changed.notify_all(); // a main thread inside WaitForWorkers serves it
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { drainHandOffs(); }, Qt::QueuedConnection);
    {
        std::unique_lock lock(g_lock);
        g_changed.wait(lock, [&] { return h->done || h->cancelled; });
    }
    if (h->error)
        std::rethrow_exception(h->error);
    return h->done;
}

bool SynchronizeNotify(const TNotifyEvent &handler, QObject *sender)
{
    return SyncToMainThread([&] { (new TUTNotifyEventWrapper(handler, sender))->Invoke(); });
}

void StopWorkers()
{
    {
        std::lock_guard lock(g_lock);
        g_stopping = true;
        for (auto &h : g_queue)
            h->cancelled = true;
        g_queue.clear();
        for (TUTParasiticThread *t : g_running)
            t->requestInterruption();
    }
    g_changed.notify_all();
}

namespace {

// Frees a let-go thread that has ended; main thread.
void reapLetGo(QThread *thread)
{
    {
        std::lock_guard lock(g_lock);
        if (g_letGo.erase(thread) == 0)
            return;
    }
    thread->wait();
    delete thread;
}

} // namespace

bool WaitForWorkers(int msecs)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(msecs);
    std::unique_lock lock(g_lock);
    bool inTime = true;
    while (!g_running.empty()) {
        if (!g_queue.empty()) {
            lock.unlock();
            if (IsMainThread())
                drainHandOffs();
            lock.lock();
            if (!g_queue.empty() && !IsMainThread())
                g_changed.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        if (clock::now() >= deadline) {
            inTime = false;
            break;
        }
        g_changed.wait_until(lock, std::min(deadline, clock::now() + std::chrono::milliseconds(50)));
    }
    // The let-go threads: each joined with the time left, and freed.
    QStringList left;
    const std::map<QThread *, QString> letGo = g_letGo;
    lock.unlock();
    for (const auto &[thread, what] : letGo) {
        if (thread->wait(QDeadlineTimer(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 deadline - clock::now())
                                                                 .count())))) {
            if (IsMainThread())
                reapLetGo(thread);
        } else {
            left << what;
        }
    }
    lock.lock();
    if (!inTime)
        left << u"%1 个后台任务"_s.arg(g_running.size());
    g_leftRunning = left;
    if (!left.isEmpty())
        return false;
    // Join the ended ones too, so that nothing of theirs runs on while the
    // program tears down.
    if (IsMainThread() && QCoreApplication::instance()) {
        const std::set<TUTParasiticThread *> ended = g_finishing;
        lock.unlock();
        for (TUTParasiticThread *t : ended)
            reap(t);
    }
    return true;
}

void HoldClosing(QThread *thread, const QString &what)
{
    {
        std::lock_guard lock(g_lock);
        g_letGo.emplace(thread, what);
        g_changed.notify_all();
    }
    // one that ends before the closing is freed on the main thread then;
    // one a closing joined and freed first is gone by then, and its address
    // may already be another let-go thread's
    if (auto *app = QCoreApplication::instance())
        QObject::connect(
            thread, &QThread::finished, app,
            [ended = QPointer<QThread>(thread)] {
                if (ended)
                    reapLetGo(ended);
            },
            Qt::QueuedConnection);
}

int ThreadsHoldingClosing()
{
    std::lock_guard lock(g_lock);
    return int(g_letGo.size());
}

QStringList LeftRunningAtClosing()
{
    std::lock_guard lock(g_lock);
    return g_leftRunning;
}

bool WorkersStopping()
{
    std::lock_guard lock(g_lock);
    return g_stopping;
}

bool WaitForWorkersStopping(int msecs)
{
    std::unique_lock lock(g_lock);
    return g_changed.wait_for(lock, std::chrono::milliseconds(msecs), [] { return g_stopping; });
}

int RunningWorkers()
{
    std::lock_guard lock(g_lock);
    return int(g_running.size());
}

void FailNextWorkerStart()
{
    g_failNextStart = true;
}

bool TakeWorkerStartFault()
{
    return g_failNextStart.exchange(false);
}

QString WorkerNotStartedText()
{
    return u"无法启动后台任务:系统资源不足,请关闭一些程序后重试"_s;
}

void AllowWorkers()
{
    std::lock_guard lock(g_lock);
    g_stopping = false;
}

ResourceNotFound::ResourceNotFound(const QString &name)
    : std::runtime_error("resource not found: " + name.toStdString())
{
}

FileError::FileError(const QString &name, const QString &cause)
    : std::runtime_error((u"无法读写文件 \""_s + name + u'"' + (cause.isEmpty() ? QString() : u"："_s + cause)).toStdString())
{
}

QString ResourceFile(const QString &name)
{
    const QString folder = platform::resourceFolder() + u"res/"_s;
    if (QFile::exists(folder + name))
        return folder + name;
    const QStringList matches = QDir(folder).entryList({name + u".*"_s}, QDir::Files, QDir::Name);
    return matches.isEmpty() ? QString() : folder + matches.first();
}

} // namespace vq

// ---------------------------------------------------------------------------
// Files

QByteArray LoadResourceText(const QString &name)
{
    const QString path = vq::ResourceFile(name);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw vq::ResourceNotFound(name);
    return f.readAll();
}

QByteArray LoadFileText(const QString &fileName)
{
    QFile f(vq::platform::nativePath(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw vq::FileError(fileName);
    return f.readAll();
}

void SaveTextToFile(const QString &text, const QString &fileName)
{
    // Whole or not at all: a full disk keeps the file that was there.
    if (const QString cause = vq::platform::ReplaceFileWhole(vq::platform::nativePath(fileName), vq::gbk::encode(text));
        !cause.isEmpty())
        throw vq::FileError(fileName, cause);
}
