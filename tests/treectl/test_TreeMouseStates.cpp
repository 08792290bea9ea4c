// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse as the tree's states see it: double clicks of each button, a
// right click on a selection with a menu, the pending edit of a grid, a
// release that finds a drag of the widget still armed.
#include "TreeViewFixture.h"
#include "WaitUntil.h"

#include <QMenu>
#include <QMouseEvent>

#include <functional>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, const QPoint &p,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                  modifiers);
    QApplication::sendEvent(w, &e);
}

QPoint labelOf(int row)
{
    return QPoint(18 + 4 + 6, 18 * row + 9);
}

// Each button's double click holds its state while it is handled and acts
// on the rows only where that button selects.
TEST_F(ViewTest, DoubleClicksHoldTheirButtonsStateWhileHandled)
{
    add(nullptr, u"a"_s);
    show();
    struct Case {
        Qt::MouseButton button;
        TNtSelectionOptions options;
        TTreeState state;
        bool handled;
    };
    const Case cases[] = {
        {Qt::LeftButton, {}, tsLeftDblClick, true},
        {Qt::RightButton, {}, tsRightDblClick, false},
        {Qt::RightButton, {toRightClickSelect}, tsRightDblClick, true},
        {Qt::MiddleButton, {}, tsMiddleDblClick, false},
        {Qt::MiddleButton, {toMiddleClickSelect}, tsMiddleDblClick, true},
    };
    for (const Case &c : cases) {
        tree.TreeOptions().SetSelectionOptions(c.options);
        TTreeStates during;
        int entered = 0;
        int handled = 0;
        tree.OnStateChange = [&](TBaseTree *, TTreeStates enter, TTreeStates) {
            entered += enter.contains(c.state) ? 1 : 0;
        };
        tree.OnNodeDblClick = [&](TBaseTree *t, const THitInfo &) {
            ++handled;
            during = t->TreeStates();
        };
        sendMouse(tree.viewport(), QEvent::MouseButtonDblClick, c.button, labelOf(0));
        sendMouse(tree.viewport(), QEvent::MouseButtonRelease, c.button, labelOf(0));
        EXPECT_EQ(entered, 1) << int(c.button) << ' ' << c.options.value();
        EXPECT_EQ(handled, c.handled ? 1 : 0) << int(c.button) << ' ' << c.options.value();
        if (c.handled) {
            EXPECT_TRUE(during.contains(c.state));
        }
        EXPECT_FALSE(tree.TreeStates().intersects(TTreeStates{tsLeftDblClick, tsRightDblClick, tsMiddleDblClick}));
    }
    tree.OnStateChange = nullptr;
}

// The click after an unmoved middle click may come as a double click; it
// ends the panning as any other click does.
TEST_F(ViewTest, ADoubleClickEndsAPanningLikeAClick)
{
    for (int i = 0; i < 60; ++i)
        add(nullptr, QString::number(i));
    show();
    const QPoint start(100, 100);
    for (Qt::MouseButton second : {Qt::MiddleButton, Qt::LeftButton}) {
        sendMouse(tree.viewport(), QEvent::MouseButtonPress, Qt::MiddleButton, start);
        sendMouse(tree.viewport(), QEvent::MouseButtonRelease, Qt::MiddleButton, start);
        ASSERT_TRUE(tree.TreeStates().contains(tsWheelScrolling));
        sendMouse(tree.viewport(), QEvent::MouseButtonDblClick, second, start);
        sendMouse(tree.viewport(), QEvent::MouseButtonRelease, second, start);
        EXPECT_FALSE(tree.TreeStates().intersects(TTreeStates{tsWheelPanning, tsWheelScrolling})) << int(second);
        EXPECT_TRUE(tree.PanningImage().isEmpty());
    }
}

