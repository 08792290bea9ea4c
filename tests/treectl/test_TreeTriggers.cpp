// SPDX-License-Identifier: GPL-3.0-or-later
// What a descendant changes through the event triggers, the one scroll
// routine, change reasons, invalidation and the display rectangle, the
// rendering of formats, the paint options before the window exists and the
// automatic sort after an addition.
#include "TreeViewFixture.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <functional>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// A string tree whose triggers a test replaces one by one; a trigger left
// alone is the tree's own.
class HookedTree : public TStringTree
{
public:
    std::function<bool(QPainter *, PNode, const QRect &)> beforeItemPaint;
    std::function<bool(QPainter *, const QRect &)> paintBackground;
    std::function<void(Qt::CursorShape &)> getCursor;
    std::function<void(PNode, bool &)> canEdit;
    std::function<bool(PNode)> beforeDrag;
    std::function<bool(TColumnIndex)> headerDragging;
    std::function<void(QPoint &)> setOffset;
    int offsetCalls = 0;
    std::vector<QPoint> scrolls;
    QStringList headerEvents;
    QRegion painted;
    using TStringTree::DoGetCellContentMargin;

protected:
    bool DoBeforeItemPaint(QPainter *canvas, PNode node, const QRect &itemRect) override
    {
        return beforeItemPaint ? beforeItemPaint(canvas, node, itemRect)
                               : TStringTree::DoBeforeItemPaint(canvas, node, itemRect);
    }
    bool DoPaintBackground(QPainter *canvas, const QRect &r) override
    {
        return paintBackground ? paintBackground(canvas, r) : TStringTree::DoPaintBackground(canvas, r);
    }
    void DoGetCursor(Qt::CursorShape &cursor) override
    {
        if (getCursor)
            getCursor(cursor);
    }
    void DoCanEdit(PNode node, TColumnIndex column, bool &allowed) override
    {
        TStringTree::DoCanEdit(node, column, allowed);
        if (canEdit)
            canEdit(node, allowed);
    }
    bool DoBeforeDrag(PNode node, TColumnIndex column) override
    {
        return beforeDrag ? beforeDrag(node) : TStringTree::DoBeforeDrag(node, column);
    }
    bool DoHeaderDragging(TColumnIndex column) override
    {
        return headerDragging ? headerDragging(column) : TStringTree::DoHeaderDragging(column);
    }
    void DoHeaderClick(const TNtHeaderHitInfo &hitInfo) override
    {
        headerEvents << u"click %1"_s.arg(hitInfo.Column);
        TStringTree::DoHeaderClick(hitInfo);
    }
    void DoGetHeaderCursor(Qt::CursorShape &cursor) override { cursor = Qt::SizeAllCursor; }
    bool DoSetOffsetXY(QPoint value, TNtScrollUpdateOptions options, const QRect *clipRect) override
    {
        ++offsetCalls;
        if (setOffset)
            setOffset(value);
        return TStringTree::DoSetOffsetXY(value, options, clipRect);
    }
    void DoScroll(int deltaX, int deltaY) override { scrolls.emplace_back(deltaX, deltaY); }
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        TStringTree::paintEvent(event);
    }
};

class Triggers : public ::testing::Test
{
protected:
    Triggers()
    {
        tree.OnGetText = [this](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
            t = texts.value(rows.indexOf(n));
        };
        tree.resize(300, 200);
    }
    PNode add(PNode parent, const QString &text)
    {
        rows << tree.AddChild(parent);
        texts << text;
        return rows.last();
    }
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
            add(nullptr, QString::number(i));
    }
    void show()
    {
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    // Paints what is pending now, then forgets what it covered.
    void settle()
    {
        QCoreApplication::processEvents();
        tree.viewport()->repaint();
        tree.painted = {};
    }
    QRegion nextPaint()
    {
        // An empty region (no paint came) fails the caller's comparison.
        (void)QTest::qWaitFor([this] { return !tree.painted.isEmpty(); }, 5000);
        return tree.painted;
    }
    QPoint label(int row) const { return QPoint(18 + 4 + 6, 18 * row + 9); }

    QList<PNode> rows;
    QStringList texts;
    HookedTree tree;
};

