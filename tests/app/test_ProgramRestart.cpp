// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the program starts from what the program folder's settings files
// hold, as a new process does: what one run saved is what the next run
// uses, and what was only changed in memory between the runs is gone.
// Counted at the fake service (the batches a send makes) and at a forwarder
// on 127.0.0.1 that only the memory points at.
#include "ProgramWindowsFixture.h"

#include "FaultyForwarder.h"
#include "IniFile.h"
#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

namespace {

class ProgramRestart : public vq::test::ProgramWindowsFixture
{
};

TEST_F(ProgramRestart, ARunStartsWithWhatTheFilesHoldNotWhatMemoryKept)
{
    // The first run: the user sets batches of 10 numbers (系统设置 keeps
    // them in memory; the closing saves them).
    runProgram([&] {
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = 10;
    });
    vq::IniFile dat(folder.file(u"vqSystem.Dat"_s));
    ASSERT_EQ(dat.readString(u"System"_s, u"SendSpeed"_s, {}), u"10"_s);

    // Between the runs, only the memory changes: batches of 50, the
    // service's address a forwarder's that nothing in the files names.
    vq::test::FaultyForwarder forwarder(service.port());
    SystemConfig.SendSpeed = 50;
    TskNetProxy inMemory = vq::NetProxyCopy();
    inMemory.Port = forwarder.port();
    vq::SetNetProxy(inMemory);
    ServerPort = QString::number(forwarder.port());
    ASSERT_EQ(vq::IniFile(ClientIniFileName()).readString(u"SMS"_s, u"Port"_s), QString::number(service.port()));

    QStringList numbers;
    for (int i = 1; i <= 25; ++i)
        numbers << u"139"_s + QString::number(i).rightJustified(8, u'0');
    const qsizetype before = service.requests(u"api/send.aspx"_s).size();
    runProgram([&] {
        fillPage(numbers, u"明天上午九点停水，请提前储水。"_s);
        send();
    });

    // The batches of the file's 10, each to the service itself.
    QList<qsizetype> batches;
    for (const auto &request : service.requests(u"api/send.aspx"_s).mid(before))
        batches << request.field(u"mobiles"_s).split(u',').size();
    EXPECT_EQ(batches, (QList<qsizetype>{10, 10, 5}));
    EXPECT_EQ(forwarder.requests(), 0) << "a run went to the address left in memory";
}

} // namespace
