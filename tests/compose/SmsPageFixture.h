// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test of the SMS page: the page's world (SmsPageSetup.h) against a fake
// service, a page made, shown and active on demand, its job sections read,
// and everything it started ended before the next test.

#include "SmsPageSetup.h"

#include "../foundation/SenderFixture.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_SendJob.h"

#include <QTest>

#include <memory>

namespace vq::test {

class SmsPageTest : public SenderFixture
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        SetUpSmsPageWorld(folder.path(), service.port());
        service.addAccount(QStringLiteral("tester"), QStringLiteral("secret"), 1000000);
        TakeShownMessageBoxes();
    }
    void TearDown() override
    {
        page.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        UserInfo = NameValueList();
        SenderFixture::TearDown();
    }

    TVqSmsSender &newPage()
    {
        page = std::make_unique<TVqSmsSender>();
        page->resize(760, 260);
        page->show();
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        return *page;
    }

    QStringList section(const QString &name) const { return *page->MsgSender()->GetSection(name); }

    std::unique_ptr<TVqSmsSender> page;
};

} // namespace vq::test
