// SPDX-License-Identifier: GPL-3.0-or-later
// The tab set, the page control that takes tab pictures through properties
// and the scroll-bar control: what each paints (fixture pictures with one
// colour per frame, the tab picture with a top and a bottom colour so that a
// flip shows), that Qt's own clicks and drags land on what is painted, and
// that attaching and detaching leave the widgets as they were.
#include "SkinComplexFixture.h"
#include "WinSkinComplex.h"
#include "WinSkinStyle.h"

#include <QFont>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

using namespace vq::skin;
using namespace vq::skin::test;

// Frame f of the tab picture: its upper half in frameColour(sTab, f), its
// lower half in frameColour(sPane, f).
QRgb Upper(int f) { return frameColour(sTab, f); }
QRgb Lower(int f) { return frameColour(sPane, f); }
QImage TwoToneTabs(int frames, int fw, int fh)
{
    QImage top = frameStrip(sTab, frames, fw, fh), bottom = frameStrip(sPane, frames, fw, fh);
    for (int y = fh / 2; y < fh; ++y)
        for (int x = 0; x < top.width(); ++x)
            top.setPixel(x, y, bottom.pixel(x, y));
    return top;
}

class SkinTabSet : public SkinComplex
{
protected:
    SkinTabSet() { sd.tab->Map = TwoToneTabs(5, 20, 20); }
};

struct TabSetForm {
    QWidget win;
    QTabBar *bar = new QTabBar(&win);
    explicit TabSetForm(int tabs, int width, bool scrolls)
    {
        bar->setObjectName(u"tabset"_s);
        bar->setShape(QTabBar::RoundedSouth);
        bar->setUsesScrollButtons(scrolls);
        for (int i = 0; i < tabs; ++i)
            bar->addTab(u"第%1页"_s.arg(i));
        bar->setGeometry(0, 0, width, 28);
        win.resize(width, 40);
        win.show();
    }
    int TextWidth(int i) const { return bar->fontMetrics().size(Qt::TextShowMnemonic, bar->tabText(i)).width(); }
    QPoint Inside(int i, bool top) const
    {
        const QRect r = bar->tabRect(i);
        return {r.left() + 3, top ? r.top() + 2 : r.bottom() - 2};
    }
};

TEST_F(SkinTabSet, TheRuleGivesAStandAloneBarWithTabsBelowTheTabSetSkinner)
{
    struct Case {
        QTabBar::Shape shape;
        bool tabSwitch, emptyPicture;
        TSkinKind kind;
        int variant;
    };
    const Case cases[] = {
        {QTabBar::RoundedSouth, true, false, TSkinKind::Tab31, 0},
        {QTabBar::TriangularSouth, true, false, TSkinKind::Tab31, 0},
        {QTabBar::RoundedNorth, true, false, TSkinKind::Tab, 2},
        {QTabBar::RoundedWest, true, false, TSkinKind::Tab, 2},
        {QTabBar::RoundedSouth, false, false, TSkinKind::None, 0},
        {QTabBar::RoundedSouth, true, true, TSkinKind::None, 0},
    };
    const QImage picture = sd.tab->Map;
    for (const Case &c : cases) {
        sd.SkinControls = c.tabSwitch ? SetOf({xcTab}) : SetOf({xcButton});
        sd.tab->Map = c.emptyPicture ? QImage() : picture;
        QTabBar bar;
        bar.setShape(c.shape);
        const TSkinChoice choice = ChooseSkinner(&bar, sd);
        EXPECT_EQ(choice.kind, c.kind) << int(c.shape) << c.tabSwitch << c.emptyPicture;
        EXPECT_EQ(choice.variant, c.variant) << int(c.shape);
        EXPECT_TRUE(choice.handled);
    }
    // The bar of a page control with its tabs below stays the page control's.
    sd.tab->Map = picture;
    sd.SkinControls = SetOf({xcTab});
    QWidget win;
    auto *tabs = new QTabWidget(&win);
    tabs->addTab(new QWidget, u"甲"_s);
    tabs->setTabPosition(QTabWidget::South);
    Skin(win);
    EXPECT_NE(dynamic_cast<TSkinTab *>(SkinnerOf(tabs)), nullptr);
    EXPECT_EQ(SkinnerOf(tabs->tabBar()), nullptr);
}

