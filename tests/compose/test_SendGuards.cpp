// SPDX-License-Identifier: GPL-3.0-or-later
// The checks before a job through both send buttons, "发送短信" of the SMS
// page and "发送彩信" of the MMS page in its tab: the same order, each
// refusal in its box with the page's caption, the button usable again, and
// nothing sent until every check has passed.
#include "SmsPageSetup.h"

#include "../foundation/SenderFixture.h"
#include "MmsTestUtil.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

// What one page's button needs filled, and what it says.
struct Road
{
    const char *name;
    QString button;       // object name of the send button
    QString caption;      // of its refusals
    QString confirm;      // the first question
    QString contentRefusal;
    QString timedQuestion; // how the question of a timed send starts
    QString request;       // the service call a job makes
};

enum Receivers { None, Valid, WithInvalid };

struct Case
{
    const char *name;
    bool online;
    Receivers receivers;
    bool content;
    bool timed;
    QList<QMessageBox::StandardButton> answers;
    // the boxes after the confirmation: "offline", "receivers", "content",
    // "invalid", "timed"
    QStringList boxes;
};

class SendGuards : public SenderFixture
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        SetUpSmsPageWorld(folder.path(), service.port());
        service.addAccount(u"tester"_s, u"secret"_s, 1000000, 100000);
        TakeShownMessageBoxes();
        sms = std::make_unique<TVqSmsSender>();
        sms->resize(900, 300);
        sms->show();
        mms = sms->MmsPage();
        package = folder.path() + u"活动.tms"_s;
        makePackage(package, {{3, QColor(), u"您好"_s}});
    }
    void TearDown() override
    {
        sms.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        ConnectState = u"联机"_s;
        SenderFixture::TearDown();
    }

    // Fills a page as the case asks, through the fills the browsers use.
    void fill(bool smsPage, const Case &c)
    {
        QStringList numbers;
        if (c.receivers != None)
            numbers.append(u"13900000001"_s);
        if (c.receivers == WithInvalid)
            numbers.append(u"12345"_s);
        const QStringList names(numbers.size(), QString());
        const QDate tomorrow = QDate::currentDate().addDays(1);
        if (smsPage) {
            // emptied first (on both pages): a re-send asks before it replaces receivers
            sms->findChild<QAction *>(u"mi_ClearAll"_s)->trigger();
            ASSERT_TRUE(sms->FillReSend(numbers, names, c.content ? u"会议通知"_s : u"  "_s));
            sms->findChild<QCheckBox *>(u"cb_AtTime"_s)->setChecked(c.timed);
            sms->findChild<QDateEdit *>(u"dtp_AtDate"_s)->setDate(tomorrow);
        } else {
            mms->findChild<QAction *>(u"mi_MmsCler"_s)->trigger();
            // and a subject or a package another case left is asked about too
            mms->findChild<QLineEdit *>(u"edt_MmsTitle"_s)->clear();
            mms->findChild<QLineEdit *>(u"edt_SrcPath"_s)->clear();
            ASSERT_TRUE(mms->FillMmsReSend(package, c.content ? u"主题"_s : u"  "_s, numbers, names));
            mms->findChild<QCheckBox *>(u"cb_MmsAtTime"_s)->setChecked(c.timed);
            mms->findChild<QDateEdit *>(u"dtp_MmsAtDate"_s)->setDate(tomorrow);
        }
        ConnectState = c.online ? u"联机"_s : u"脱机"_s;
    }

    std::unique_ptr<TVqSmsSender> sms;
    TVqMmsSender *mms = nullptr;
    QString package;
};

TEST_F(SendGuards, BothButtonsCheckInTheSameOrder)
{
    const Road roads[] = {
        {"SMS", u"b_Send"_s, u"发送短信"_s, u"是否确认要发送短信?"_s, u"发送内容不能为空。"_s,
         u"你正要发送定时短信,"_s, u"api/send.aspx"_s},
        {"MMS", u"b_MmsSender"_s, u"发送彩信"_s, u"是否确认要发送彩信?"_s, u"彩信主题不能为空。"_s,
         u"发送定时彩信,"_s, u"SendMMS"_s},
    };
    using B = QMessageBox::StandardButton;
    const QList<Case> cases{
        {"declined", true, Valid, true, false, {B::No}, {}},
        {"offline first", false, None, false, false, {B::Yes}, {u"offline"_s}},
        {"receivers before the content", true, None, false, false, {B::Yes}, {u"receivers"_s}},
        {"content", true, Valid, false, false, {B::Yes}, {u"content"_s}},
        {"timed send declined", true, Valid, true, true, {B::Yes, B::No}, {u"timed"_s}},
        {"invalid numbers declined", true, WithInvalid, true, false, {B::Yes, B::No}, {u"invalid"_s}},
        {"content before the invalid numbers", true, WithInvalid, false, false, {B::Yes}, {u"content"_s}},
        {"timed before the invalid numbers", true, WithInvalid, true, true, {B::Yes, B::No}, {u"timed"_s}},
    };
    for (const Road &road : roads) {
        const bool smsPage = road.request == u"api/send.aspx"_s;
        QWidget *page = smsPage ? static_cast<QWidget *>(sms.get()) : mms;
        sms->findChild<QTabWidget *>(u"pg_Main"_s)
            ->setCurrentWidget(sms->findChild<QWidget *>(smsPage ? u"tab_Sms"_s : u"tab_Mms"_s));
        auto *button = page->findChild<QPushButton *>(road.button);
        ASSERT_TRUE(button) << road.name;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(road.name) + ": " + c.name);
            fill(smsPage, c);
            TakeShownMessageBoxes();
            for (const B answer : c.answers)
                PushMessageBoxAnswer(answer);
            button->click();
            const auto boxes = TakeShownMessageBoxes();
            ASSERT_EQ(boxes.size(), 1 + c.boxes.size());
            EXPECT_EQ(boxes[0].text, road.confirm);
            EXPECT_EQ(boxes[0].caption, road.caption);
            for (qsizetype i = 0; i < c.boxes.size(); ++i) {
                const auto &box = boxes[i + 1];
                const QString &kind = c.boxes[i];
                if (kind == u"offline"_s || kind == u"receivers"_s || kind == u"content"_s) {
                    const QString text = kind == u"offline"_s     ? u"离线状态下不能发送短信"_s
                                         : kind == u"receivers"_s ? u"没有填写接收号码"_s
                                                                  : road.contentRefusal;
                    EXPECT_EQ(box.text, text);
                    EXPECT_EQ(box.caption, road.caption);
                } else if (kind == u"timed"_s) {
                    EXPECT_TRUE(box.text.startsWith(road.timedQuestion)) << box.text.toStdString();
                } else {
                    EXPECT_TRUE(box.text.startsWith(u"发现号码列表中存在1个无效号码,是否继续发送?"_s))
                        << box.text.toStdString();
                    EXPECT_EQ(box.caption, u"号码检测"_s);
                }
            }
            EXPECT_TRUE(button->isEnabled());
            EXPECT_TRUE(service.requests(road.request).isEmpty());
        }

        // Every check passed: the job goes (its end question answered No).
        fill(smsPage, {"sent", true, Valid, true, false, {}, {}});
        PushMessageBoxAnswer(QMessageBox::Yes);
        PushMessageBoxAnswer(QMessageBox::No);
        button->click();
        EXPECT_FALSE(button->isEnabled()) << road.name;
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled() && !sms->JobRunning() && !mms->JobRunning(); }))
            << road.name;
        EXPECT_EQ(service.requests(road.request).size(), 1) << road.name;
        TakeShownMessageBoxes();
    }
}

} // namespace
