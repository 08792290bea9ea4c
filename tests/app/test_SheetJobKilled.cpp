// SPDX-License-Identifier: GPL-3.0-or-later
// A crash in the middle of a job of the sheet sender ("一对一短信文件发送"):
// the program, started in its folder with automatic login, sends a sheet of
// parcel notices, each receiver its own text, and is killed while the
// service holds the answer to one of them. The next start offers the
// receivers not answered on the SMS page, each with its own text, saying
// the one in flight may arrive twice; taking the offer sends each of them
// once more, and the history keeps one row per receiver of each job: no
// "发送中断" row is left for a receiver sent later, and none reads failed
// for a message never posted. Counted at the fake service; the kill comes
// while the test holds the answer.
#include "ProgramWindowsFixture.h"

#include "Named.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"

#include <QPushButton>

#include <map>
#include <ostream>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

class KilledSheetJob : public vq::test::ProgramWindowsFixture
{
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        for (qsizetype i = 0; i < names.size(); ++i) {
            numbers.append(u"1390006%1"_s.arg(i + 1, 4, 10, QLatin1Char('0')));
            texts.append(names[i] + u"，您的快递已到东门驿站，取件码6-%1，请于12月20日前领取"_s.arg(i + 1));
        }
    }

    QString row(qsizetype i, const QString &result) const { return numbers[i] + u' ' + texts[i] + u' ' + result; }

    const QStringList names{u"张一"_s, u"王'二"_s, u"李[三]"_s, u"赵\"四\""_s, u"钱%五"_s, u"孙６"_s};
    QStringList numbers, texts;
};

// The message in flight at the kill: the first, one in the middle, the last.
struct KillAt
{
    const char *name;
    int held;
};
void PrintTo(const KillAt &at, std::ostream *out)
{
    *out << at.name;
}

class KilledSheetJobs : public KilledSheetJob, public testing::WithParamInterface<KillAt>
{
protected:
    // The rows of the sheet's receivers in their order: those before the
    // one in flight read `before`, those after it `after`.
    QStringList rowsAround(int held, const QString &before, const QString &after) const
    {
        QStringList shown;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            shown << row(i, i < held - 1 ? before : i == held - 1 ? SSentMayHaveArrived : after);
        return shown;
    }
};

TEST_P(KilledSheetJobs, TheUnsentAreOfferedWithTheirOwnTextsAndSentOnceWithOneRowEach)
{
    const int held = GetParam().held;
    const qsizetype left = numbers.size() - (held - 1);
    killedDuringSheetMessage(textsSheet(u"取件.csv"_s, numbers, texts), held);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the killed job left no resume data";
    // what the kill left: those answered, the one in flight may have
    // arrived, the rest never posted
    EXPECT_EQ(sentRows(), rowsAround(held, u"发送短信成功"_s, u"发送失败:发送中断"_s));

    QStringList unsent;
    for (qsizetype i = held - 1; i < numbers.size(); ++i)
        unsent << numbers[i] + u' ' + texts[i];
    vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer
    runProgram([&] {
        SystemConfig.bAutoShowStats = false;
        ASSERT_TRUE(waitUntil([&] { return pageNumbers().size() == left; })) << pageNumbers().size();
        EXPECT_EQ(shownTexts(),
                  QStringList{u"由于上一次意外退出,发送任务没有正常结束,还有%1个号码没有发送,是否重新加载此项任务?\r\r"
                              u"退出时正在发送的1个号码(重新加载后排在最前)可能已经收到这条短信,重新发送时会再收到一次。"_s.arg(left)});
        EXPECT_EQ(pageTexts(), unsent);
        auto *button = named<QPushButton>(smsPage(), "b_Send");
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        button->click();
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled() && !smsPage()->JobRunning(); }));
    });
    // each once, the one in flight at the kill twice (the offer said so)
    std::map<QString, int> expected;
    for (const QString &m : numbers)
        expected[m] = 1;
    expected[numbers[held - 1]] = 2;
    std::map<QString, int> taken;
    for (const auto &[number, count] : service.timesTaken())
        taken[number] += count;
    EXPECT_EQ(taken, expected);
    // one row per receiver of each job: the resumed job answered the rows
    // of those never posted, and the one in flight has one of each job
    EXPECT_EQ(sentRows(), rowsAround(held, u"发送短信成功"_s, u"发送短信成功"_s) + QStringList{row(held - 1, u"发送短信成功"_s)});
    EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
}

INSTANTIATE_TEST_SUITE_P(InFlight, KilledSheetJobs,
                         testing::Values(KillAt{"TheFirst", 1}, KillAt{"AMiddleOne", 3}, KillAt{"TheLast", 6}),
                         [](const testing::TestParamInfo<KillAt> &info) { return std::string(info.param.name); });

} // namespace
