// SPDX-License-Identifier: GPL-3.0-or-later
// Which skinner each control of a window gets, and the attach bookkeeping.
#include "SkinData.h"
#include "SkinObjects.h"
#include "WinSkinAttach.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace vq::skin;
using namespace Qt::StringLiterals;

// A class of "another library", reached only through the skin's class map.
class TStringTree : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class TVqRadioGroup : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

struct Form {
    QWidget root;
    QWidget *add(QWidget *w, const char *name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    Form()
    {
        auto *l = new QVBoxLayout(&root);
        const auto put = [&](QWidget *w, const char *name) { l->addWidget(add(w, name)); };
        put(new QPushButton(u"确定"_s), "button");
        auto *bit = new QPushButton(u"打开"_s);
        QPixmap pm(8, 8);
        pm.fill(Qt::red);
        bit->setIcon(QIcon(pm));
        put(bit, "bitbtn");
        put(new QToolButton, "speed");
        put(new QCheckBox, "check");
        put(new QRadioButton, "radio");
        put(new QLineEdit, "edit");
        put(new QComboBox, "combo");
        put(new QSpinBox, "spin");
        auto *date = new QDateEdit;
        date->setCalendarPopup(true);
        put(date, "date");
        put(new QTimeEdit, "time");
        put(new QProgressBar, "progress");
        put(new QStatusBar, "status");
        put(new QToolBar, "toolbar");
        put(new QPlainTextEdit, "memo");
        put(new QListWidget, "list");
        put(new QTreeWidget, "tree");
        put(new QTableWidget, "grid");
        auto *tabs = new QTabWidget;
        auto *page = new QWidget;
        auto *inPage = new QLineEdit(page);
        add(inPage, "inPage");
        tabs->addTab(page, u"第一页"_s);
        put(tabs, "tabs");
        auto *group = new QGroupBox(u"选项"_s);
        add(new QRadioButton(group), "groupRadio");
        put(group, "group");
        auto *panel = new QFrame;
        add(new QCheckBox(panel), "panelCheck");
        put(panel, "panel");
        auto *scroll = new QScrollArea;
        auto *inner = new QWidget;
        add(new QPushButton(inner), "scrolledButton");
        scroll->setWidget(inner);
        put(scroll, "scroll");
        put(new TStringTree, "stringtree");
        auto *off = new QGroupBox;
        off->setProperty("tag", 99);
        add(new QCheckBox(off), "offCheck");
        put(off, "offGroup");
        auto *offRadios = new TVqRadioGroup;
        offRadios->setProperty("tag", 99);
        add(new QRadioButton(offRadios), "offRadio");
        put(offRadios, "offRadios");
        auto *tagged = new QPushButton;
        tagged->setProperty("tag", 99);
        put(tagged, "tagged");
        put(new QDialog(&root), "embedded");
    }
};

class SkinAttach : public ::testing::Test
{
protected:
    SkinAttach()
    {
        sd.tab = std::make_unique<TDataSkinBorder>(QStringLiteral("tab"));
        sd.SetSkin3rd({u"TStringTree=scrollbar"_s});
    }
    QString kindOf(const TSkinControlList &list, const QWidget &root, const char *name)
    {
        auto *w = root.findChild<QWidget *>(QString::fromLatin1(name));
        if (!w)
            return u"missing"_s;
        const TSkinControl *c = list.SkinnerOf(w);
        return QString::fromLatin1(c ? SkinKindName(c->kind()) : "-");
    }
    TSkinData sd;
};

TEST_F(SkinAttach, EveryMappedClassGetsItsSkinner)
{
    Form form;
    TSkinControlList list(&sd);
    list.InitControls(&form.root);
    const struct { const char *name, *kind; } table[] = {
        {"button", "button"}, {"bitbtn", "bitbutton"}, {"speed", "speedbutton"},
        {"check", "checkbox"}, {"radio", "radiobutton"}, {"edit", "edit"}, {"combo", "combox"},
        {"spin", "updown"}, {"date", "datetime"}, {"time", "edit"}, {"progress", "progress"},
        {"status", "statusbar"}, {"toolbar", "box"}, {"memo", "scrollbar"}, {"list", "listview"},
        {"tree", "listview"}, {"grid", "scrollbar"}, {"tabs", "tab"}, {"inPage", "edit"},
        {"group", "groupbox"}, {"groupRadio", "radiobutton"}, {"panel", "box"},
        {"panelCheck", "checkbox"}, {"scroll", "scrollbar"}, {"scrolledButton", "button"},
        {"stringtree", "scrollbar"}, {"offGroup", "-"}, {"offCheck", "-"}, {"offRadios", "-"},
        {"offRadio", "-"}, {"tagged", "-"}, {"embedded", "box"},
    };
    for (const auto &row : table)
        EXPECT_EQ(kindOf(list, form.root, row.name), QString::fromLatin1(row.kind)) << row.name;
    // The parts inside complex controls are not skinned on their own.
    for (TSkinControl *c : list.Controllist())
        EXPECT_FALSE(c->control()->objectName().isEmpty()) << c->control()->metaObject()->className();
    EXPECT_EQ(form.root.findChild<QWidget *>(u"offRadio"_s)->property("tag").toInt(), 99);
}

TEST_F(SkinAttach, SwitchesAndTabElementDecide)
{
    Form form;
    sd.SkinControls &= ~SetOf({xcButton, xcCheckBox, xcScrollbar, xcBitBtn});
    sd.tab.reset();
    TSkinControlList list(&sd);
    list.InitControls(&form.root);
    for (const char *name : {"button", "bitbtn", "check", "panelCheck", "memo", "tabs", "scroll", "stringtree"})
        EXPECT_EQ(kindOf(list, form.root, name), u"-"_s) << name;
    // Controls inside an unskinned page control or scroll box still get theirs.
    EXPECT_EQ(kindOf(list, form.root, "inPage"), u"edit"_s);
    EXPECT_EQ(kindOf(list, form.root, "radio"), u"radiobutton"_s);
}

TEST_F(SkinAttach, ClassMapKinds)
{
    struct { QString line; const char *kind; int variant; } table[] = {
        {u"TStringTree=nil"_s, "none", 0}, {u"tstringtree=Panel"_s, "box", 0},
        {u"TStringTree=singlescrollbar"_s, "scrollbar", 1}, {u"TStringTree=menubtn"_s, "menubutton", 0},
        {u"TStringTree=unknownkind"_s, "none", 0}, {u"TStringTree=advpagecontrol"_s, "advpage", 4},
    };
    TStringTree tree;
    for (const auto &row : table) {
        sd.SetSkin3rd({row.line});
        const TSkinChoice c = ChooseSkinner(&tree, sd);
        EXPECT_TRUE(c.handled) << row.line.toStdString();
        EXPECT_STREQ(SkinKindName(c.kind), row.kind) << row.line.toStdString();
        EXPECT_EQ(c.variant, row.variant) << row.line.toStdString();
    }
    sd.SetSkin3rd({});
    EXPECT_FALSE(ChooseSkinner(&tree, sd).handled);
}

TEST_F(SkinAttach, AttachingTwiceNeverDuplicatesAndSkinnersLeaveWithTheirControls)
{
    Form form;
    TSkinControlList list(&sd);
    list.InitControls(&form.root);
    const qsizetype count = list.Controllist().size();
    list.InitControls(&form.root);
    list.AddComp(form.root.findChild<QWidget *>(u"button"_s));
    EXPECT_EQ(list.Controllist().size(), count);

    auto *late = new QLineEdit(form.root.findChild<QWidget *>(u"panel"_s));
    list.InitControls(&form.root);
    EXPECT_EQ(list.Controllist().size(), count + 1);
    EXPECT_NE(list.SkinnerOf(late), nullptr);

    delete form.root.findChild<QWidget *>(u"combo"_s);
    EXPECT_EQ(list.Controllist().size(), count);
    list.FreeControls();
    EXPECT_TRUE(list.Controllist().isEmpty());
    EXPECT_TRUE(form.root.findChild<QWidget *>(u"button"_s)->findChildren<TSkinControl *>().isEmpty());
}

} // namespace

#include "test_SkinAttach.moc"
