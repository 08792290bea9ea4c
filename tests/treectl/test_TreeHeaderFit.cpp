// SPDX-License-Identifier: GPL-3.0-or-later
// Animated column resizes and the automatic fit of columns: the width is
// final at once with one resize event, the picture follows on a test clock
// while the event loop runs, and the fit walks the columns by position.
#include "TreeViewFixture.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Three columns of 100 pixels under a visible header, on a test clock.
class FitTest : public ViewTest
{
protected:
    void SetUp() override
    {
        // Animation time stands still until a test raises now, which makes the steps reproducible
        // however slow the machine is.
        tree.AnimationClock = [this] { return now; };
        // The columns need 300 pixels, which leaves room for them to grow within the window.
        tree.resize(500, 200);
        for (int i = 0; i < 3; ++i) {
            TTreeColumn *c = columns().Add();
            c->SetText(u"列"_s + QString::number(i));
            c->SetWidth(100);
        }
        tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
        add(nullptr, u"a"_s);
        add(nullptr, u"a much longer receiver name than the column"_s);
        // Installed after the widths are set, so the log starts without entries from the setup.
        // The width is read inside the event, which shows what the application would see at that
        // moment.
        tree.OnColumnResize = [this](TVTHeader *, TColumnIndex c) {
            resized.emplace_back(c, columns()[c].Width());
        };
    }
    TTreeColumns &columns() { return tree.Header().Columns(); }
    QWidget *bar() { return tree.HeaderWidget(); }
    // Lets the clock run out and waits for the animation to end.
    void finish()
    {
        // Jumps far beyond the end of the animation. The steps are driven by the event loop, so
        // the clock alone does not end it and the wait is needed.
        now += 10000;
        ASSERT_TRUE(waitUntil([&] { return !tree.AnimationRunning(); }));
        EXPECT_FALSE(tree.ColumnResizeAnimating());
    }

    qint64 now = 1000;
    // One entry for each resize event: the column and its width at the time of the event.
    std::vector<std::pair<TColumnIndex, int>> resized;
};

TEST_F(FitTest, AnimatedResizeLimitsTheWidthAndAnimatesOnlyWhenAllowed)
{
    struct Case
    {
        const char *name;
        TColumnIndex column;
        int newWidth;
        // Options added on top of the usual ones for this case; both fields hold switches that
        // turn the animation off.
        TNtHeaderOptions headerOff;
        TNtColumnOptions columnOff;
        int expected; // width of column 1 afterwards
        bool animates;
    };
    // The limits are 20 and 300, so 0 becomes 20 and 5000 becomes 300. In "unchanged once limited"
    // the minimum is 100: the 15 asked for becomes 100, the current width, and nothing happens.
    // Column 7 does not exist and must be ignored.
    const Case cases[] = {
        {"grows", 1, 200, {}, {}, 200, true},
        {"shrinks", 1, 30, {}, {}, 30, true},
        {"limited to the minimum", 1, 0, {}, {}, 20, true},
        {"limited to the maximum", 1, 5000, {}, {}, 300, true},
        {"unchanged", 1, 100, {}, {}, 100, false},
        {"unchanged once limited", 1, 15, {}, {}, 100, false},
        {"invalid column", 7, 200, {}, {}, 100, false},
        {"header option", 1, 200, {hoDisableAnimatedResize}, {}, 200, false},
        {"column option", 1, 200, {}, {coDisableAnimatedResize}, 200, false},
    };
    show();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TTreeColumn &c = columns()[1];
        // The limits are opened before the width is reset, so that limits still in force cannot
        // clip the 100.
        c.SetMinWidth(0);
        c.SetMaxWidth(10000);
        c.SetWidth(100);
        // The name is a plain character pointer; comparing it with a std::string compares the text
        // and not the addresses.
        c.SetMinWidth(k.name == std::string("unchanged once limited") ? 100 : 20);
        c.SetMaxWidth(300);
        c.SetOptions(DefaultColumnOptions + k.columnOff);
        tree.Header().SetOptions(TNtHeaderOptions{hoVisible, hoColumnResize} + k.headerOff);
        // Cleared after the reset, so that resize events from the preparation are not counted.
        resized.clear();
        columns().AnimatedResize(k.column, k.newWidth);
        // The width is final at once; only the picture moves.
        EXPECT_EQ(c.Width(), k.expected);
        EXPECT_EQ(tree.ColumnResizeAnimating(), k.animates);
        finish();
        EXPECT_EQ(c.Width(), k.expected);
        // A width of 100 doubles as the mark for "nothing changed", since every case that resizes
        // ends at another width.
        if (k.expected == 100) {
            EXPECT_TRUE(resized.empty());
        } else {
            // One event, carrying the final width; the old width is kept.
            EXPECT_EQ(resized, (std::vector<std::pair<TColumnIndex, int>>{{1, k.expected}}));
            EXPECT_EQ(c.LastWidth(), 100);
        }
        EXPECT_EQ(columns()[0].Width(), 100);
        // Column 2 starts behind columns 0 and 1, so the layout too must use the final width while
        // the picture is still moving.
        EXPECT_EQ(columns()[2].Left(), 100 + k.expected);
    }
}

