// SPDX-License-Identifier: GPL-3.0-or-later
// The complex-control skinners on real widgets: every state row of scroll
// bars, spin boxes, combo boxes, date pickers, tabs and headers shows its
// frame (fixture elements with one colour per frame), the widgets react to
// the same clicks with the same values and signals skinned and unskinned,
// the close box of a 7777 tab widget only asks its owner, and detaching
// gives every widget inside back its style.
#include "SkinComplexFixture.h"
#include "WinSkinComplex.h"
#include "WinSkinStyle.h"

#include "Screenshot.h"
#include "StringTree.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace vq::skin;
using namespace vq::skin::test;
using namespace Qt::StringLiterals;

// Gives a test a list that must scroll: 200 rows cannot fit into 120 pixels of height, so the
// vertical bar has a range and a thumb. The list belongs to parent and dies with it; callers keep
// only a borrowed pointer.
QListWidget *LongList(QWidget *parent)
{
    auto *l = new QListWidget(parent);
    for (int i = 0; i < 200; ++i)
        l->addItem(u"第 %1 行"_s.arg(i));
    l->setGeometry(0, 0, 160, 120);
    return l;
}

// Walks one vertical bar through rest, hot, pressed, dragged and disabled. The up arrow rests on
// frame 9, is pressed on 10 and hot on 12; the down arrow starts its own row at 13. The thumb uses
// 1 at rest, 2 when dragged and 3 when hot.
TEST_F(SkinComplex, ScrollBarShowsTheFrameOfEveryState)
{
    QWidget win;
    QListWidget *l = LongList(&win);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinListView *>(SkinnerOf(l)), nullptr);
    QScrollBar *bar = l->verticalScrollBar();
    ASSERT_NE(dynamic_cast<TSkinControlStyle *>(bar->style()), nullptr);
    // Skinning changes the bar's width, and the list makes room for it in a later layout pass.
    // Without this the parts below would be measured on the old geometry.
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), 16);
    // The middle of the range leaves track on both sides of the thumb, so there is an add-page
    // area to sample and room to drag downwards.
    bar->setValue(bar->maximum() / 2);
    const QPoint up = BarPart(*bar, QStyle::SC_ScrollBarSubLine).center();
    const QPoint down = BarPart(*bar, QStyle::SC_ScrollBarAddLine).center();
    const QRect thumb = BarPart(*bar, QStyle::SC_ScrollBarSlider);
    const QPoint track = BarPart(*bar, QStyle::SC_ScrollBarAddPage).center();
    EXPECT_EQ(BarPart(*bar, QStyle::SC_ScrollBarSubLine), QRect(0, 0, 16, 16));
    EXPECT_EQ(thumb.height(), TSkinControlStyle::MinThumb); // 200 rows, a few on a page

    EXPECT_EQ(Pixel(bar, up), frameColour(sArrow, 9));
    EXPECT_EQ(Pixel(bar, down), frameColour(sArrow, 13));
    EXPECT_EQ(Pixel(bar, thumb.center()), frameColour(sSlider, 1));
    EXPECT_EQ(Pixel(bar, track), frameColour(sVBar, 1));

    Hover(bar, up); // hot: +3
    EXPECT_EQ(Pixel(bar, up), frameColour(sArrow, 12));
    // Moving on to the thumb has to do two things: light the thumb and put the arrow left behind
    // back to its rest frame. Both are checked, so a hot state that sticks to the previous part
    // fails here.
    Hover(bar, thumb.center());
    EXPECT_EQ(Pixel(bar, thumb.center()), frameColour(sSlider, 3));
    EXPECT_EQ(Pixel(bar, up), frameColour(sArrow, 9));
    QTest::mousePress(bar, Qt::LeftButton, {}, up); // pressed: +1
    EXPECT_EQ(Pixel(bar, up), frameColour(sArrow, 10));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, up);
    // Pressing the arrow stepped the bar, so the thumb may have moved since it was first measured.
    // Its centre is read again before it is grabbed.
    const QPoint grab = BarPart(*bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab); // dragging the thumb
    EXPECT_EQ(Pixel(bar, grab), frameColour(sSlider, 2));
    // It follows the cursor, still pressed, and the list scrolls with it.
    const int before = bar->value();
    // A drag of 20 pixels must move the thumb by exactly 20. The list has more scroll positions
    // than the track has pixels, so turning the position into a value and back must not lose a
    // pixel.
    QTest::mouseMove(bar, grab + QPoint(0, 20));
    const QRect moved = BarPart(*bar, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(moved.center().y(), grab.y() + 20);
    EXPECT_EQ(Pixel(bar, moved.center()), frameColour(sSlider, 2));
    EXPECT_GT(bar->value(), before);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(0, 20));
    // Puts the thumb back under grab. The last check below looks for bare track at that point, and
    // it would prove nothing if the thumb were still 20 pixels further down.
    bar->setValue(before);

    l->setEnabled(false); // disabled track, no thumb
    EXPECT_EQ(Pixel(bar, track), frameColour(sVBar, 3));
    EXPECT_EQ(Pixel(bar, grab), frameColour(sVBar, 3));
}

