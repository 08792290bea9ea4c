// SPDX-License-Identifier: GPL-3.0-or-later
// The placeholders of one-to-one texts through both places that fill them:
// the SMS page ("{列名}" from the receiver's contact, as "预览" shows) and
// the sheet sender ("[列名]" from the row, as its preview shows). Both must
// fill the same template the same way.
#include "SmsPageFixture.h"

#include "Gbk.h"
#include "OutsideStarts.h"
#include "TestFiles.h"
#include "db_Access.h"
#include "ui_FormExcel.h"
#include "ut_Consts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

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
} Cases[] = {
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
    // The page's "预览": each receiver's text as a one-to-one send gives it.
    QString pagePreview(const QString &templ)
    {
        page->findChild<QPlainTextEdit *>(u"m_Content"_s)->setPlainText(templ);
        QUrl opened;
        {
            OutsideStartRecorder outside;
            page->findChild<QAction *>(u"mi_ReceiversPreview"_s)->trigger();
            opened = outside.takeAddresses().value(0);
        }
        const QString line = gbk::decode(ReadBytes(opened.toLocalFile()));
        return line.section(u'\t', 1);
    }
};

TEST_F(OneToOneTexts, PageAndSheetFillTheSameTemplateAlike)
{
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    db->ExecuteNonQuery(
        u"insert into 名片信息表(姓名, 单位, 联系邮箱, 手机号码, 类别) values('张三', '甲公司', '', '13900000001', '同事')"_s);
    newPage();
    QApplication::clipboard()->setText(u"13900000001"_s);
    page->findChild<QAction *>(u"N8"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).size() == 1 && RunningWorkers() == 0; }));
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
    for (const auto &c : Cases) {
        EXPECT_EQ(pagePreview(Written(c.templ, braces)), Written(c.filled, braces)) << c.name;
        sheetText->setPlainText(Written(c.templ, square));
        ASSERT_EQ(form.SrcContent().size(), 1) << c.name;
        EXPECT_EQ(form.SrcContent()[0], Written(c.filled, square)) << c.name;
    }
}

} // namespace