TEST_F(FitTest, TheWindowKeepsWorkingWhileTheResizeIsShown)
{
    show();
    columns().AnimatedResize(0, 260);
    ASSERT_TRUE(tree.ColumnResizeAnimating());
    // The steps follow the clock; the event loop serves others meanwhile.
    bool served = false;
    // A zero timer fires only when the event loop runs, so it shows that AnimatedResize() returned
    // without blocking and that the waiting serves other work.
    QTimer::singleShot(0, &tree, [&] { served = true; });
    now += 60;
    ASSERT_TRUE(waitUntil([&] { return tree.AnimationStep() == 16; })) << tree.AnimationStep();
    EXPECT_TRUE(served);
    EXPECT_TRUE(tree.ColumnResizeAnimating());
    // Paints rows and header in the middle of the animation. The pictures are not compared; the
    // painting just has to work in this state.
    tree.viewport()->grab();
    bar()->grab();
    EXPECT_EQ(columns()[0].Width(), 260);
    // Another resize ends the running one and starts its own.
    columns().AnimatedResize(2, 40);
    EXPECT_TRUE(tree.ColumnResizeAnimating());
    // The clock has not moved since the second resize began, so step 0 shows that it started
    // afresh and did not take over step 16.
    EXPECT_EQ(tree.AnimationStep(), 0);
    // A press on the header shows the real buttons again.
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(130, 8));
    EXPECT_FALSE(tree.AnimationRunning());
    EXPECT_FALSE(tree.ColumnResizeAnimating());
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(130, 8));
    // One event for each resize with its final width; neither the steps nor the early ends add
    // any.
    EXPECT_EQ(resized, (std::vector<std::pair<TColumnIndex, int>>{{0, 260}, {2, 40}}));
}

TEST_F(FitTest, DraggingAColumnEdgeDuringTheAnimationStartsFromTheFinalWidth)
{
    show();
    columns().AnimatedResize(0, 200);
    ASSERT_TRUE(tree.ColumnResizeAnimating());
    resized.clear();
    // The edge follows the pointer from the column's final left edge.
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(199, 8));
    QTest::mouseMove(bar(), QPoint(220, 8));
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(220, 8));
    EXPECT_FALSE(tree.ColumnResizeAnimating());
    // The width equals the pointer's x, because column 0 starts at 0.
    EXPECT_EQ(columns()[0].Width(), 220);
}