TEST_F(SkinComplex, ShortBarsHalveTheirArrowsAndLongThumbsCarryAGrip)
{
    // Here the style is set on a lone bar by hand, with no skinner involved. setStyle takes no
    // ownership, so the style is declared before the bar and is destroyed after it.
    TSkinControlStyle style(&sd);
    QScrollBar bar(Qt::Horizontal);
    bar.setStyle(&style);
    bar.setRange(0, 10);
    // Two full arrows need 2 * 16 = 32 pixels. With only 20 to share, each gets 20 / 2 = 10 and no
    // track is left between them.
    bar.resize(20, 16);
    EXPECT_EQ(BarPart(bar, QStyle::SC_ScrollBarSubLine), QRect(0, 0, 10, 16));
    EXPECT_EQ(BarPart(bar, QStyle::SC_ScrollBarAddLine), QRect(10, 0, 10, 16));
    EXPECT_EQ(Pixel(&bar, {2, 8}), frameColour(sArrow, 1));
    EXPECT_EQ(Pixel(&bar, {17, 8}), frameColour(sArrow, 5));

    // A tiny page still gets an 8-pixel thumb; a big one gets the grip.
    bar.resize(300, 16);
    // The track is 300 - 32 = 268 pixels long, and one page in a million of it rounds to nothing.
    // The lower limit of 8 pixels has to take over.
    bar.setRange(0, 1000000);
    bar.setPageStep(1);
    EXPECT_EQ(BarPart(bar, QStyle::SC_ScrollBarSlider).width(), 8);
    // The thumb's share of the track is page / (range + page) = 10 / (10 + 10), half of 268, which
    // gives 134 pixels.
    bar.setRange(0, 10);
    bar.setPageStep(10);
    const QRect thumb = BarPart(bar, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(thumb.width(), (300 - 32) / 2);
    // The grip is frame 17 of the arrow strip, drawn over the middle of the thumb. Two pixels in
    // from the thumb's left edge the plain slider frame must still show.
    EXPECT_EQ(Pixel(&bar, thumb.center()), frameColour(sArrow, 17));
    EXPECT_EQ(Pixel(&bar, {thumb.left() + 2, 8}), frameColour(sSlider, 1));
    EXPECT_EQ(Pixel(&bar, BarPart(bar, QStyle::SC_ScrollBarAddPage).center()), frameColour(sHBar, 1));
}

// Values and actions of one scroll bar under the same clicks and drag.
std::vector<int> DriveBar(QScrollBar &bar)
{
    // One list holds three kinds of entry, so that their order is compared too. Values are stored
    // as they are, actions are raised by 100000 to keep them clear of values, and -1 closes each
    // click. A step down thus gives 100001, the new value, then -1.
    std::vector<int> seen;
    QObject::connect(&bar, &QScrollBar::actionTriggered, [&](int a) { seen.push_back(100000 + a); });
    QObject::connect(&bar, &QScrollBar::valueChanged, [&](int v) { seen.push_back(v); });
    const auto click = [&](QStyle::SubControl sc) {
        // The part is looked up anew for each click, because the click before it moved the thumb
        // and with it the page areas on either side.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, BarPart(bar, sc).center());
        seen.push_back(-1);
    };
    click(QStyle::SC_ScrollBarAddLine);
    click(QStyle::SC_ScrollBarAddLine);
    click(QStyle::SC_ScrollBarSubLine);
    click(QStyle::SC_ScrollBarAddPage);
    click(QStyle::SC_ScrollBarSubPage);
    click(QStyle::SC_ScrollBarAddPage);
    // Drag the thumb beyond the far end: the bar reaches its maximum.
    const QPoint from = BarPart(bar, QStyle::SC_ScrollBarSlider).center();
    // Only y leaves the bar; x stays on the thumb's column, so the drag runs straight along a
    // vertical bar. The value noted at the end is where the bar came to rest after the release.
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, QPoint(from.x(), bar.height() + 50));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(from.x(), bar.height() + 50));
    seen.push_back(bar.value());
    return seen;
}

TEST_F(SkinComplex, ScrollBarClicksGiveTheSameValuesSkinnedAndUnskinned)
{
    // Both windows hold the same list at the same size and only one is skinned, so a difference
    // between the two recordings comes from the skin.
    QWidget plainWin, skinnedWin;
    QListWidget *plain = LongList(&plainWin);
    QListWidget *skinned = LongList(&skinnedWin);
    plainWin.show();
    skinnedWin.show();
    Skin(skinnedWin);
    ASSERT_NE(dynamic_cast<TSkinControlStyle *>(skinned->verticalScrollBar()->style()), nullptr);
    QApplication::processEvents();
    // A list works out its page step from its own layout, which the skin alters. A fixed step of 5
    // makes page clicks comparable; it is set after the pending layout has run, since that would
    // write over it.
    for (QListWidget *l : {plain, skinned}) // the same page either way
        l->verticalScrollBar()->setPageStep(5);
    const std::vector<int> a = DriveBar(*plain->verticalScrollBar());
    const std::vector<int> b = DriveBar(*skinned->verticalScrollBar());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.back(), skinned->verticalScrollBar()->maximum());
    // Six click markers and the final value alone make seven entries. Asking for more than twelve
    // shows that the clicks really gave actions and values, so two bars that ignored them cannot
    // pass as equal.
    EXPECT_GT(b.size(), 12u);
}

TEST_F(SkinComplex, SpinButtonsShowTheirHalvesAndStepAsUnskinned)
{
    QWidget win;
    auto *spin = new QSpinBox(&win);
    spin->setRange(0, 100);
    spin->setValue(50);
    spin->setGeometry(0, 0, 90, 26);
    // The box to compare with has no parent, so it stays outside the skinned window. Nothing else
    // owns it, which is why the test deletes it at the end.
    auto *plain = new QSpinBox;
    plain->setRange(0, 100);
    plain->setValue(50);
    plain->resize(90, 26);
    win.show();
    plain->show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinUpDown *>(SkinnerOf(spin)), nullptr);
    // Asks the style directly where it puts the buttons. The frame flag matters: it makes the
    // style leave the border free, and the expected rectangles below count on that.
    QStyleOptionSpinBox o;
    o.initFrom(spin);
    o.rect = spin->rect();
    o.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    o.frame = true;
    const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxUp, spin);
    const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxDown, spin);
    // 3 pixels from the frame's top, bottom and right edge.
    EXPECT_EQ(up, QRect(90 - 3 - 16, 3, 16, 10));
    EXPECT_EQ(down, QRect(90 - 3 - 16, 13, 16, 10));
    EXPECT_EQ(Pixel(spin, up.center()), frameColour(sSpin, 1));
    EXPECT_EQ(Pixel(spin, down.center()), frameColour(sSpin, 5));
    EXPECT_EQ(Pixel(spin, {0, 0}), Shadow);
    EXPECT_EQ(Pixel(spin, {1, 1}), qRgb(255, 255, 255));
    // The strip holds the up button's frames from 1 and the down button's from 5. Pressing one
    // half moves only that half on, 5 to 6, while the other stays at rest on 1.
    QTest::mousePress(spin, Qt::LeftButton, {}, down.center());
    EXPECT_EQ(Pixel(spin, down.center()), frameColour(sSpin, 6));
    EXPECT_EQ(Pixel(spin, up.center()), frameColour(sSpin, 1));
    QTest::mouseRelease(spin, Qt::LeftButton, {}, down.center());
    spin->setEnabled(false);
    EXPECT_EQ(Pixel(spin, up.center()), frameColour(sSpin, 3));
    EXPECT_EQ(Pixel(spin, down.center()), frameColour(sSpin, 7));
    spin->setEnabled(true);
    // The press above stepped the value, so it is set back to 50. Both boxes have to start equal
    // for the recorded values to match.
    spin->setValue(50);

    // The same clicks on the buttons each box shows give the same values.
    const auto drive = [](QSpinBox *box) {
        QStyleOptionSpinBox so;
        so.initFrom(box);
        so.rect = box->rect();
        so.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        so.frame = true;
        std::vector<int> values;
        QObject::connect(box, &QSpinBox::valueChanged, [&](int v) { values.push_back(v); });
        for (auto sc : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown, QStyle::SC_SpinBoxUp}) {
            const QRect r = box->style()->subControlRect(QStyle::CC_SpinBox, &so, sc, box);
            QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
        }
        return values;
    };
    const std::vector<int> a = drive(plain);
    // From 50 the clicks give 51, 52, 51, 52. Checking the plain box against fixed numbers first
    // keeps the comparison below from passing on two equally wrong lists.
    EXPECT_EQ(a, (std::vector<int>{51, 52, 51, 52}));
    EXPECT_EQ(drive(spin), a);
    delete plain;
}

