// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers as users write them, taken in by the program as a whole and sent:
// the main routine starts and logs in as the program does, the address book
// and its SMS page are the ones the program registers, and the fake service
// sees what reaches it. A table of cases: what is typed into the page's
// "在此输入新号码" (each entry ended with Enter), the contacts of a group
// dragged from the group tree onto the receivers, what the service must
// receive (each number once, as its eleven digits, and nothing else), and
// what the page must have told.

#include "AutoLoginProgramTest.h"

#include "StringTree.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_SmsSender.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "Named.h"

#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

struct Contact
{
    QString number; // as written in the address book
    QString group;
};

struct WrittenCase
{
    const char *name;
    QStringList typed;       // entries typed key by key, each ended with Enter
    QList<Contact> contacts; // the group "客户" of these is dropped on the receivers
    QStringList received;    // what the service gets, each once
    QStringList told;        // messages the page shows
};

const WrittenCase WrittenCases[] = {
    {"ATypedNumberWithADigitTooMany",
     {u"139111100049"_s, u"13800000001"_s},
     {},
     {u"13800000001"_s},
     {u"“139111100049”不是手机号码(有12位数字,手机号码是11位),没有添加到接收号码"_s}},
    {"TypedNumbersWrittenWithPrefixBlanksAndDashes",
     {u"+86 138 0000 0002"_s, u"0086-139-0000-0003"_s, u"8613700000004"_s},
     {},
     {u"13800000002"_s, u"13900000003"_s, u"13700000004"_s},
     {}},
    {"AGroupOfWrittenNumbers",
     {},
     {{u"+86 138 0000 0021"_s, u"客户"_s},
      {u"8613800000022"_s, u"客户"_s},
      {u"138-0000-0023"_s, u"客户"_s},
      {u"138 0000 0024"_s, u"客户"_s},
      {u"0086 13800000025"_s, u"客户"_s},
      {u"13800000021"_s, u"客户"_s}, // the first again, written otherwise
      {u"+86 138 0000 0026"_s, u"客户"_s},
      {u"138-0000-0026"_s, u"黑名单"_s},
      {u"1380000002"_s, u"客户"_s}},
     {u"13800000021"_s, u"13800000022"_s, u"13800000023"_s, u"13800000024"_s, u"13800000025"_s},
     {u"已载入5个号码,2个未载入:1个不是手机号码,1个在黑名单中\n“1380000002”(只有10位数字,手机号码是11位)"_s}},
};

void PrintTo(const WrittenCase &c, std::ostream *os)
{
    *os << c.name;
}

class WrittenNumbersReachTheService : public vq::test::AutoLoginProgramTest,
                                      public ::testing::WithParamInterface<WrittenCase>
{
protected:
    static TVqCardListBrowser *book()
    {
        return dynamic_cast<TVqCardListBrowser *>(VqMainForm->FDefaultBrowser()->Widget());
    }

    // The contacts written into the address book, its group tree loaded
    // again, and the group "客户" dragged onto the page's receivers.
    static void dropGroup(TVqSmsSender *page, const QList<Contact> &contacts)
    {
        auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        QStringList known;
        db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = '类别'"_s, {&known});
        for (const QString &g : {u"客户"_s, u"黑名单"_s})
            if (!known.contains(g))
                db->ExecuteNonQuery(
                    u"insert into 常量信息表(隶属目录, 常量取值, 排列次序) values('类别', '%1', 0)"_s.arg(g));
        int i = 0;
        for (const Contact &c : contacts)
            db->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('客户%1', '%2', '%3')"_s
                                    .arg(++i)
                                    .arg(c.number, c.group));
        TVqConstTree *groups = book()->GroupTree();
        groups->Load();
        ASSERT_TRUE(groups->SelectPath(u"客户"_s));
        ASSERT_TRUE(page->rcvtree->OnDragDrop);
        vq::TDropEffect effect{Qt::CopyAction, Qt::IgnoreAction};
        page->rcvtree->OnDragDrop(page->rcvtree, groups->Tree(), nullptr, {}, {}, {}, effect, vq::dmOnNode);
    }
};

TEST_P(WrittenNumbersReachTheService, EachNumberOnceAsItsElevenDigits)
{
    const WrittenCase &c = GetParam();
    QStringList told;
    runProgram([&] {
        TVqSmsSender *page = book()->MsgSender();
        ASSERT_NE(page, nullptr);
        vq::TakeShownMessageBoxes();
        if (!c.contacts.isEmpty())
            dropGroup(page, c.contacts);
        auto *box = named<QComboBox>(page, "cb_NewReceiver");
        box->setFocus();
        for (const QString &entry : c.typed) {
            box->lineEdit()->clear();
            QTest::keyClicks(box, entry);
            QTest::keyClick(box, Qt::Key_Return);
        }
        for (const auto &b : vq::TakeShownMessageBoxes())
            told.append(b.text);
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(u"您好"_s);
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
        QTest::mouseClick(named<QPushButton>(page, "b_Send"), Qt::LeftButton);
        EXPECT_TRUE(
            vq::test::waitUntil([page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }));
    });
    EXPECT_EQ(told, c.told);
    QStringList received;
    for (const vq::test::FakeSentMessage &m : service.sentMessages()) {
        received.append(m.mobile);
        EXPECT_EQ(m.content, u"您好"_s);
    }
    received.sort();
    QStringList expected = c.received;
    expected.sort();
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenNumbersReachTheService, ::testing::ValuesIn(WrittenCases),
                         [](const ::testing::TestParamInfo<WrittenCase> &info) { return std::string(info.param.name); });

} // namespace