TEST_F(SkinTabSet, OnlyWholeTabsAreDrawnAndOnlyDrawnTabsAreClicked)
{
    TabSetForm form(6, 0, false);
    // Room for three tabs and a part of the fourth.
    int w = 0;
    for (int i = 0; i < 3; ++i)
        w += form.TextWidth(i) + TSkinControlStyle::TabSetPadding;
    form.bar->resize(w + 10, 28);
    Skin(form.win);
    auto *skinner = dynamic_cast<TSkinTab31 *>(SkinnerOf(form.bar));
    ASSERT_NE(skinner, nullptr);
    QApplication::processEvents();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form.bar->tabRect(i).width(), form.TextWidth(i) + TSkinControlStyle::TabSetPadding) << i;
    EXPECT_EQ(skinner->DrawnTabs(), (QList<int>{0, 1, 2}));

    // Selected in frame 2, the others in 1, both upside down; the part of
    // the fourth tab in view is left in the face colour.
    EXPECT_EQ(Pixel(form.bar, form.Inside(0, true)), Lower(2));
    EXPECT_EQ(Pixel(form.bar, form.Inside(0, false)), Upper(2));
    EXPECT_EQ(Pixel(form.bar, form.Inside(1, true)), Lower(1));
    EXPECT_EQ(Pixel(form.bar, form.Inside(2, false)), Upper(1));
    EXPECT_EQ(Pixel(form.bar, form.Inside(3, true)), Face);

    QTest::mouseClick(form.bar, Qt::LeftButton, {}, form.bar->tabRect(2).center());
    EXPECT_EQ(form.bar->currentIndex(), 2);
    EXPECT_EQ(Pixel(form.bar, form.Inside(2, true)), Lower(2));
    EXPECT_EQ(Pixel(form.bar, form.Inside(0, true)), Lower(1));
    // A press on the fourth tab's visible part selects nothing.
    QTest::mouseClick(form.bar, Qt::LeftButton, {}, form.Inside(3, true));
    EXPECT_EQ(form.bar->currentIndex(), 2);

    // Detaching gives the bar its own style, widths and stretching back.
    list.FreeControls();
    EXPECT_EQ(dynamic_cast<TSkinControlStyle *>(form.bar->style()), nullptr);
    EXPECT_TRUE(form.bar->expanding());
    EXPECT_NE(form.bar->tabRect(0).width(), form.TextWidth(0) + TSkinControlStyle::TabSetPadding);
}

TEST_F(SkinTabSet, ScrollButtonsAreAnUpDownWithRoomKeptBeforeThem)
{
    TabSetForm form(12, 300, true);
    Skin(form.win);
    auto *skinner = dynamic_cast<TSkinTab31 *>(SkinnerOf(form.bar));
    ASSERT_NE(skinner, nullptr);
    QApplication::processEvents();
    QToolButton *left = nullptr, *right = nullptr;
    for (QToolButton *b : form.bar->findChildren<QToolButton *>())
        (b->arrowType() == Qt::LeftArrow ? left : right) = b;
    ASSERT_TRUE(left && right && right->isVisible());
    EXPECT_EQ(right->geometry().right() + 1, 300 - TSkinControlStyle::TabSetReserve);
    EXPECT_EQ(Pixel(right, {right->width() / 2, 2}), frameColour(sHSpin, 5));
    EXPECT_EQ(Pixel(form.bar, {299, 5}), Face);
    // Every tab drawn ends before the buttons, whichever is selected: the
    // last one as well once the bar has scrolled to it.
    for (int current : {0, 5, 11}) {
        form.bar->setCurrentIndex(current);
        QApplication::processEvents();
        const QList<int> drawn = skinner->DrawnTabs();
        ASSERT_TRUE(drawn.contains(current)) << current;
        for (int i : drawn)
            EXPECT_LE(form.bar->tabRect(i).right(), left->x() - 1) << current << ' ' << i;
        EXPECT_EQ(Pixel(form.bar, form.Inside(current, true)), Lower(2)) << current;
    }
    QTest::mouseClick(left, Qt::LeftButton);
    QApplication::processEvents();
    const QList<int> drawn = skinner->DrawnTabs();
    ASSERT_FALSE(drawn.isEmpty());
    QTest::mouseClick(form.bar, Qt::LeftButton, {}, form.bar->tabRect(drawn.first()).center());
    EXPECT_EQ(form.bar->currentIndex(), drawn.first());
}

