// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test executable: a QApplication on the offscreen platform,
// with a screen of 1,400 x 900 pixels (the platform's own of 800 x 600 is
// smaller than the program's windows, which open inside their screen), and a
// temporary program folder for the whole run, so no test ever touches a
// real one. Tests that need their own folder use ProgramFolderTest. Nothing
// outside the test is started: every program or document the code under test
// would start is recorded and answered "not started". No message-box or
// file-dialog answer outlives its test, nor does a worker start set to fail,
// nor the record of boxes and dialogs shown. After the last test the workers still running are stopped
// and joined, as the program does at its close; one that does not end within
// a minute fails the run, naming the tests after which it was running.
#include "OutsideStarts.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"
#include "ui_Base.h"
#include "ut_Base.h"

#include <QApplication>
#include <QDir>
#include <QMetaEnum>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VQ_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_TESTS_UNDER_ASAN 1
#endif
#endif

#if defined(VQ_TESTS_UNDER_ASAN)
// GCC 12's sanitizer runtime follows __tls_get_addr to learn where each
// thread-local block of a library loaded at run time lies. For a block
// that starts 16 bytes past a page boundary it reads the bounds from a
// header older glibc versions put in front of it; glibc 2.36 has no such
// header there, so it takes garbage, and LeakSanitizer crashes at exit while
// scanning it ("Tracer caught signal 11"). Such a block here is libjpeg's,
// loaded with Qt's JPEG plugin when a PDF stores a page image; where the
// heap puts it, and so whether a test dies, changes with the test and the
// machine. Without following __tls_get_addr LeakSanitizer still checks every
// allocation: such a block is then an allocation like any other, so nothing
// can hide behind it. The clang tree's runtime is built from the same
// sources and gets the same option.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

namespace {

// At every test's end the queues of message-box answers and of file-dialog
// answers are emptied: an answer the test queued and no box or dialog took
// fails that test, by name, rather than answering one of the next test; so
// does a worker start set to fail that no start took. (The repeater calls OnTestEnd of the
// listeners last added first, so the failure is counted and printed before
// the test's result line.)
class NoAnswerOutlivesItsTest : public ::testing::EmptyTestEventListener
{
    // Each test reads only the boxes and dialogs it showed itself, as when it
    // runs alone: those an earlier test of the run left untaken are dropped.
    void OnTestStart(const ::testing::TestInfo &) override
    {
        vq::TakeShownMessageBoxes();
        vq::TakeShownFileDialogs();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (vq::TakeWorkerStartFault())
            ADD_FAILURE() << "a worker start set to fail (FailNextWorkerStart) and never tried";
        const QStringList files = vq::TakeQueuedFileDialogAnswers();
        if (!files.isEmpty())
            ADD_FAILURE() << "file-dialog answers queued and never taken by a dialog: "
                          << files.join(QStringLiteral(", ")).toStdString();
        const QList<QMessageBox::StandardButton> left = vq::TakeQueuedMessageBoxAnswers();
        if (left.isEmpty())
            return;
        const QMetaObject &box = QMessageBox::staticMetaObject;
        const QMetaEnum buttons = box.enumerator(box.indexOfEnumerator("StandardButtons"));
        QStringList names;
        for (const QMessageBox::StandardButton answer : left)
            names << QString::fromLatin1(buttons.valueToKey(answer));
        ADD_FAILURE() << "message-box answers queued and never taken by a box: "
                      << names.join(QStringLiteral(", ")).toStdString();
    }
};

// The tests after which more workers ran than before them: named when
// workers are still running after the last test.
class WorkersLeftRunning : public ::testing::EmptyTestEventListener
{
public:
    QStringList names;

private:
    void OnTestStart(const ::testing::TestInfo &) override { m_before = vq::RunningWorkers(); }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        if (vq::RunningWorkers() > m_before)
            names << QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name());
    }
    int m_before = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // tools/screenshots.sh runs the screenshot tests on a real X server, and
    // the tests of what only an X server does run there with VQ_X_SERVER set.
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/vq-test-screen-XXXXXX.json"));
    if (qEnvironmentVariableIsEmpty("VQ_SCREENSHOT_DIR") && qEnvironmentVariableIsEmpty("VQ_X_SERVER")) {
        QByteArray platform = "offscreen";
        if (screens.open()) {
            screens.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
                          R"({"name": "", "x": 0, "y": 0, "width": 1400, "height": 900,)"
                          R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            screens.flush();
            platform += ":configfile=" + QFile::encodeName(screens.fileName());
        }
        qputenv("QT_QPA_PLATFORM", platform);
    }
    // Tests reach only servers they start on 127.0.0.1: a proxy of the
    // machine's environment must not reroute libcurl's requests. Tests of the
    // environment proxy set their own.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoAnswerOutlivesItsTest);
    auto *leftRunning = new WorkersLeftRunning;
    ::testing::UnitTest::GetInstance()->listeners().Append(leftRunning);
    QApplication app(argc, argv);
    vq::test::TestProgramFolder folder;
    vq::test::OutsideStartRecorder nothingStarts([](const vq::platform::OutsideStart &) { return false; });
    int result = RUN_ALL_TESTS();
    // As the program does before it closes: a worker a test left running (a
    // window's reachability check still in its pause, say) is stopped and
    // joined here. Left alone it would wait for the main thread to serve its
    // hand-off while the statics it waits on are destroyed under it.
    // VQ_TEST_WORKERS_WAIT_MS shortens the minute for the tests of this main.
    bool given = false;
    const int waitMs = qEnvironmentVariableIntValue("VQ_TEST_WORKERS_WAIT_MS", &given);
    vq::StopWorkers();
    if (!vq::WaitForWorkers(given ? waitMs : vq::test::WaitCeilingMs)) {
        std::fprintf(stderr, "%d worker(s) still running %d ms after the last test, left running by: %s\n",
                     vq::RunningWorkers(), given ? waitMs : vq::test::WaitCeilingMs,
                     leftRunning->names.isEmpty() ? "(no test)" : qPrintable(leftRunning->names.join(QStringLiteral(", "))));
        std::fflush(nullptr);
        // Not through the statics they still use. The run has failed; its
        // temporary program folder stays behind.
        std::_Exit(1);
    }
    return result;
}