// No handler is set: what the rows and the space below them show is the
// descendant's doing alone.
TEST_F(Triggers, ADescendantPaintsARowAndTheBackgroundItself)
{
    addRows(2);
    tree.SetColor(Qt::white);
    tree.beforeItemPaint = [this](QPainter *p, PNode node, const QRect &r) {
        if (node != rows[0])
            return false;
        p->fillRect(r, Qt::blue);
        return true;
    };
    tree.paintBackground = [](QPainter *p, const QRect &r) {
        p->fillRect(r, Qt::green);
        return true;
    };
    show();
    const QImage image = tree.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(label(0)), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(200, 9), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(200, 18 + 9), QColor(Qt::white)); // the tree's own row
    EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::green));
}

TEST_F(Triggers, ADescendantDecidesEditingDraggingAndTheCursor)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toEditable});
    addRows(2);
    tree.canEdit = [this](PNode node, bool &allowed) { allowed = allowed && node != rows[0]; };
    // A manual drag mode: only what the trigger allows arms a drag.
    tree.beforeDrag = [this](PNode node) { return node == rows[1]; };
    tree.getCursor = [](Qt::CursorShape &cursor) { cursor = Qt::PointingHandCursor; };
    show();
    EXPECT_FALSE(tree.CanEdit(rows[0], NoColumn));
    EXPECT_TRUE(tree.CanEdit(rows[1], NoColumn));
    for (int row : {0, 1}) {
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, label(row));
        EXPECT_EQ(tree.Dragging(), row == 1) << row;
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, label(row));
        EXPECT_FALSE(tree.Dragging());
    }
    QTest::mouseMove(tree.viewport(), label(1) + QPoint(1, 0));
    EXPECT_EQ(tree.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Triggers, ADescendantHearsHeaderClicksAndMayRefuseAColumnDrag)
{
    for (int i = 0; i < 3; ++i)
        tree.Header().Columns().Add()->SetWidth(80);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
    tree.headerDragging = [](TColumnIndex column) { return column != 0; };
    show();
    QWidget *bar = tree.HeaderWidget();
    const int y = bar->height() / 2;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(120, y));
    EXPECT_EQ(tree.headerEvents, QStringList{u"click 1"_s});
    // The drag of column 0 is refused: it keeps its place.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(40, y));
    QTest::mouseMove(bar, QPoint(100, y));
    QTest::mouseMove(bar, QPoint(200, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, y));
    EXPECT_EQ(tree.Header().Columns()[0].Position(), 0u);
    // The splitter cursor is the descendant's.
    QTest::mouseMove(bar, QPoint(80, y));
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeAllCursor);
}

