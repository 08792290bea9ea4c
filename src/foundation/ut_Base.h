// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Self-freeing worker threads (TUTParasiticThread), the blocking hand-off of
// results to the main thread, the registry that lets the program stop its
// workers before it quits, and small byte-string file routines.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <functional>
#include <stdexcept>

using TMethod = std::function<void()>;
// A notify event: its argument is the sender (the worker thread for the
// notify list of a TUTParasiticThread).
using TNotifyEvent = std::function<void(QObject *sender)>;

// Carries one call across the blocking hand-off. Invoke runs DoInvoke and then
// deletes the wrapper, also when DoInvoke throws (the exception goes on to the
// caller).
class TUTMethodWrapper
{
public:
    virtual ~TUTMethodWrapper() = default;
    void Invoke();

protected:
    virtual void DoInvoke() {}
};

class TUTNotifyEventWrapper : public TUTMethodWrapper
{
public:
    TUTNotifyEventWrapper(TNotifyEvent ANotify, QObject *ASender);

protected:
    void DoInvoke() override;

private:
    TNotifyEvent FNotify;
    QObject *FSender;
};

// Runs its methods in order, then its notify events (each with the thread as
// sender), and frees itself (joined and deleted on the main thread). An exception ends the run: the rest is skipped and
// nothing is reported. The creator keeps no reference.
//
// Every running worker is registered, so the program can ask all of them to
// stop (vq::StopWorkers) and wait for them with a bound (vq::WaitForWorkers)
// before it quits. Long jobs check vq::WorkersStopping() between steps.
class TUTParasiticThread : public QThread
{
public:
    // Starts the worker at once. While the program is stopping its workers,
    // or when the system makes no thread for it (no memory or address space
    // left, its thread limit reached), nothing starts, nothing stays counted
    // as running and the result is nullptr: the caller leaves its work
    // undone and tells the user (TellWorkerNotStarted, ui_Base.h).
    static TUTParasiticThread *Create(QList<TMethod> methods, QList<TNotifyEvent> notifies, bool comUsed = false);

    bool comUsed() const { return FComUsed; }

protected:
    void run() override;

private:
    TUTParasiticThread(QList<TMethod> methods, QList<TNotifyEvent> notifies, bool comUsed);

    QList<TMethod> FMethodList;
    QList<TNotifyEvent> FNotifyList;
    bool FComUsed;
};

namespace vq {

bool IsMainThread();

// Runs `call` on the main thread and returns when it has run. On the main
// thread it runs at once. From a worker it blocks until the main thread has
// run it; an exception of the call is thrown again here. Returns false, with
// the call not run, when the program is stopping its workers.
bool SyncToMainThread(const std::function<void()> &call);

// The hand-off of a result handler: runs `handler(sender)` on the main thread
// through a TUTNotifyEventWrapper (directly when already there).
bool SynchronizeNotify(const TNotifyEvent &handler, QObject *sender);

// Shutdown of the workers: StopWorkers asks every running worker to stop and
// cancels pending hand-offs (so no worker stays blocked on the main thread);
// WaitForWorkers waits at most `msecs` for the registry to empty, serving
// hand-offs meanwhile, then joins and frees the ended workers, and tells
// whether all ended. Main thread.
void StopWorkers();
bool WaitForWorkers(int msecs);
// A thread that is no worker but was let go in the middle of something it
// must end by itself (a post in flight) holds the closing up: it is handed
// over here, and WaitForWorkers joins it (QThread::wait) with the time left
// and frees it; one that ended before is freed on the main thread. `what`
// names it, in the user's words, where the closing has to leave it running.
void HoldClosing(QThread *thread, const QString &what);
// Let-go threads not yet joined (tests).
int ThreadsHoldingClosing();
// What the last WaitForWorkers that ran out of time left running: the
// let-go threads' names, and the workers' count.
QStringList LeftRunningAtClosing();
bool WorkersStopping();
// Waits up to `msecs` for the workers' stop; tells whether it came.
bool WaitForWorkersStopping(int msecs);
int RunningWorkers();
// Lets workers start again after StopWorkers (tests).
void AllowWorkers();
// The next TUTParasiticThread::Create finds the system refusing its thread
// (tests): its start fails as one refused for want of resources does.
void FailNextWorkerStart();
// Disarms a FailNextWorkerStart that no start took; tells whether one was
// armed (tests: no such fault outlives its test).
bool TakeWorkerStartFault();
// Why a work did not start, in the user's words.
QString WorkerNotStartedText();

// What QThread::wait() guarantees, told to ThreadSanitizer (the test
// command's thread stage), which cannot see it: Qt's own mutex is a futex the
// uninstrumented library handles itself. A QThread's run() keeps a
// ThreadRunEnd for its whole length; whoever waited for the thread to end
// calls ThreadJoined, and everything the run did is then ordered before what
// follows. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
class ThreadRunEnd
{
public:
    explicit ThreadRunEnd(QThread *thread) : m_thread(thread) {}
    ~ThreadRunEnd() { __tsan_release(m_thread); }
    ThreadRunEnd(const ThreadRunEnd &) = delete;
    ThreadRunEnd &operator=(const ThreadRunEnd &) = delete;

private:
    QThread *m_thread;
};
inline void ThreadJoined(QThread *thread)
{
    __tsan_acquire(thread);
}
#else
class ThreadRunEnd
{
public:
    explicit ThreadRunEnd(QThread *) {}
};
inline void ThreadJoined(QThread *) {}
#endif

// A named program resource was not found (LoadResourceText).
class ResourceNotFound : public std::runtime_error
{
public:
    explicit ResourceNotFound(const QString &name);
};
// A file could not be opened, read or written; the text names the file and,
// when known, the cause in the user's words ("磁盘已满", ...), as a box shows it.
class FileError : public std::runtime_error
{
public:
    explicit FileError(const QString &name, const QString &cause = {});
};

// The file of the named program resource: resources/res/<name>, with any
// extension; empty when there is none.
QString ResourceFile(const QString &name);

} // namespace vq

// The bytes of the named program resource; throws vq::ResourceNotFound.
QByteArray LoadResourceText(const QString &name);
// The whole file's bytes; throws vq::FileError.
QByteArray LoadFileText(const QString &fileName);
// Writes the text as GBK bytes, replacing the file; throws vq::FileError.
void SaveTextToFile(const QString &text, const QString &fileName);