TEST_F(SkinComplex, EditsGetTheSkinFrameAndPlainSpinButtonsWithoutTheSpinSwitch)
{
    // Takes spin boxes out of the set of skinned kinds before anything is attached. The time edit
    // must then be handled as an ordinary edit, as the cast to TSkinEdit below confirms.
    sd.SkinControls &= ~SetOf({xcSpin});
    QWidget win;
    auto *edit = new QLineEdit(u"文字"_s, &win);
    edit->setGeometry(0, 0, 120, 24);
    auto *time = new QTimeEdit(QTime(12, 0), &win);
    time->setGeometry(0, 40, 120, 24);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinEdit *>(SkinnerOf(edit)), nullptr);
    ASSERT_NE(dynamic_cast<TSkinEdit *>(SkinnerOf(time)), nullptr);
    // The frame is a single dark pixel: column 0 is shadow, and columns 1 and 2 already show the
    // white field.
    EXPECT_EQ(Pixel(edit, {0, 0}), Shadow);
    EXPECT_EQ(Pixel(edit, {1, 5}), qRgb(255, 255, 255));
    EXPECT_EQ(Pixel(edit, {2, 5}), qRgb(255, 255, 255));
    // The native buttons stay: neither the skin's spin strip nor a face
    // coloured stand-in, each half with its arrow, and they still step.
    QStyleOptionSpinBox o;
    o.initFrom(time);
    o.buttonSymbols = time->buttonSymbols();
    o.frame = true;
    const QRect up = time->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxUp, time);
    const QRect down = time->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxDown, time);
    ASSERT_FALSE(up.isEmpty());
    // One picture serves all the pixel checks, so the widget is not rendered again for each point
    // of both halves.
    const QImage shot = time->grab().toImage();
    // Goes over each pixel of one button half, rejects the face colour and the eight spin frames,
    // and returns the darkest grey it met. An empty rectangle returns 255 and so fails the test
    // for an arrow below.
    const auto darkest = [&](const QRect &half) {
        int dark = 255;
        for (int y = half.top(); y <= half.bottom(); ++y)
            for (int x = half.left(); x <= half.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                EXPECT_NE(c, Face) << x << "," << y;
                for (int f = 1; f <= 8; ++f)
                    EXPECT_NE(c, frameColour(sSpin, f)) << x << "," << y;
                dark = std::min(dark, qGray(c));
            }
        return dark;
    };
    // A half without an arrow would hold only light button colours. A grey below 128 shows that
    // something dark is drawn in it.
    EXPECT_LT(darkest(up), 128);
    EXPECT_LT(darkest(down), 128);
    const QTime before = time->time();
    QTest::mouseClick(time, Qt::LeftButton, {}, up.center());
    // Only a change is asked for, not a certain time, because the step depends on which section of
    // the edit is current.
    EXPECT_NE(time->time(), before);
}

TEST_F(SkinComplex, ComboBoxFramesAndItsArrowOpensTheListAsUnskinned)
{
    QWidget win;
    auto *combo = new QComboBox(&win);
    combo->addItems({u"北京"_s, u"上海"_s});
    combo->setGeometry(0, 0, 140, 24);
    // This edit exists to take the focus. A focused combo shows the same frame 4 as a hot one, so
    // the focus has to be elsewhere before rest and hover can be told apart.
    auto *other = new QLineEdit(&win);
    other->setGeometry(0, 40, 140, 24);
    auto *editable = new QComboBox(&win);
    editable->setEditable(true);
    for (int i = 0; i < 60; ++i)
        editable->addItem(u"项目 %1"_s.arg(i));
    editable->setGeometry(0, 80, 140, 24);
    win.show();
    win.activateWindow();
    // Focus takes effect only in the active window. Without this wait the focus frames checked
    // below would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinComBox *>(SkinnerOf(combo)), nullptr);
    const QPoint button(140 - 6, 12);
    other->setFocus();
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 1));
    // Hot counts for the button alone: at x = 134 the frame goes from 1 to 4, and moving on to the
    // text at x = 20 brings it back to 1.
    Hover(combo, button); // hot over the button only
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 4));
    Hover(combo, {20, 12});
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 1));
    combo->setFocus();
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 4));
    other->setFocus();
    combo->setEnabled(false);
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 3));
    combo->setEnabled(true);
    // The pressed frame belongs to the open list and not to the held mouse button: the click is
    // already over when frame 2 is checked.
    QTest::mouseClick(combo, Qt::LeftButton, {}, button); // open: pressed
    ASSERT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 2));
    combo->hidePopup();

    // The drop-down list is a list with a skinned scroll bar.
    QScrollBar *listBar = editable->view()->verticalScrollBar();
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(listBar->style()), nullptr);
    QTest::mouseClick(editable, Qt::LeftButton, {}, button);
    EXPECT_TRUE(editable->view()->isVisible());
    EXPECT_TRUE(listBar->isVisible());
    editable->hidePopup();
    // A click in an editable combo's text does not drop it down.
    QTest::mouseClick(editable, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_FALSE(editable->view()->isVisible());
}

// A combo box of another library that draws its own button.
class TWideCombo : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

TEST_F(SkinComplex, AMappedComboWithItsOwnButtonGetsTheArrowPicture)
{
    // The rule sends the class on the left to the skinner kind on the right. Q_OBJECT gives the
    // subclass a class name of its own at run time; without it metaObject() would report
    // QComboBox.
    sd.SetSkin3rd({u"TWideCombo=comboboxex"_s});
    QWidget win;
    auto *combo = new TWideCombo(&win);
    combo->addItem(u"北京"_s);
    combo->setGeometry(0, 0, 140, 24);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinComBox *>(SkinnerOf(combo)), nullptr);
    // Ten pixels from the right edge the arrow strip must show, where an ordinary combo box shows
    // the button strip.
    EXPECT_EQ(Pixel(combo, {140 - 10, 12}), frameColour(sComboArrow, 1));
    EXPECT_EQ(Pixel(combo, {0, 0}), Shadow);
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(140 - 10, 12));
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
}

