// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaitUntil.h"
#include "ut_Base.h"

#include "TestProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Serves the main thread's events until `done` holds or the time is up.
template<typename F>
bool serveUntil(F done, int msecs = 5000)
{
    // The limit applies between passes, so a slow event handler can overrun it. `done` is asked
    // before the time is looked at, so a condition that already holds succeeds whatever the limit
    // is.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > msecs)
            return false;
        // With this time limit the call handles what is pending and returns at once when nothing
        // is, so it never blocks while a worker is still busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running event loop processEvents leaves deleteLater requests pending, so they
        // are sent here by type. Without this line the waits for a QPointer to turn null could run
        // to the time limit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A short sleep keeps the loop from using a full core while it waits for the workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fixture for the worker tests. Starting workers is allowed before each test, and the teardown
// serves events until none is running, because the jobs capture locals of the test and members of
// this object by reference.
class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override { vq::AllowWorkers(); }
    void TearDown() override
    {
        // No test may leave a worker behind for the next one.
        EXPECT_TRUE(serveUntil([] { return vq::RunningWorkers() == 0; }));
        // Lifts a stop the test may have made; after StopWorkers, Create gives nullptr until
        // workers are allowed again.
        vq::AllowWorkers();
    }

    // A thread-safe record of what ran where.
    std::mutex lock;
    QStringList log;
    void note(const QString &what)
    {
        // Jobs call this on worker threads while the test body reads the log on the main thread,
        // and a QStringList may not be changed and read at the same time.
        std::lock_guard g(lock);
        log << what;
    }
    QStringList taken()
    {
        // The result is a copy made while the lock is held, so the caller can compare it without
        // locking.
        std::lock_guard g(lock);
        return log;
    }
};

// Each list holds a null entry between two real ones. The null must be passed over without ending
// the list, which gives m1, m2, n1, n2: the methods first, then the notifies.
TEST_F(WorkerTest, RunsMethodsThenNotifiesAndFreesItself)
{
    QObject *seenSender = nullptr;
    QThread *mainThread = QThread::currentThread();
    bool offMain = false;
    QPointer<TUTParasiticThread> thread = TUTParasiticThread::Create(
        {[&] { note(u"m1"_s); }, nullptr, [&] { note(u"m2"_s); offMain = QThread::currentThread() != mainThread; }},
        {[&](QObject *sender) {
             note(u"n1"_s);
             seenSender = sender;
         },
         nullptr, [&](QObject *) { note(u"n2"_s); }},
        true);
    // This check has to come before the wait: a null pointer from a failed start would satisfy
    // isNull() at once, and the test would seem to have seen a worker free itself.
    ASSERT_TRUE(thread);
    // The address is taken while the object lives, since the QPointer is null after the wait.
    // Later it is compared with the sender and not followed.
    TUTParasiticThread *raw = thread.data();
    ASSERT_TRUE(serveUntil([&] { return thread.isNull(); })) << "the worker must free itself";
    EXPECT_EQ(taken(), (QStringList{u"m1"_s, u"m2"_s, u"n1"_s, u"n2"_s}));
    EXPECT_EQ(seenSender, raw);
    EXPECT_TRUE(offMain);
}

// With nothing to run, Create still returns a real worker, which ends and frees itself like the
// others.
TEST_F(WorkerTest, EmptyListsEndAtOnce)
{
    QPointer<TUTParasiticThread> thread = TUTParasiticThread::Create({}, {});
    ASSERT_TRUE(thread);
    EXPECT_TRUE(serveUntil([&] { return thread.isNull(); }));
}

// Whatever type a method throws, the remaining methods and the notifies are skipped, and the
// worker still ends and frees itself.
TEST_F(WorkerTest, FailingMethodSkipsTheRest)
{
    const struct
    {
        const char *name;
        std::function<void()> fail;
    } failures[] = {
        {"std::exception", [] { throw std::runtime_error("boom"); }},
        {"other", [] { throw 42; }},
    };
    for (const auto &f : failures) {
        // The fixture's log serves both cases. It can be cleared without the lock because the
        // worker of the previous round is already gone.
        log.clear();
        QPointer<TUTParasiticThread> thread = TUTParasiticThread::Create(
            {f.fail, [&] { note(u"second method"_s); }}, {[&](QObject *) { note(u"notify"_s); }});
        ASSERT_TRUE(serveUntil([&] { return thread.isNull(); })) << f.name;
        EXPECT_EQ(taken(), QStringList()) << f.name;
    }
}

// A notify that throws ends the notify list, but what the methods did before it stands, so only
// "m" is in the log.
TEST_F(WorkerTest, FailingNotifySkipsLaterNotifies)
{
    TUTParasiticThread::Create({[&] { note(u"m"_s); }},
                               {[](QObject *) { throw std::runtime_error("x"); }, [&](QObject *) { note(u"n2"_s); }});
    ASSERT_TRUE(serveUntil([] { return vq::RunningWorkers() == 0; }));
    EXPECT_EQ(taken(), QStringList{u"m"_s});
}

