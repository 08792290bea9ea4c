// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs and documents outside the program: every start goes
// through one replaceable function; the default starts nothing without a
// desktop; a start finds its program on PATH or by path and hands it its
// arguments and working folder.
#include "OutsideStart.h"
#include "OutsideStarts.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::platform::OutsideStart;

namespace {

class OutsideStartTest : public vq::test::ProgramFolderTest
{
protected:
    // A program of the test's own: it writes its working folder and its
    // arguments, one a line, to "ran.txt".
    QString writeProgram(const QString &relative, bool executable = true)
    {
        const QString file = folder.file(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray out = QFile::encodeName(folder.file(u"ran.txt"_s));
        f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + out + ".part' && mv '" + out +
                ".part' '" + out + "'\n");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return file;
    }

    // What the program wrote, once it has; empty when it did not run.
    QStringList ran(int waitMs)
    {
        QFile f(folder.file(u"ran.txt"_s));
        if (!vq::test::waitUntil([&] { return f.exists(); }, waitMs) || !f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split(u'\n');
        lines.removeLast();
        f.remove();
        return lines;
    }
};

} // namespace

TEST_F(OutsideStartTest, EveryStartGoesThroughTheReplaceableFunctionUntilItIsPutBack)
{
    const OutsideStart program{.program = u"xcalc"_s, .arguments = {u"-rpn"_s}, .folder = u"/tmp"_s};
    const OutsideStart address{.address = QUrl(u"http://127.0.0.1/notice"_s)};
    {
        vq::test::OutsideStartRecorder outside([](const OutsideStart &start) { return !start.program.isEmpty(); });
        EXPECT_TRUE(vq::platform::StartOutside(program));
        EXPECT_FALSE(vq::platform::StartOutside(address));
        EXPECT_EQ(outside.take(), (QList{program, address}));
        {
            vq::test::OutsideStartRecorder inner;
            EXPECT_TRUE(vq::platform::StartOutside(address));
            EXPECT_EQ(inner.takeAddresses(), QList{address.address});
        }
        EXPECT_TRUE(vq::platform::StartOutside(program));
        EXPECT_EQ(outside.take(), QList{program});
    }
    // the tests' main keeps its own: nothing starts
    EXPECT_FALSE(vq::platform::StartOutside(program));
    EXPECT_EQ(program.toString(), u"xcalc -rpn"_s);
    EXPECT_EQ(address.toString(), u"http://127.0.0.1/notice"_s);
}

TEST_F(OutsideStartTest, WithoutADesktopTheDefaultStartsNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"offscreen"_s);
    const QString program = writeProgram(u"bin/vq-outside"_s);
    EXPECT_FALSE(vq::platform::StartOnTheDesktop({.program = program, .arguments = {u"a"_s}}));
    EXPECT_FALSE(vq::platform::StartOnTheDesktop({.address = QUrl::fromLocalFile(program)}));
    // the same program started outright runs, so the default's refusal was no accident of the program
    EXPECT_TRUE(vq::platform::StartDetached({.program = program, .arguments = {u"a"_s}}));
    EXPECT_EQ(ran(10000), (QStringList{QDir::currentPath(), u"a"_s}));
}

TEST_F(OutsideStartTest, AStartFindsItsProgramAndHandsItItsArgumentsAndFolder)
{
    const QString bin = folder.file(u"bin"_s);
    const QString program = writeProgram(u"bin/vq-outside"_s);
    writeProgram(u"bin/vq-not-executable"_s, false);
    const QString work = folder.file(u"工作 目录"_s);
    QDir().mkpath(work);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    const struct
    {
        const char *what;
        OutsideStart start;
        QStringList ran; // empty: not started
    } cases[] = {
        {"by name on PATH", {.program = u"vq-outside"_s, .arguments = {u"-p"_s, u"two words"_s, u""_s}, .folder = work},
         {work, u"-p"_s, u"two words"_s, u""_s}},
        {"by path, no folder", {.program = program, .arguments = {u"号码.txt"_s}}, {QDir::currentPath(), u"号码.txt"_s}},
        {"not on PATH", {.program = u"vq-no-such-program"_s}, {}},
        {"not executable", {.program = u"vq-not-executable"_s}, {}},
        {"no such path", {.program = folder.file(u"bin/gone"_s)}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vq::platform::StartDetached(c.start), !c.ran.isEmpty());
        if (!c.ran.isEmpty()) {
            EXPECT_EQ(ran(10000), c.ran);
        }
    }
    qputenv("PATH", path);
    EXPECT_FALSE(QFile::exists(folder.file(u"ran.txt"_s)));
}
