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

#include <QApplication>
#include <QEnterEvent>
#include <QProxyStyle>
#include <QTest>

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

// A button of another library whose kind says whether it drops a menu down.
class TcxButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(TcxButtonKind Kind MEMBER kind)
public:
    // Q_ENUM registers these names with the meta-object, so code that holds only a QWidget pointer
    // can read Kind as a number or by name.
    enum TcxButtonKind { cxbkStandard, cxbkDropDown, cxbkDropDownButton };
    Q_ENUM(TcxButtonKind)
    using QWidget::QWidget;
    TcxButtonKind kind = cxbkStandard;
};

// Adds nothing to QWidget but its own class name in the meta-object. The form uses it as a second
// sort of group that carries the tag.
class TVqRadioGroup : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A window with one control for each case, every one under an object name. The tests look controls
// up by that name, so names must stay unique within the form and match the rows of the tables
// below.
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
        // Adding to the layout makes root the parent, so the controls are freed with the form and
        // need no delete of their own.
        const auto put = [&](QWidget *w, const char *name) { l->addWidget(add(w, name)); };
        put(new QPushButton(u"确定"_s), "button");
        auto *bit = new QPushButton(u"打开"_s);
        QPixmap pm(8, 8);
        pm.fill(Qt::red);
        // The icon is what sets this button apart from the first one: the table expects bitbutton
        // here and button there.
        bit->setIcon(QIcon(pm));
        put(bit, "bitbtn");
        put(new QToolButton, "speed");
        put(new QCheckBox, "check");
        put(new QRadioButton, "radio");
        put(new QLineEdit, "edit");
        put(new QComboBox, "combo");
        put(new QSpinBox, "spin");
        auto *date = new QDateEdit;
        // With the calendar popup the date field is expected to be a datetime; the time field
        // below has none and counts as a plain edit.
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
        add(page, "page");
        // Sits one level down, inside the page, to show that the search for controls goes through
        // the tab widget to its contents.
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
        // setWidget moves inner below the scroll area's viewport, so the button in it is a deep
        // descendant of the area and not a direct child.
        scroll->setWidget(inner);
        put(scroll, "scroll");
        put(new TStringTree, "stringtree");
        auto *off = new QGroupBox;
        // The tag 99 keeps a control unskinned together with what it contains: offCheck has no tag
        // itself and is still expected to have no skinner.
        off->setProperty("tag", 99);
        add(new QCheckBox(off), "offCheck");
        put(off, "offGroup");
        auto *offRadios = new TVqRadioGroup;
        offRadios->setProperty("tag", 99);
        add(new QRadioButton(offRadios), "offRadio");
        put(offRadios, "offRadios");
        auto *tagged = new QPushButton;
        // Here the tag stands on a single control, with no group around it.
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
        // Without a tab element in the skin, tab widgets and their pages get no skinner. The other
        // elements can stay unset, as the choice of skinner in these tests does not need them.
        sd.tab = std::make_unique<TDataSkinBorder>(QStringLiteral("tab"));
        sd.SetSkin3rd({u"TStringTree=scrollbar"_s});
    }
    // Returns the kind's name, a dash for a control without skinner, or "missing" when the form
    // has no such name. The separate word keeps a misspelt row from passing as an unskinned
    // control.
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
    // Name and expected kind of every named control in the form, where a dash means no skinner.
    // Kinds do not follow the widget class alone: a list and a tree are listview, while a table, a
    // memo and a scroll area are scrollbar.
    const struct { const char *name, *kind; } table[] = {
        {"button", "button"}, {"bitbtn", "bitbutton"}, {"speed", "speedbutton"},
        {"check", "checkbox"}, {"radio", "radiobutton"}, {"edit", "edit"}, {"combo", "combox"},
        {"spin", "updown"}, {"date", "datetime"}, {"time", "edit"}, {"progress", "progress"},
        {"status", "statusbar"}, {"toolbar", "box"}, {"memo", "scrollbar"}, {"list", "listview"},
        {"tree", "listview"}, {"grid", "scrollbar"}, {"tabs", "tab"}, {"page", "tabsheet"}, {"inPage", "edit"},
        {"group", "groupbox"}, {"groupRadio", "radiobutton"}, {"panel", "box"},
        {"panelCheck", "checkbox"}, {"scroll", "scrollbar"}, {"scrolledButton", "button"},
        {"stringtree", "scrollbar"}, {"offGroup", "-"}, {"offCheck", "-"}, {"offRadios", "-"},
        {"offRadio", "-"}, {"tagged", "-"}, {"embedded", "box"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row with its
    // name.
    for (const auto &row : table)
        EXPECT_EQ(kindOf(list, form.root, row.name), QString::fromLatin1(row.kind)) << row.name;
    // The parts inside complex controls are not skinned on their own.
    for (TSkinControl *c : list.Controllist())
        EXPECT_FALSE(c->control()->objectName().isEmpty()) << c->control()->metaObject()->className();
    // Attaching leaves the tag as it was set.
    EXPECT_EQ(form.root.findChild<QWidget *>(u"offRadio"_s)->property("tag").toInt(), 99);
}

TEST_F(SkinAttach, SwitchesAndTabElementDecide)
{
    Form form;
    // Switches and elements have to be changed before InitControls, which makes the choice.
    // Clearing xcScrollbar accounts for memo, scroll and stringtree, and the missing tab element
    // for tabs and page.
    sd.SkinControls &= ~SetOf({xcButton, xcCheckBox, xcScrollbar, xcBitBtn});
    sd.tab.reset();
    TSkinControlList list(&sd);
    list.InitControls(&form.root);
    for (const char *name : {"button", "bitbtn", "check", "panelCheck", "memo", "tabs", "page", "scroll", "stringtree"})
        EXPECT_EQ(kindOf(list, form.root, name), u"-"_s) << name;
    // Controls inside an unskinned page control or scroll box still get theirs.
    EXPECT_EQ(kindOf(list, form.root, "inPage"), u"edit"_s);
    // Radio buttons do not hang on the check box switch, which is off here.
    EXPECT_EQ(kindOf(list, form.root, "radio"), u"radiobutton"_s);
}

TEST_F(SkinAttach, ClassMapKinds)
{
    // Each row is one class map line with the kind and variant it must give. Class and kind names
    // are matched without regard to case, and a kind the skin code does not know gives none, just
    // as nil does.
    struct { QString line; const char *kind; int variant; } table[] = {
        {u"TStringTree=nil"_s, "none", 0}, {u"tstringtree=Panel"_s, "box", 0},
        {u"TStringTree=singlescrollbar"_s, "scrollbar", 1}, {u"TStringTree=menubtn"_s, "menubutton", 0},
        {u"TStringTree=unknownkind"_s, "none", 0}, {u"TStringTree=advpagecontrol"_s, "advpage", 4},
    };
    TStringTree tree;
    for (const auto &row : table) {
        // Each call replaces the whole map, so a row is judged without traces of the one before.
        sd.SetSkin3rd({row.line});
        const TSkinChoice c = ChooseSkinner(&tree, sd);
        // Even nil and an unknown kind count as handled: the map has spoken about this class, and
        // its answer is no skinner.
        EXPECT_TRUE(c.handled) << row.line.toStdString();
        EXPECT_STREQ(SkinKindName(c.kind), row.kind) << row.line.toStdString();
        EXPECT_EQ(c.variant, row.variant) << row.line.toStdString();
    }
    sd.SetSkin3rd({});
    // With no entry for the class the map gives no answer, which differs from an entry that says
    // nil.
    EXPECT_FALSE(ChooseSkinner(&tree, sd).handled);

    // "bitbtn": a bit button, except that the class TcxButton other than a
    // drop-down button takes the menu button's skinner.
    sd.SetSkin3rd({u"TStringTree=bitbtn"_s, u"tcxbutton=bitbtn"_s});
    EXPECT_STREQ(SkinKindName(ChooseSkinner(&tree, sd).kind), "bitbutton");
    TcxButton cx;
    for (auto [kind, skinner] : {std::pair{TcxButton::cxbkStandard, "menubutton"},
                                 std::pair{TcxButton::cxbkDropDown, "menubutton"},
                                 std::pair{TcxButton::cxbkDropDownButton, "bitbutton"}}) {
        // Kind is a MEMBER property, so writing the variable changes what a reader of the property
        // gets.
        cx.kind = kind;
        EXPECT_STREQ(SkinKindName(ChooseSkinner(&cx, sd).kind), skinner) << kind;
    }
    sd.SetSkin3rd({});
}

TEST_F(SkinAttach, AttachingTwiceNeverDuplicatesAndSkinnersLeaveWithTheirControls)
{
    Form form;
    TSkinControlList list(&sd);
    list.InitControls(&form.root);
    // The form's size is taken as the baseline, so the checks below hold whatever number of
    // controls the form has.
    const qsizetype count = list.Controllist().size();
    list.InitControls(&form.root);
    // Covers the direct route too: adding a single control that already has a skinner must not
    // give it a second one.
    list.AddComp(form.root.findChild<QWidget *>(u"button"_s));
    EXPECT_EQ(list.Controllist().size(), count);

    auto *late = new QLineEdit(form.root.findChild<QWidget *>(u"panel"_s));
    // A repeated pass picks up only what is new: the late edit raises the list by exactly one.
    list.InitControls(&form.root);
    EXPECT_EQ(list.Controllist().size(), count + 1);
    EXPECT_NE(list.SkinnerOf(late), nullptr);

    // The list falls from count + 1 back to count, so the combo box took its own skinner with it
    // and nothing else.
    delete form.root.findChild<QWidget *>(u"combo"_s);
    EXPECT_EQ(list.Controllist().size(), count);
    list.FreeControls();
    EXPECT_TRUE(list.Controllist().isEmpty());
    // An empty list alone would not prove much, since a skinner could still hang below its control
    // as a child object. No event loop runs in between, so it has to be gone when FreeControls
    // returns.
    EXPECT_TRUE(form.root.findChild<QWidget *>(u"button"_s)->findChildren<TSkinControl *>().isEmpty());
}

// The same synthetic input on a button, skinned or not.
struct ButtonSignals {
    int clicked = 0, pressed = 0, released = 0, toggled = 0;
    // The defaulted comparison covers every counter, including one added later.
    bool operator==(const ButtonSignals &) const = default;
};

// Sends a fixed series of mouse and key input and counts the signals that come out. What counts is
// that both buttons get the same series, so a step added here applies to the skinned and the plain
// one alike.
ButtonSignals DriveButton(QPushButton &b)
{
    ButtonSignals s;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++s.clicked; });
    QObject::connect(&b, &QPushButton::pressed, [&] { ++s.pressed; });
    QObject::connect(&b, &QPushButton::released, [&] { ++s.released; });
    QObject::connect(&b, &QPushButton::toggled, [&] { ++s.toggled; });
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::mouseDClick(&b, Qt::LeftButton);
    // A press that is dragged off the button and let go outside, which must not count as a click.
    QTest::mousePress(&b, Qt::LeftButton);
    QTest::mouseMove(&b, QPoint(-20, -20));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(-20, -20));
    // A push button does not react to the right mouse button, so a skinner that passed this on as
    // a click would show up in the counts.
    QTest::mouseClick(&b, Qt::RightButton);
    b.setFocus();
    QTest::keyClick(&b, Qt::Key_Space);
    QTest::keyClick(&b, Qt::Key_Return);
    // toggled can fire only from here on: the click switches the button on and the space key
    // switches it off again.
    b.setCheckable(true);
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::keyClick(&b, Qt::Key_Space);
    return s;
}

