// SPDX-License-Identifier: GPL-3.0-or-later
// Panels (borders, fill, grid, children) and pop-up panels (placement and
// how a showing ends).
#include "EcPanel.h"
#include "EcPopup.h"
#include "EcTestUtil.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace vq::ec;

namespace {

// Paints a panel into an image so that tests can compare single pixels; the magenta laid down
// first shows wherever the panel paints nothing. Other tests check the pop-up placement as plain
// arithmetic, then real pop-ups, whose Popup() call blocks until the showing ends, so each test
// queues the ending on a timer beforehand. The remaining ones cover border margins, enabling of
// children, and the edge that stays put when an aligned panel is resized.
QImage render(TEcCustomPanel &panel)
{
    QImage img(panel.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    panel.PaintTo(p);
    return img;
}

} // namespace

TEST(PopupPlacement, NearEachEdge)
{
    const TRect work{0, 0, 1280, 1000};
    const QSize size(150, 160);
    struct Case {
        const char *what;
        TRect anchor;
        TAlignment alignment;
        QPoint expected;
    };
    // Right-aligned, 400 - 150 = 250; centred, 300 + (100 - 150) / 2 = 275. Near the bottom, 921 +
    // 160 passes 1000, so the panel goes above: 900 - 160 = 740. When above fails too, 100 - 160 =
    // -60 is raised to 0, covering the control rather than losing the top of the panel. Sideways,
    // 1200 + 150 passes 1280, so the left becomes 1130.
    for (const Case &c : {
             Case{"right-aligned under the control", {300, 200, 400, 221}, taRightJustify, {250, 221}},
             Case{"left-aligned", {300, 200, 400, 221}, taLeftJustify, {300, 221}},
             Case{"centred", {300, 200, 400, 221}, taCenter, {275, 221}},
             Case{"near the bottom: above the control", {300, 900, 400, 921}, taRightJustify, {250, 740}},
             Case{"near the right edge: shifted left", {1200, 200, 1270, 221}, taLeftJustify, {1130, 221}},
             Case{"near the left edge: kept on screen", {0, 200, 100, 221}, taRightJustify, {0, 221}},
             Case{"near the top and bottom both: top edge wins", {0, 100, 100, 980}, taLeftJustify, {0, 0}},
             Case{"bottom-right corner", {1200, 950, 1280, 971}, taLeftJustify, {1130, 790}},
         }) {
        // The two -1 arguments stand for no offset, which leaves the placement to the alignment.
        EXPECT_EQ(PopupPosition(c.anchor, size, c.alignment, -1, -1, work), c.expected) << c.what;
    }
    // An explicit offset is from the control's top-left corner.
    EXPECT_EQ(PopupPosition({300, 200, 400, 221}, size, taRightJustify, 10, 30, work), QPoint(310, 230));
    // A work area that does not start at the origin (a second monitor).
    EXPECT_EQ(PopupPosition({1300, 200, 1400, 221}, size, taRightJustify, -1, -1, {1280, 0, 2560, 1000}),
              QPoint(1280, 221));
}

namespace {

// The panel is a child of the window but not in its layout, so the child edit gets a fixed
// geometry. The anchor takes the focus at the start, so that a test can check that it gets it
// back.
class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        anchor = new QLineEdit(&window);
        outside = new QPushButton(QStringLiteral("other"), &window);
        layout->addWidget(anchor);
        layout->addWidget(outside);
        panel = new TEcPopupPanel(&window);
        child = new QLineEdit(panel);
        child->setGeometry(5, 5, 80, 22);
        test::showActive(window);
        anchor->setFocus();
    }
    QWidget window;
    QLineEdit *anchor = nullptr;
    QPushButton *outside = nullptr;
    TEcPopupPanel *panel = nullptr;
    QLineEdit *child = nullptr;
};

} // namespace