TEST_F(SkinTabSet, OnAWideBarTabsKeepTheirWidthsAndTakeTheTextColours)
{
    sd.tab->Normalcolor2 = RGBColor(250, 0, 0);
    sd.tab->Overcolor2 = RGBColor(0, 0, 250);
    TabSetForm form(3, 400, false);
    form.bar->setFont(QFont(form.bar->font().family(), 20, QFont::Bold));
    Skin(form.win);
    form.bar->resize(400, form.bar->sizeHint().height());
    QApplication::processEvents();
    ASSERT_LE(form.bar->tabRect(0).bottom(), form.bar->height() - 1);
    for (int i = 0; i < 3; ++i) // not stretched over the free room
        EXPECT_EQ(form.bar->tabRect(i).width(), form.TextWidth(i) + TSkinControlStyle::TabSetPadding) << i;
    EXPECT_EQ(Pixel(form.bar, {390, 5}), Face);
    const QImage shot = form.bar->grab().toImage();
    const auto count = [&](int tab, QRgb ink) {
        int n = 0;
        const QRect r = form.bar->tabRect(tab);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixel(x, y) == ink;
        return n;
    };
    EXPECT_GT(count(0, qRgb(0, 0, 250)), 0);
    EXPECT_EQ(count(0, qRgb(250, 0, 0)), 0);
    EXPECT_GT(count(1, qRgb(250, 0, 0)), 0);
    EXPECT_EQ(count(1, qRgb(0, 0, 250)), 0);
}

TEST_F(SkinTabSet, AnAmpersandMarksTheShortcutAndIsNotDrawn)
{
    sd.tab->Normalcolor2 = sd.tab->Overcolor2 = RGBColor(250, 0, 0);
    TabSetForm form(0, 300, false);
    form.bar->addTab(u"&WW"_s);
    form.bar->addTab(u"WW"_s);
    Skin(form.win);
    QApplication::processEvents();
    ASSERT_EQ(form.bar->tabRect(0).width(), form.bar->tabRect(1).width());
    // The letters of both tabs are alike, row by row (the first tab's
    // underline sits in a row of its own).
    const QImage shot = form.bar->grab().toImage();
    const auto ink = [&](int tab, int y) {
        const QRect r = form.bar->tabRect(tab);
        QString row;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            row += qRed(c) > 200 && qGreen(c) < 100 && qBlue(c) < 100 ? u'#' : u'.';
        }
        return row;
    };
    int letterRows = 0;
    for (int y = 0; y < form.bar->height(); ++y)
        if (ink(1, y).contains(u'#')) {
            ++letterRows;
            EXPECT_EQ(ink(0, y), ink(1, y)) << y;
        }
    EXPECT_GT(letterRows, 3);
}

