// SPDX-License-Identifier: GPL-3.0-or-later
// The placeholders of one-to-one texts through the places that fill them:
// the SMS page ("{列名}" from the receiver's contact, as "预览" shows), the
// sheet sender ("[列名]" from the row, as its preview shows) and the
// one-to-one dialog ("{列名}" of the ticked sheet columns, as its preview
// shows). All fill the same template the same way; a receiver without a
// contact gets the template as written. (The birthday greeting's road is
// in tests/shell/test_MainFormBackground.cpp.)
#include "SmsPageFixture.h"

#include "Gbk.h"
#include "OutsideStarts.h"
#include "SmsSenderPrivate.h"
#include "TestFiles.h"
#include "db_Access.h"
#include "ui_FormExcel.h"
#include "ui_Onetoone.h"
#include "ui_ui_Onetoone.h"
#include "ut_Consts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

// A template written once for both styles: "<" and ">" are the style's
// brackets; A and B name columns holding "张三" and "甲公司", E a column
// left empty, X no column at all.
struct Style
{
    QChar open, close;
    QString a, b, e, x;
};

QString Written(const QString &pattern, const Style &s)
{
    QString out;
    for (const QChar c : pattern) {
        switch (c.unicode()) {
        case u'<': out += s.open; break;
        case u'>': out += s.close; break;
        case u'A': out += s.a; break;
        case u'B': out += s.b; break;
        case u'E': out += s.e; break;
        case u'X': out += s.x; break;
        default: out += c;
        }
    }
    return out;
}

const struct
{
    const char *name;
    QString templ, filled;
} TextCases[] = {
    {"adjacent", u"<A><B>"_s, u"张三甲公司"_s},
    {"repeated", u"<A>好,<A>"_s, u"张三好,张三"_s},
    {"unknown name", u"<X>您好"_s, u"<X>您好"_s},
    {"empty column", u"您好<E>!"_s, u"您好!"_s},
    {"only an empty column", u"<E>"_s, u""_s},
    {"unclosed", u"<A"_s, u"<A"_s},
    {"unclosed after one", u"<A>好<B"_s, u"张三好<B"_s},
    {"closed before opened", u">A<"_s, u">A<"_s},
    {"doubled brackets", u"<<A>>"_s, u"<张三>"_s},
    {"no name", u"<>好"_s, u"<>好"_s},
};

class OneToOneTexts : public SmsPageTest
{
protected:
    // The page's "预览": each receiver's text as a one-to-one send gives it,
    // in the receivers' order.
    QStringList pagePreview(const QString &templ)
    {
        page->findChild<QPlainTextEdit *>(u"m_Content"_s)->setPlainText(templ);
        QUrl opened;
        {
            OutsideStartRecorder outside;
            page->findChild<QAction *>(u"mi_ReceiversPreview"_s)->trigger();
            opened = outside.takeAddresses().value(0);
        }
        static const QRegularExpression lineEnd(u"\r?\n"_s);
        QStringList texts;
        for (const QString &line : gbk::decode(ReadBytes(opened.toLocalFile())).split(lineEnd, Qt::SkipEmptyParts))
            texts.append(line.section(u'\t', 1));
        return texts;
    }
};

TEST_F(OneToOneTexts, PageAndSheetFillTheSameTemplateAlike)
{
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    db->ExecuteNonQuery(
        u"insert into 名片信息表(姓名, 单位, 联系邮箱, 手机号码, 类别) values('张三', '甲公司', '', '13900000001', '同事')"_s);
    newPage();
    // The second receiver has no contact.
    QApplication::clipboard()->setText(u"13900000001\r\n13900000002"_s);
    page->findChild<QAction *>(u"N8"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).size() == 2 && RunningWorkers() == 0; }));
    page->findChild<QRadioButton *>(u"rb_OneToOne"_s)->setChecked(true);

    // The sheet: the number, an empty column, the name, the company.
    QDir().mkpath(folder.path() + u"src"_s);
    const QString sheet = folder.path() + u"src/客户.csv"_s;
    writeFile(sheet, u"13900000001,,张三,甲公司"_s.toUtf8());
    TVqFormExcel form;
    PushFileDialogAnswer(sheet);
    form.findChild<QPushButton *>(u"b_Select"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !form.Reading(); }));
    form.findChild<QComboBox *>(u"cb_ColumnMobiles"_s)->setCurrentText(u"F1"_s);
    form.findChild<QRadioButton *>(u"rb_Write"_s)->setChecked(true);
    auto *sheetText = form.findChild<QPlainTextEdit *>(u"m_Content"_s);

    const Style braces{u'{', u'}', u"姓名"_s, u"单位"_s, u"联系邮箱"_s, u"不存在"_s};
    const Style square{u'[', u']', u"F3"_s, u"F4"_s, u"F2"_s, u"F9"_s};
    const Style ticked{u'{', u'}', u"F3"_s, u"F4"_s, u"F2"_s, u"F9"_s};

    for (const auto &c : TextCases) {
        SCOPED_TRACE(c.name);
        const QStringList previews = pagePreview(Written(c.templ, braces));
        ASSERT_EQ(previews.size(), 2);
        EXPECT_EQ(previews[0], Written(c.filled, braces)) << "the page";
        EXPECT_EQ(previews[1], Written(c.templ, braces)) << "the page, a number without a contact";
        sheetText->setPlainText(Written(c.templ, square));
        ASSERT_EQ(form.SrcContent().size(), 1);
        EXPECT_EQ(form.SrcContent()[0], Written(c.filled, square)) << "the sheet sender";
    }
    const auto dialogFills = [&](Tonetoone &dialog) {
        for (const auto &c : TextCases) {
            SCOPED_TRACE(c.name);
            dialog.ui->m_Content->setPlainText(Written(c.templ, ticked));
            ASSERT_EQ(dialog.ui->lv_content->topLevelItemCount(), 1);
            EXPECT_EQ(dialog.ui->lv_content->topLevelItem(0)->text(1), Written(c.filled, ticked))
                << "the one-to-one dialog";
        }
    };

    // The one-to-one dialog over the same sheet, opened from the page's
    // menu, its name, company and empty columns ticked (F9 is no column).
    bool ran = false;
    auto previous = compose::SetDialogRunner([&](QDialog &d) {
        auto *dialog = dynamic_cast<Tonetoone *>(&d);
        if (!dialog)
            return d.result();
        dialog->show();
        PushFileDialogAnswer(sheet);
        dialog->ui->b_BrowseFile->click();
        EXPECT_TRUE(waitUntil([&] { return !dialog->Reading(); }));
        dialog->ui->cb_phone->setCurrentText(u"F1"_s);
        for (const QString &column : {u"F2"_s, u"F3"_s, u"F4"_s})
            dialog->ui->lv_list->findItems(column, Qt::MatchExactly).value(0)->setCheckState(0, Qt::Checked);
        dialogFills(*dialog);
        ran = true;
        dialog->ui->btncancel->click();
        return d.result();
    });
    page->findChild<QAction *>(u"mi_onetoone"_s)->trigger();
    compose::SetDialogRunner(previous);
    EXPECT_TRUE(ran);
}

} // namespace