TEST_F(PopupTest, OnlyCloseAnswersTrue)
{
    QSignalSpy popups(panel, &TEcPopupPanel::OnPopup), closes(panel, &TEcPopupPanel::OnClose);
    // Starts as true, so the false expected later can come only from the nested call having run.
    bool second = true;
    // Popup() runs its own wait; queued first, this fires while the pop-up is open and must end
    // it, or the test would hang.
    QTimer::singleShot(0, panel, [&] {
        ASSERT_TRUE(panel->Active());
        TEcPopup *popup = panel->PopupWindow();
        EXPECT_TRUE(popup->isVisible());
        // While shown, the panel's children live in the pop-up window; they are back in the panel
        // once Popup() returns.
        EXPECT_EQ(child->parentWidget(), popup);
        EXPECT_EQ(popup->Target(), child);
        // Opens under the anchor with the right edges together.
        const QPoint below = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
        // QRect::right() is the last pixel inside, so one is added to meet the anchor's edge,
        // which is measured one past its last pixel.
        EXPECT_EQ(popup->geometry().right() + 1, below.x());
        EXPECT_EQ(popup->geometry().top(), below.y());
        // A second call during a showing answers false at once and opens nothing, which is why
        // both signals are counted just once.
        second = panel->Popup(anchor);
        // Keys reach the first child before the choice.
        QTest::keyClicks(child, QStringLiteral("ok"));
        panel->Close();
    });
    EXPECT_TRUE(panel->Popup(anchor));
    EXPECT_FALSE(second);
    EXPECT_FALSE(panel->Active());
    EXPECT_EQ(child->parentWidget(), panel);
    EXPECT_EQ(child->text(), QStringLiteral("ok"));
    EXPECT_EQ(popups.count(), 1);
    EXPECT_EQ(closes.count(), 1);
    // Lets pending focus changes run before the anchor is expected to have the focus again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(anchor->hasFocus());
}

TEST_F(PopupTest, EscapeAndOutsideClickAnswerFalse)
{
    QTimer::singleShot(0, panel, [&] { QTest::keyClick(child, Qt::Key_Escape); });
    EXPECT_FALSE(panel->Popup(anchor));
    EXPECT_FALSE(panel->Active());

    QSignalSpy clicked(outside, &QPushButton::clicked);
    QTimer::singleShot(0, panel, [&] {
        QTest::mouseClick(outside, Qt::LeftButton, {}, outside->rect().center());
    });
    EXPECT_FALSE(panel->Popup(anchor));
    // The click outside is used up by ending the pop-up and does not reach the button.
    EXPECT_EQ(clicked.count(), 0);

    // A left-justified panel lines up the left edges.
    panel->setAlignment(taLeftJustify);
    QTimer::singleShot(0, panel, [&] {
        EXPECT_EQ(panel->PopupWindow()->geometry().left(), anchor->mapToGlobal(QPoint(0, 0)).x());
        panel->Close();
    });
    EXPECT_TRUE(panel->Popup(anchor));

    // The application losing activation ends it without a choice.
    QTimer::singleShot(0, panel, [&] {
        // Sent by hand to the application object, so the case does not rely on another program
        // taking the activation.
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivate);
    });
    EXPECT_FALSE(panel->Popup(anchor));
}

TEST_F(PopupTest, PanelFreedWhileShown)
{
    QPointer<TEcPopupPanel> guard(panel);
    // The window is the timer's context, as the panel is destroyed inside the lambda. Popup() must
    // then return false without touching its own object.
    QTimer::singleShot(0, &window, [&] { delete panel; });
    EXPECT_FALSE(panel->Popup(anchor));
    EXPECT_TRUE(guard.isNull());
}

TEST(Panel, BordersSetTheClientArea)
{
    TEcPanel panel;
    panel.resize(100, 80);
    EXPECT_EQ(panel.contentsMargins(), QMargins(2, 2, 2, 2)); // raised: two rings
    panel.setBorderWidth(3);
    panel.setBorderInner(fsFlat);
    // The border width of 3 and one flat ring add to the two raised rings: 2 + 3 + 1 = 6.
    EXPECT_EQ(panel.contentsMargins(), QMargins(6, 6, 6, 6));
    panel.setBorderSides(sideBit(sdLeft) | sideBit(sdBottom));
    // Margins read left, top, right, bottom. Sides without a bevel keep the border width of 3.
    EXPECT_EQ(panel.contentsMargins(), QMargins(6, 3, 3, 6));
    panel.setBorderOuter(fsStatus);
    panel.setBevelWidth(4);
    // The wider bevel takes the two bevelled sides from 6 to 8 and leaves the others at 3.
    EXPECT_EQ(panel.contentsMargins(), QMargins(8, 3, 3, 8));
}