TEST_F(FitTest, AColumnChangeDuringTheAnimationShowsTheRealPictureAgain)
{
    show();
    // The changes run one after another on the same columns, so their order matters: "removed"
    // leaves two columns, and "added" brings back the index 2 that "moved" needs.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"removed", [this] { columns().Delete(0); }},
        {"added", [this] { columns().Add(); }},
        {"moved", [this] { columns()[2].SetPosition(0); }},
        {"hidden", [this] { columns()[1].SetOptions(DefaultColumnOptions - TNtColumnOptions{coVisible}); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        columns()[0].SetWidth(100);
        // Starts a new animation from 100 to 200 for each change, as the change before has ended
        // the last one.
        columns().AnimatedResize(0, columns()[0].Width() + 100);
        ASSERT_TRUE(tree.ColumnResizeAnimating());
        change();
        EXPECT_FALSE(tree.ColumnResizeAnimating());
        EXPECT_FALSE(tree.AnimationRunning());
    }
}

TEST(ColumnResizeAnimation, GoesWithATreeFreedMeanwhile)
{
    // On the heap, outside the fixture, so that it can be deleted while its animation is running.
    auto *doomed = new TStringTree;
    doomed->resize(300, 200);
    for (int i = 0; i < 2; ++i)
        doomed->Header().Columns().Add();
    doomed->Header().SetOptions(doomed->Header().Options() + TNtHeaderOptions{hoVisible});
    doomed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(doomed));
    doomed->Header().Columns().AnimatedResize(0, 200);
    ASSERT_TRUE(doomed->ColumnResizeAnimating());
    QCoreApplication::processEvents();
    delete doomed;
    // Gives timers or queued events left over from the deleted tree the chance to arrive; the test
    // passes if nothing touches the freed object.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST_F(FitTest, RestoreGoesBackToTheWidthBeforeTheLastChange)
{
    show();
    columns()[1].SetWidth(180);
    columns()[1].RestoreLastWidth();
    EXPECT_EQ(columns()[1].Width(), 100);
    // Restoring exchanges the two widths, so a second restore would go back to 180.
    EXPECT_EQ(columns()[1].LastWidth(), 180);
    // Lets any animation started by the restore end before the next part begins.
    finish();
    // Ctrl+minus restores every resizable visible column.
    columns()[0].SetWidth(150);
    columns()[2].SetWidth(70);
    QTest::keyClick(&tree, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(columns()[0].Width(), 100);
    // Column 1 goes from 100 to 180, because the restore above left 180 as its last width. The
    // other two return to the 100 they had before the change.
    EXPECT_EQ(columns()[1].Width(), 180);
    EXPECT_EQ(columns()[2].Width(), 100);
}

// ---- automatic fit -----------------------------------------------------------------

// Records what a fit asks and whether it runs inside its operation.
struct FitLog
{
    // Installs its hooks on the tree, replacing those of an earlier log. They capture this, so the
    // log has to stay in place and alive while fits run.
    explicit FitLog(TStringTree &tree)
    {
        tree.OnStartOperation = [this](TBaseTree *, TNtOperationKind k) {
            calls << u"start %1"_s.arg(int(k));
            // Adds 1 for the fit's own operation and 0 for other kinds, such as the measuring
            // nested inside it. Back at 0 afterwards, starts and ends were balanced.
            running += k == okAutoFitColumns;
        };
        tree.OnEndOperation = [this](TBaseTree *, TNtOperationKind k) {
            calls << u"end %1"_s.arg(int(k));
            running -= k == okAutoFitColumns;
        };
        tree.OnBeforeAutoFitColumns = [this](TVTHeader *, TSmartAutoFitType &type) {
            calls << u"before all %1"_s.arg(running);
            if (changeTypeTo)
                type = *changeTypeTo;
        };
        // Asked before a column is measured. With refuse left at NoColumn every column is allowed.
        tree.OnBeforeAutoFitColumn = [this](TVTHeader *, TColumnIndex c, TSmartAutoFitType &type, bool &allowed) {
            asked.push_back(c);
            allowed = c != refuse;
            type = smaAllColumns; // has no effect
        };
        tree.OnBeforeGetMaxColumnWidth = [this](TVTHeader *, TColumnIndex c, bool &smart) {
            measured.emplace_back(c, smart);
        };
        tree.OnAfterAutoFitColumn = [this, &tree](TVTHeader *, TColumnIndex c) {
            fitted.push_back(c);
            // Cancels from the hook that follows a finished column, so that column already has its
            // new width and the ones after it are left alone.
            if (c == cancelAfter)
                tree.CancelOperation();
        };
        tree.OnAfterAutoFitColumns = [this](TVTHeader *) { calls << u"after all %1"_s.arg(running); };
    }
    QStringList calls;
    int running = 0;
    std::optional<TSmartAutoFitType> changeTypeTo;
    TColumnIndex refuse = NoColumn, cancelAfter = NoColumn;
    std::vector<TColumnIndex> asked, fitted;
    std::vector<std::pair<TColumnIndex, bool>> measured;
};

TEST_F(FitTest, AutoFitWalksPositionsInsideItsOperation)
{
    FitLog log(tree);
    columns()[2].SetPosition(0); // order: 2, 0, 1
    tree.Header().AutoFitColumns(false, smaNoColumn);
    EXPECT_EQ(log.asked, (std::vector<TColumnIndex>{2, 0, 1}));
    EXPECT_EQ(log.fitted, (std::vector<TColumnIndex>{2, 0, 1}));
    // The column's own measuring runs as its own operation inside the fit.
    EXPECT_EQ(log.calls.first(), u"start 0"_s);
    // The 1 is the running count: the hook for the whole fit is called after the operation has
    // started, and the "after all" hook before it ends.
    EXPECT_EQ(log.calls[1], u"before all 1"_s);
    EXPECT_EQ(log.calls.mid(log.calls.size() - 2), (QStringList{u"after all 1"_s, u"end 0"_s}));
    const int wide = tree.GetMaxColumnWidth(1);
    EXPECT_EQ(columns()[1].Width(), wide);

    // A range is one of positions: position 0 is column 2, 1..-1 the others.
    struct Range
    {
        int start, end;
        std::vector<TColumnIndex> asked;
    };
    // Bounds are clipped to the existing positions: -5..1 gives 0..1, which holds columns 2 and 0,
    // and 2..9 gives position 2, which holds column 1. An end of -1 means the last position, while
    // 2..1 is empty.
    for (const Range &r : {Range{0, 0, {2}}, Range{1, -1, {0, 1}}, Range{-5, 1, {2, 0}}, Range{2, 9, {1}},
                           Range{2, 1, {}}}) {
        log.asked.clear();
        log.calls.clear();
        tree.Header().AutoFitColumns(false, smaNoColumn, r.start, r.end);
        EXPECT_EQ(log.asked, r.asked) << r.start << ".." << r.end;
        // An empty range must not even start an operation, so the log stays empty in that case
        // alone.
        EXPECT_EQ(log.calls.isEmpty(), r.asked.empty()) << r.start << ".." << r.end;
    }
}

TEST_F(FitTest, TheFitTypeDecidesWhichColumnsMeasureSmartly)
{
    columns()[1].SetOptions(DefaultColumnOptions + TNtColumnOptions{coSmartResize});
    struct Case
    {
        TSmartAutoFitType passed;
        std::optional<TSmartAutoFitType> changedTo;
        std::vector<bool> smart; // columns 0, 1, 2
    };
    // The type left by the hook for the whole fit decides, not the one passed in. The log's hook
    // for single columns also writes smaAllColumns, and the rows expecting false show that this is
    // ignored.
    const Case cases[] = {
        {smaUseColumnOption, std::nullopt, {false, true, false}},
        {smaAllColumns, std::nullopt, {true, true, true}},
        {smaNoColumn, std::nullopt, {false, false, false}},
        {smaNoColumn, smaAllColumns, {true, true, true}},
        {smaAllColumns, smaUseColumnOption, {false, true, false}},
    };
    for (const Case &k : cases) {
        FitLog log(tree);
        log.changeTypeTo = k.changedTo;
        tree.Header().AutoFitColumns(false, k.passed);
        std::vector<bool> smart;
        for (auto [column, s] : log.measured)
            smart.push_back(s);
        EXPECT_EQ(smart, k.smart) << int(k.passed);
    }
}

TEST_F(FitTest, AutoFitSkipsColumnsItMayNotTouchAndStopsWhenCancelled)
{
    TTreeColumn *fourth = columns().Add();
    fourth->SetWidth(100);
    // Column 0 may not be resized and column 1 is hidden, so both are passed over without a
    // question. Column 2 is asked about and refused, which leaves column 3 as the one fitted.
    columns()[0].SetOptions(DefaultColumnOptions - TNtColumnOptions{coResizable});
    columns()[1].SetOptions(DefaultColumnOptions - TNtColumnOptions{coVisible});
    {
        FitLog log(tree);
        log.refuse = 2;
        tree.Header().AutoFitColumns(false, smaNoColumn);
        EXPECT_EQ(log.asked, (std::vector<TColumnIndex>{2, 3}));
        EXPECT_EQ(log.fitted, (std::vector<TColumnIndex>{3}));
        EXPECT_EQ(columns()[0].Width(), 100);
        EXPECT_EQ(columns()[1].Width(), 100);
        EXPECT_EQ(columns()[2].Width(), 100);
        EXPECT_NE(columns()[3].Width(), 100);
    }
    columns()[0].SetOptions(DefaultColumnOptions);
    columns()[1].SetOptions(DefaultColumnOptions);
    // Back to a common width, so that an untouched column can be told by its 100.
    for (TColumnIndex i = 0; i < 4; ++i)
        columns()[i].SetWidth(100);
    {
        FitLog log(tree);
        log.cancelAfter = 1;
        tree.Header().AutoFitColumns(false, smaNoColumn);
        EXPECT_EQ(log.fitted, (std::vector<TColumnIndex>{0, 1}));
        EXPECT_EQ(columns()[2].Width(), 100);
        EXPECT_EQ(columns()[3].Width(), 100);
        // A cancelled fit still reports the end of its operation, so start and end stay paired.
        EXPECT_EQ(log.calls.last(), u"end 0"_s);
        EXPECT_EQ(log.running, 0);
    }
    {
        // A handler that throws still ends the operation.
        FitLog log(tree);
        // Replaces one hook of the log; the others go on recording, so the end of the operation is
        // seen although the exception leaves AutoFitColumns().
        tree.OnBeforeAutoFitColumn = [](TVTHeader *, TColumnIndex, TSmartAutoFitType &, bool &) {
            throw std::runtime_error("refused");
        };
        EXPECT_THROW(tree.Header().AutoFitColumns(false, smaNoColumn), std::runtime_error);
        EXPECT_EQ(log.running, 0);
        EXPECT_EQ(log.calls.last(), u"end 0"_s);
    }
}

// Handlers may remove the column being worked on; the fit and the resize
// go on with what is left instead of touching the column that is gone.
TEST_F(FitTest, HandlersRemovingTheColumnMidwayAreSurvived)
{
    show();
    // Column 1 measures by its own option, read after the handler ran.
    columns()[1].SetOptions(DefaultColumnOptions + TNtColumnOptions{coSmartResize});
    tree.OnBeforeAutoFitColumn = [this](TVTHeader *, TColumnIndex c, TSmartAutoFitType &, bool &) {
        if (c == 1)
            columns().Delete(1);
    };
    tree.Header().AutoFitColumns(false, smaUseColumnOption);
    // Deleting column 1 moves the old column 2 to index 1. A count of 2 also shows that the
    // handler was not called again with index 1, which would have deleted another column.
    ASSERT_EQ(columns().Count(), 2);
    EXPECT_EQ(columns()[1].Width(), tree.GetMaxColumnWidth(1));
    tree.OnBeforeAutoFitColumn = nullptr;

    // The resize event of an animated resize removes that very column.
    tree.OnColumnResize = [this](TVTHeader *, TColumnIndex c) {
        if (c == 0)
            columns().Delete(0);
    };
    // The event is raised from inside AnimatedResize(), so the column is gone before that call
    // returns.
    columns().AnimatedResize(0, 250);
    ASSERT_EQ(columns().Count(), 1);
    finish();
    tree.OnColumnResize = nullptr;

    // A double click whose handler clears the columns fits nothing.
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoDblClickResize});
    columns()[0].SetWidth(100);
    columns().Add()->SetWidth(100);
    bool fitted = false, asked = false;
    tree.OnBeforeAutoFitColumns = [&](TVTHeader *, TSmartAutoFitType &) { fitted = true; };
    // The handler leaves the permission flag alone, so the fit is stopped by the missing column
    // and not by a refusal.
    tree.OnColumnWidthDblClickResize = [&](TVTHeader *, TColumnIndex, TShiftState, const QPoint &, bool &) {
        asked = true;
        columns().Clear();
    };
    QTest::mouseDClick(bar(), Qt::LeftButton, {}, QPoint(99, 8));
    EXPECT_TRUE(asked);
    EXPECT_EQ(columns().Count(), 0);
    EXPECT_FALSE(fitted);
}

