// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder as an installed program has it: the shipped files, and the
// settings that log "tester" in at start without the dialog; "tester" is the
// last user (his data folder is the one in use) and has a balance that no
// warning stops. What the program-level tests start the program in.
#include "../shell/ShellFixture.h"
#include "helpers/ProgramHand.h"

#include "ProgramCopy.h"
#include "ShellMain.h"
#include "WaitUntil.h"
#include "ut_Base.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <atomic>

namespace vq::test {

class AutoLoginProgramTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        vq::platform::seedFolder(vq::test::sourceResources(), folder.path());
        IniFile dat(folder.file(QStringLiteral("vqSystem.Dat")));
        dat.writeString(QStringLiteral("System"), QStringLiteral("bAutoLoginSoft"), QStringLiteral("1"));
        dat.writeString(QStringLiteral("System"), QStringLiteral("sSoftUser"), QStringLiteral("tester"));
        dat.writeString(QStringLiteral("System"), QStringLiteral("sSoftPass"), QStringLiteral("secret"));
        dat.writeString(QStringLiteral("System"), QStringLiteral("bAutoShowStats"), QStringLiteral("0"));
        ShellFixture::SetUp();
        IniFile(folder.file(QStringLiteral("vorqline.ini")))
            .writeString(QStringLiteral("SMS"), QStringLiteral("Username"), QStringLiteral("tester"));
        InitSettings();
        service.addAccount(QStringLiteral("tester"), QStringLiteral("secret"), 1000000);
    }

    void TearDown() override
    {
        // the folder goes with the test: the claim on it first
        vq::shell::ReleaseProgramFolder();
        ShellFixture::TearDown();
    }

    struct Ended
    {
        int exitCode = -1; // -1: it crashed, or did not end
        QString said;      // what it wrote to its error output
    };

    // A program started as a user starts it (offscreen), to its end; waited
    // for with this thread's events going, so a copy running here answers it.
    static Ended startCommand(const QString &command, const QStringList &arguments)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(command, arguments);
        Ended ended;
        if (!program.waitForStarted(vq::test::WaitCeilingMs)
            || !vq::test::waitUntil([&] { return program.state() == QProcess::NotRunning; })) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return ended;
        }
        ended.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        ended.said = QString::fromLocal8Bit(program.readAllStandardError());
        return ended;
    }

    // Starts the program in a process of its own in the folder, sending
    // `count` numbers from `from` on (or taking the offer of the
    // interrupted job that has `count` left), and kills it (SIGKILL) once
    // the service has taken its batch `held`, which it never answers; gives
    // that batch's numbers.
    QStringList killedDuringBatch(int count, int held, bool resume = false, qint64 from = 13800000000LL)
    {
        const qsizetype before = service.requests(QStringLiteral("api/send.aspx")).size();
        service.failNext(QStringLiteral("api/send.aspx"), vq::test::FakeFailure::slow(0, held - 1));
        service.failNext(QStringLiteral("api/send.aspx"), vq::test::FakeFailure::holdReply());
        QStringList args{QStringLiteral("--root"), folder.path(), QString::number(count)};
        if (resume)
            args.append(QStringLiteral("--resume"));
        args << QStringLiteral("--from") << QString::number(from);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VQ_PROGRAM_SEND_JOB), args);
        EXPECT_TRUE(program.waitForStarted(vq::test::WaitCeilingMs));
        // the held batch taken, or the program gone before it
        vq::test::waitUntil(
            [&] {
                return service.requests(QStringLiteral("api/send.aspx")).size() >= before + held
                       || program.state() != QProcess::Running;
            });
        program.kill(); // SIGKILL: nothing of the program runs after it
        EXPECT_TRUE(program.waitForFinished(vq::test::WaitCeilingMs));
        service.releaseHangs();
        const auto posted = service.requests(QStringLiteral("api/send.aspx"));
        if (posted.size() != before + held) {
            ADD_FAILURE() << "the program posted " << posted.size() - before << " batches before the kill";
            return {};
        }
        return posted.last().field(QStringLiteral("mobiles")).split(u',');
    }

    // Starts the program in a process of its own in the folder, sending the
    // sheet `file` (each receiver's number and own text) from its sheet
    // sender, and kills it (SIGKILL) once the service has taken the job's
    // message `held` and holds its answer.
    void killedDuringSheetMessage(const QString &file, int held)
    {
        const qsizetype before = service.requests(QStringLiteral("api/send.aspx")).size();
        std::atomic<bool> holding{false};
        service.setBeforeHold([&holding] { holding = true; });
        if (held > 1)
            service.failNext(QStringLiteral("api/send.aspx"), vq::test::FakeFailure::slow(0, held - 1));
        service.failNext(QStringLiteral("api/send.aspx"), vq::test::FakeFailure::holdReply());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VQ_PROGRAM_SHEET_JOB), {QStringLiteral("--root"), folder.path(), file});
        EXPECT_TRUE(program.waitForStarted(vq::test::WaitCeilingMs));
        const bool reached =
            vq::test::waitUntil([&] { return holding.load() || program.state() == QProcess::NotRunning; });
        program.kill(); // SIGKILL: nothing of the program runs after it
        EXPECT_TRUE(program.waitForFinished(vq::test::WaitCeilingMs));
        service.setBeforeHold({});
        service.releaseHangs();
        ASSERT_TRUE(reached && holding.load()) << "the program ended before its message " << held;
        ASSERT_EQ(service.requests(QStringLiteral("api/send.aspx")).size(), before + held);
    }

    // The program started as its main() starts it (vq::shell::StartProgram:
    // the settings read afresh from the folder's files, whatever an earlier
    // run or the test left in memory), with `steps` run once its window is
    // on the screen, then the window closed as a user closes it, and the
    // closing steps its main() runs after it (the workers stopped and
    // joined with the let-go threads, the settings saved, the folder let
    // go), so that the next run starts as a new process does; what is
    // left running past `closingWaitMs` (a bound long enough for a busy
    // machine) fails the test, named. Gives the boxes the closing showed (a
    // settings write that failed).
    QStringList runProgram(const std::function<void()> &steps, int closingWaitMs = vq::test::WaitCeilingMs)
    {
        bool ran = false;
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, &start, [&] {
            if (!::VqMainForm || !::VqMainForm->isVisible() || QApplication::activeModalWidget())
                return;
            start.stop();
            steps();
            ran = true;
            if (!::VqMainForm)
                return;
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
            ::VqMainForm->close();
            // a window that stays open fails the test instead of hanging it
            if (::VqMainForm && ::VqMainForm->isVisible())
                QCoreApplication::exit(1);
        });
        // a run reads its addresses from the folder's files alone: one the
        // test forgot to write there would be the built-in service's
        const QString elsewhere = NotThisMachine();
        EXPECT_EQ(elsewhere, QString()) << "not started: its settings name another machine";
        if (!elsewhere.isEmpty())
            return {};
        start.start(10);
        vq::shell::MainRoutineResult result = vq::shell::StartProgram(true);
        EXPECT_TRUE(ran);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(::VqMainForm, nullptr);
        vq::TakeShownMessageBoxes();
        // never the test machine's power-off
        EXPECT_FALSE(result.powerOff);
        result.powerOff = false;
        EXPECT_TRUE(vq::shell::RunClosingSteps(result, closingWaitMs))
            << "left running at the closing: " << vq::LeftRunningAtClosing().join(QStringLiteral("; ")).toStdString();
        vq::AllowWorkers();
        QStringList said;
        for (const auto &box : vq::TakeShownMessageBoxes())
            said << box.text;
        return said;
    }
};

} // namespace vq::test
