// SPDX-License-Identifier: GPL-3.0-or-later
// The expand/collapse animation: the bands it plans, the engine's steps on a
// test clock, and that an animated toggle ends exactly where an instant one
// does, also when the rows change or the tree goes away meanwhile.
#include "TreeTestUtil.h"
#include "WaitUntil.h"

#include <QImage>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// ---- planning ------------------------------------------------------------------------

TEST(ToggleAnimationPlan, TheSecondBandCarriesItsRoundingRemainder)
{
    // The fraction left over by one call is handed to the next through this variable. It belongs
    // to the caller and has to start at zero for each run: 0.5 gives 0 and keeps 0.5, the next 0.5
    // makes a whole step.
    double missed = 0;
    std::vector<int> moves;
    for (int i = 0; i < 8; ++i)
        moves.push_back(treegeom::ScaledStep(1, 0.5, missed));
    EXPECT_EQ(moves, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    // Uneven steps still add up to the scaled distance.
    missed = 0;
    // Cutting off each scaled step on its own would give 0+2+0+3+1+0+2+0 = 8 and leave the band
    // four pixels short of 12.
    int total = 0;
    for (int step : {3, 7, 1, 12, 5, 2, 9, 1})
        total += treegeom::ScaledStep(step, 0.3, missed);
    EXPECT_EQ(total, 12); // 40 * 0.3
    // The remainder is not reset before this call, so a leftover fraction must not yield a step on
    // its own.
    EXPECT_EQ(treegeom::ScaledStep(5, 0, missed), 0);
}

// Describes a toggled row 18 pixels high in a window of 200, with delta the change in height:
// negative for a collapse, positive for an expansion. TotalHeight is the node's height before the
// toggle, so a collapse by -90 gets 18 + 90 = 108, and an expansion just the row's 18.
treegeom::TToggleGeometry geometry(bool collapse, int top, int64_t delta)
{
    treegeom::TToggleGeometry g;
    g.Collapse = collapse;
    g.Left = 0;
    g.Right = 300;
    g.Top = top;
    g.Bottom = top + 18;
    g.NodeHeight = 18;
    g.TotalHeight = collapse ? 18 - delta : 18;
    g.ClientHeight = 200;
    g.OffsetY = 0;
    g.RangeY = 600;
    g.HeightDelta = delta;
    return g;
}

TEST(ToggleAnimationPlan, BandsOfTheCommonCases)
{
    using namespace treegeom;
    // Collapse: the rows below the children slide up by the children's
    // height, at most by what is in view.
    TTogglePlan p = PlanToggleAnimation(geometry(true, 36, -90));
    EXPECT_EQ(p.R1.Mode, tmUp);
    // The band starts at the node's lower edge, 36 + 18 = 54, and reaches down to the window's
    // end.
    EXPECT_EQ(p.R1.Top, 54);
    EXPECT_EQ(p.R1.Bottom, 200);
    // The 90 pixels of children are less than the 146 between 54 and 200, so the full height is
    // used.
    EXPECT_EQ(p.Steps, 90);
    EXPECT_EQ(p.R2.Mode, tmNone);
    // Here the node ends at 168, so of the 400 pixels only the piece still in view is animated:
    // 200 - 168 + 1 = 33 steps.
    EXPECT_EQ(PlanToggleAnimation(geometry(true, 150, -400)).Steps, 200 - 168 + 1);
    // Expansion: the rows below the node slide down.
    p = PlanToggleAnimation(geometry(false, 36, 90));
    EXPECT_EQ(p.R1.Mode, tmDown);
    EXPECT_EQ(p.R1.Top, 54);
    EXPECT_EQ(p.Steps, 90);
    // A node below the window or a toggle that changes nothing does not move.
    EXPECT_EQ(PlanToggleAnimation(geometry(false, 200, 90)).Steps, 0);
    EXPECT_EQ(PlanToggleAnimation(geometry(true, 36, 0)).Steps, 0);

    // Expanding near the bottom with scrolling and the advanced animation:
    // the rows above go up while the rows below go down, the farther one
    // leads and the other follows scaled.
    TToggleGeometry g = geometry(false, 150, 300);
    // The node ends at 168 and its 300 pixels of children cannot fit below it, so with both flags
    // set the window has to scroll while the rows open.
    g.Advanced = true;
    g.AutoScrollOnExpand = true;
    p = PlanToggleAnimation(g);
    ASSERT_NE(p.R2.Mode, tmNone);
    EXPECT_GE(p.R1.Steps, p.R2.Steps);
    // R1 is the leading band and takes whole steps; R2 gets them multiplied by this factor, here
    // 31 / 151 or about 0.205, so that both arrive together.
    EXPECT_DOUBLE_EQ(p.ScaleFactor, double(p.R2.Steps) / p.R1.Steps);
    EXPECT_EQ(p.R1.Mode, tmUp); // 151 up against 31 down
    EXPECT_EQ(p.R1.Steps, 151);
    EXPECT_EQ(p.R2.Steps, 200 - 169);
}

// ---- the engine ----------------------------------------------------------------------

class AnimateTest : public ::testing::Test
{
protected:
    AnimateTest()
    {
        // Progress is computed from this clock, not from real time, so a test decides how far an
        // animation has come; events still have to be processed for the steps to be carried out.
        tree.AnimationClock = [this] { return now; };
    }
    // Sets the clock and waits until exactly this many steps are done. The clock then stands
    // still, so the count cannot run past the expected value. A failed ASSERT leaves only this
    // helper, not the calling test.
    void runTo(qint64 t, int done)
    {
        now = t;
        ASSERT_TRUE(waitUntil([&] { return tree.AnimationStep() == done; })) << tree.AnimationStep();
    }
    // Declared before the tree, so it is destroyed after it and the clock lambda never reads a
    // dead member.
    qint64 now = 5000;
    TStringTree tree;
};

TEST_F(AnimateTest, StepsFollowTheClockAndEndWithTheDuration)
{
    std::vector<std::pair<int, int>> calls;
    int finished = 0;
    ASSERT_TRUE(tree.Animate(
        100, 200, [&](int step, int size) { calls.emplace_back(step, size); return true; },
        [&] { ++finished; }));
    EXPECT_TRUE(tree.AnimationRunning());
    // A second animation is refused while one runs.
    EXPECT_FALSE(tree.Animate(10, 100, [](int, int) { return true; }));
    // 50 of 200 milliseconds is a quarter of the 100 steps, 150 is three quarters.
    runTo(5050, 25);
    runTo(5150, 75);
    // Beyond the end at 5200, so the remaining 25 steps are made up at once and the animation
    // closes.
    now = 5400;
    ASSERT_TRUE(waitUntil([&] { return !tree.AnimationRunning(); }));
    EXPECT_EQ(finished, 1);
    int sum = 0;
    for (auto [step, size] : calls) {
        // The closing call has size zero and moves nothing, so it stays out of the sum.
        if (size == 0)
            continue;
        // The first argument is the distance covered before the call, the second the distance to
        // go now: 0 and 25, then 25 and 50, then 75 and 25.
        EXPECT_EQ(step, sum);
        sum += size;
    }
    EXPECT_EQ(sum, 100);
    // The closing call tells the end.
    EXPECT_EQ(calls.back(), std::make_pair(0, 0));
}

TEST_F(AnimateTest, NothingRunsWithoutDurationAndAFalseAnswerEndsIt)
{
    int calls = 0;
    // A refused animation calls nothing back; the lambda would have counted even a closing call.
    EXPECT_FALSE(tree.Animate(10, 0, [&](int, int) { return ++calls > 0; }));
    EXPECT_FALSE(tree.AnimationRunning());
    EXPECT_EQ(calls, 0);
    int finished = 0;
    // The first real step raises calls to 1 and answers false, which ends the run. The size test
    // comes first, so a closing call is not counted.
    ASSERT_TRUE(tree.Animate(10, 100, [&](int, int size) { return size == 0 || ++calls < 1; }, [&] { ++finished; }));
    // Half of the duration would be only 5 of the 10 steps, so the end reached below comes from
    // the false answer and not from the clock.
    now += 50;
    ASSERT_TRUE(waitUntil([&] { return !tree.AnimationRunning(); }));
    EXPECT_EQ(calls, 1);
    // The finish handler runs for an animation that was broken off as well.
    EXPECT_EQ(finished, 1);
}

// ---- toggling a shown tree -----------------------------------------------------------

struct Options
{
    // The case tables fill these fields by position, so their order must stay: {true, false, true}
    // means children above, not advanced, with auto scroll.
    bool childrenAbove = false;
    bool advanced = false;
    bool autoScroll = true;
};

// A shown tree of eight top nodes with six children each; the second one open.
struct ShownTree
{
    explicit ShownTree(bool animated, Options o = {})
    {
        // value() returns an empty string for a node without an entry, which covers nodes whose
        // text is stored only after AddChild has returned.
        tree.OnGetText = [this](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
            t = texts.value(n);
        };
        tree.AnimationClock = [this] { return now; };
        // Only one window can hold the focus; a focus mark in one of two compared trees would make
        // their pictures differ.
        tree.setFocusPolicy(Qt::NoFocus);
        tree.resize(260, 200);
        TCustomTreeOptions &opts = tree.TreeOptions();
        // Set or cleared explicitly, so that a case does not depend on the option's default.
        opts.SetPaintOptions(o.childrenAbove ? opts.PaintOptions() + toChildrenAbove
                                             : opts.PaintOptions() - toChildrenAbove);
        opts.SetAutoOptions(o.autoScroll ? opts.AutoOptions() + toAutoScrollOnExpand
                                         : opts.AutoOptions() - toAutoScrollOnExpand);
        // A duration of zero makes each toggle instant; such a tree is the reference for the
        // animated one.
        tree.SetAnimationDuration(animated ? 200 : 0);
        if (o.advanced)
            opts.SetAnimationOptions(opts.AnimationOptions() + toAdvancedAnimatedToggle);
        for (int i = 0; i < 8; ++i) {
            PNode top = tree.AddChild(nullptr);
            texts[top] = u"群组 %1"_s.arg(i);
            // The child's number is padded to three digits, so child 2 of node 1 reads
            // 13800131002. Each row gets a text of its own, and a picture with rows in wrong
            // places cannot match.
            for (int j = 0; j < 6; ++j)
                texts[tree.AddChild(top)] = u"1380013%1%2 张三"_s.arg(i).arg(j, 3, 10, QChar(u'0'));
        }
        // Opened while the tree is still hidden, so no animation is left running when the test
        // begins.
        tree.SetExpanded(at(1), true);
        tree.show();
        // Only a shown tree animates, so the window has to be on screen first. This is an EXPECT
        // because the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    // Without a child index the top-level node itself is returned. at(3, 2) takes three steps
    // along the top nodes, goes down to the first child and two further; running off the end gives
    // null.
    PNode at(int top, int child = -1)
    {
        PNode n = tree.RootNode()->FirstChild;
        for (int i = 0; i < top && n; ++i)
            n = n->NextSibling;
        for (int i = 0; i <= child && n; ++i)
            n = i == 0 ? n->FirstChild : n->NextSibling;
        return n;
    }
    void finish()
    {
        // Far beyond the 200 milliseconds of any toggle. When nothing is running the wait's
        // condition holds already, so this may be called for every case.
        now += 10000;
        ASSERT_TRUE(waitUntil([&] { return !tree.AnimationRunning(); }));
    }
    QImage picture() { return tree.viewport()->grab().toImage(); }
    // One sign per top-level node in order; the tree as constructed reads "-+------".
    QString expandedTops()
    {
        QString s;
        for (PNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling)
            s += n->States.contains(vsExpanded) ? u'+' : u'-';
        return s;
    }

    // The texts and the clock stand before the tree so that they outlive it: its handlers read
    // both.
    QHash<PNode, QString> texts;
    qint64 now = 1000;
    TStringTree tree;
};

// Both trees must have gone through the same operations and the animated one must be at its end.
// Offsets and scroll bars are compared besides the pixels, since a wrong range need not show in
// the picture.
void expectSameView(ShownTree &animated, ShownTree &plain, const char *what)
{
    SCOPED_TRACE(what);
    // Scroll bars shown or hidden by the toggle lay the window out anew.
    QApplication::processEvents();
    EXPECT_EQ(animated.expandedTops(), plain.expandedTops());
    EXPECT_EQ(animated.tree.OffsetY(), plain.tree.OffsetY());
    EXPECT_EQ(animated.tree.OffsetX(), plain.tree.OffsetX());
    EXPECT_EQ(animated.tree.RangeY(), plain.tree.RangeY());
    EXPECT_EQ(animated.tree.verticalScrollBar()->value(), plain.tree.verticalScrollBar()->value());
    EXPECT_EQ(animated.tree.verticalScrollBar()->maximum(), plain.tree.verticalScrollBar()->maximum());
    EXPECT_TRUE(animated.picture() == plain.picture());
    checkInvariants(animated.tree);
}

// offsetY is zero or negative, more negative the further down the window stands; -100000 lies far
// beyond the last row and leaves the window at its end.
struct ToggleCase
{
    const char *name;
    Options options;
    int offsetY;
    int node; // top-level index toggled
};

TEST(ToggleAnimation, EndsExactlyWhereTheInstantToggleEnds)
{
    const ToggleCase cases[] = {
        {"collapse in view", {}, 0, 1},
        {"expand in view", {}, 0, 0},
        {"expand near the bottom", {}, 0, 3},
        {"expand scrolled", {}, -60, 4},
        {"collapse scrolled to the end", {}, -100000, 1},
        {"expand without auto scroll", {false, false, false}, 0, 3},
        {"advanced expand near the bottom", {false, true, true}, 0, 3},
        {"advanced collapse at the end", {false, true, true}, -100000, 1},
        {"children above, collapse", {true, false, true}, 0, 1},
        {"children above, expand", {true, false, true}, 0, 4},
        {"children above, advanced expand", {true, true, true}, -40, 5},
        {"children above, advanced without auto scroll", {true, true, false}, -40, 5},
        {"children above, advanced collapse", {true, true, true}, -40, 1},
    };
    // Without this count the test would pass even if no toggle animated, as two instant toggles
    // agree by themselves. At least 10 of the 13 cases have to slide.
    int animatedCount = 0;
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        ShownTree animated(true, c.options), plain(false, c.options);
        animated.tree.SetOffsetY(c.offsetY);
        plain.tree.SetOffsetY(c.offsetY);
        // Nodes belong to their own tree, so the index is looked up in each one separately.
        animated.tree.ToggleNode(animated.at(c.node));
        plain.tree.ToggleNode(plain.at(c.node));
        EXPECT_FALSE(plain.tree.AnimationRunning());
        // The state is final at once; only the picture lags.
        EXPECT_EQ(animated.expandedTops(), plain.expandedTops());
        EXPECT_EQ(animated.tree.OffsetY(), plain.tree.OffsetY());
        if (animated.tree.AnimationRunning())
            ++animatedCount;
        animated.finish();
        expectSameView(animated, plain, c.name);
    }
    EXPECT_GE(animatedCount, 10);
}

// Where the window goes after a toggle, the same with and without animation.
TEST(ToggleScrolling, TheNodeAndItsChildrenComeIntoViewOrKeepTheirPlace)
{
    // Each case is run on an animated and an instant tree. Its check gets the node's row as it
    // stands directly after the toggle, together with the row's top before it.
    struct Case
    {
        const char *name;
        Options options;
        int node;
        int extraChildren; // added to the node before it is toggled; -1: opened first
        int offsetY;
        // Checked on the node's row after the toggle (and its top before).
        std::function<void(ShownTree &, const QRect &row, int topBefore)> check;
    } cases[] = {
        {"the last child scrolled up into view", {}, 4, 0, 0,
         [](ShownTree &t, const QRect &, int) {
             // Index 5 is the last of the six children. QRect::bottom() is the last pixel inside,
             // so one more is the edge that must meet the viewport's height.
             const QRect last = t.tree.GetDisplayRect(t.at(4, 5), NoColumn, false);
             EXPECT_EQ(last.bottom() + 1, t.tree.viewport()->height());
         }},
        {"children in view already: nothing moves", {}, 0, 0, 0,
         [](ShownTree &t, const QRect &row, int) {
             EXPECT_EQ(t.tree.OffsetY(), 0);
             EXPECT_EQ(row.top(), 0);
         }},
        {"too many children: the node goes to the top", {}, 4, 15, 0,
         [](ShownTree &, const QRect &row, int) { EXPECT_EQ(row.top(), 0); }},
        {"without auto scroll nothing moves", {false, false, false}, 4, 15, 0,
         [](ShownTree &t, const QRect &row, int topBefore) {
             EXPECT_EQ(t.tree.OffsetY(), 0);
             EXPECT_EQ(row.top(), topBefore);
         }},
        {"children above, collapse keeps the node's place", {true, false, true}, 6, -1, -100000,
         [](ShownTree &, const QRect &row, int topBefore) { EXPECT_EQ(row.top(), topBefore); }},
        {"children above, expansion keeps the node's place", {true, false, true}, 6, 0, -100000,
         [](ShownTree &, const QRect &row, int topBefore) { EXPECT_EQ(row.top(), topBefore); }},
        {"children above, too many: the node goes to the bottom", {true, false, true}, 6, 15, -100000,
         [](ShownTree &t, const QRect &row, int) {
             EXPECT_EQ(row.bottom() + 1, t.tree.viewport()->height());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownTree animated(true, c.options), plain(false, c.options);
        for (ShownTree *t : {&animated, &plain}) {
            // For -1 this loop does not run. With 15 the node has 21 children, more than a window
            // 200 pixels high can show.
            for (int i = 0; i < c.extraChildren; ++i)
                t->texts[t->tree.AddChild(t->at(c.node))] = u"子 %1"_s.arg(i);
            // The node is open already in this case, so the toggle below collapses it.
            if (c.extraChildren < 0)
                t->tree.SetExpanded(t->at(c.node), true);
            t->tree.SetOffsetY(c.offsetY);
            // Lets the scroll bars settle, since a later layout would shift the row after its top
            // was noted.
            QApplication::processEvents();
            const int topBefore = t->tree.GetDisplayRect(t->at(c.node), NoColumn, false).top();
            t->tree.ToggleNode(t->at(c.node));
            // The animated tree may still be sliding here. Its rectangles must be final all the
            // same, because only the picture lags behind.
            c.check(*t, t->tree.GetDisplayRect(t->at(c.node), NoColumn, false), topBefore);
        }
        animated.finish();
        expectSameView(animated, plain, c.name);
    }
}

TEST(ToggleAnimation, TheBandsSlideWithTheClock)
{
    ShownTree t(true);
    const QImage before = t.picture();
    const int h = int(t.tree.DefaultNodeHeight());
    // The third top node's row lies below the six open children.
    const int rowY = (2 + 6) * h;
    // Node 1 is open, so this collapses it and the rows below its children travel up.
    t.tree.ToggleNode(t.at(1));
    ASSERT_TRUE(t.tree.AnimationRunning());
    // Nothing moved yet: the window still shows the old rows.
    EXPECT_TRUE(t.picture() == before);
    const int steps = 6 * h; // the children's height, all in view
    // Half of the 200 milliseconds, so half of the way: three of the six row heights.
    t.now += 100;
    ASSERT_TRUE(waitUntil([&] { return t.tree.AnimationStep() == steps / 2; })) << t.tree.AnimationStep();
    const QImage middle = t.picture();
    const int w = before.width();
    // The row that stood at 8 * h is now expected at 8 * h - 3 * h = 5 * h, with unchanged pixels.
    EXPECT_TRUE(middle.copy(0, rowY - steps / 2, w, h) == before.copy(0, rowY, w, h));
    // The rows above the band stay; the strip it uncovered is the tree's colour.
    EXPECT_TRUE(middle.copy(0, 0, w, 2 * h) == before.copy(0, 0, w, 2 * h));
    const QRgb background = t.tree.Color().rgb();
    // The lowest 3 * h lines have been left by the band and not filled by other rows yet. Sampling
    // every 7th line and 13th column is enough to hit leftover text.
    for (int y = middle.height() - steps / 2; y < middle.height(); y += 7)
        for (int x = 0; x < w; x += 13)
            ASSERT_EQ(middle.pixel(x, y), background) << x << "," << y;
    t.finish();
    ShownTree plain(false);
    plain.tree.ToggleNode(plain.at(1));
    expectSameView(t, plain, "after the slide");
}

// Toggles the node in both trees, lets the animated one run a while (the
// clock a quarter on), then does the same change to both.
void toggleThenChange(ShownTree &animated, ShownTree &plain, int node,
                      const std::function<void(ShownTree &)> &change)
{
    for (ShownTree *t : {&animated, &plain}) {
        t->tree.ToggleNode(t->at(node));
        // Both clocks advance alike; in the instant tree that has no effect.
        t->now += 50;
        // The instant tree has nothing running and would wait in vain. In the other one the first
        // step must be done, so that the change falls in the middle of a slide.
        if (t->tree.AnimationRunning()) {
            EXPECT_TRUE(waitUntil([&] { return t->tree.AnimationStep() > 0; })) << t->tree.AnimationStep();
        }
        change(*t);
    }
}

TEST(ToggleAnimation, ATogglePartWayStartsFromTheRowsAsTheyAre)
{
    ShownTree animated(true), plain(false);
    // Node 1 closes and opens again, node 2 opens and closes, node 0 opens: both trees must finish
    // as "++------".
    toggleThenChange(animated, plain, 1, [](ShownTree &t) {
        // The same node back, then another one.
        t.tree.ToggleNode(t.at(1));
        t.now += 30;
        t.tree.ToggleNode(t.at(2));
        t.tree.ToggleNode(t.at(2));
        t.tree.ToggleNode(t.at(0));
    });
    // Animate refuses a second run while one is active, so each toggle has to end the running one
    // before starting its own; this is the run of the last toggle.
    EXPECT_TRUE(animated.tree.AnimationRunning());
    animated.finish();
    expectSameView(animated, plain, "toggled again");
}

TEST(ToggleAnimation, RowsChangedMeanwhileEndTheAnimation)
{
    struct Change
    {
        const char *name;
        std::function<void(ShownTree &)> apply;
    } changes[] = {
        {"the toggled node deleted", [](ShownTree &t) { t.tree.DeleteNode(t.at(3)); }},
        {"its children deleted", [](ShownTree &t) { t.tree.DeleteChildren(t.at(3)); }},
        {"a child deleted", [](ShownTree &t) { t.tree.DeleteNode(t.at(3, 2)); }},
        {"a row added", [](ShownTree &t) { t.texts[t.tree.AddChild(t.at(3))] = u"新"_s; }},
        {"cleared", [](ShownTree &t) { t.tree.Clear(); }},
        {"scrolled", [](ShownTree &t) { t.tree.SetOffsetY(-30); }},
        {"fully expanded", [](ShownTree &t) { t.tree.FullExpand(); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        ShownTree animated(true), plain(false);
        toggleThenChange(animated, plain, 3, c.apply);
        // The clock has not been moved to the end, so it is the change itself that must have
        // stopped the animation; a further step would shift a picture of rows that no longer
        // exist.
        EXPECT_FALSE(animated.tree.AnimationRunning());
        expectSameView(animated, plain, c.name);
    }
}

TEST(ToggleAnimation, AResizedWindowKeepsSlidingAndEndsLikeTheInstantToggle)
{
    ShownTree animated(true), plain(false);
    toggleThenChange(animated, plain, 3, [](ShownTree &t) {
        // Smaller first, then larger than at the start, so the slide meets both a lost and a newly
        // gained area.
        t.tree.resize(220, 150);
        // Processes events in between, so the first size takes effect instead of being overtaken
        // by the second.
        QTest::qWait(1);
        t.tree.resize(320, 260);
    });
    // Unlike a change of the rows, a new window size leaves the animation running.
    EXPECT_TRUE(animated.tree.AnimationRunning());
    animated.finish();
    expectSameView(animated, plain, "resized");
}

TEST(ToggleAnimation, KeysClicksAndTheWheelShowTheRealRowsAtOnce)
{
    ShownTree t(true);
    const auto inputs = std::vector<std::function<void()>>{
        [&] { QTest::keyClick(&t.tree, Qt::Key_Down); },
        [&] { QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, QPoint(150, 5)); },
        [&] {
            // An angle of -120 is one notch of a usual wheel, turned towards the user to scroll
            // down.
            QWheelEvent wheel(QPointF(50, 50), t.tree.viewport()->mapToGlobal(QPointF(50, 50)), {}, {0, -120},
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(t.tree.viewport(), &wheel);
        },
    };
    for (const auto &input : inputs) {
        // The node changes state each round: it closes, opens and closes again, so there is
        // something to slide for each input.
        t.tree.ToggleNode(t.at(1));
        ASSERT_TRUE(t.tree.AnimationRunning());
        input();
        // The clock stands still throughout this test, so only the input can have ended the run.
        EXPECT_FALSE(t.tree.AnimationRunning());
    }
}

TEST(ToggleAnimation, ATreeDestroyedMidwayLeavesNothingBehind)
{
    // Held by pointer so that the tree can be destroyed while its animation is under way.
    auto t = std::make_unique<ShownTree>(true);
    t->tree.ToggleNode(t->at(1));
    ASSERT_TRUE(t->tree.AnimationRunning());
    t->now += 80;
    ASSERT_TRUE(waitUntil([&] { return t->tree.AnimationStep() > 0; }));
    // The clock and the texts go away together with the tree, so a step carried out later would
    // read freed memory.
    t.reset();
    // Timer events that were due go nowhere: nothing happens while they come.
    QTest::qWait(30);
}

TEST(ToggleAnimation, NothingAnimatesWhenSwitchedOffOrInBulk)
{
    ShownTree off(false);
    off.tree.ToggleNode(off.at(1));
    off.tree.ToggleNode(off.at(4));
    EXPECT_FALSE(off.tree.AnimationRunning());

    // A duration without the option set does not animate either.
    ShownTree noOption(true);
    TCustomTreeOptions &opts = noOption.tree.TreeOptions();
    // The constructor gave this tree a duration of 200, so the missing option alone has to keep
    // the toggle instant.
    opts.SetAnimationOptions(opts.AnimationOptions() - toAnimatedToggle);
    noOption.tree.ToggleNode(noOption.at(4));
    EXPECT_FALSE(noOption.tree.AnimationRunning());

    ShownTree bulk(true);
    bulk.tree.FullExpand();
    EXPECT_FALSE(bulk.tree.AnimationRunning());
    bulk.tree.FullCollapse();
    EXPECT_FALSE(bulk.tree.AnimationRunning());
    // Checked after EndUpdate, so a toggle made during the update must not be animated belatedly
    // either.
    bulk.tree.BeginUpdate();
    bulk.tree.ToggleNode(bulk.at(2));
    bulk.tree.EndUpdate();
    EXPECT_FALSE(bulk.tree.AnimationRunning());

    // A hidden tree shows nothing to animate.
    ShownTree hidden(true);
    // Hidden only after it was shown, so visibility at the moment of the toggle is what counts.
    hidden.tree.hide();
    hidden.tree.ToggleNode(hidden.at(0));
    EXPECT_FALSE(hidden.tree.AnimationRunning());
}

} // namespace