TEST_F(SkinAttach, ButtonsEmitTheSameSignalsSkinnedAndUnskinned)
{
    QWidget plainWin, skinnedWin;
    auto *plain = new QPushButton(u"确定"_s, &plainWin);
    auto *skinned = new QPushButton(u"确定"_s, &skinnedWin);
    plainWin.show();
    skinnedWin.show();
    TSkinControlList list(&sd);
    // Only this window is attached; the other one stays plain as the measure to compare with.
    list.InitControls(&skinnedWin);
    ASSERT_NE(list.SkinnerOf(skinned), nullptr);
    QProxyStyle style;
    list.SkinnerOf(skinned)->Init(Qt::darkCyan, &style);
    skinnedWin.activateWindow();
    const ButtonSignals a = DriveButton(*plain);
    const ButtonSignals b = DriveButton(*skinned);
    EXPECT_EQ(a, b);
    // Two buttons that emitted nothing would also be equal, so the counts must be above zero.
    EXPECT_GT(b.clicked, 0);
    EXPECT_GT(b.toggled, 0);
}

// Walks one button through its states and reads the frame number: 1 normal, 2 pressed, 3 disabled,
// 4 hot, 5 default. The steps build on each other, so their order matters.
TEST_F(SkinAttach, StatesPickTheButtonFrames)
{
    QWidget win;
    auto *b = new QPushButton(u"确定"_s, &win);
    auto *other = new QPushButton(&win);
    other->move(0, 40);
    win.show();
    TSkinControlList list(&sd);
    list.InitControls(&win);
    TSkinControl *c = list.SkinnerOf(b);
    ASSERT_NE(c, nullptr);
    c->Init({}, nullptr);
    // Focus is given to the second button so that b starts from its normal state.
    other->setFocus();
    QEvent leave(QEvent::Leave); // wherever the pointer happens to be
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(c->Frame(), 1);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(b, &enter);
    EXPECT_EQ(c->Frame(), 4);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(c->Frame(), 2);
    QTest::mouseRelease(b, Qt::LeftButton);
    // Letting go returns to hot and not to normal, because the pointer has not left the button
    // yet.
    EXPECT_EQ(c->Frame(), 4);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(c->Frame(), 1);
    // The default mark is taken off again below, so that the next steps are not judged with it.
    b->setDefault(true);
    EXPECT_EQ(c->Frame(), 5);
    b->setDefault(false);
    b->setFocus();
    // Only the press is sent, without a release, so the button is still held down when it is
    // disabled next.
    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_EQ(c->Frame(), 2);
    b->setEnabled(false); // disabled wins over everything
    EXPECT_EQ(c->Frame(), 3);
    b->setEnabled(true);
    // Switched off, the skinner no longer follows the state.
    c->SetSkinned(false);
    QApplication::sendEvent(b, &enter);
    // The enter event that gave frame 4 above must no longer set the Hot bit.
    EXPECT_EQ(c->state() & TSkinControl::Hot, 0);
}