TEST_F(FitTest, DoubleClickOnASplitterFitsTheColumnStandingThere)
{
    FitLog log(tree);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoDblClickResize});
    columns()[2].SetPosition(0); // column 2 stands first, its edge at x = 100
    show();
    QTest::mouseDClick(bar(), Qt::LeftButton, {}, QPoint(99, 8));
    EXPECT_EQ(log.asked, (std::vector<TColumnIndex>{2}));
    // The fit goes by the column standing at the splitter: position 0 is column 2, and column 0
    // beside it keeps its width.
    EXPECT_EQ(columns()[2].Width(), tree.GetMaxColumnWidth(2));
    EXPECT_EQ(columns()[0].Width(), 100);
    finish();
    // Ctrl+plus fits every column by its own option.
    log.asked.clear();
    // Starts with a value other than the expected one, so the check fails if the hook is not
    // called. Replacing this hook leaves the rest of the log working.
    TSmartAutoFitType seen = smaAllColumns;
    tree.OnBeforeAutoFitColumns = [&](TVTHeader *, TSmartAutoFitType &type) { seen = type; };
    QTest::keyClick(&tree, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(seen, smaUseColumnOption);
    EXPECT_EQ(log.asked, (std::vector<TColumnIndex>{2, 0, 1}));
    EXPECT_EQ(columns()[1].Width(), tree.GetMaxColumnWidth(1));
}

} // namespace