TEST_F(SkinComplex, DatePickerArrowIsSkinnedAndOpensTheCalendar)
{
    QWidget win;
    auto *date = new QDateEdit(QDate(2026, 5, 1), &win);
    date->setCalendarPopup(true);
    date->setGeometry(0, 0, 140, 24);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinDateTime *>(SkinnerOf(date)), nullptr);
    // Worked out for a 140 by 24 field: the arrow is 16 wide and ends 2 pixels before the right
    // edge, so x = 122, and 2 pixels free above and below leave a height of 20.
    const QRect arrow(140 - 16 - 2, 2, 16, 20);
    EXPECT_EQ(Pixel(date, arrow.center()), frameColour(sComboArrow, 1));
    EXPECT_EQ(Pixel(date, {0, 0}), Shadow);
    Hover(date, arrow.center());
    EXPECT_EQ(Pixel(date, arrow.center()), frameColour(sComboArrow, 4));
    QTest::mouseClick(date, Qt::LeftButton, {}, arrow.center());
    // The calendar is a window of its own and not a child that can be looked up by name, so the
    // application is asked for its active popup. The assertion keeps the close below from running
    // on null.
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    popup->close();
}

// A shown window with a tab widget and three empty pages, used by the tab tests. Construction sets
// the tag before the caller skins the window, and showing it there means that the tab rectangles
// are valid from the start. The window owns the tab widget, so destroying the form removes both.
struct TabForm {
    QWidget win;
    QTabWidget *tabs = new QTabWidget(&win);
    TabForm(int tag)
    {
        tabs->setProperty("tag", tag);
        for (const QString &name : {u"常用设置"_s, u"网络"_s, u"高级选项"_s})
            tabs->addTab(new QWidget, name);
        tabs->setGeometry(0, 0, 360, 200);
        win.show();
    }
};

TEST_F(SkinComplex, TabsShowTheSelectedFrameAndThePaneBorder)
{
    TabForm form(0);
    Skin(form.win);
    ASSERT_NE(dynamic_cast<TSkinTab *>(SkinnerOf(form.tabs)), nullptr);
    QTabBar *bar = form.tabs->tabBar();
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(bar->style()), nullptr);
    // Samples 3 pixels in from a tab's corner, clear of its text. The rectangle is read on each
    // call because choosing another tab can change the layout.
    const auto corner = [&](int i) { return bar->tabRect(i).topLeft() + QPoint(3, 3); };
    EXPECT_EQ(Pixel(bar, corner(0)), frameColour(sTab, 2));
    EXPECT_EQ(Pixel(bar, corner(1)), frameColour(sTab, 1));
    form.tabs->setCurrentIndex(2);
    EXPECT_EQ(Pixel(bar, corner(0)), frameColour(sTab, 1));
    EXPECT_EQ(Pixel(bar, corner(2)), frameColour(sTab, 2));
    // Three pixels above the bottom edge lies in the pane's border, below the page, so the pane
    // picture is what shows there.
    EXPECT_EQ(Pixel(form.tabs, {form.tabs->width() / 2, form.tabs->height() - 3}), frameColour(sPane, 1));
    // Bottom tabs use the pictures upside down: still frame 2 for the selected.
    form.tabs->setTabPosition(QTabWidget::South);
    QApplication::processEvents();
    // With the pictures upside down, the outer corner of a tab is at its bottom. The sample point
    // therefore moves 3 pixels up from the bottom left instead of down from the top left.
    EXPECT_EQ(Pixel(bar, bar->tabRect(2).bottomLeft() + QPoint(3, -3)), frameColour(sTab, 2));
}

