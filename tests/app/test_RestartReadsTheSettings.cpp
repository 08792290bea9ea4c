// SPDX-License-Identifier: GPL-3.0-or-later
// Each run of the program in a test process starts as a new process does:
// its settings are read from the folder's files, not kept from the run
// before. A setting written to its file between two runs (by another copy of
// the program on the folder, or by hand) is the next run's: its batches reach
// the service in that size, and its closing leaves the file as it was
// written.
#include "ProgramWindowsFixture.h"

#include "IniFile.h"
#include "Named.h"

#include <QRadioButton>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

class RestartReadsTheSettings : public vq::test::ProgramWindowsFixture
{
};

TEST_F(RestartReadsTheSettings, ASettingWrittenBetweenTwoRunsIsTheNextRuns)
{
    runProgram([] {}); // its closing saves the settings it started with
    vq::IniFile dat(folder.file(u"vqSystem.Dat"_s));
    ASSERT_EQ(dat.readString(u"System"_s, u"SendSpeed"_s, QString()), u"200"_s);
    dat.writeString(u"System"_s, u"SetSpeed"_s, u"1"_s);
    dat.writeString(u"System"_s, u"SendSpeed"_s, u"30"_s);

    QStringList numbers;
    for (int i = 0; i < 70; ++i)
        numbers << u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'));
    service.clearRequests();
    runProgram([&] {
        useService(service.port());
        named<QRadioButton>(smsPage(), "rb_OneToMore")->click();
        fillPage(numbers, u"【物业】明早９点检修电梯，请走楼梯"_s);
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });

    QList<qsizetype> batches;
    for (const auto &request : service.requests(u"api/send.aspx"_s))
        batches << request.field(u"mobiles"_s).split(u',').size();
    EXPECT_EQ(batches, (QList<qsizetype>{30, 30, 10})) << "the run kept the batch size of the run before";
    EXPECT_EQ(vq::IniFile(folder.file(u"vqSystem.Dat"_s)).readString(u"System"_s, u"SendSpeed"_s, QString()), u"30"_s)
        << "the closing wrote back the run before's setting";
}

} // namespace
