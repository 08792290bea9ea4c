// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test of the SMS page: the page's world (SmsPageSetup.h) against a fake
// service, a page made, shown and active on demand, its job sections read,
// and everything it started ended before the next test.

#include "SmsPageSetup.h"

#include "../foundation/SenderFixture.h"
#include "SmsSenderPrivate.h"
#include "ui_Base.h"
#include "Named.h"
#include "ui_Onetoone.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_SendJob.h"

#include <QAction>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace vq::test {

// Opens the one-to-one sheet through the page's menu (the page in its
// one-to-one mode), shown, and runs `act` in it; false when it did not open.
inline bool WithOneToOneDialog(TVqSmsSender &page, const std::function<void(Tonetoone &)> &act)
{
    named<QRadioButton>(&page, "rb_OneToOne")->setChecked(true);
    bool ran = false;
    auto previous = compose::SetDialogRunner([&](QDialog &d) {
        if (auto *dialog = dynamic_cast<Tonetoone *>(&d)) {
            dialog->show();
            act(*dialog);
            ran = true;
        }
        return d.result();
    });
    named<QAction>(&page, "mi_onetoone")->trigger();
    compose::SetDialogRunner(previous);
    return ran;
}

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
