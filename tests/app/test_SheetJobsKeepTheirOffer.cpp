// SPDX-License-Identifier: GPL-3.0-or-later
// A job of the sheet sender ("EXCEL短信发送") stopped before its end leaves
// its receivers not yet sent, each with its own text, as a job of the SMS
// page does: the form keeps them (another sheet asks first, and 否 keeps
// them), the quit question names them, the next start offers them on the
// SMS page with their own texts, and sending them leaves one row per
// receiver. Counted at the fake service; the faults are set by the test.
#include "ProgramWindowsFixture.h"

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FirstAnswerStop.h"
#include "FaultyForwarder.h"
#include "Named.h"
#include "OutsideSql.h"
#include "ui_FormExcel.h"
#include "ut_Consts.h"
#include "ut_Vorqnet.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include <atomic>
#include <cstring>
#include <map>

using namespace Qt::StringLiterals;
using vq::test::FaultyForwarder;
using vq::test::ForwarderFault;
using vq::test::named;

namespace {

// What stops the sheet job after its first message: the service going
// away, or a full disk (the second message cannot be marked as on its way).
struct SheetStop
{
    const char *name;
    bool fullDisk;
};

class SheetJobs : public vq::test::ProgramWindowsFixture, public testing::WithParamInterface<SheetStop>
{
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        vq::setNetTimeouts({2000, 10 * 60 * 1000, 300});
        for (qsizetype i = 0; i < names.size(); ++i) {
            numbers.append(u"1390005%1"_s.arg(i + 1, 4, 10, QLatin1Char('0')));
            texts.append(u"取件通知:"_s + names[i] + u"，您的快递已到"_s);
        }
    }

    // A sheet of the receivers: number, text (quoted as a csv file quotes).
    QString sheet(const QString &name) const
    {
        const QString path = folder.file(name);
        QStringList lines;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            lines << numbers[i] + u",\""_s + QString(texts[i]).replace(u'"', u"\"\""_s) + u'"';
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
        return path;
    }

    // The sheet opened by 从文件中导入: the file dialog answered with `path`.
    static void openSheet(TVqFormExcel *form, const QString &path)
    {
        vq::PushFileDialogAnswer(path);
        named<QPushButton>(form, "b_Select")->click();
        ASSERT_TRUE(waitUntil([form] { return !form->Reading(); }));
    }

    std::map<QString, int> taken() const
    {
        std::map<QString, int> times;
        for (const QString &m : numbers)
            times[m] = 0;
        for (const auto &[number, count] : service.timesTaken())
            times[number] += count;
        return times;
    }

    // The history's rows as "number text result", in their order.
    QStringList rows() const
    {
        return vq::test::querySql(
            UserDataPath() + u"logs.mdb"_s,
            u"select 手机号码 || ' ' || 发送内容 || ' ' || 发送结果 from 短信发送表 order by 记录编号"_s);
    }

    QString outage() const { return outageWords(forwarder.port()); }

    const QStringList names{u"张一"_s, u"王'二"_s, u"李[三]"_s, u"赵\"四\""_s, u"钱%五"_s, u"孙６"_s};
    QStringList numbers, texts;
    FaultyForwarder forwarder{service.port()};
    vq::test::FailingDisk disk;
};

TEST_P(SheetJobs, StoppedLeaveTheirUnsentOfferedWithTheirOwnTexts)
{
    const bool fullDisk = GetParam().fullDisk;
    if (fullDisk && !vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const QString first = sheet(u"取件.csv"_s);
    const QString other = sheet(u"另一个.csv"_s);
    QStringList left;
    for (qsizetype i = 1; i < numbers.size(); ++i)
        left << numbers[i] + u' ' + texts[i];

    runProgram([&] {
        prepare(forwarder.port());
        whenModal<TVqFormExcel>({}, [&](TVqFormExcel *form) {
            openSheet(form, first);
            named<QComboBox>(form, "cb_ColumnMobiles")->setCurrentText(u"F1"_s);
            named<QComboBox>(form, "cb_ColumConents")->setCurrentText(u"F2"_s);
            vq::test::stopAfterTheFirstAnswer(fullDisk, forwarder, disk);
            shownTexts();
            named<QPushButton>(form, "b_Send")->click();
            ASSERT_TRUE(waitUntil([form] { return !form->Sending(); }));
            vq::SetCrashPointHook({});
            disk.clear();
            forwarder.allowConnections();
            EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);
            shownTexts();

            // another sheet would drop the five: asked, 否 keeps them
            vq::PushMessageBoxAnswer(QMessageBox::No);
            vq::PushFileDialogAnswer(other);
            named<QPushButton>(form, "b_Select")->click();
            EXPECT_EQ(shownTexts(),
                      QStringList{u"号码列表中有5个号码来自没有完成的发送任务,还没有发送。\r\r继续将从页面上移去这5个号码"
                                  u"(任务仍然保留,下次启动时会提示重新加载)。是否继续?"_s});
            EXPECT_FALSE(form->Reading());
            EXPECT_EQ(form->SrcMobiles(), numbers);
            EXPECT_EQ(form->SrcResult().mid(1), QStringList(5, u"未发送(发送中止)"_s));
            named<QPushButton>(form, "b_Close")->click();
        });
        named<QAction>(main(), "ActionExcelSms")->trigger();
        EXPECT_FALSE(HasFailure());

        // the quit question names them, 否 keeps the program
        vq::PushMessageBoxAnswer(QMessageBox::No);
        main()->close();
        EXPECT_EQ(shownTexts().value(0),
                  u"确定要退出系统？\r\r中止的发送任务还有5个号码没有发送\r(下次登录时会提示重新加载)"_s);
        EXPECT_TRUE(main()->isVisible());
        prepare(service.port());
    });
    // the five never posted have no row meanwhile (after a full disk, once
    // the disk takes their removal: at the next start, before the offer)
    if (!fullDisk)
        EXPECT_EQ(rows(), QStringList{numbers[0] + u' ' + texts[0] + u" 发送短信成功"_s});

    // the next start offers them on the SMS page, with their own texts;
    // sent, each is taken once with one row
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port());
        ASSERT_TRUE(waitUntil([] { return pageNumbers().size() == 5; })) << pageNumbers().size();
        const QStringList offers = shownTexts();
        ASSERT_EQ(offers.size(), 1) << offers.join(u" | "_s).toStdString();
        EXPECT_EQ(offers[0], fullDisk ? u"上一次的发送任务因发送记录无法写入而中止,还有5个号码没有发送,是否重新加载此项任务?"_s
                                      : u"上一次的发送任务因“"_s + outage()
                                            + u"”而中止,还有5个号码没有发送,是否重新加载此项任务?"_s);
        EXPECT_EQ(pageTexts(), left);
        auto *button = named<QPushButton>(smsPage(), "b_Send");
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled() && !smsPage()->JobRunning(); }));
        const QStringList boxes = shownTexts();
        EXPECT_EQ(boxes.size(), 1) << boxes.join(u" | "_s).toStdString(); // the confirmation alone
    });
    std::map<QString, int> once;
    for (const QString &m : numbers)
        once[m] = 1;
    EXPECT_EQ(taken(), once);
    QStringList expected;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        expected << numbers[i] + u' ' + texts[i] + u" 发送短信成功"_s;
    EXPECT_EQ(rows(), expected);
    EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
}

INSTANTIATE_TEST_SUITE_P(Stops, SheetJobs,
                         testing::Values(SheetStop{"AnOutage", false}, SheetStop{"AFullDisk", true}),
                         [](const testing::TestParamInfo<SheetStop> &info) { return std::string(info.param.name); });

} // namespace