TEST_F(SkinTabSet, LeavingGivesTheBarBackAsItWasAndASkinWithoutTabsIsNotPainted)
{
    const auto isSkin = [](QWidget *w) { return dynamic_cast<TSkinControlStyle *>(w->style()) != nullptr; };
    {
        // The bar's own stretching, whichever it was, comes back on detach.
        TabSetForm form(6, 200, true);
        form.bar->setExpanding(false);
        Skin(form.win);
        ASSERT_NE(dynamic_cast<TSkinTab31 *>(SkinnerOf(form.bar)), nullptr);
        list.FreeControls();
        EXPECT_FALSE(form.bar->expanding());
    }
    {
        // A skinner deleted while skinning gives back style, stretching and
        // its scroll buttons' style.
        TabSetForm form(12, 200, true);
        Skin(form.win);
        ASSERT_TRUE(isSkin(form.bar));
        delete SkinnerOf(form.bar);
        EXPECT_TRUE(list.Controllist().isEmpty());
        EXPECT_FALSE(isSkin(form.bar));
        EXPECT_TRUE(form.bar->expanding());
        for (QToolButton *b : form.bar->findChildren<QToolButton *>())
            EXPECT_FALSE(isSkin(b));
    }
    {
        // A bar destroyed while skinned takes its skinner with it.
        TabSetForm form(6, 200, true);
        Skin(form.win);
        delete form.bar;
        EXPECT_TRUE(list.Controllist().isEmpty());
        list.FreeControls();
    }
    // A skin loaded without tabs: painting before and after the skin change
    // reaches the bar leaves the bar to Qt.
    TabSetForm form(6, 200, true);
    Skin(form.win);
    auto *skinner = dynamic_cast<TSkinTab31 *>(SkinnerOf(form.bar));
    ASSERT_NE(skinner, nullptr);
    EXPECT_EQ(Pixel(form.bar, form.Inside(0, true)), Lower(2));
    sd.tab.reset();
    EXPECT_NE(Pixel(form.bar, form.Inside(0, true)), Lower(2));
    list.SkinChange();
    EXPECT_NE(Pixel(form.bar, form.Inside(0, true)), Lower(2));
    list.FreeControls();
    EXPECT_FALSE(isSkin(form.bar));
}

// A page control of another library taking its tab pictures through
// properties, one as a pixmap and one as an image.
class TAdvPager : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap TabBackGround READ Normal WRITE SetNormal)
    Q_PROPERTY(QImage TabBackGroundActive READ Active WRITE SetActive)

public:
    using QTabWidget::QTabWidget;
    QPixmap Normal() const { return normal; }
    void SetNormal(const QPixmap &p) { normal = p; }
    QImage Active() const { return active; }
    void SetActive(const QImage &i) { active = i; }
    QPixmap normal{1, 1};
    QImage active{1, 1, QImage::Format_RGB32};
};

TEST_F(SkinTabSet, TheAdvPageControlGetsBothTabPicturesAndLosesThemOnDetach)
{
    sd.SetSkin3rd({u"TAdvPager=advpagecontrol"_s});
    QWidget win;
    auto *pager = new TAdvPager(&win);
    for (int i = 0; i < 12; ++i)
        pager->addTab(new QWidget, u"页面标题 %1"_s.arg(i));
    pager->setGeometry(0, 0, 200, 120);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinAdvPage *>(SkinnerOf(pager)), nullptr);
    const auto check = [&](QRgb top1, QRgb bottom1, QRgb top2, QRgb bottom2) {
        ASSERT_EQ(pager->normal.size(), QSize(100, 21));
        ASSERT_EQ(pager->active.size(), QSize(100, 21));
        const QImage normal = pager->normal.toImage();
        EXPECT_EQ(normal.pixel(50, 2), top1);
        EXPECT_EQ(normal.pixel(50, 18), bottom1);
        EXPECT_EQ(pager->active.pixel(50, 2), top2);
        EXPECT_EQ(pager->active.pixel(50, 18), bottom2);
    };
    check(Upper(1), Lower(1), Upper(2), Lower(2));
    // The page control keeps its own look; its tab bar's scroll buttons are
    // the skin's up-down.
    EXPECT_EQ(dynamic_cast<TSkinControlStyle *>(pager->style()), nullptr);
    for (QToolButton *b : pager->tabBar()->findChildren<QToolButton *>())
        EXPECT_NE(dynamic_cast<TSkinControlStyle *>(b->style()), nullptr);

    // A skin change builds them again from the new picture.
    sd.tab->Map = frameStrip(sButton, 5, 20, 20);
    list.SkinChange();
    check(frameColour(sButton, 1), frameColour(sButton, 1), frameColour(sButton, 2), frameColour(sButton, 2));
    // A skin without a tab picture leaves none of the last skin's behind.
    sd.tab->Map = QImage();
    list.SkinChange();
    EXPECT_TRUE(pager->normal.isNull());
    EXPECT_TRUE(pager->active.isNull());
    sd.tab->Map = frameStrip(sButton, 5, 20, 20);
    list.SkinChange();
    check(frameColour(sButton, 1), frameColour(sButton, 1), frameColour(sButton, 2), frameColour(sButton, 2));

    // Attaching again adds nothing; detaching clears both pictures.
    const qsizetype attached = list.Controllist().size();
    Skin(win);
    EXPECT_EQ(list.Controllist().size(), attached);
    list.FreeControls();
    EXPECT_TRUE(pager->normal.isNull());
    EXPECT_TRUE(pager->active.isNull());
    for (QToolButton *b : pager->tabBar()->findChildren<QToolButton *>())
        EXPECT_EQ(dynamic_cast<TSkinControlStyle *>(b->style()), nullptr);
}