// A right press on a selected node keeps the selection when a menu will act
// on it, and otherwise selects only that node.
TEST_F(ViewTest, ARightClickKeepsTheSelectionForItsMenu)
{
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect, toRightClickSelect});
    for (int i = 0; i < 3; ++i)
        add(nullptr, QString::number(i));
    show();
    QMenu menu;
    struct Case {
        const char *what;
        std::function<void()> arrange;
        int selected;
    };
    const Case cases[] = {
        {"no menu", [] {}, 1},
        {"the handler's menu", [&] {
             tree.OnGetPopupMenu = [&](TBaseTree *, PNode, TColumnIndex, const QPoint &, bool &, QMenu *&m) {
                 m = &menu;
             };
         }, 2},
        {"the owner's menu", [&] { tree.setContextMenuPolicy(Qt::CustomContextMenu); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree.OnGetPopupMenu = nullptr;
        tree.setContextMenuPolicy(Qt::DefaultContextMenu);
        c.arrange();
        tree.ClearSelection();
        tree.AddToSelection(rows[0]);
        tree.AddToSelection(rows[2]);
        sendMouse(tree.viewport(), QEvent::MouseButtonPress, Qt::RightButton, labelOf(2));
        sendMouse(tree.viewport(), QEvent::MouseButtonRelease, Qt::RightButton, labelOf(2));
        EXPECT_EQ(tree.SelectedCount(), c.selected);
        EXPECT_TRUE(tree.Selected(rows[2]));
        EXPECT_EQ(tree.FocusedNode(), rows[2]);
    }
    // A left click is no menu's: it selects the one node.
    tree.AddToSelection(rows[0]);
    sendMouse(tree.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, labelOf(2));
    sendMouse(tree.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, labelOf(2));
    EXPECT_EQ(tree.SelectedCount(), 1);
}

// A second click on the focused, selected node arms an edit when it lands
// on the label, or with grid extensions anywhere on the row.
TEST_F(ViewTest, AGridEditsFromAClickAnywhereOnTheFocusedRow)
{
    tree.Header().Columns().Add()->SetWidth(200);
    tree.SetEditDelay(10);
    add(nullptr, u"张三"_s);
    show();
    int requests = 0;
    tree.OnEditRequested = [&](TBaseTree *, PNode, TColumnIndex) { ++requests; };
    const QPoint beside(150, 9); // in the cell, right of the text
    struct Case {
        bool grid;
        QPoint at;
        int requests;
    };
    const Case cases[] = {
        {false, labelOf(0), 1},
        {false, beside, 0},
        {true, beside, 1},
        {true, labelOf(0), 1},
    };
    for (const Case &c : cases) {
        TNtMiscOptions misc = tree.MiscOptions() + TNtMiscOptions{toEditable};
        if (c.grid)
            misc.include(toGridExtensions);
        else
            misc.exclude(toGridExtensions);
        tree.TreeOptions().SetMiscOptions(misc);
        tree.CancelEditNode();
        tree.ClearSelection();
        tree.SetFocusedNode(rows[0]);
        tree.AddToSelection(rows[0]);
        requests = 0;
        sendMouse(tree.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, c.at);
        sendMouse(tree.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, c.at);
        if (c.requests > 0)
            EXPECT_TRUE(QTest::qWaitFor([&] { return requests >= c.requests; }, vq::test::WaitCeilingMs)) << c.grid << ' ' << c.at.x();
        else
            QTest::qWait(60); // six edit delays: no request comes
        EXPECT_EQ(requests, c.requests) << c.grid << ' ' << c.at.x();
    }
}

// Counts the give-up of a drag that never started.
class CancelCountingTree : public TStringTree
{
public:
    int canceled = 0;

protected:
    void DragCanceled() override
    {
        ++canceled;
        TStringTree::DragCanceled();
    }
};

// A press on a selected node arms a drag of the widget; released without
// moving, the drag is given up and the release is handled once, as a click:
// the selection comes down to the node, the node is clicked.
TEST(MouseStates, AReleaseGivesUpAnArmedWidgetDragAndIsHandledOnce)
{
    CancelCountingTree tree;
    tree.OnGetText = [](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
        t = QString::number(n->Index);
    };
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    tree.SetDragMode(dmAutomatic);
    tree.SetDragType(dtToolkit);
    tree.resize(300, 200);
    for (int i = 0; i < 3; ++i)
        tree.AddChild(nullptr);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    PNode first = tree.GetFirst(), last = tree.GetLast(nullptr);
    tree.AddToSelection(first);
    tree.AddToSelection(last);
    int clicks = 0;
    tree.OnNodeClick = [&](TBaseTree *, const THitInfo &hit) {
        ++clicks;
        EXPECT_EQ(hit.HitNode, last);
    };
    const QPoint at = labelOf(2);
    // The drag's end hands the release back where the pointer is.
    QCursor::setPos(tree.viewport()->mapToGlobal(at));
    sendMouse(tree.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, at);
    ASSERT_TRUE(tree.TreeStates().containsAll(TTreeStates{tsToolkitDragPending, tsClearPending}));
    sendMouse(tree.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, at);
    EXPECT_EQ(tree.canceled, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(tree.TreeStates().intersects(TTreeStates{tsToolkitDragPending, tsClearPending, tsLeftButtonDown}));
    EXPECT_EQ(tree.SelectedCount(), 1);
    EXPECT_TRUE(tree.Selected(last));
}

} // namespace