TEST_F(WorkerTest, HandlersReachTheMainThread)
{
    QThread *mainThread = QThread::currentThread();
    // These flags are written on one thread and read on another, so they are atomic.
    std::atomic<bool> ranOnMain{false}, handedOff{false}, wrapped{false};
    QObject payload;
    TUTParasiticThread::Create({[&] {
        // The Begin/End convention: the handler checks where it runs.
        std::function<void(QObject *)> end = [&](QObject *sender) {
            // The first call comes on the worker and hands the same handler over; the second call
            // finds itself on the main thread and does the work. `end` captures itself by
            // reference and lives in the job, so the second call must be over before the job
            // returns.
            if (!vq::IsMainThread()) {
                handedOff = vq::SynchronizeNotify(end, sender);
                return;
            }
            ranOnMain = QThread::currentThread() == mainThread;
            wrapped = sender == &payload;
        };
        // Called directly from the job, so the first pass through the handler is on the worker
        // thread.
        end(&payload);
    }},
                               {});
    // Serving events here is what lets the hand-off through; the flags are read once no worker is
    // running.
    ASSERT_TRUE(serveUntil([] { return vq::RunningWorkers() == 0; }));
    EXPECT_TRUE(handedOff);
    EXPECT_TRUE(ranOnMain);
    // The address of `payload` must arrive unchanged as the sender, across the change of threads.
    EXPECT_TRUE(wrapped);
}

// No event is served between the calls and the checks, so the handlers can have run only inside
// the calls themselves. The second handler sets `ran` back to false, which tells its run apart
// from the first one's.
TEST_F(WorkerTest, HandOffOnTheMainThreadRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(vq::SyncToMainThread([&] { ran = true; }));
    EXPECT_TRUE(ran);
    (new TUTNotifyEventWrapper([&](QObject *) { ran = false; }, nullptr))->Invoke();
    EXPECT_FALSE(ran);
}