// ---- the scroll-bar control ----

class SkinScControl : public SkinComplex
{
protected:
    SkinScControl()
    {
        sd.OnSkinControl = [this](TSkinControlList *sender, const TSkinData *, QWidget *, QWidget *control,
                                  const QString &cls, TSkinControl *&skinned) {
            asked << cls;
            if (cls == u"QSCROLLBAR")
                skinned = new TSkinScControl(control, sender);
            if (cls == u"QSCROLLAREA") {
                TSkinChoice c;
                c.kind = TSkinKind::Scrollbar;
                c.handled = true;
                skinned = new TSkinScrollbar(control, c, sender);
            }
        };
    }
    QStringList asked;
};

TEST_F(SkinScControl, TheProgramPicksTheSkinnerOfAScrollBarOfItsOwn)
{
    QWidget win;
    auto *bar = new QScrollBar(Qt::Horizontal, &win);
    bar->setObjectName(u"bar"_s);
    auto *view = new QListWidget(&win);
    for (int i = 0; i < 100; ++i)
        view->addItem(u"行 %1"_s.arg(i));
    view->setGeometry(0, 30, 120, 80);
    bar->setGeometry(0, 0, 300, 16);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinScControl *>(SkinnerOf(bar)), nullptr);
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(bar->style()), nullptr);
    // The hook answering nothing leaves the rules to it; a view's own bars
    // are not asked about.
    EXPECT_NE(dynamic_cast<TSkinListView *>(SkinnerOf(view)), nullptr);
    EXPECT_EQ(asked, (QStringList{u"QSCROLLBAR"_s, u"QLISTWIDGET"_s}));
    EXPECT_EQ(SkinnerOf(view->verticalScrollBar()), nullptr);

    // Attaching again asks nothing and adds nothing.
    const qsizetype attached = list.Controllist().size();
    Skin(win);
    EXPECT_EQ(list.Controllist().size(), attached);
    EXPECT_EQ(asked.size(), 2);

    list.FreeControls();
    EXPECT_EQ(dynamic_cast<TSkinControlStyle *>(bar->style()), nullptr);
}

TEST_F(SkinScControl, APickedSkinnerStartsAtOnceAndTheControlsInsideAreStillAttached)
{
    // A window skinned already: controls reached now start skinning as they
    // are attached, a picked skinner as well.
    list.StartSkinning();
    QWidget win;
    auto *bar = new QScrollBar(Qt::Vertical, &win);
    auto *area = new QScrollArea(&win);
    auto *inner = new QWidget;
    auto *button = new QPushButton(u"确定"_s, inner);
    area->setWidget(inner);
    area->setGeometry(0, 0, 200, 100);
    bar->setGeometry(210, 0, 16, 100);
    win.show();
    list.InitControls(&win);
    TSkinControl *areaSkinner = SkinnerOf(area);
    ASSERT_NE(dynamic_cast<TSkinScrollbar *>(areaSkinner), nullptr);
    EXPECT_TRUE(areaSkinner->Skinned());
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(area->verticalScrollBar()->style()), nullptr);
    ASSERT_NE(dynamic_cast<TSkinScControl *>(SkinnerOf(bar)), nullptr);
    EXPECT_TRUE(SkinnerOf(bar)->Skinned());
    EXPECT_NE(dynamic_cast<TSkinControlStyle *>(bar->style()), nullptr);
    ASSERT_NE(SkinnerOf(button), nullptr);
    EXPECT_TRUE(SkinnerOf(button)->Skinned());
}

