// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads from the fake service's web folders: whole files only, failures
// and cancels that leave nothing behind, and the download window.
#include "QtPrinters.h"
#include "Screenshot.h"
#include "SenderFixture.h"
#include "ui_FileDownload.h"
#include "ut_Base.h"
#include "ut_FileDownLoadThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>

using namespace Qt::StringLiterals;
using vq::TFileDownLoadThread;
using vq::test::FakeFailure;

namespace {

// The service serves the temporary folder "web", and downloads go to "target" in the program
// folder. A test publishes a file, starts a download through start() or through the window, and
// waits for its end before it looks at the disk.
class DownloadTest : public vq::test::SenderFixture
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        // The folder name is part of the address: /UserFile/x is read from UserFile/x below the
        // web folder.
        QDir().mkpath(web.path() + u"/UserFile"_s);
        service.setDownloadFolder(web.path());
        target = folder.file(u"data/tempdata/testerdata.txt"_s);
        QDir().mkpath(folder.file(u"data/tempdata"_s));
    }

    void publish(const QString &name, const QByteArray &bytes)
    {
        // The file is closed when f goes out of scope, so the bytes are on disk once publish()
        // returns. A failed open ends just this helper, not the calling test.
        QFile f(web.path() + u"/UserFile/"_s + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString url(const QString &name) const { return service.baseUrl() + u"/UserFile/"_s + name; }
    // Temporary files of downloads of the target still lying about.
    QStringList partFiles() const
    {
        const QFileInfo info(target);
        // The pattern asks for a further dot after the full name: testerdata.txt.abc is listed,
        // the finished testerdata.txt is not. Hidden files are included so that none is missed.
        return QDir(info.absolutePath()).entryList({info.fileName() + u".*"_s}, QDir::Files | QDir::Hidden);
    }

    // Runs one download and waits for its end; the events are recorded.
    struct Outcome
    {
        // Atomic because a callback may run on another thread while the test reads. The callbacks
        // hold a reference, so an Outcome has to outlive its download.
        std::atomic<int> completed{0};
        std::atomic<int> failed{0};
        std::atomic<int> code{0};
        std::atomic<int> progressOffMain{0};
        std::atomic<int> progressCalls{0};
        std::atomic<quint32> lastMax{0};
    };
    std::shared_ptr<TFileDownLoadThread> start(const QString &address, Outcome &o,
                                               std::function<void(TFileDownLoadThread *)> onProgress = {})
    {
        // The callbacks keep only the reference to the Outcome, and a caller may drop the returned
        // pointer: the failure tests do so and still get their end event.
        return TFileDownLoadThread::Create(
            address, target,
            [&o, onProgress](TFileDownLoadThread *t, quint32, quint32 max) {
                ++o.progressCalls;
                o.lastMax = max;
                if (!vq::IsMainThread())
                    ++o.progressOffMain;
                if (onProgress)
                    onProgress(t);
            },
            [&o](TFileDownLoadThread *) { ++o.completed; },
            [&o](TFileDownLoadThread *, int code) {
                // Stored before the counter goes up. ended() watches the counter, so a test that
                // sees the failure finds its code already in place.
                o.code = code;
                ++o.failed;
            });
    }
    bool ended(const Outcome &o) { return waitUntil([&] { return o.completed + o.failed > 0; }); }

    // Shows the window and starts a download slow enough to be caught running.
    void startSlowDownload(TFrmDownload &form)
    {
        publish(u"testerdata.txt"_s, vq::test::PatternBytes(400 * 1024));
        service.setDownloadThrottle(1024, 20);
        form.downurl = url(u"testerdata.txt"_s);
        form.savepath = target;
        form.show();
        form.btnStart->click();
        // Progress above zero proves that the transfer is under way and not merely requested. This
        // assertion leaves only the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] { return form.ProgressBar1->value() > 0; }));
    }

    QTemporaryDir web;
    QString target;
};

TEST_F(DownloadTest, WholeFileArrivesWithProgressOnTheMainThread)
{
    const QByteArray bytes = vq::test::PatternBytes(200 * 1024);
    publish(u"testerdata.txt"_s, bytes);
    Outcome o;
    auto thread = start(url(u"testerdata.txt"_s), o);
    ASSERT_TRUE(ended(o));
    EXPECT_EQ(o.completed, 1);
    EXPECT_EQ(o.failed, 0);
    EXPECT_EQ(vq::test::ReadBytes(target), bytes);
    EXPECT_EQ(partFiles(), QStringList());
    EXPECT_GT(o.progressCalls, 0);
    EXPECT_EQ(o.progressOffMain, 0);
    // The size is 200 * 1024 = 204800 bytes, and the last reported maximum and both progress
    // values must reach it exactly.
    EXPECT_EQ(o.lastMax, quint32(bytes.size()));
    EXPECT_EQ(thread->Progress(), quint32(bytes.size()));
    EXPECT_EQ(thread->ProgressMax(), quint32(bytes.size()));
    // Waited for on its own because the completion event may arrive before the thread has ended.
    EXPECT_TRUE(waitUntil([&] { return thread->Finished(); }));
}

TEST_F(DownloadTest, FailuresLeaveNoFileAndKeepAnOldOne)
{
    struct Case
    {
        const char *name;
        std::function<void(vq::test::FakeService &)> arrange;
        int code; // 0: any non-zero
    };
    // The first case arranges nothing, as it asks for a name that was never published. A cut body
    // comes with no error status of its own, so there any code but zero will do.
    const QList<Case> cases{
        {"missing file", [](vq::test::FakeService &) {}, 404},
        {"server error", [](vq::test::FakeService &s) { s.failNext(u"/UserFile/"_s, FakeFailure::httpStatus(500)); },
         500},
        {"cut body", [](vq::test::FakeService &s) { s.failNext(u"/UserFile/"_s, FakeFailure::cutBody(1000)); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = c.code == 404 ? u"nobody.txt"_s : u"testerdata.txt"_s;
        publish(u"testerdata.txt"_s, vq::test::PatternBytes(5000));
        c.arrange(service);
        // Without this a file left by an earlier step would fail the check that none exists.
        QFile::remove(target);
        Outcome o;
        start(url(name), o);
        ASSERT_TRUE(ended(o));
        EXPECT_EQ(o.failed, 1);
        if (c.code) {
            EXPECT_EQ(o.code, c.code);
        } else {
            EXPECT_NE(o.code, 0);
        }
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(partFiles(), QStringList());
    }

    // An address book downloaded earlier survives a failed download.
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    Outcome o;
    start(url(u"nobody.txt"_s), o);
    ASSERT_TRUE(ended(o));
    // The old bytes survive only if the target is left alone until a download is complete.
    EXPECT_EQ(vq::test::ReadBytes(target), QByteArray("old"));
}

TEST_F(DownloadTest, OnlyWebAddressesAreFetched)
{
    // The file exists and can be read, so the failure must come from the kind of address and not
    // from a missing file.
    const QString local = web.path() + u"/secret.txt"_s;
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret");
    }
    Outcome o;
    start(u"file://"_s + local, o);
    ASSERT_TRUE(ended(o));
    EXPECT_EQ(o.failed, 1);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(DownloadTest, CancelStopsTheTransferAndLeavesNoFile)
{
    publish(u"testerdata.txt"_s, vq::test::PatternBytes(400 * 1024));
    service.setDownloadThrottle(1024, 20);
    Outcome o;
    std::atomic<int> reports{0};
    // Cancelling from inside the second progress report makes sure that data is already flowing,
    // with no need to guess a delay.
    auto thread = start(url(u"testerdata.txt"_s), o, [&](TFileDownLoadThread *t) {
        if (++reports == 2)
            t->Terminate();
    });
    ASSERT_TRUE(ended(o));
    EXPECT_EQ(o.completed, 0);
    EXPECT_EQ(o.failed, 1);
    // A cancel arrives as a failure, not as a completion, and has its own code to tell it from a
    // network or HTTP error.
    EXPECT_EQ(o.code, TFileDownLoadThread::DownloadAborted);
    EXPECT_LT(thread->Progress(), quint32(400 * 1024));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(partFiles(), QStringList());
}

TEST_F(DownloadTest, WaitsWhenSuspendedOrAnEventIsMissing)
{
    publish(u"testerdata.txt"_s, vq::test::PatternBytes(10));
    std::atomic<int> completed{0};
    // The empty last argument leaves out the failure handler, and that alone keeps this download
    // from starting. The next one has its three handlers but is created suspended.
    auto noFail = TFileDownLoadThread::Create(
        url(u"testerdata.txt"_s), target, [](TFileDownLoadThread *, quint32, quint32) {},
        [&](TFileDownLoadThread *) { ++completed; }, {});
    Outcome o;
    auto suspended = TFileDownLoadThread::Create(
        url(u"testerdata.txt"_s), target, [](TFileDownLoadThread *, quint32, quint32) {},
        [&o](TFileDownLoadThread *) { ++o.completed; }, [&o](TFileDownLoadThread *, int) { ++o.failed; }, true);
    QThread::msleep(100); // neither starts on its own
    // Gives events queued for the main thread a chance to run, so that a late start would show in
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(noFail->Started());
    EXPECT_FALSE(suspended->Started());
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(target));

    EXPECT_TRUE(suspended->Start());
    EXPECT_FALSE(suspended->Start()) << "a download starts once";
    ASSERT_TRUE(ended(o));
    EXPECT_EQ(o.completed, 1);
    // The other download shares address and target, so its own counter is needed to show that it
    // stayed idle.
    EXPECT_EQ(completed, 0);
}

// --- the window ----------------------------------------------------------------

TEST_F(DownloadTest, WindowShowsCompletion)
{
    const QByteArray bytes = vq::test::PatternBytes(64 * 1024);
    publish(u"testerdata.txt"_s, bytes);
    TFrmDownload form;
    form.downurl = url(u"testerdata.txt"_s);
    form.savepath = target;
    form.show();
    EXPECT_EQ(form.windowTitle(), u"下载通讯录"_s);
    EXPECT_FALSE(form.btnOK->isEnabled());
    EXPECT_TRUE(form.Label1->text().isEmpty());

    form.btnStart->click();
    EXPECT_FALSE(form.btnStart->isEnabled());
    EXPECT_EQ(form.Label1->text(), u"下载中..."_s);
    // The OK button is enabled when the download ends, whether it succeeded or failed; the label
    // tells which.
    ASSERT_TRUE(waitUntil([&] { return form.btnOK->isEnabled(); }));
    EXPECT_EQ(form.Label1->text(), u"完成!"_s);
    EXPECT_EQ(form.ProgressBar1->maximum(), bytes.size());
    EXPECT_EQ(form.ProgressBar1->value(), bytes.size());
    EXPECT_EQ(vq::test::ReadBytes(target), bytes);
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(DownloadTest, WindowShowsFailureAndClosesWithCancel)
{
    TFrmDownload form;
    form.downurl = url(u"nobody.txt"_s);
    form.savepath = target;
    form.show();
    form.btnStart->click();
    ASSERT_TRUE(waitUntil([&] { return form.btnOK->isEnabled(); }));
    EXPECT_EQ(form.Label1->text(), u"失败!"_s);
    EXPECT_FALSE(QFile::exists(target));
    // The same button rejects the dialog after a failure and accepts it after a success, so the
    // result tells the opener whether the file is there.
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(DownloadTest, ClosingTheWindowCancelsTheDownload)
{
    TFrmDownload form;
    ASSERT_NO_FATAL_FAILURE(startSlowDownload(form));
    // Fetched before the window closes, so that the test can still follow the download afterwards.
    auto download = form.Download();
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // reject() sets its result at once while the transfer winds down on its own, so the files are
    // checked only after the thread has finished.
    ASSERT_TRUE(waitUntil([&] { return download->Finished(); }));
    EXPECT_TRUE(download->Terminated());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(partFiles(), QStringList());
}

TEST_F(DownloadTest, ANewDownloadRightAfterACancelledOneGetsTheWholeFile)
{
    TFrmDownload form;
    ASSERT_NO_FATAL_FAILURE(startSlowDownload(form));
    auto old = form.Download();
    form.reject();
    // The throttle is lifted for the second download, while the cancelled one may still be ending.
    // Both write to the same target.
    service.setDownloadThrottle(0, 0);
    form.show();
    form.btnStart->click();
    // Waiting for both matters: clean-up by the old download could otherwise remove or replace the
    // new file after the checks had passed.
    ASSERT_TRUE(waitUntil([&] { return form.btnOK->isEnabled() && old->Finished(); }));
    EXPECT_EQ(form.Label1->text(), u"完成!"_s);
    EXPECT_EQ(vq::test::ReadBytes(target), vq::test::PatternBytes(400 * 1024));
    EXPECT_EQ(partFiles(), QStringList());
}

TEST_F(DownloadTest, AnOldDownloadDoesNotSpeakInTheWindowShownAgain)
{
    TFrmDownload form;
    ASSERT_NO_FATAL_FAILURE(startSlowDownload(form));
    auto old = form.Download();
    form.reject();
    // The window is shown again but nothing is started, so a changed label, button or bar could
    // come only from the cancelled download, for instance its failure text.
    form.show();
    ASSERT_TRUE(waitUntil([&] { return old->Finished(); }));
    EXPECT_TRUE(form.Label1->text().isEmpty());
    EXPECT_FALSE(form.btnOK->isEnabled());
    EXPECT_EQ(form.ProgressBar1->value(), 0);
}

} // namespace

TEST(Screenshot, DownloadWindow)
{
    TFrmDownload form;
    form.show();
    // The running state is set by hand, with no download behind it, so the picture does not depend
    // on timing.
    form.ProgressBar1->setValue(40);
    form.Label1->setText(u"下载中..."_s);
    vq::test::screenshot(&form, u"download"_s);
    EXPECT_TRUE(form.isVisible());
}