TEST(Panel, FillGradientGridAndCorners)
{
    TEcPanel panel;
    panel.resize(60, 40);
    // Without borders the whole 60 x 40 is client area, so the pixel positions below count from
    // the panel's corner.
    panel.setBorderOuter(fsNone);
    panel.setColor(rgbColor(10, 200, 30));
    QImage img = render(panel);
    EXPECT_EQ(img.pixel(30, 20), qRgb(10, 200, 30));

    panel.setVisualStyle(vsGradient);
    panel.setGradientColorStyle(gcsCustom);
    panel.setGradientColorStart(rgbColor(255, 255, 255));
    panel.setGradientColorStop(rgbColor(0, 0, 160));
    // Despite its name, the colours run from top to bottom: row 0 has the start colour and row 39,
    // the last, the stop colour.
    panel.setGradientDirection(gdHorizontalEnd);
    img = render(panel);
    EXPECT_EQ(img.pixel(30, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(30, 39), qRgb(0, 0, 160));

    panel.setVisualStyle(vsClassic);
    panel.setShowGrid(true);
    panel.setGridColor(rgbColor(1, 2, 3));
    // A spacing of 0 has to be caught, as stepping by it would never reach the end.
    panel.SetGridSize(10, 0); // no rows: no dots at all
    img = render(panel);
    EXPECT_EQ(img.pixel(9, 9), qRgb(10, 200, 30));
    panel.SetGridSize(10, 10);
    img = render(panel);
    // Counted from 0, the first dot of a 10 x 10 grid is at pixel 9, the tenth; the pixel beside
    // it keeps the fill.
    EXPECT_EQ(img.pixel(9, 9), qRgb(1, 2, 3));
    EXPECT_EQ(img.pixel(10, 9), qRgb(10, 200, 30));
    panel.setGridStyle(gsSolidLines);
    img = render(panel);
    // Row 4 and column 4 lie between the dots, so only a full column at 9 and a full row at 19 can
    // colour these points.
    EXPECT_EQ(img.pixel(9, 4), qRgb(1, 2, 3));
    EXPECT_EQ(img.pixel(4, 19), qRgb(1, 2, 3));

    // A rounded flat border alone: corner pixels take the adjusted flat colour.
    panel.setShowGrid(false);
    panel.setBorderOuter(fsFlatRounded);
    panel.setFlatColor(rgbColor(100, 0, 0));
    // With no adjustment the corner colour equals the flat colour, so one value serves for both
    // corner and edge.
    panel.setFlatColorAdjustment(0);
    img = render(panel);
    EXPECT_EQ(img.pixel(1, 1), qRgb(100, 0, 0));
    EXPECT_EQ(img.pixel(0, 10), qRgb(100, 0, 0));
    EXPECT_EQ(img.pixel(3, 3), qRgb(10, 200, 30));

    // Transparent: the client area is left to what lies behind.
    panel.setBorderOuter(fsNone);
    panel.setTransparent(true);
    img = render(panel);
    EXPECT_EQ(img.pixel(30, 20), QColor(Qt::magenta).rgb());
}

TEST(Panel, ChildDisabledBeforeStaysDisabled)
{
    TEcPanel panel;
    auto *a = new QLineEdit(&panel);
    auto *b = new QLineEdit(&panel);
    // Disabled by itself before the panel is, whereas the other child is disabled only through the
    // panel; enabling the panel again must bring back just that one.
    b->setEnabled(false);
    panel.setEnabled(false);
    EXPECT_FALSE(a->isEnabled());
    panel.setEnabled(true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
}

TEST(Panel, SetBoundsKeepsTheAlignedEdge)
{
    struct Case {
        const char *what;
        TAlign align;
        QRect asked; // left, top, width, height given to SetBounds
        QRect expected;
    };
    // Each panel starts at (10, 20), 100 x 50: bottom edge 70, right edge 110.
    for (const Case &c : {
             Case{"bottom-aligned, taller: grows upwards", alBottom, {10, 20, 100, 80}, {10, -10, 100, 80}},
             Case{"bottom-aligned, shorter: shrinks downwards", alBottom, {10, 0, 100, 30}, {10, 40, 100, 30}},
             Case{"bottom-aligned, same height: moves as asked", alBottom, {5, 7, 90, 50}, {5, 7, 90, 50}},
             Case{"right-aligned, wider: grows to the left", alRight, {10, 20, 130, 50}, {-20, 20, 130, 50}},
             Case{"right-aligned, narrower, top moved too", alRight, {0, 25, 60, 50}, {50, 25, 60, 50}},
             Case{"right-aligned, same width", alRight, {3, 4, 100, 40}, {3, 4, 100, 40}},
             Case{"top-aligned: as asked", alTop, {10, 20, 100, 80}, {10, 20, 100, 80}},
             Case{"left-aligned: as asked", alLeft, {10, 20, 130, 50}, {10, 20, 130, 50}},
             Case{"not aligned: as asked", alNone, {1, 2, 3, 4}, {1, 2, 3, 4}},
         }) {
        QWidget parent;
        parent.resize(300, 300);
        TEcPanel panel(&parent);
        // The edge to keep comes from the geometry at the time of the call, so the start position
        // has to be in place before SetBounds().
        panel.setGeometry(10, 20, 100, 50);
        panel.setAlign(c.align);
        panel.SetBounds(c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height());
        EXPECT_EQ(panel.geometry(), c.expected) << c.what;
    }
}