TEST_F(SkinScControl, TheThumbIsMeasuredAsTheControlMeasuresIt)
{
    QScrollBar plain(Qt::Horizontal);
    TSkinControlStyle areaStyle(&sd);
    plain.setStyle(&areaStyle);
    QWidget win;
    auto *bar = new QScrollBar(Qt::Horizontal, &win);
    bar->setGeometry(0, 0, 300, 16);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinScControl *>(SkinnerOf(bar)), nullptr);
    // The track is 300 - 2 * 16 = 268 pixels.
    struct Case {
        int max, page, thumb, areaThumb;
    } const cases[] = {
        {1000000, 2, 8, 8},     // a tiny page: never below 8 pixels
        {90, 10, 24, 26},       // 268 * 9 / 99 (a scroll area's bar: 268 * 10 / 100)
        {10, 10, 127, 134},     // 268 * 9 / 19
        {100, 0, 16, 8},        // no page: as long as an arrow
    };
    for (const Case &c : cases) {
        for (QScrollBar *b : {bar, &plain}) {
            b->resize(300, 16);
            b->setRange(0, c.max);
            b->setPageStep(c.page);
        }
        EXPECT_EQ(BarPart(*bar, QStyle::SC_ScrollBarSlider).width(), c.thumb) << c.max << '/' << c.page;
        EXPECT_EQ(BarPart(plain, QStyle::SC_ScrollBarSlider).width(), c.areaThumb) << c.max << '/' << c.page;
    }
    // What is painted is what Qt hits: the 8-pixel thumb in the slider's
    // colour between tracks.
    bar->setRange(0, 1000000);
    bar->setPageStep(2);
    bar->setValue(500000);
    const QRect thumb = BarPart(*bar, QStyle::SC_ScrollBarSlider);
    ASSERT_EQ(thumb.width(), 8);
    EXPECT_EQ(Pixel(bar, {thumb.left() + 4, 8}), frameColour(sSlider, 1));
    EXPECT_EQ(Pixel(bar, {thumb.left() - 3, 8}), frameColour(sHBar, 1));
    EXPECT_EQ(Pixel(bar, {thumb.right() + 3, 8}), frameColour(sHBar, 1));
}

TEST_F(SkinScControl, ClicksAndDragsStillScrollThroughQt)
{
    QWidget win;
    auto *bar = new QScrollBar(Qt::Horizontal, &win);
    bar->setGeometry(0, 0, 300, 16);
    bar->setRange(0, 1000);
    bar->setPageStep(3);
    bar->setSingleStep(1);
    win.show();
    Skin(win);
    ASSERT_NE(dynamic_cast<TSkinScControl *>(SkinnerOf(bar)), nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(292, 8)); // the right arrow
    EXPECT_EQ(bar->value(), 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(200, 8)); // the track after the thumb
    EXPECT_EQ(bar->value(), 4);
    const QPoint from = BarPart(*bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, QPoint(150, 8));
    const int midway = bar->value();
    EXPECT_GT(midway, 400);
    EXPECT_LT(midway, 600);
    QTest::mouseMove(bar, QPoint(400, 8));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(400, 8));
    EXPECT_EQ(bar->value(), 1000);
    EXPECT_EQ(BarPart(*bar, QStyle::SC_ScrollBarSlider).right(), 300 - 16 - 1);
}

} // namespace

#include "test_SkinTabSetAndBars.moc"