// Compares two panels: one with a palette and style of its own, which must come back, and one that
// inherits both, which must end up inheriting again and not holding a copy of the old values.
TEST_F(SkinAttach, DetachGivesBackPaletteAndStyleExactly)
{
    QWidget win;
    auto *own = new QFrame(&win); // a panel: takes the skin colour
    QPalette mine = own->palette();
    mine.setColor(QPalette::Window, Qt::yellow);
    own->setPalette(mine);
    QProxyStyle ownStyle;
    own->setStyle(&ownStyle);
    auto *inherited = new QFrame(&win);
    // Colour and style are noted before attaching, while the panel still shows what it inherits.
    const QColor before = inherited->palette().color(QPalette::Window);
    QStyle *appStyle = inherited->style();

    QProxyStyle skinStyle;
    TSkinControlList list(&sd);
    list.InitControls(&win);
    for (QWidget *w : {static_cast<QWidget *>(own), static_cast<QWidget *>(inherited)}) {
        ASSERT_NE(list.SkinnerOf(w), nullptr);
        list.SkinnerOf(w)->Init(Qt::darkCyan, &skinStyle);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::darkCyan));
        // Compares pointers, so the panel must use this very style object.
        EXPECT_EQ(w->style(), &skinStyle);
    }
    // Switching off gives the colour back while the skinner stays attached, and switching on
    // brings the skin colour back without another Init.
    list.SkinnerOf(inherited)->SetSkinned(false);
    EXPECT_EQ(inherited->palette().color(QPalette::Window), before);
    list.SkinnerOf(inherited)->SetSkinned(true);
    EXPECT_EQ(inherited->palette().color(QPalette::Window), QColor(Qt::darkCyan));

    list.FreeControls();
    EXPECT_EQ(own->palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_EQ(own->style(), &ownStyle);
    // The panel had set a palette itself, so this mark has to survive, whereas for the inheriting
    // panel it must be cleared.
    EXPECT_TRUE(own->testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(inherited->palette().color(QPalette::Window), before);
    // The right colour is not enough: a palette or style mark left behind would make Qt treat the
    // value as the widget's own.
    EXPECT_FALSE(inherited->testAttribute(Qt::WA_SetPalette));
    EXPECT_FALSE(inherited->testAttribute(Qt::WA_SetStyle));
    EXPECT_FALSE(inherited->testAttribute(Qt::WA_Hover));
    EXPECT_EQ(inherited->style(), appStyle);
    // The parent's palette reaches the widget again after detaching.
    QPalette parentPalette = win.palette();
    parentPalette.setColor(QPalette::Window, Qt::magenta);
    // The practical proof: magenta set on the window gets through only if the panel holds no
    // window colour of its own.
    win.setPalette(parentPalette);
    EXPECT_EQ(inherited->palette().color(QPalette::Window), QColor(Qt::magenta));
}

TEST_F(SkinAttach, PushButtonPaintsTheSkinFrameOfItsState)
{
    // One colour per frame: normal, pressed, disabled, hot, focused.
    const QRgb colours[] = {qRgb(10, 200, 10), qRgb(200, 10, 10), qRgb(90, 90, 90), qRgb(10, 10, 200),
                            qRgb(200, 200, 10)};
    // The strip is 50 x 12 with five frames 10 wide, so the pressed frame, f = 1, covers x from 10
    // to 19. The array counts from 0 and the frames from 1: frame 4, hot, is colours[3].
    sd.Button = std::make_unique<TDataSkinButton>(u"Button"_s);
    sd.Button->frame = 5;
    sd.Button->Map = QImage(50, 12, QImage::Format_RGB32);
    for (int f = 0; f < 5; ++f)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 10; ++x)
                sd.Button->Map.setPixel(f * 10 + x, y, colours[f]);
    QWidget win;
    auto *b = new QPushButton(&win);
    // The button is larger than a 10 x 12 frame, so the frame has to be stretched. Each frame is
    // one flat colour, so the sampled pixel stays exact.
    b->setGeometry(0, 0, 60, 24);
    auto *other = new QPushButton(&win);
    other->setGeometry(0, 40, 60, 24);
    win.show();
    TSkinControlList list(&sd);
    list.InitControls(&win);
    ASSERT_NE(list.SkinnerOf(b), nullptr);
    list.SkinnerOf(b)->Init({}, nullptr);
    win.activateWindow();
    // Qt gives a widget real keyboard focus only in the active window, and the focus frame is
    // sampled further down.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    other->setFocus();
    QEvent leave(QEvent::Leave); // wherever the pointer happens to be
    QApplication::sendEvent(b, &leave);
    // Every call paints the button anew, so a state change shows at once without waiting for a
    // repaint.
    const auto sample = [&] { return b->grab().toImage().pixel(4, 4); };
    EXPECT_EQ(sample(), colours[0]);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(b, &enter);
    EXPECT_EQ(sample(), colours[3]);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(sample(), colours[1]);
    QTest::mouseRelease(b, Qt::LeftButton);
    // The pointer leaves before focus is set, so that hot cannot take part in the choice and focus
    // alone decides.
    QApplication::sendEvent(b, &leave);
    b->setFocus();
    EXPECT_EQ(sample(), colours[4]);
    b->setEnabled(false);
    EXPECT_EQ(sample(), colours[2]);
    b->setEnabled(true);
    // Switched off, the button paints itself again.
    list.SkinnerOf(b)->SetSkinned(false);
    // The button's own look is not known in advance, so the test asks only that it matches none of
    // the five frame colours.
    const QRgb own = sample();
    for (QRgb c : colours)
        EXPECT_NE(own, c);
}

} // namespace

#include "test_SkinAttach.moc"