// The handler throws on the main thread, and the exception comes out of SyncToMainThread on the
// worker with its type kept, so the job can catch it as a std::runtime_error.
TEST_F(WorkerTest, HandlerExceptionReachesTheWorker)
{
    std::atomic<bool> caught{false};
    TUTParasiticThread::Create({[&] {
        try {
            vq::SyncToMainThread([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
    }},
                               {});
    ASSERT_TRUE(serveUntil([] { return vq::RunningWorkers() == 0; }));
    EXPECT_TRUE(caught);
}

TEST_F(WorkerTest, StopDuringAJobEndsCleanly)
{
    std::atomic<int> handOffs{0};
    std::atomic<bool> sawStop{false};
    for (int i = 0; i < 3; ++i) {
        TUTParasiticThread::Create({[&] {
            // Each of the three jobs keeps handing work to the main thread until it sees the stop,
            // so the stop is likely to meet workers in the middle of a hand-off.
            while (!vq::WorkersStopping()) {
                // Whether the hand-off got through or not, the loop goes back to the stop check,
                // so a refused hand-off does not end the job by itself.
                if (vq::SyncToMainThread([&] { ++handOffs; }))
                    continue;
            }
            sawStop = true;
        }},
                                   {});
    }
    // More than ten hand-offs prove that the jobs are well into their loops before the stop comes.
    ASSERT_TRUE(serveUntil([&] { return handOffs > 10; }));
    // The quit path: no events are served from here on except by the wait.
    vq::StopWorkers();
    // Once stopping, Create starts nothing and says so with nullptr.
    EXPECT_EQ(TUTParasiticThread::Create({[] {}}, {}), nullptr);
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
    EXPECT_TRUE(sawStop);
    // One worker is enough to set `sawStop`; this count shows that none of the three is left.
    EXPECT_EQ(vq::RunningWorkers(), 0);
}

TEST_F(WorkerTest, WaitServesHandOffsOfBlockedWorkers)
{
    std::atomic<bool> served{false};
    TUTParasiticThread::Create({[&] {
        // The pause gives the main thread time to enter WaitForWorkers, so the hand-off arrives
        // while the wait is under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        vq::SyncToMainThread([&] { served = true; });
    }},
                               {});
    // The main thread waits without serving its event loop: the worker's
    // blocking hand-off must still get through.
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
    EXPECT_TRUE(served);
}

TEST_F(WorkerTest, WaitIsBoundedForAWorkerThatIgnoresStop)
{
    std::atomic<bool> release{false};
    TUTParasiticThread::Create({[&] {
        // The job never asks WorkersStopping, so StopWorkers has no effect on it and only
        // `release` ends it.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }},
                               {});
    vq::StopWorkers();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(vq::WaitForWorkers(150));
    // The limit asked for is 150 ms; the much wider bound leaves room for a slow machine and still
    // fails if the wait has no end.
    EXPECT_LT(t.elapsed(), 3000);
    // The job refers to `release` on this stack, so it must be let go and waited for before the
    // test returns.
    release = true;
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
}

TEST_F(WorkerTest, WorkerStartedByAWorkerFreesItself)
{
    // The senders start the balance refresh from their own worker threads,
    // which end before the refresh does.
    std::atomic<TUTParasiticThread *> inner{nullptr};
    std::atomic<bool> innerRan{false};
    TUTParasiticThread::Create({[&] {
        inner = TUTParasiticThread::Create({[&] {
            // The sleep lets the outer worker end first, so the inner one outlives the thread that
            // started it.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            innerRan = true;
        }},
                                           {});
    }},
                               {});
    // Waits for the outer job to store the inner worker. A refused start would leave nullptr here
    // and end in a failure at the time limit.
    ASSERT_TRUE(serveUntil([&] { return inner.load() != nullptr; }));
    // The QPointer turns null when the inner worker is destroyed, which the raw pointer could not
    // tell.
    QPointer<TUTParasiticThread> watch = inner.load();
    ASSERT_TRUE(serveUntil([&] { return watch.isNull(); }));
    EXPECT_TRUE(innerRan);
}

TEST_F(WorkerTest, WaitJoinsAndFreesEndedWorkers)
{
    // Unlike the tests that use serveUntil, this one runs no event loop, so a deletion left to the
    // loop would not have happened by the last check.
    QPointer<TUTParasiticThread> thread = TUTParasiticThread::Create({[] {}}, {});
    ASSERT_TRUE(thread);
    // No events are served: the wait itself joins and frees the worker.
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
    EXPECT_TRUE(thread.isNull());
}

// A worker the system makes no thread for (no memory or address space
// left, its thread limit reached) runs nothing, is not counted as running,
// and the closing's join does not wait for it; only that one start fails.
TEST_F(WorkerTest, AWorkerTheSystemMakesNoThreadForRunsNothingAndHoldsNothingUp)
{
    std::atomic<bool> refusedRan{false};
    // The refusal applies to one start: the Create below gets nullptr, and the next Create in this
    // test works again.
    vq::FailNextWorkerStart();
    EXPECT_EQ(TUTParasiticThread::Create({[&] { refusedRan = true; }}, {[&](QObject *) { refusedRan = true; }}),
              nullptr);
    EXPECT_EQ(vq::RunningWorkers(), 0);
    vq::StopWorkers();
    // A refused worker that was still counted would make this wait run to its limit and return
    // false.
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs)) << "the closing waited for a worker that never started";
    EXPECT_TRUE(vq::LeftRunningAtClosing().isEmpty());
    // The stop has to be lifted first, or the next Create would give nullptr because of it,
    // whatever became of the refused start.
    vq::AllowWorkers();

    std::atomic<bool> nextRan{false};
    QPointer<TUTParasiticThread> next = TUTParasiticThread::Create({[&] { nextRan = true; }}, {});
    ASSERT_TRUE(next);
    EXPECT_TRUE(serveUntil([&] { return next.isNull(); }));
    EXPECT_TRUE(nextRan);
    // Checked last, so a late run of the refused job or its notify would show here too.
    EXPECT_FALSE(refusedRan);
}

class FileRoutinesTest : public vq::test::ProgramFolderTest
{
};

// The text is stored as GBK, two bytes for each of these characters: 中 is D6 D0 and 文 is CE C4.
// Saving an empty text over it leaves a file of 0 bytes, so old content is replaced. A missing
// folder on the way is an error and is not created.
TEST_F(FileRoutinesTest, SaveTextWritesGbkBytes)
{
    const QString name = folder.file(u"out.html"_s);
    SaveTextToFile(u"中文"_s, name);
    EXPECT_EQ(LoadFileText(name), QByteArray("\xD6\xD0\xCE\xC4"));
    SaveTextToFile(QString(), name);
    EXPECT_EQ(QFile(name).size(), 0);
    EXPECT_THROW(LoadFileText(folder.file(u"missing.txt"_s)), vq::FileError);
    EXPECT_THROW(SaveTextToFile(u"x"_s, folder.file(u"no/such/dir.txt"_s)), vq::FileError);
}

TEST_F(FileRoutinesTest, SaveTextOnAFullDiskFails)
{
    // /dev/full opens for writing and refuses every byte, as a full disk does.
    if (!QFile::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_THROW(SaveTextToFile(u"中文"_s, u"/dev/full"_s), vq::FileError);
    // written into, not replaced by a file of its name
    EXPECT_FALSE(QFileInfo(u"/dev/full"_s).isFile());
}

TEST_F(FileRoutinesTest, ResourcesByName)
{
    // A BMP file begins with the bytes "BM", so the resource comes back as its raw bytes. An
    // unknown name throws and does not give an empty result.
    EXPECT_TRUE(LoadResourceText(u"CHECKED"_s).startsWith("BM"));
    EXPECT_THROW(LoadResourceText(u"NO_SUCH_RESOURCE"_s), vq::ResourceNotFound);
}

} // namespace