TEST_F(SkinComplex, TabPagesTakeTheFaceColourAndGiveItBack)
{
    TabForm form(0);
    QWidget *page = form.tabs->widget(0);
    auto *inPage = new QLineEdit(page);
    inPage->setGeometry(10, 10, 120, 24);
    const QColor before = page->palette().color(QPalette::Window);
    // If the page already had the face colour, neither the change nor its return could be seen, so
    // the test stops here in that case.
    ASSERT_NE(before, QColor(Face));
    Skin(form.win);
    for (int i = 0; i < form.tabs->count(); ++i)
        EXPECT_NE(dynamic_cast<TSkinTabSheet *>(SkinnerOf(form.tabs->widget(i))), nullptr) << i;
    // The controls on a page are skinned as well.
    EXPECT_NE(dynamic_cast<TSkinEdit *>(SkinnerOf(inPage)), nullptr);
    EXPECT_EQ(Pixel(page, {page->width() - 5, page->height() - 5}), Face);
    list.FreeControls();
    // The colour alone is not enough after detaching. The page must also have lost its own palette
    // and its background fill, so that it follows its parent again when the palette changes later.
    EXPECT_FALSE(page->autoFillBackground());
    EXPECT_FALSE(page->testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(page->palette().color(QPalette::Window), before);
}

TEST_F(SkinComplex, TheCloseBoxOfA7777TabAsksTheOwnerAndTheTabStays)
{
    TabForm form(CloseTabTag);
    Skin(form.win);
    QTabBar *bar = form.tabs->tabBar();
    QSignalSpy spy(form.tabs, &QTabWidget::tabCloseRequested);
    const QRect box = TabCloseBox(bar->tabRect(1));
    // Rectangle ends are inclusive, so right() + 1 is the tab's true edge. The box starts 8 pixels
    // before it and is 6 wide, which leaves 2 free. For a tab covering x 0 to 99 it covers 92 to
    // 97.
    EXPECT_EQ(box, QRect(bar->tabRect(1).right() + 1 - 8, bar->tabRect(1).top() + 2, 6, 6));
    // The cross is drawn in the tab's text colour over the tab picture.
    EXPECT_NE(Pixel(bar, box.topLeft()), frameColour(sTab, 1));
    QTest::mouseClick(bar, Qt::LeftButton, {}, box.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(form.tabs->count(), 3); // the skinner closes nothing itself
    // The click must not select the tab either: it only sends the request with index 1, and the
    // first tab stays current.
    EXPECT_EQ(form.tabs->currentIndex(), 0);

    // The owner closes it.
    QObject::connect(form.tabs, &QTabWidget::tabCloseRequested, form.tabs, &QTabWidget::removeTab);
    QTest::mouseClick(bar, Qt::LeftButton, {}, TabCloseBox(bar->tabRect(1)).center());
    EXPECT_EQ(form.tabs->count(), 2);
    EXPECT_EQ(form.tabs->tabText(1), u"高级选项"_s);

    // A click beside the box selects the tab as usual.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center() - QPoint(8, 0));
    EXPECT_EQ(form.tabs->currentIndex(), 1);
    // Still two requests, one for each click on a box. Selecting a tab beside its box added none.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(SkinComplex, TabsWithoutTheTagOrOnTheSideHaveNoCloseBox)
{
    // The first pass has no tag and ordinary top tabs; the second has the tag but its tabs at the
    // bottom. In both, a click where the box would be must act as a normal click and select tab 1.
    for (const bool tagged : {false, true}) {
        TabForm form(tagged ? CloseTabTag : 0);
        if (tagged)
            form.tabs->setTabPosition(QTabWidget::South);
        Skin(form.win);
        QSignalSpy spy(form.tabs, &QTabWidget::tabCloseRequested);
        QTabBar *bar = form.tabs->tabBar();
        QApplication::processEvents();
        QTest::mouseClick(bar, Qt::LeftButton, {}, TabCloseBox(bar->tabRect(1)).center());
        EXPECT_EQ(spy.count(), 0) << tagged;
        EXPECT_EQ(form.tabs->currentIndex(), 1) << tagged;
        // The form is destroyed at the end of each pass while the fixture's control list lives on.
        // Detaching first leaves the next pass an empty list.
        list.FreeControls();
    }
}

TEST_F(SkinComplex, HeaderSectionsShowTheHotFrame)
{
    QWidget win;
    auto *tree = new QTreeWidget(&win);
    tree->setHeaderLabels({u"姓名"_s, u"手机号码"_s});
    tree->setColumnWidth(0, 80);
    tree->setGeometry(0, 0, 300, 150);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinListView *>(SkinnerOf(tree)), nullptr);
    QHeaderView *header = tree->header();
    // The first column is 80 pixels wide, so x = 4 lies in the first section and x = 84 just
    // inside the second.
    const QPoint first(4, 3), second(84, 3), empty(290, 3);
    EXPECT_EQ(Pixel(header, first), frameColour(sHeader, 1));
    EXPECT_EQ(Pixel(header, second), frameColour(sHeader, 1));
    // A header view is a scroll area, so it is its viewport that receives the mouse. Hovering at x
    // = 40 may light only the section under it; the neighbour must stay on frame 1.
    Hover(header->viewport(), QPoint(40, 5));
    EXPECT_EQ(Pixel(header, first), frameColour(sHeader, 2));
    EXPECT_EQ(Pixel(header, second), frameColour(sHeader, 1));
    // The leave event is built by hand with a position outside the widget and the last hover point
    // as the old one. It must clear the hot section without any mouse movement.
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(40, 5));
    QApplication::sendEvent(header->viewport(), &leave);
    EXPECT_EQ(Pixel(header, first), frameColour(sHeader, 1));
}

TEST_F(SkinComplex, CheckListItemsTakeTheCheckStrip)
{
    QWidget win;
    auto *checks = new QListWidget(&win);
    // This property sets the check list apart from an ordinary list, which gets TSkinListView in
    // the other tests. It is in place before the window is skinned.
    checks->setProperty("checkList", true);
    for (const auto state : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked}) {
        auto *item = new QListWidgetItem(u"选项"_s, checks);
        item->setCheckState(state);
    }
    checks->setGeometry(0, 0, 160, 100);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinCheckList *>(SkinnerOf(checks)), nullptr);
    const QImage shot = checks->viewport()->grab().toImage();
    // Frames in the order in which the items were added: unchecked shows 1, checked 2 and
    // partially checked 4.
    const int frames[] = {1, 2, 4};
    for (int row = 0; row < 3; ++row) {
        const QRect item = checks->visualItemRect(checks->item(row));
        bool found = false;
        // The style decides how far the box is set in, so the middle line of the row is searched
        // over its first 30 pixels instead of testing one fixed point.
        for (int x = item.left(); x < item.left() + 30 && !found; ++x)
            found = shot.pixel(x, item.center().y()) == frameColour(sCheck, frames[row]);
        EXPECT_TRUE(found) << row;
    }
}

TEST_F(SkinComplex, AMemoWhoseBarShowsUpLaterHasItSkinned)
{
    QWidget win;
    auto *memo = new QPlainTextEdit(&win);
    memo->setGeometry(0, 0, 200, 100);
    auto *bare = new QLineEdit(&win);
    bare->setFrame(false);
    bare->setGeometry(0, 120, 100, 24);
    win.show();
    Skin(win);
    // While the memo is empty its bar is hidden, and that is the moment it gets skinned. The text
    // set later makes the bar appear, and it must come up in skin width and with skin arrows
    // without being attached again.
    QScrollBar *bar = memo->verticalScrollBar();
    EXPECT_FALSE(bar->isVisible());
    QString text;
    for (int i = 0; i < 60; ++i)
        text += u"第%1行\n"_s.arg(i);
    memo->setPlainText(text);
    QApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 16);
    EXPECT_EQ(Pixel(bar, {8, 8}), frameColour(sArrow, 9));
    // The area's two-line border: shadow outside, face inside.
    EXPECT_EQ(Pixel(memo, {0, 50}), Shadow);
    EXPECT_EQ(Pixel(memo, {1, 50}), Face);
    // An edit without a border gets no frame.
    EXPECT_NE(Pixel(bare, {0, 0}), Shadow);
}

