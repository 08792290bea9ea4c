// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS page's 载入号码 of workbooks whose rows reach the sheet's last
// column: the numbers load, in the memory the cells that hold text take.
#include "SmsPageFixture.h"

#include "../db/WideWorkbook.h"
#include "AddressSpaceCap.h"
#include "WindowHold.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace Qt::StringLiterals;

namespace vq::test {

// A number in A, a name in B and a text in XFD on 20,000 rows, or a header
// across every column over 20,000 rows of A and XFD: each row is read as
// its cells that hold text (the empty run between them joined as tabs took
// 330 MB a piece of 10,000 rows, and the load fails in words of memory
// under the cap). The page answers all the while.
TEST_F(SmsPageTest, AWideSheetLoadsItsNumbersInTheMemoryItsCellsTake)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> write;
        QStringList said; // the boxes' words: none when every number came in
    };
    const QList<Case> cases{
        {"a number in A, a name in B and a text in XFD on 20,000 rows",
         [](const QString &file) { xlsx::writeWideWorkbook(file, 20000, true); }, {}},
        {"a header across every column over 20,000 rows of A and XFD",
         [](const QString &file) { xlsx::writeHeaderedWideWorkbook(file, 20000); }, {u"已载入20000个号码"_s + xlsx::HeaderedWideWorkbookLeftOut}},
    };
    newPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = folder.path() + u"宽表.xlsx"_s;
        QFile::remove(file);
        c.write(file);
        TakeShownMessageBoxes();
        {
            AddressSpaceCap cap(512);
            // in the window thread's own time: only its own work holds it
            WindowHold hold;
            PushFileDialogAnswer(file);
            page->ui->b_Load->click();
            // the load runs, its numbers put on the list in slices, until
            // 载入号码 is offered again
            EXPECT_FALSE(page->ui->b_Load->isEnabled());
            ASSERT_TRUE(waitUntil([&] { return page->ui->b_Load->isEnabled() && RunningWorkers() == 0; }));
            EXPECT_LT(hold.Longest(), 500);
        }
        QStringList said;
        for (const auto &box : TakeShownMessageBoxes())
            said.append(box.text);
        EXPECT_EQ(said, c.said);
        const QStringList numbers = section(SSmsMobiles);
        ASSERT_EQ(numbers.size(), 20000);
        EXPECT_EQ(numbers.constFirst(), u"13800000000"_s);
        EXPECT_EQ(numbers.constLast(), u"13800019999"_s);
        page->ui->b_ClearMobile->click();
    }
}

} // namespace vq::test