// Every way of scrolling passes through DoSetOffsetXY, and DoScroll tells
// how far the content moved.
TEST_F(Triggers, EveryScrollGoesThroughTheOneRoutine)
{
    addRows(60);
    show();
    struct Case {
        const char *what;
        std::function<void()> act;
        int dy;
    };
    const Case cases[] = {
        {"wheel", [this] {
             QWheelEvent wheel(QPointF(50, 50), tree.viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(tree.viewport(), &wheel);
         }, -54},
        {"ctrl+down", [this] { QTest::keyClick(&tree, Qt::Key_Down, Qt::ControlModifier); }, -18},
        {"scroll bar", [this] { tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->value() + 10); }, -10},
        {"offset", [this] { tree.SetOffsetY(tree.OffsetY() + 5); }, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree.offsetCalls = 0;
        tree.scrolls.clear();
        const int before = tree.OffsetY();
        c.act();
        EXPECT_EQ(tree.OffsetY() - before, c.dy);
        EXPECT_GE(tree.offsetCalls, 1);
        EXPECT_EQ(tree.scrolls, (std::vector<QPoint>{QPoint(0, c.dy)}));
    }
    // A descendant that keeps the rows where they are.
    tree.setOffset = [this](QPoint &value) { value.setY(tree.OffsetY()); };
    tree.scrolls.clear();
    const int before = tree.OffsetY();
    QTest::keyClick(&tree, Qt::Key_Down, Qt::ControlModifier);
    tree.SetOffsetXY(0, -200);
    EXPECT_EQ(tree.OffsetY(), before);
    EXPECT_TRUE(tree.scrolls.empty());
}

// The public writer clamps to the ranges and scrolls as the other writers do.
TEST_F(Triggers, TheOffsetWriterClampsAndScrolls)
{
    for (int i = 0; i < 2; ++i)
        tree.Header().Columns().Add()->SetWidth(250);
    addRows(30);
    show();
    const int minX = tree.viewport()->width() - 500, minY = tree.viewport()->height() - 30 * 18;
    struct Case {
        QPoint asked, expected;
    };
    const Case cases[] = {
        {{-100000, -100000}, {minX, minY}},
        {{50, 50}, {0, 0}},
        {{-10, -90}, {-10, -90}},
        {{-10, -90}, {-10, -90}}, // no change: nothing moves
    };
    for (const Case &c : cases) {
        tree.scrolls.clear();
        const QPoint before(tree.OffsetX(), tree.OffsetY());
        tree.SetOffsetXY(c.asked.x(), c.asked.y());
        EXPECT_EQ(QPoint(tree.OffsetX(), tree.OffsetY()), c.expected) << c.asked.x() << ',' << c.asked.y();
        EXPECT_EQ(tree.scrolls.size(), c.expected == before ? 0u : 1u);
        EXPECT_EQ(tree.horizontalScrollBar()->value(), -c.expected.x());
        EXPECT_EQ(tree.verticalScrollBar()->value(), -c.expected.y());
    }
    EXPECT_EQ(tree.TopNode(), rows[5]);

    // Right to left the content moves the other way round.
    tree.SetBiDiMode(bdRightToLeft);
    tree.SetOffsetXY(0, 0);
    tree.scrolls.clear();
    tree.SetOffsetXY(-20, 0);
    EXPECT_EQ(tree.scrolls, (std::vector<QPoint>{QPoint(20, 0)}));

    // Without a window the model scrolls as far as its ranges go.
    TBaseTree model;
    model.SetRootNodeCount(5);
    model.SetOffsetXY(-30, -1000);
    EXPECT_EQ(model.OffsetY(), -90);
    EXPECT_EQ(model.OffsetX(), 0); // nothing to scroll horizontally
    RecordingHost host;
    host.height = 36;
    model.SetHost(&host);
    model.SetOffsetXY(0, -1000);
    EXPECT_EQ(model.OffsetY(), 36 - 90);
    model.SetHost(nullptr);
}

// Reaches the protected change routines.
class ChangeProbe : public TBaseTree
{
public:
    using TBaseTree::StructureChange;
};

// A reason is kept while it is the only one; any second reason makes the
// report one of several changes, in an update bracket as after a delay.
TEST(TreeChangeReasons, ReasonsAccumulate)
{
    struct Case {
        std::vector<TChangeReason> advised;
        TChangeReason reported;
    };
    const Case cases[] = {
        {{crChildAdded}, crChildAdded},
        {{crChildAdded, crChildAdded}, crAccumulated},
        {{crIgnore, crNodeMoved}, crNodeMoved},
        {{crNodeMoved, crIgnore}, crNodeMoved},
        {{crChildDeleted, crNodeAdded, crIgnore}, crAccumulated},
        {{crIgnore}, crIgnore},
    };
    for (bool delayed : {false, true}) {
        for (const Case &c : cases) {
            ChangeProbe tree;
            RecordingHost host;
            tree.SetHost(&host);
            std::vector<TChangeReason> reported;
            tree.OnStructureChange = [&](TBaseTree *, PNode, TChangeReason r) { reported.push_back(r); };
            if (delayed)
                tree.SetChangeDelay(50);
            else
                tree.BeginUpdate();
            for (TChangeReason r : c.advised)
                tree.StructureChange(nullptr, r);
            if (delayed)
                tree.TimerEvent(StructureChangeTimer);
            else
                tree.EndUpdate();
            EXPECT_EQ(reported, std::vector<TChangeReason>{c.reported}) << delayed << ' ' << c.advised.size();
            // The next report starts afresh.
            reported.clear();
            tree.BeginUpdate();
            tree.StructureChange(nullptr, crNodeCopied);
            tree.EndUpdate();
            EXPECT_EQ(reported, std::vector<TChangeReason>{crNodeCopied});
            tree.SetHost(nullptr);
        }
    }
}

TEST_F(Triggers, InvalidateColumnRepaintsThatColumnWhereItIs)
{
    tree.Header().Columns().Add()->SetWidth(150);
    tree.Header().Columns().Add()->SetWidth(150);
    tree.Header().Columns().Add()->SetWidth(150);
    tree.Header().Columns()[0].SetOptions(tree.Header().Columns()[0].Options() + TNtColumnOptions{coFixed});
    addRows(3);
    show();
    const int w = tree.viewport()->width(), h = tree.viewport()->height();
    struct Case {
        int offsetX;
        TColumnIndex column;
        QRect expected;
    };
    const Case cases[] = {
        {0, 1, {150, 0, w - 150, h}},
        {0, 0, {0, 0, 150, h}},
        {-100, 2, {200, 0, w - 200, h}},
        {-100, 0, {0, 0, 150, h}}, // the fixed column does not scroll
        {-100, 5, {}},             // no such column: nothing
    };
    for (const Case &c : cases) {
        tree.SetOffsetX(c.offsetX);
        settle();
        tree.InvalidateColumn(c.column);
        if (c.expected.isNull()) {
            QTest::qWait(60); // no paint comes
            EXPECT_TRUE(tree.painted.isEmpty()) << c.column;
        } else {
            EXPECT_EQ(nextPaint().boundingRect(), c.expected) << c.offsetX << ' ' << c.column;
        }
    }
}

// Children above their parent are repainted with it.
TEST_F(Triggers, InvalidateToBottomCoversChildrenAboveTheirParent)
{
    struct Case {
        bool childrenAbove, expanded;
        int top;
    };
    const Case cases[] = {
        {false, true, 4 * 18},  // the parent's own row and all below
        {true, false, 4 * 18},  // collapsed: nothing above it
        {true, true, 5 * 18 - (18 + 2 * 18)}, // above by its own height and its total height
    };
    for (int i = 0; i < 4; ++i)
        add(nullptr, u"above"_s);
    PNode parent = add(nullptr, u"parent"_s);
    add(parent, u"child"_s);
    show();
    for (const Case &c : cases) {
        tree.TreeOptions().SetPaintOptions(c.childrenAbove ? tree.PaintOptions() + TNtPaintOptions{toChildrenAbove}
                                                           : tree.PaintOptions() - TNtPaintOptions{toChildrenAbove});
        tree.SetExpanded(parent, c.expanded);
        settle();
        tree.InvalidateToBottom(parent);
        const QRect r = nextPaint().boundingRect();
        EXPECT_EQ(r.top(), c.top) << c.childrenAbove << c.expanded;
        EXPECT_EQ(r.bottom(), tree.viewport()->height() - 1);
    }
}

// A content margin that leaves less than a line: the unclipped text
// rectangle keeps a line's height around the middle, the clipped one not.
TEST_F(Triggers, TheUnclippedTextRectangleKeepsALine)
{
    const int line = QFontMetrics(tree.font()).height();
    struct Case {
        int nodeHeight, margin;
        bool unclipped;
        int height;
    };
    const Case cases[] = {
        {40, 18, true, line + ((line - 4) % 2)}, // 4 pixels left: back to a line
        {40, 18, false, 4},
        {40, 0, true, 40},
        {8, 0, true, 8}, // a row lower than a line stays as it is
    };
    PNode node = add(nullptr, u"text"_s);
    int margin = 0;
    tree.OnBeforeCellPaint = [&](TBaseTree *, QPainter *, PNode, TColumnIndex, TNtCellPaintMode mode, const QRect &,
                                 QRect &content) {
        if (mode == cpmGetContentMargin)
            content.adjust(0, margin, 0, -margin);
    };
    for (const Case &c : cases) {
        tree.SetNodeHeight(node, uint32_t(c.nodeHeight));
        margin = c.margin;
        const QRect r = tree.GetDisplayRect(node, NoColumn, true, c.unclipped, true);
        EXPECT_EQ(r.height(), c.height) << c.nodeHeight << ' ' << c.margin << ' ' << c.unclipped;
        EXPECT_NEAR(r.center().y(), c.nodeHeight / 2, 1);
    }
    // The margins themselves, as the handler took them off.
    tree.SetNodeHeight(node, 40);
    margin = 18;
    EXPECT_EQ(tree.DoGetCellContentMargin(node, NoColumn, ccmtAllSides), QPoint(0, 36));
    EXPECT_EQ(tree.DoGetCellContentMargin(node, NoColumn, ccmtTopLeftOnly), QPoint(0, 18));
    EXPECT_EQ(tree.DoGetCellContentMargin(node, NoColumn, ccmtBottomRightOnly), QPoint(0, 18));
    tree.OnBeforeCellPaint = nullptr;
    EXPECT_EQ(tree.DoGetCellContentMargin(node, NoColumn, ccmtAllSides), QPoint(0, 0));
}

// For the text formats the handler is asked first; the node stream is the
// tree's own.
TEST_F(Triggers, RenderingAsksTheHandlerFirst)
{
    tree.TreeOptions().SetSelectionOptions(tree.SelectionOptions() + TNtSelectionOptions{toMultiSelect});
    add(nullptr, u"张三"_s);
    tree.SelectAll(false);
    ASSERT_TRUE(tree.CopyToClipboard());
    QStringList asked;
    tree.OnRenderOLEData = [&](TBaseTree *, const QString &mime, bool, QByteArray &data, bool &handled) {
        asked << mime;
        if (mime == u"text/plain"_s || mime == u"application/x-own"_s) {
            data = "mine";
            handled = true;
        }
    };
    struct Case {
        QString mime;
        bool asked;
        std::function<bool(const QByteArray &)> expected;
    };
    const Case cases[] = {
        {u"text/plain"_s, true, [](const QByteArray &d) { return d == "mine"; }},
        {u"text/html"_s, true, [](const QByteArray &d) { return QString::fromUtf8(d).contains(u"张三"_s); }},
        {u"application/x-own"_s, true, [](const QByteArray &d) { return d == "mine"; }},
        {u"application/x-unknown"_s, true, [](const QByteArray &d) { return d.isEmpty(); }},
        {NodeTreeDataFormat(), false, [](const QByteArray &d) { return d.size() > 4; }},
    };
    for (const Case &c : cases) {
        asked.clear();
        const QByteArray data = tree.RenderOLEData(c.mime, true);
        EXPECT_TRUE(c.expected(data)) << c.mime.toStdString() << ": " << data.left(40).toStdString();
        EXPECT_EQ(asked, c.asked ? QStringList{c.mime} : QStringList{}) << c.mime.toStdString();
    }
}

// Paint options change only tree states and the picture, which wait for the
// window; the position cache follows the order of the rows at once.
TEST(TreeOptionsWindow, PaintOptionsWaitForTheWindow)
{
    TBaseTree tree;
    RecordingHost host;
    tree.SetHost(&host);
    const TTreeStates themes{tsUseThemes, tsUseExplorerTheme};
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toUseExplorerTheme});
    EXPECT_FALSE(tree.TreeStates().intersects(themes));
    EXPECT_EQ(host.invalidates, 0);
    host.handle = true;
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - TNtPaintOptions{toThemeAware});
    EXPECT_FALSE(tree.TreeStates().intersects(themes));
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toThemeAware});
    EXPECT_TRUE(tree.TreeStates().containsAll(themes));
    EXPECT_EQ(host.invalidates, 2);
    tree.SetHost(nullptr);

    // Shown, a tree takes the states its options ask for.
    TStringTree shown;
    EXPECT_FALSE(shown.TreeStates().contains(tsUseThemes));
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_TRUE(shown.TreeStates().contains(tsUseThemes));
    EXPECT_FALSE(shown.TreeStates().contains(tsUseExplorerTheme));

    // Enough rows for a position cache; children above their parents without
    // a window still change what lies where.
    TBaseTree model;
    model.SetRootNodeCount(1100);
    for (PNode n = model.GetFirstChild(nullptr); n; n = model.GetNextSibling(n)) {
        model.SetChildCount(n, 1);
        model.SetExpanded(n, true);
    }
    int top = 0;
    PNode first = model.GetFirstChild(nullptr);
    PNode row2000 = model.GetNodeAt(0, 18 * 2000, false, top); // parents on the even rows
    ASSERT_TRUE(row2000);
    EXPECT_EQ(row2000->Index, 1000u);
    EXPECT_EQ(row2000->Parent, model.RootNode());
    ASSERT_FALSE(model.PositionCache().empty());
    model.TreeOptions().SetPaintOptions(model.PaintOptions() + TNtPaintOptions{toChildrenAbove});
    EXPECT_EQ(model.GetNodeAt(0, 0, false, top), first->FirstChild);
    EXPECT_EQ(model.GetNodeAt(0, 18, false, top), first);
    checkInvariants(model);
}

