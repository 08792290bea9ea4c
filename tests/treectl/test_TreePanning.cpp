// SPDX-License-Identifier: GPL-3.0-or-later
// Wheel panning: the indicator window at the start point and the cursor
// for each place of the pointer, in trees that scroll both ways, only
// sideways or only up and down.
#include "TreeViewFixture.h"

#include <QApplication>
#include <QMouseEvent>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// The values choose the row count and column widths in PanningTree, and so which range outgrows
// the viewport.
enum TScrolls { BothWays, Sideways, UpAndDown };

// A 300 x 200 tree with rows and columns so that it scrolls as asked.
struct PanningTree
{
    explicit PanningTree(TScrolls scrolls)
    {
        tree.OnGetText = [](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
            t = u"接收人"_s + QString::number(n->Index);
        };
        // Three rows are meant to fit in the height and 60 to overflow it. The columns add up to
        // 220 pixels for UpAndDown, below the 300 of the tree, and to 700 otherwise.
        tree.SetRootNodeCount(scrolls == Sideways ? 3 : 60);
        tree.Header().Columns().Add()->SetWidth(scrolls == UpAndDown ? 120 : 400);
        tree.Header().Columns().Add()->SetWidth(scrolls == UpAndDown ? 100 : 300);
        tree.resize(300, 200);
        tree.show();
        // Each range must exceed the viewport exactly when that direction was asked for, so a
        // style or font that breaks the setup fails here and not as a wrong cursor later. The
        // tests assert the flag, as a constructor cannot use ASSERT_TRUE.
        shown = QTest::qWaitForWindowExposed(&tree) && (tree.viewport()->width() < tree.RangeX()) == (scrolls != UpAndDown)
                && (tree.viewport()->height() < tree.RangeY()) == (scrolls != Sideways);
    }
    void send(QEvent::Type type, Qt::MouseButton button, QPoint p)
    {
        // Qt reports the state after the event: a release no longer holds its button, while a move
        // names no button of its own but still lists the held one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, p, tree.viewport()->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &e);
    }
    // Null when the tree has no such child, which is how the tests see that the indicator is gone.
    QWidget *indicator() const { return tree.findChild<QWidget *>(u"TreePanningWindow"_s); }

    TStringTree tree;
    bool shown = false;
    // In viewport coordinates; send() maps to global ones itself.
    const QPoint start{150, 100};
};

TEST(Panning, TheIndicatorShowsAtTheStartPointUntilTheNextClick)
{
    struct Case
    {
        TScrolls scrolls;
        const char *image;
    } cases[] = {{BothWays, "NT_MOVEALL"}, {Sideways, "NT_MOVEEW"}, {UpAndDown, "NT_MOVENS"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        PanningTree t(c.scrolls);
        ASSERT_TRUE(t.shown);
        t.send(QEvent::MouseButtonPress, Qt::MiddleButton, t.start);
        // Released without a move in between, the button leaves the tree panning, so the states
        // below hold with no button down.
        t.send(QEvent::MouseButtonRelease, Qt::MiddleButton, t.start);
        ASSERT_TRUE(t.tree.TreeStates().contains(tsWheelScrolling));
        QWidget *w = t.indicator();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isWindow());
        // The 32 x 32 window is centred on the start point: its top left corner is at 150 - 16,
        // 100 - 16, or (134, 84) in the viewport.
        EXPECT_EQ(w->geometry(), QRect(t.tree.viewport()->mapToGlobal(t.start) - QPoint(16, 16), QSize(32, 32)));
        // Only the picture shows: its middle, not the corners around it.
        EXPECT_TRUE(w->mask().contains(QPoint(16, 16)));
        EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
        EXPECT_FALSE(w->mask().contains(QPoint(31, 31)));
        EXPECT_EQ(t.tree.PanningImage(), QString::fromLatin1(c.image));
        // Neutral near the start point, for the same directions.
        EXPECT_EQ(t.tree.PanningCursor(), QString::fromLatin1(c.image));
        EXPECT_EQ(t.tree.viewport()->cursor().shape(), Qt::BitmapCursor);
        // The next click ends it all.
        t.send(QEvent::MouseButtonPress, Qt::LeftButton, t.start);
        EXPECT_FALSE(t.tree.TreeStates().contains(tsWheelPanning));
        // No event loop runs after the click, so the window must be gone at once; one merely
        // waiting for deleteLater() would still be found.
        EXPECT_EQ(t.indicator(), nullptr);
        EXPECT_TRUE(t.tree.PanningCursor().isEmpty());
        EXPECT_EQ(t.tree.viewport()->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(Panning, TheCursorPointsWhereTheTreeScrolls)
{
    // Offsets are from the start point, and the strings are the endings of the expected names. Up
    // to 7 pixels on both axes is neutral. With both ways, a diagonal needs more than 8 on each
    // axis: (-9, -9) gives NW, but (9, 8) only E. With one way, the sign of that axis decides once
    // the pointer leaves the neutral area, zero counting as E or S: (0, -20) gives E sideways.
    struct Case
    {
        QPoint offset;
        const char *both, *sideways, *upAndDown;
    } cases[] = {
        {{0, 0}, "ALL", "EW", "NS"},     {{7, -7}, "ALL", "EW", "NS"},  {{-20, -20}, "NW", "W", "N"},
        {{-20, 0}, "W", "W", "S"},       {{-20, 20}, "SW", "W", "S"},   {{-9, -9}, "NW", "W", "N"},
        {{-8, -20}, "N", "W", "N"},      {{0, -20}, "N", "E", "N"},     {{8, 20}, "S", "E", "S"},
        {{20, -20}, "NE", "E", "N"},     {{20, 5}, "E", "E", "S"},      {{20, 20}, "SE", "E", "S"},
        {{9, 8}, "E", "E", "S"},         {{3, 8}, "S", "E", "S"},
    };
    for (TScrolls scrolls : {BothWays, Sideways, UpAndDown}) {
        PanningTree t(scrolls);
        ASSERT_TRUE(t.shown);
        // One press serves all the offsets, so each cursor must follow from the start point and
        // not from the previous move.
        t.send(QEvent::MouseButtonPress, Qt::MiddleButton, t.start);
        for (const Case &c : cases) {
            const char *expected = scrolls == BothWays ? c.both : scrolls == Sideways ? c.sideways : c.upAndDown;
            SCOPED_TRACE(testing::Message() << "scrolls " << int(scrolls) << ", offset " << c.offset.x() << ","
                                            << c.offset.y());
            t.send(QEvent::MouseMove, Qt::MiddleButton, t.start + c.offset);
            EXPECT_EQ(t.tree.PanningCursor(), "NT_MOVE"_L1 + QLatin1String(expected));
        }
        // After a drag the release itself ends panning, even back at the start point, unlike the
        // plain click in the test above.
        t.send(QEvent::MouseButtonRelease, Qt::MiddleButton, t.start);
        EXPECT_FALSE(t.tree.TreeStates().contains(tsWheelPanning));
    }
}

} // namespace