TEST_F(SkinComplex, ComboPictureStylesZeroAndOne)
{
    // Style 0: the sunk edge around all but the text, the button picture
    // over the button column. Style 1: a flat field with the picture in a
    // strip at the right, no wider than one frame of it.
    sd.combox->Map = frameStrip(sCombo, 4, 12, 21);
    QWidget win;
    auto *combo = new QComboBox(&win);
    combo->addItem(u"北京"_s);
    combo->setGeometry(0, 0, 140, 24);
    auto *other = new QLineEdit(&win);
    other->setGeometry(0, 40, 140, 24);
    win.show();
    win.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    Skin(win);
    // Focus would switch the button to frame 4, so it is parked on the edit before the rest frames
    // are read.
    other->setFocus();
    // The style number is changed in the shared skin data with no new attach or notice. The next
    // rendering has to pick it up, so it is read while painting.
    sd.combox->style = 0;
    EXPECT_EQ(Pixel(combo, {140 - 9, 12}), frameColour(sCombo, 1));
    EXPECT_EQ(Pixel(combo, {0, 12}), frameColour(sBorder, 1));
    EXPECT_EQ(Pixel(combo, {40, 12}), qRgb(255, 255, 255)); // the text area keeps the field's colour
    combo->setEnabled(false);
    EXPECT_EQ(Pixel(combo, {140 - 9, 12}), frameColour(sCombo, 3));
    EXPECT_EQ(Pixel(combo, {0, 12}), frameColour(sBorder, 3));
    combo->setEnabled(true);

    sd.combox->style = 1;
    // The strip ends 2 pixels before the right edge and is one 12-pixel frame wide, so it covers x
    // 126 to 137. This point is x = 132; the one tested at 140 - 2 - 14 = 124 lies just left of
    // it.
    const QPoint button(140 - 2 - 6, 8);
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 1));
    EXPECT_EQ(Pixel(combo, {0, 12}), Shadow);
    EXPECT_NE(Pixel(combo, {140 - 2 - 14, 8}), frameColour(sCombo, 1)); // one frame wide
    combo->setFocus();
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 4));
    combo->setEnabled(false);
    EXPECT_EQ(Pixel(combo, button), frameColour(sCombo, 3));
}

TEST_F(SkinComplex, ARightToLeftComboBoxHasItsButtonOnTheLeft)
{
    QWidget win;
    auto *combo = new QComboBox(&win);
    combo->addItem(u"北京"_s);
    combo->setLayoutDirection(Qt::RightToLeft);
    combo->setGeometry(0, 0, 140, 24);
    win.show();
    Skin(win);
    QStyleOptionComboBox o;
    // initFrom copies the layout direction into the option, and that tells the style to mirror. A
    // combo box read from left to right would have the same 18-pixel column at the right edge.
    o.initFrom(combo);
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, combo);
    EXPECT_EQ(arrow, QRect(0, 0, 18, 24));
    EXPECT_EQ(Pixel(combo, {6, 12}), frameColour(sBorder, 1));
}

TEST_F(SkinComplex, ButtonTabsSideTabsAndTabScrollButtons)
{
    {
        TabForm form(0);
        // Document mode is what turns the tabs into buttons: another skinner takes over and the
        // tabs use the button strip, again with frame 2 for the selected one and 1 for the rest.
        form.tabs->setDocumentMode(true);
        Skin(form.win);
        ASSERT_NE(dynamic_cast<TSkinTabBtn *>(SkinnerOf(form.tabs)), nullptr);
        QTabBar *bar = form.tabs->tabBar();
        EXPECT_EQ(Pixel(bar, bar->tabRect(0).topLeft() + QPoint(3, 3)), frameColour(sButton, 2));
        EXPECT_EQ(Pixel(bar, bar->tabRect(1).topLeft() + QPoint(3, 3)), frameColour(sButton, 1));
        list.FreeControls();
    }
    {
        TabForm form(0);
        form.tabs->setTabPosition(QTabWidget::West);
        Skin(form.win);
        QTabBar *bar = form.tabs->tabBar();
        QApplication::processEvents();
        EXPECT_EQ(Pixel(bar, bar->tabRect(0).topLeft() + QPoint(3, 3)), frameColour(sTab, 2));
        EXPECT_EQ(Pixel(bar, bar->tabRect(1).topLeft() + QPoint(3, 3)), frameColour(sTab, 1));
        list.FreeControls();
    }
    TabForm form(0);
    // Fifteen tabs cannot fit into 200 pixels, so the tab bar brings out its two scroll buttons.
    for (int i = 0; i < 12; ++i)
        form.tabs->addTab(new QWidget, u"更多页面 %1"_s.arg(i));
    form.tabs->resize(200, 150);
    Skin(form.win);
    QApplication::processEvents();
    QToolButton *left = nullptr, *right = nullptr;
    // The scroll buttons have no public accessor, so they are found among the tab bar's children
    // and told apart by their arrow. The assertion after the loop makes sure that both were found
    // before they are used.
    for (QToolButton *b : form.tabs->tabBar()->findChildren<QToolButton *>())
        (b->arrowType() == Qt::LeftArrow ? left : right) = b;
    ASSERT_TRUE(left && right && right->isVisible());
    const QPoint mid(right->width() / 2, 2);
    // The left button's frames start at 1 and the right one's at 5. At the first tab the left
    // button is disabled, frame 3; one click on the right button makes it usable, and it goes to
    // its rest frame 1.
    EXPECT_EQ(Pixel(left, mid), frameColour(sHSpin, 3)); // nothing to scroll back to
    EXPECT_EQ(Pixel(right, mid), frameColour(sHSpin, 5));
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(Pixel(left, mid), frameColour(sHSpin, 1));
}

TEST_F(SkinComplex, TheProgramsTreeControlScrollsWithSkinnedBars)
{
    QWidget win;
    auto *tree = new vq::TStringTree(&win);
    tree->SetRootNodeCount(300);
    tree->setGeometry(0, 0, 200, 150);
    win.show();
    Skin(win);
    // The tree gets the skinner that deals with scroll bars and not the one for list views. Its
    // bars must still look and act like those of the other lists.
    ASSERT_NE(dynamic_cast<TSkinScrollbar *>(SkinnerOf(tree)), nullptr);
    QApplication::processEvents();
    QScrollBar *bar = tree->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(bar->style()), nullptr);
    EXPECT_EQ(bar->width(), 16);
    EXPECT_EQ(Pixel(bar, BarPart(*bar, QStyle::SC_ScrollBarAddLine).center()), frameColour(sArrow, 13));
    const int before = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(*bar, QStyle::SC_ScrollBarAddPage).center());
    // With 300 rows there is more than a page left below, so a click on the track moves by exactly
    // one page step and is not cut off at the maximum.
    EXPECT_EQ(bar->value(), before + bar->pageStep());
}

