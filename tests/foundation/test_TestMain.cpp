// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' main between tests and after the last one: what one test left
// behind (boxes and file dialogs shown, an answer no box took, workers still
// running) reaches no other test and fails the test that left it, or the
// run. Each case runs tests of foundation_main_leftovers, several in one
// process as a folder's test program runs them, so that a main that lets
// something through is caught also when ctest runs this test alone.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "WaitUntil.h"

using namespace Qt::StringLiterals;

namespace {

struct LeftoverCase
{
    const char *name;
    QString tests; // the helper's tests, in the order they run
    bool passes;
    QStringList said; // what the run prints, each somewhere in its output
};

void PrintTo(const LeftoverCase &c, std::ostream *os)
{
    *os << c.name;
}

const LeftoverCase LeftoverCases[] = {
    {"ABoxOfAnEarlierTest", u"Leftovers.ShowsABox:Leftovers.SeesOnlyItsOwnBoxes"_s, true, {}},
    {"AFileDialogOfAnEarlierTest", u"Leftovers.AsksForAFile:Leftovers.SeesOnlyItsOwnFileDialogs"_s, true, {}},
    {"AnAnswerNoBoxTook", u"Leftovers.QueuesAnAnswerNoBoxTakes"_s, false,
     {u"message-box answers queued and never taken by a box: Yes"_s,
      u"[  FAILED  ] Leftovers.QueuesAnAnswerNoBoxTakes"_s}},
    // stopped and joined after the last test, up to its own last step
    {"AWorkerThatStopsWhenAsked", u"Leftovers.LeavesAWorkerThatStopsWhenAsked"_s, true,
     {u"the worker left running ended"_s}},
    // the run fails, naming the test that left the worker running
    {"AWorkerThatNeverStops", u"Leftovers.ShowsABox:Leftovers.LeavesAWorkerThatNeverStops"_s, false,
     {u"1 worker(s) still running 5000 ms after the last test, left running by: Leftovers.LeavesAWorkerThatNeverStops"_s}},
};

class TestMainLeftovers : public ::testing::TestWithParam<LeftoverCase>
{};

TEST_P(TestMainLeftovers, ReachNoOtherTest)
{
    const LeftoverCase &c = GetParam();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // long enough for a worker asked to stop to end on a busy machine; the
    // one that never stops costs the case this much
    env.insert(u"VQ_TEST_WORKERS_WAIT_MS"_s, u"5000"_s);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(VQ_MAIN_LEFTOVERS), {u"--gtest_filter="_s + c.tests});
    ASSERT_TRUE(run.waitForFinished(vq::test::WaitCeilingMs)) << "the run did not end";
    const QString output = QString::fromUtf8(run.readAll());
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode() == 0, c.passes) << output.toStdString();
    // every test of the case ran
    EXPECT_TRUE(output.contains(u"[==========] %1 test"_s.arg(c.tests.count(u':') + 1))) << output.toStdString();
    for (const QString &words : c.said)
        EXPECT_TRUE(output.contains(words)) << words.toStdString() << "\n---\n" << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, TestMainLeftovers, ::testing::ValuesIn(LeftoverCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
