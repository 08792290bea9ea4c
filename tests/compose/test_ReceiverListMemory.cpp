// SPDX-License-Identifier: GPL-3.0-or-later
// What a page's receiver list gives back when it is cleared: numbers loaded
// from a file by 载入号码 and then cleared leave the program within a few
// MB of where it was before the load, measured as the process's resident
// memory, with the heap set as the program's start-up sets it.
#include "SmsPageFixture.h"

#include "ContactWorkbook.h"
#include "HeapFigures.h"
#include "HeapPolicy.h"
#include "Named.h"
#include "ReadWork.h"
#include "StringTree.h"
#include "TestFiles.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"

#include <QAction>
#include <QPushButton>

#include <cstdio>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace vq::test {
namespace {

class ReceiverListMemory : public SmsPageTest
{
protected:
    // The heap as the program sets it before its first window.
    static void SetUpTestSuite() { platform::GiveLargeBlocksBackAtOnce(); }
};

// 250,000 numbers from a text file onto the page, then cleared, each road of
// clearing in turn, after a load of 1,000 numbers that pays what any first
// load costs (the worker's stack, the address book's statements). The
// page's lists kept the room of the most numbers they held (24 bytes a
// number and as much for the names) and the heap was not given back after
// 清空 › 全部, the list's menu or the MMS page's 清空号码.
TEST_F(ReceiverListMemory, NumbersLoadedAndClearedAreGivenBack)
{
    if (residentMemoryKb() < 0)
        GTEST_SKIP() << "no /proc/self/status";
    // as in the program, where the heap is set before any thread starts
    if (heapCount() > 1)
        GTEST_SKIP() << "threads of tests run before this one in the process keep heaps of their own; run it alone";
    constexpr int Numbers = 250000;
    const QString file = folder.path() + u"号码.txt"_s, few = folder.path() + u"少量号码.txt"_s;
    for (const auto &[path, count] : {std::pair{file, Numbers}, std::pair{few, 1000}}) {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += QByteArray::number(13000000000LL + i * 7LL) + "\r\n";
        writeFile(path, lines);
    }
    newPage();
    PushFileDialogAnswer(few);
    page->ui->b_Load->click();
    ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).size() == 1000 && RunningWorkers() == 0; }));
    page->ui->b_ClearMobile->click();
    ASSERT_TRUE(section(SSmsMobiles).isEmpty());
    TVqMmsSender *mms = page->MmsPage();
    struct Road
    {
        const char *what;
        std::function<void()> load;
        std::function<qsizetype()> held;
        std::function<void()> clear;
    };
    const auto smsLoad = [&] { page->ui->b_Load->click(); };
    const auto smsHeld = [&] { return page->MsgSender()->GetSection(SSmsMobiles)->size(); };
    const QList<Road> roads{
        {"清空号码", smsLoad, smsHeld, [&] { page->ui->b_ClearMobile->click(); }},
        {"清空 › 号码", smsLoad, smsHeld, [&] { named<QAction>(page.get(), "mi_ClearMobiles")->trigger(); }},
        {"清空 › 全部", smsLoad, smsHeld, [&] { named<QAction>(page.get(), "mi_ClearAll")->trigger(); }},
        {"the list's menu, 清空号码", smsLoad, smsHeld,
         [&] { named<QAction>(page.get(), "mi_ReceiversEmpty")->trigger(); }},
        {"the MMS page's 清空号码", [&] { named<QAction>(mms, "mi_MmsGet")->trigger(); },
         [&] { return mms->MmsSender()->GetSection(SMmsMobiles)->size(); },
         [&] { named<QPushButton>(mms, "b_ClearMobile")->click(); }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        // what the test's own steps left in the heap goes back first
        QCoreApplication::sendPostedEvents();
        db::GiveBackFreedMemory();
        const long before = residentMemoryKb(), heapBefore = heapInUseKb();
        PushFileDialogAnswer(file);
        road.load();
        ASSERT_TRUE(waitUntil([&] { return road.held() == Numbers && RunningWorkers() == 0; }));
        // the load's own lists go in the turn after it ends
        QCoreApplication::sendPostedEvents();
        const long loaded = residentMemoryKb();
        road.clear();
        ASSERT_TRUE(waitUntil([&] { return road.held() == 0; }));
        QCoreApplication::sendPostedEvents();
        const long after = residentMemoryKb(), heapAfter = heapInUseKb();
        std::printf("%s: resident %ld kB before, %+ld kB with %d numbers, %+ld kB after; heap in use %+ld kB after\n",
                    road.what, before, loaded - before, Numbers, after - before, heapAfter - heapBefore);
        // the numbers were held: 24 bytes each in the list alone
        EXPECT_GT(loaded - before, 24L * Numbers / 1024);
        EXPECT_LT(after - before, 3 * 1024);
        EXPECT_LT(heapAfter - heapBefore, 1024);
        // the SMS page's count of receivers says the list is empty
        EXPECT_EQ(page->PanelText(3), u"0"_s);
    }
}

} // namespace
} // namespace vq::test