TEST_F(SkinComplex, TheProgramsTreeHeaderTakesTheSkinnedSectionsAndGivesThemBack)
{
    QWidget win;
    auto *tree = new vq::TStringTree(&win);
    tree->Header().Columns().Add()->SetText(u"号码"_s);
    tree->Header().Columns().Add()->SetText(u"姓名"_s);
    tree->Header().Columns()[0].SetWidth(100);
    tree->Header().Columns()[1].SetWidth(100);
    // The option is added to those already set. Without it the header stays hidden, and the
    // assertion on the header widget below stops the test.
    tree->Header().SetOptions(tree->Header().Options() + vq::TNtHeaderOptions{vq::hoVisible});
    tree->SetRootNodeCount(10);
    tree->setGeometry(0, 0, 260, 150);
    win.show();
    QWidget *header = tree->HeaderWidget();
    ASSERT_TRUE(header && header->isVisible());
    QStyle *before = header->style();
    Skin(win);
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(header->style()), nullptr);
    EXPECT_EQ(Pixel(header, {3, 3}), frameColour(sHeader, 1));
    // Each column is 100 pixels wide, so x = 103 lies 3 pixels inside the second section.
    EXPECT_EQ(Pixel(header, {103, 3}), frameColour(sHeader, 1));
    list.FreeControls();
    EXPECT_EQ(header->style(), before);
    // Having the same style pointer as before is not enough. The flag must be clear as well, or
    // the header would count as having a style of its own and would no longer follow its parent or
    // the application.
    EXPECT_FALSE(header->testAttribute(Qt::WA_SetStyle));
}

// One form of each complex kind, driven by the same synthetic input; the
// signals it gives are recorded in order.
struct DrivenForm {
    // Declared first because the initialisers of the children below use it as their parent. It
    // owns them, so the form needs no destructor.
    QWidget win;
    QComboBox *combo = new QComboBox(&win);
    QTabWidget *tabs = new QTabWidget(&win);
    QDateEdit *date = new QDateEdit(QDate(2026, 5, 1), &win);
    QStringList seen;
    DrivenForm()
    {
        for (int i = 0; i < 30; ++i)
            combo->addItem(u"城市 %1"_s.arg(i));
        combo->setGeometry(0, 0, 140, 24);
        for (const QString &name : {u"一"_s, u"二"_s, u"三"_s})
            tabs->addTab(new QWidget, name);
        tabs->setGeometry(0, 40, 300, 120);
        date->setCalendarPopup(true);
        date->setGeometry(0, 170, 140, 24);
        // Connected only after the widgets are filled: adding the first entry or page already
        // selects it and would put signals from the set-up into the record.
        QObject::connect(combo, &QComboBox::currentIndexChanged, [this](int i) { seen << u"combo %1"_s.arg(i); });
        QObject::connect(tabs, &QTabWidget::currentChanged, [this](int i) { seen << u"tab %1"_s.arg(i); });
        QObject::connect(tabs, &QTabWidget::tabBarClicked, [this](int i) { seen << u"clicked %1"_s.arg(i); });
        QObject::connect(date, &QDateEdit::dateChanged, [this](QDate d) { seen << d.toString(Qt::ISODate); });
        win.show();
    }
    // Sends the same input to a plain and to a skinned form. The arrow is located through the
    // combo's own style, so both forms are clicked where they show it. The states open and closed
    // are written into the same record as the signals, as "open 1" and "closed 1".
    void Drive()
    {
        QStyleOptionComboBox o;
        o.initFrom(combo);
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, combo);
        QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
        QAbstractItemView *view = combo->view();
        seen << u"open %1"_s.arg(view->isVisible());
        // (A release right after the list opens is ignored by Qt: choose with keys.)
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        seen << u"closed %1"_s.arg(!view->isVisible());
        // With the list closed, the down key changes the choice directly and moves on from entry 2
        // to 3.
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        date->setFocus();
        QTest::keyClick(date, Qt::Key_Up);
        QTest::keyClick(date, Qt::Key_Up);
    }
};

TEST_F(SkinComplex, ComboTabsAndPickerGiveTheSameSignalsSkinnedAndUnskinned)
{
    // The two forms share no widgets, and each keeps its own record. Only the second window is
    // skinned.
    DrivenForm plain, skinned;
    Skin(skinned.win);
    ASSERT_NE(SkinnerOf(skinned.combo), nullptr);
    ASSERT_NE(SkinnerOf(skinned.tabs), nullptr);
    ASSERT_NE(SkinnerOf(skinned.date), nullptr);
    plain.Drive();
    skinned.Drive();
    EXPECT_EQ(plain.seen, skinned.seen);
    // Equality alone would also hold if both forms had ignored the input. These entries show that
    // the list was used, was closed again and that a tab was chosen.
    EXPECT_TRUE(skinned.seen.contains(u"combo 2"_s)) << skinned.seen.join(u", "_s).toStdString();
    EXPECT_TRUE(skinned.seen.contains(u"closed 1"_s));
    EXPECT_TRUE(skinned.seen.contains(u"tab 2"_s));
}

TEST_F(SkinComplex, DetachingGivesEveryInnerWidgetBackItsStyle)
{
    QWidget win;
    QListWidget *l = LongList(&win);
    auto *tree = new QTreeWidget(&win);
    auto *combo = new QComboBox(&win);
    auto *tabs = new QTabWidget(&win);
    tabs->addTab(new QWidget, u"一"_s);
    QStyle *appStyle = QApplication::style();
    QProxyStyle own;
    // The skinner has to remember this style and not fall back to the application's. The bar is
    // left out of the common list below for that reason and checked by itself.
    l->verticalScrollBar()->setStyle(&own); // a bar with a style of its own
    QListWidget *other = LongList(&win);
    other->move(0, 130);
    win.show();
    QApplication::processEvents();
    const int width = other->verticalScrollBar()->width();
    // If the native bar were 16 pixels wide as well, the width checks below could not tell whether
    // the layout had followed the change.
    ASSERT_NE(width, 16);
    Skin(win);
    QApplication::processEvents();
    EXPECT_EQ(other->verticalScrollBar()->width(), 16);
    // Widgets that live inside skinned controls: two kinds of scroll bar, a tree header, the bar
    // of a combo's list and a tab bar. They have to be changed and restored together with the
    // control around them.
    const QList<QWidget *> inner{l->horizontalScrollBar(), tree->header(), tree->verticalScrollBar(),
                                 combo->view()->verticalScrollBar(), tabs->tabBar()};
    for (QWidget *w : inner)
        EXPECT_NE(dynamic_cast<TSkinControlStyle *>(w->style()), nullptr) << w->metaObject()->className();
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(l->verticalScrollBar()->style()), nullptr);

    // Off and on again without leaving.
    SkinnerOf(tabs)->SetSkinned(false);
    EXPECT_EQ(tabs->tabBar()->style(), appStyle);
    SkinnerOf(tabs)->SetSkinned(true);
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(tabs->tabBar()->style()), nullptr);

    list.FreeControls();
    for (QWidget *w : inner) {
        EXPECT_EQ(w->style(), appStyle) << w->metaObject()->className();
        // The flag shows that the style was truly taken off. Setting the application's style by
        // hand would give the same pointer but leave the widget marked as having its own.
        EXPECT_FALSE(w->testAttribute(Qt::WA_SetStyle)) << w->metaObject()->className();
    }
    EXPECT_EQ(l->verticalScrollBar()->style(), &own);
    for (QWidget *w : {static_cast<QWidget *>(l), static_cast<QWidget *>(tree), static_cast<QWidget *>(combo),
                       static_cast<QWidget *>(tabs)})
        EXPECT_EQ(w->style(), appStyle);
    // The list is laid out again only when its pending events are handled; until then the bar
    // would keep the skin's width.
    QApplication::processEvents();
    EXPECT_EQ(other->verticalScrollBar()->width(), width); // laid out for its own style again
}

