// SPDX-License-Identifier: GPL-3.0-or-later
// The inbox's "回复选中用户" onto the SMS page: the checked senders become
// receivers, and a text typed on the page and not yet sent is emptied only
// when the user says so.
#include "../compose/SmsPageFixture.h"

#include "InboxFixture.h"
#include "Named.h"
#include "ReceiveHistory.h"
#include "SmsPageServices.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ut_Consts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using vq::test::named;
using namespace vq;

namespace {

// The page takes the reply as the program's SMS page does.
struct ReplyToPage : ISmsSenderPage
{
    // Must be set before the stub is registered, since AddReplyReceivers uses it unchecked. The
    // page itself stays with the fixture.
    TVqSmsSender *page = nullptr;
    // Sending again is no part of a reply, so the stub just declines.
    bool FillOneToOneReSend(const QStringList &, const QStringList &, const QStringList &) override { return false; }
    bool AddReplyReceivers(const QStringList &numbers, const QStringList &names) override
    {
        page->AddReplyReceivers(numbers, names);
        return true;
    }
};

using InboxReplyTest = vq::test::SmsPageTest;

// The four cases share one seeded inbox, but each gets a new page, so no text or receiver carries
// over from the case before.
TEST_F(InboxReplyTest, AReplyEmptiesAnUnsentTextOnlyWhenTheUserSaysSo)
{
    const QString draft = u"草稿：明天上午停诊，请改约。"_s;
    const struct
    {
        const char *name;
        QString text; // on the page before the reply
        // This also decides how many boxes are expected: a value means exactly one question,
        // nullopt means none.
        std::optional<QMessageBox::StandardButton> answer; // none: nothing is asked
        QString after;
    } cases[] = {
        {"an empty page", {}, std::nullopt, {}},
        {"blanks only", u"  \n "_s, std::nullopt, {}},
        {"a draft, replaced", draft, QMessageBox::Yes, {}},
        {"a draft, kept", draft, QMessageBox::No, draft},
    };
    // Both messages fall on 2024-03-01, the day the inbox is opened for below, and go in once for
    // all the cases.
    auto logs = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
    logs->ExecuteNonQuery(u"insert into 短信接收表(手机号码, 机主姓名, 接收内容, 接收时间, 是否已阅) "
                          "values('13900000001', '张三', '改到几点？', '2024-03-01 12:00:00', '0')"_s);
    logs->ExecuteNonQuery(u"insert into 短信接收表(手机号码, 机主姓名, 接收内容, 接收时间, 是否已阅) "
                          "values('13900000002', '李四', '好的', '2024-03-01 12:30:00', '0')"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyToPage reply;
        reply.page = &newPage();
        named<QPlainTextEdit>(page.get(), "m_Content")->setPlainText(c.text);
        // A receiver from before the reply, so that the final list shows the senders added rather
        // than put in its place.
        page->AddReceivers({u"13800000009"_s}, {u"王五"_s}, [](const QString &) { return true; });
        SetVqSmsSenderPage(&reply);
        QDialog holder;
        TVqReceiveListBrowser *inbox = test::InboxOfDay(holder, QDate(2024, 3, 1));
        ASSERT_TRUE(inbox);
        named<QCheckBox>(inbox, "cb_SelectAll")->click();
        // Empties the record of shown boxes, so that what is counted later comes from the reply
        // alone.
        TakeShownMessageBoxes();
        // The answer has to be queued before the click that raises the question, and is queued
        // only where a question is expected.
        if (c.answer)
            PushMessageBoxAnswer(*c.answer);
        named<QPushButton>(inbox, "r_Send")->click();
        // The stub lives for one pass of the loop, so its pointer is withdrawn before it goes out
        // of scope.
        SetVqSmsSenderPage(nullptr);

        const auto boxes = TakeShownMessageBoxes();
        if (c.answer) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, u"短信内容中已有文字，回复将清空它。\n是否清空这段文字？选“否”保留它，只添加回复的号码。"_s);
            EXPECT_EQ(boxes[0].caption, u"回复选中用户"_s);
            EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
        EXPECT_EQ(named<QPlainTextEdit>(page.get(), "m_Content")->toPlainText(), c.after);
        // the senders are receivers whatever the answer, beside those there were
        QStringList receivers;
        // value(i) gives an empty name where the names run short, so a mismatch shows up as
        // "number()" in the comparison. Sorting then makes the order of adding irrelevant.
        for (qsizetype i = 0; i < section(SSmsMobiles).size(); ++i)
            receivers.append(section(SSmsMobiles).at(i) + u'(' + section(SSmsNames).value(i) + u')');
        receivers.sort();
        EXPECT_EQ(receivers, (QStringList{u"13800000009(王五)"_s, u"13900000001(张三)"_s, u"13900000002(李四)"_s}));
        // The inbox closes as accepted after a No as well: No refuses the emptying, not the reply.
        EXPECT_EQ(holder.result(), int(QDialog::Accepted));
    }
}

} // namespace