// A record filled after AddChild returns is not seen empty by OnInitNode;
// the siblings the sort compares are initialised, so their data counts.
TEST(AutoSort, AnAdditionSortsInitialisedSiblingsButLeavesTheNewNodeToItsCaller)
{
    TBaseTree tree;
    tree.SetNodeDataSize(int(sizeof(void *)));
    std::vector<PNode> initialised;
    tree.OnInitNode = [&](TBaseTree *t, PNode, PNode n, TNodeInitStates &) {
        initialised.push_back(n);
        // Siblings made by a child count get their key here (0: none yet).
        if (int &key = *t->GetNodeData<int>(n); key == 0)
            key = 10 - int(n->Index);
    };
    tree.OnCompareNodes = [](TBaseTree *t, PNode a, PNode b, TColumnIndex, int &result) {
        const int ka = *t->GetNodeData<int>(a), kb = *t->GetNodeData<int>(b);
        result = (ka > kb) - (ka < kb);
    };
    tree.SetRootNodeCount(3); // keys 10, 9, 8 once initialised
    EXPECT_TRUE(initialised.empty());
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoSort);
    PNode added = tree.AddChild(nullptr);
    EXPECT_EQ(initialised.size(), 3u);
    EXPECT_FALSE(added->States.contains(vsInitialized));
    *tree.GetNodeData<int>(added) = 100; // the caller fills the record now
    std::vector<int> keys;
    for (PNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling)
        keys.push_back(*tree.GetNodeData<int>(n));
    // The new node counted as 0 when sorted, before the caller's key.
    EXPECT_EQ(keys, (std::vector<int>{100, 8, 9, 10}));
    // A node that brings its data is initialised with the others.
    initialised.clear();
    static int data = 5;
    PNode withData = tree.AddChild(nullptr, &data);
    EXPECT_TRUE(withData->States.contains(vsInitialized));
    EXPECT_EQ(initialised, (std::vector<PNode>{added, withData}));
    checkInvariants(tree);
}

} // namespace