TEST_F(SkinComplex, ScrollAreasAreLaidOutAgainWhenTheSkinChanges)
{
    QWidget win;
    QListWidget *l = LongList(&win);
    win.show();
    QApplication::processEvents();
    const int plainWidth = l->verticalScrollBar()->width();
    ASSERT_NE(plainWidth, 16);
    Skin(win);
    QApplication::processEvents();
    EXPECT_EQ(l->verticalScrollBar()->width(), 16);
    // A skin whose arrows are 18 pixels high.
    sd.SArrow = Element<TDataSkinObject>("SArrow", frameStrip(sArrow, 23, 16, 18), 23);
    list.SkinChange();
    QApplication::processEvents();
    // The bar's width follows the height of an arrow frame, 18, and not its width, which is still
    // 16.
    EXPECT_EQ(l->verticalScrollBar()->width(), 18);
    // The viewport gave the bar its room.
    EXPECT_EQ(l->viewport()->width(), l->width() - 2 * l->frameWidth() - 18);
    // A skin without scroll bars: the base style's bars again.
    sd.SArrow.reset();
    list.SkinChange();
    QApplication::processEvents();
    EXPECT_EQ(l->verticalScrollBar()->width(), plainWidth);
}

TEST_F(SkinComplex, ControlsDestroyedWhileSkinnedLeaveCleanly)
{
    QWidget win;
    QListWidget *l = LongList(&win);
    auto *tabs = new QTabWidget(&win);
    tabs->addTab(new QWidget, u"一"_s);
    win.show();
    Skin(win);
    // Scroll bars and the tab bar are not counted: they are handled by the skinner of the control
    // around them and have no entry of their own.
    const qsizetype count = list.Controllist().size();
    ASSERT_EQ(count, 3); // the list, the tab widget and its page
    // The widgets go first here, while their skinners are still attached. The list must drop the
    // entries by itself, including the one for the page that dies with its tab widget, and a
    // detach of the then empty list must do no harm.
    delete l;
    delete tabs;
    EXPECT_TRUE(list.Controllist().isEmpty());
    list.FreeControls();
}

// Uses a real skin file and a form built like a settings page instead of the fixture's coloured
// frames. It stops only if the skin cannot be loaded; the result is a picture to be looked at.
TEST(Screenshot, SkinnedComplexControls)
{
    TSkinData sd;
    sd.LoadFromFile(QStringLiteral(VQ_SOURCE_DIR) + u"/resources/Skins/青瓷.skn"_s);
    ASSERT_FALSE(sd.Empty) << sd.LastError().toStdString();
    QWidget form;
    form.setWindowTitle(u"控件外观"_s);
    auto *outer = new QVBoxLayout(&form);
    auto *tabs = new QTabWidget;
    // Set before the controls are attached, so that the picture shows the close boxes on the tabs.
    tabs->setProperty("tag", CloseTabTag);
    outer->addWidget(tabs);
    auto *page = new QWidget;
    tabs->addTab(page, u"发送设置"_s);
    tabs->addTab(new QWidget, u"通讯录"_s);
    tabs->addTab(new QWidget, u"短语"_s);
    auto *grid = new QGridLayout(page);
    auto *fields = new QFormLayout;
    fields->addRow(u"姓名："_s, new QLineEdit(u"张三"_s));
    auto *combo = new QComboBox;
    combo->addItems({u"家人"_s, u"同事"_s, u"客户"_s});
    fields->addRow(u"类别："_s, combo);
    auto *spin = new QSpinBox;
    spin->setRange(10, 600);
    spin->setValue(200);
    fields->addRow(u"发送速度："_s, spin);
    auto *date = new QDateEdit(QDate(2026, 5, 1));
    date->setCalendarPopup(true);
    fields->addRow(u"生日："_s, date);
    fields->addRow(u"提醒时间："_s, new QTimeEdit(QTime(9, 30)));
    grid->addLayout(fields, 0, 0);
    auto *memo = new QPlainTextEdit;
    QString text;
    for (int i = 1; i <= 30; ++i)
        text += u"第%1条短信：明天上午九点在会议室开会，请准时参加。\n"_s.arg(i);
    memo->setPlainText(text);
    // Keeps the long lines from wrapping, so the memo also needs its horizontal bar and the
    // picture shows both directions.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(memo, 0, 1);
    auto *tree = new QTreeWidget;
    tree->setHeaderLabels({u"姓名"_s, u"手机号码"_s, u"类别"_s});
    for (int i = 0; i < 40; ++i)
        new QTreeWidgetItem(tree, {u"联系人%1"_s.arg(i + 1), u"1380013%1"_s.arg(i, 4, 10, QChar(u'0')),
                                   i % 3 ? u"同事"_s : u"家人"_s});
    grid->addWidget(tree, 1, 0, 1, 2);
    form.resize(640, 460);
    // Declared after the skin data and the form, so it is destroyed before them and the data it
    // points to outlives it.
    TSkinControlList list(&sd);
    list.InitControls(&form);
    for (TSkinControl *c : list.Controllist())
        c->Init(QColor::fromRgb(ToQRgb(sd.Colors[3])), nullptr);
    // The window's own background comes from its palette. It gets the same colour entry that was
    // handed to the controls, so that their faces blend into the form.
    QPalette face = form.palette();
    face.setColor(QPalette::Window, QColor::fromRgb(ToQRgb(sd.Colors[3])));
    form.setPalette(face);
    vq::test::screenshot(&form, u"SkinnedComplexControls"_s);
}

} // namespace

#include "test_SkinComplex.moc"
