// SPDX-License-Identifier: GPL-3.0-or-later
// Tests for the tests' main itself, run by foundation_tests in a process of their
// own: each leaves something behind that the main must deal with between
// tests or after the last one (a box or file dialog shown, an answer no box
// took, a worker still running). Not a test program of the suite.
#include "WaitUntil.h"
#include "ui_Base.h"
#include "ut_Base.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Leftovers, ShowsABox)
{
    vq::MessageBox(u"上一个测试的提示"_s, {}, QMessageBox::Information, QMessageBox::Ok);
}

TEST(Leftovers, SeesOnlyItsOwnBoxes)
{
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

TEST(Leftovers, AsksForAFile)
{
    (void)vq::GetOpenFileName(nullptr, u"打开"_s);
}

TEST(Leftovers, SeesOnlyItsOwnFileDialogs)
{
    EXPECT_TRUE(vq::TakeShownFileDialogs().isEmpty());
}

TEST(Leftovers, QueuesAnAnswerNoBoxTakes)
{
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
}

// Runs until the program stops its workers, then says so as its last step.
TEST(Leftovers, LeavesAWorkerThatStopsWhenAsked)
{
    ASSERT_TRUE(TUTParasiticThread::Create({[] {
                                                vq::WaitForWorkersStopping(vq::test::WaitCeilingMs);
                                                std::fputs("the worker left running ended\n", stderr);
                                                std::fflush(stderr);
                                            }},
                                           {}));
}

// Never ends by itself.
TEST(Leftovers, LeavesAWorkerThatNeverStops)
{
    ASSERT_TRUE(TUTParasiticThread::Create({[] {
                                                // nothing releases it
                                                static QSemaphore never;
                                                never.acquire();
                                            }},
                                           {}));
}

} // namespace
