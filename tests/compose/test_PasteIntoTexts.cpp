// SPDX-License-Identifier: GPL-3.0-or-later
// Pastes through the real clipboard (Ctrl+A, Ctrl+V, again and again) into
// every text box a message is written in, each form as it opens: the text is
// there after every paste, and no box opens from inside the edit (a box's
// event loop inside the paste would run the next keys and pastes inside it),
// and what is pasted is the clipboard's text as it is.
#include "SmsPageFixture.h"

#include "Named.h"
#include "ShownCells.h"
#include "TestFiles.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"
#include "ui_FormExcel.h"
#include "ui_SettingTxtDlg.h"
#include "ui_ui_FormExcel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

const QString Pasted = u"[F2]您好，[F3]同学本周[F4]成绩[F5]分"_s;
const QString Marked = u"**明天**开会，# 带好 _作业_"_s;

class PasteIntoTexts : public SmsPageTest
{
protected:
    // Selects all and pastes, `times` times, then pastes once more at the
    // end; the boxes shown meanwhile are returned.
    QStringList pasteRepeatedly(QPlainTextEdit *edit, int times = 12)
    {
        QGuiApplication::clipboard()->setText(Pasted);
        edit->setFocus();
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(edit->toPlainText(), Pasted) << "paste " << i + 1;
        }
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->toPlainText(), Pasted + Pasted);
        // What a markdown editor copies: the text, and first the same as
        // markdown. A message is the text as it was copied, marks and all,
        // never the markdown's rendering.
        auto *copied = new QMimeData;
        copied->setData(u"text/markdown"_s, Marked.toUtf8());
        copied->setText(Marked);
        QGuiApplication::clipboard()->setMimeData(copied);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->toPlainText(), Marked);
        QStringList shown;
        for (const auto &box : TakeShownMessageBoxes())
            shown.append(box.text);
        return shown;
    }
};

TEST_F(PasteIntoTexts, TheSmsPage)
{
    TVqSmsSender &p = newPage();
    auto *edit = named<QPlainTextEdit>(&p, u"m_Content"_s);
    EXPECT_EQ(pasteRepeatedly(edit), QStringList{});
    // a paste past the box's limit (the menu's 粘贴) is cut at it, inside
    // the paste's change
    const QString longText = Pasted.repeated(compose::MaxContentLength / int(Pasted.size()) + 5);
    QGuiApplication::clipboard()->setText(longText);
    for (int i = 0; i < 5; ++i) {
        edit->selectAll();
        edit->paste();
        edit->paste();
        EXPECT_EQ(edit->toPlainText(), longText.left(compose::MaxContentLength)) << "paste " << i + 1;
    }
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

// The page's receiver box over an address book that cannot be read: a
// number pasted or typed goes in without its name, and the box that says so
// comes after the edit that brought it, never from inside it.
TEST_F(PasteIntoTexts, TheSmsPageReceiverBoxOverAnUnreadableAddressBook)
{
    const QString data = db::TVqDBHelper::Instance()->Data()->FileName();
    for (const char *suffix : {"-wal", "-shm"})
        QFile::remove(data + QLatin1StringView(suffix));
    writeFile(data, QByteArray(4096, 'x'));
    TVqSmsSender &p = newPage();
    TakeShownMessageBoxes();
    auto *box = named<QComboBox>(&p, u"cb_NewReceiver"_s);
    // runs after the page's own handler of each change of the box
    int insideTheEdit = 0;
    QObject::connect(box, &QComboBox::editTextChanged, &p,
                     [&insideTheEdit] { insideTheEdit += int(TakeShownMessageBoxes().size()); });
    QGuiApplication::clipboard()->setText(u"13900000001"_s);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, u"13900000002"_s);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(insideTheEdit, 0);
    QApplication::processEvents();
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    QString said;
    for (const auto &b : boxes)
        said += b.text;
    EXPECT_TRUE(said.contains(u"13900000001"_s) && said.contains(u"13900000002"_s) && said.contains(u"data.mdb"_s))
        << said.toStdString();
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13900000001"_s, u"13900000002"_s}));
}

TEST_F(PasteIntoTexts, TheSheetSenderWithoutItsNumberColumn)
{
    TVqFormExcel form;
    form.show();
    // Typing is chosen before any sheet: said once, on the switch.
    form.ui->rb_Write->click();
    ASSERT_EQ(TakeShownMessageBoxes().size(), 1u);
    EXPECT_EQ(pasteRepeatedly(form.ui->m_Content), QStringList{});
    // the hint stands in the form instead
    EXPECT_EQ(form.ui->p_Caption->text(), u"请先选择手机号码所对应的列！"_s);
    EXPECT_EQ(rowsShown(form.ui->lv_Preview), 0);
}

TEST_F(PasteIntoTexts, TheOneToOneSheet)
{
    EXPECT_TRUE(WithOneToOneDialog(newPage(), [&](Tonetoone &dialog) {
        EXPECT_EQ(pasteRepeatedly(named<QPlainTextEdit>(&dialog, u"m_Content"_s)), QStringList{});
    }));
}

TEST_F(PasteIntoTexts, TheMmsFrameText)
{
    TVqSettingTxtDlg dialog;
    dialog.show();
    EXPECT_EQ(pasteRepeatedly(named<QPlainTextEdit>(&dialog, u"m_CxContent"_s)), QStringList{});
}

} // namespace
