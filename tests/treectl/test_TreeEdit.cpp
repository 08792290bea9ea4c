// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaitUntil.h"
#include "TreeViewFixture.h"

#include "TreeEditLink.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// An editable string tree of three rows whose texts the new-text event stores.
class EditTest : public ViewTest
{
protected:
    EditTest()
    {
        tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toEditable});
        tree.OnNewText = [this](TCustomStringTree *, PNode n, TColumnIndex, const QString &t) {
            newTexts << t;
            texts[rows.indexOf(n)] = t;
        };
        tree.OnEdited = [this](TBaseTree *, PNode, TColumnIndex) { ++edited; };
        tree.OnEditCancelled = [this](TBaseTree *, PNode, TColumnIndex) { ++cancelled; };
        add(nullptr, u"张三"_s);
        add(nullptr, u"Li Si"_s);
        add(nullptr, u"王五"_s);
    }
    TNtEdit *editor() const { return tree.findChild<TNtEdit *>(u"TreeEditor"_s); }
    // The visible editor of the running edit (released ones wait for the
    // event loop, hidden).
    template <typename Editor = TNtEdit>
    Editor *activeEditor() const
    {
        for (Editor *e : tree.findChildren<Editor *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    void type(const QString &text)
    {
        TNtEdit *e = activeEditor();
        ASSERT_NE(e, nullptr);
        // Key events carrying the text, so that Chinese input needs no key code.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &press);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        TNtEdit *e = activeEditor();
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, k, mods);
    }

    QStringList newTexts;
    int edited = 0, cancelled = 0;
};

TEST_F(EditTest, F2OpensTheEditorOnTheCellTextAndEnterStoresTheTypedText)
{
    show();
    tree.SetFocusedNode(rows[1]);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F2);
    ASSERT_TRUE(tree.IsEditing());
    TNtEdit *e = activeEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), u"Li Si"_s);
    EXPECT_EQ(e->selectedText(), u"Li Si"_s); // typing replaces the whole text
    EXPECT_GE(e->width(), 30);
    EXPECT_LE(e->geometry().right(), tree.viewport()->width() - 1);
    type(u"李四"_s);
    key(Qt::Key_Return);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(newTexts, QStringList{u"李四"_s});
    EXPECT_EQ(tree.Text(rows[1]), u"李四"_s);
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(tree.EditLink(), nullptr);
    // The editor goes through the event loop, not inside its own key handler.
    EXPECT_TRUE(QTest::qWaitFor([this] { return tree.findChildren<TNtEdit *>().isEmpty(); }));
}

TEST_F(EditTest, AMultiLineNodeGetsAPlainTextEditorWhereEnterBreaksTheLine)
{
    show();
    tree.SetNodeHeight(rows[1], 40);
    rows[1]->States.include(vsMultiline);
    ASSERT_TRUE(tree.EditNode(rows[1], NoColumn));
    EXPECT_EQ(activeEditor(), nullptr);
    auto *memo = activeEditor<TNtMemo>();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->objectName(), u"TreeEditor"_s);
    EXPECT_EQ(memo->toPlainText(), u"Li Si"_s);
    QTest::keyClicks(memo, u"a"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, u"b"_s);
    EXPECT_TRUE(tree.IsEditing());
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(newTexts, QStringList{u"a\nb"_s});

    // Tab moves on to the next node, which is single-line again; Escape in
    // the plain-text editor cancels.
    ASSERT_TRUE(tree.EditNode(rows[1], NoColumn));
    memo = activeEditor<TNtMemo>();
    ASSERT_NE(memo, nullptr);
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_TRUE(tree.IsEditing());
    EXPECT_EQ(tree.FocusedNode(), rows[2]);
    EXPECT_NE(activeEditor(), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(tree.EditNode(rows[1], NoColumn));
    memo = activeEditor<TNtMemo>();
    ASSERT_NE(memo, nullptr);
    QTest::keyClicks(memo, u"x"_s);
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(newTexts, QStringList{u"a\nb"_s});
    EXPECT_TRUE(QTest::qWaitFor([this] { return tree.findChildren<TNtMemo *>().isEmpty(); }));
}

TEST_F(EditTest, EscapeAndUntouchedTextWriteNothing)
{
    show();
    // Escape throws the typed text away.
    ASSERT_TRUE(tree.EditNode(rows[0], NoColumn));
    type(u"abc"_s);
    key(Qt::Key_Escape);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(edited, 0);
    // Enter on the untouched text ends the edit without a new text.
    ASSERT_TRUE(tree.EditNode(rows[0], NoColumn));
    key(Qt::Key_Return);
    EXPECT_EQ(edited, 1);
    // Typing back the same text is no change either.
    ASSERT_TRUE(tree.EditNode(rows[2], NoColumn));
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    type(u"五"_s);
    key(Qt::Key_Return);
    EXPECT_TRUE(newTexts.isEmpty());
    EXPECT_EQ(tree.Text(rows[0]), u"张三"_s);
}

TEST_F(EditTest, TabMovesTheEditToTheNextVisibleNodeAndStopsAtTheLast)
{
    // Children of collapsed nodes are passed over, also after the last row.
    add(rows[0], u"hidden"_s);
    add(rows[2], u"hidden too"_s);
    ASSERT_FALSE(tree.Expanded(rows[0]));
    ASSERT_FALSE(tree.Expanded(rows[2]));
    show();
    ASSERT_TRUE(tree.EditNode(rows[0], NoColumn));
    type(u"A"_s);
    key(Qt::Key_Tab);
    EXPECT_EQ(newTexts, QStringList{u"A"_s});
    ASSERT_TRUE(tree.IsEditing());
    EXPECT_EQ(tree.FocusedNode(), rows[1]);
    EXPECT_EQ(activeEditor()->text(), u"Li Si"_s);
    key(Qt::Key_Tab);
    EXPECT_EQ(tree.FocusedNode(), rows[2]);
    type(u"C"_s);
    key(Qt::Key_Tab); // the last visible node: the edit ends, none follows
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(tree.FocusedNode(), rows[2]);
    EXPECT_EQ(newTexts, (QStringList{u"A"_s, u"C"_s}));
    EXPECT_EQ(edited, 3);
}

TEST_F(EditTest, TheEditStartsOnlyAfterTheEditDelay)
{
    tree.SetEditDelay(150);
    show();
    const QPoint label(18 + 4 + 6, 9);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label); // focuses and selects
    tree.setFocus();
    // Measured, not slept: a busy machine may stretch any wait past the delay.
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label);
    ASSERT_TRUE(tree.TreeStates().contains(tsEditPending));
    EXPECT_FALSE(tree.IsEditing());
    ASSERT_TRUE(vq::test::waitUntil([&] { return tree.IsEditing(); }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceClick.elapsed(), 150 * 95 / 100);
    EXPECT_EQ(tree.FocusedNode(), rows[0]);
    EXPECT_FALSE(tree.TreeStates().contains(tsEditPending));
    key(Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(EditTest, TheEditorFollowsItsCell)
{
    for (int i = 0; i < 20; ++i)
        add(nullptr, u"接收人"_s + QString::number(i));
    tree.Header().Columns().Add()->SetWidth(150);
    tree.Header().Columns().Add()->SetWidth(200);
    show();
    QWidget *vp = tree.viewport();
    // Each action from the same start: row 5, second column, in a window
    // 300 pixels wide; the editor's place after it from its place before.
    struct Case
    {
        const char *name;
        std::function<void()> act;
        std::function<QRect(const QRect &)> expected;
    } cases[] = {
        {"scrolled sideways", [&] { tree.SetOffsetX(-40); }, [](const QRect &r) { return r.translated(-40, 0); }},
        {"scrolled down", [&] { tree.SetOffsetY(-18); }, [](const QRect &r) { return r.translated(0, -18); }},
        {"the column on its left widened",
         [&] { tree.Header().Columns()[0].SetWidth(170); }, [](const QRect &r) { return r.translated(20, 0); }},
        {"a row above grew", [&] { tree.SetNodeHeight(rows[4], 30); }, [](const QRect &r) { return r.translated(0, 12); }},
        {"a row below grew", [&] { tree.SetNodeHeight(rows[6], 30); }, [](const QRect &r) { return r; }},
        {"the window narrowed", [&] { tree.resize(tree.width() - 120, tree.height()); },
         [&](const QRect &r) { return QRect(QPoint(r.left(), r.top()), QPoint(vp->width() - 1, r.bottom())); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.resize(300, 200);
        tree.SetOffsetX(0);
        tree.SetOffsetY(0);
        tree.Header().Columns()[0].SetWidth(150);
        for (PNode n : rows)
            tree.SetNodeHeight(n, 18);
        ASSERT_TRUE(tree.EditNode(rows[5], 1));
        QWidget *e = activeEditor();
        ASSERT_NE(e, nullptr);
        tree.UpdateEditBounds(); // the cell's text rectangle, before any typing widens it
        const QRect before = e->geometry();
        ASSERT_GT(before.right(), 180); // the narrowed window cuts it
        c.act();
        EXPECT_EQ(e->geometry(), c.expected(before));
        tree.CancelEditNode();
    }
}

TEST_F(EditTest, RefusedEditsAndTheDefaultDelay)
{
    EXPECT_EQ(TStringTree().EditDelay(), 1000);
    EXPECT_THROW(tree.EditNode(nullptr, NoColumn), ETreeAssertion);
    EXPECT_THROW(tree.EditNode(rows[0], -2), ETreeAssertion);
    show();
    // The owner refuses: no edit and no editor.
    tree.OnEditing = [](TBaseTree *, PNode n, TColumnIndex, bool &allowed) { allowed = n->Index != 0; };
    EXPECT_FALSE(tree.EditNode(rows[0], NoColumn));
    EXPECT_EQ(tree.findChildren<TNtEdit *>().size(), 0);
    // A read-only tree keeps its focus.
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toReadOnly});
    const PNode focused = tree.FocusedNode();
    EXPECT_FALSE(tree.EditNode(rows[2], NoColumn));
    EXPECT_EQ(tree.FocusedNode(), focused);
}

TEST_F(EditTest, ClickingElsewhereKeepsOrDropsTheTextByTheAcceptOption)
{
    show();
    const QPoint secondRow(18 + 4 + 6, 9 + int(tree.DefaultNodeHeight()));
    ASSERT_TRUE(tree.EditNode(rows[0], NoColumn));
    type(u"x"_s);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, secondRow);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(newTexts, QStringList{u"x"_s});
    // Without auto-accept, losing the focus cancels.
    tree.TreeOptions().SetStringOptions({});
    ASSERT_TRUE(tree.EditNode(rows[2], NoColumn));
    type(u"y"_s);
    tree.DoCancelEdit();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(newTexts, QStringList{u"x"_s});
}

TEST_F(EditTest, ClearingOrDestroyingTheTreeWhileEditingCancelsTheEdit)
{
    show();
    ASSERT_TRUE(tree.EditNode(rows[1], NoColumn));
    type(u"z"_s);
    tree.Clear();
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(newTexts.isEmpty());
    // A tree freed in the middle of an edit leaves nothing behind.
    auto other = std::make_unique<TStringTree>();
    other->TreeOptions().SetMiscOptions(other->MiscOptions() + TNtMiscOptions{toEditable});
    other->SetRootNodeCount(2);
    other->resize(200, 100);
    other->show();
    ASSERT_TRUE(other->EditNode(other->GetFirst(), NoColumn));
    other.reset();
    QCoreApplication::processEvents();
}

// The editor reads and grows as its cell is drawn: in the cell's direction,
// the column's alignment mirrored right to left, keeping the edge that
// alignment anchors, and never over the check box before the text (a long
// name goes on towards the far side instead). In a grid (toGridExtensions)
// it does not grow: it takes the cell's text area at once, from the text's
// near edge to the cell's far edge, mirrored right to left, so typing never
// runs out of room. The same in a column and in a tree without columns, and
// in an application laid out right to left, where the tree paints, places
// and edits every cell as in one laid out left to right.
TEST_F(EditTest, TheEditorFollowsTheCellsDirectionAndAlignmentAndKeepsOffTheCheckBox)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    for (PNode n : rows)
        tree.SetCheckType(n, ctCheckBox);
    show();
    // Per case, what the left-to-right application showed: the rows' picture,
    // the text's rectangle and the editor's.
    struct Seen
    {
        QImage picture;
        QRect painted, editor;
    };
    QMap<QString, Seen> leftToRight;
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    for (const Qt::LayoutDirection application : {Qt::LeftToRight, Qt::RightToLeft}) {
        QApplication::setLayoutDirection(application);
        QCoreApplication::processEvents();
        struct Case
        {
            TTreeBiDiMode mode;
            TTreeAlignment alignment;
            Qt::LayoutDirection direction;
            Qt::Alignment seen; // where the text stands in the editor
        };
        const Case cases[] = {
            {bdLeftToRight, taLeftJustify, Qt::LeftToRight, Qt::AlignLeft},
            {bdLeftToRight, taCenter, Qt::LeftToRight, Qt::AlignHCenter},
            {bdLeftToRight, taRightJustify, Qt::LeftToRight, Qt::AlignRight},
            {bdRightToLeft, taLeftJustify, Qt::RightToLeft, Qt::AlignRight},
            {bdRightToLeft, taCenter, Qt::RightToLeft, Qt::AlignHCenter},
            {bdRightToLeft, taRightJustify, Qt::RightToLeft, Qt::AlignLeft},
        };
        for (const bool columns : {true, false}) {
            tree.Header().Columns().Clear();
            if (columns) {
                tree.Header().Columns().Add()->SetWidth(220);
                tree.Header().Columns().Add()->SetWidth(60);
            }
            const TColumnIndex edited = columns ? 0 : NoColumn;
            // The alignment of the edited cell: the column's, or the tree's.
            auto align = [&](TTreeAlignment a) {
                if (columns)
                    tree.Header().Columns()[0].SetAlignment(a);
                else
                    tree.SetAlignment(a);
            };
            for (const bool grid : {false, true}) {
                if (grid)
                    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toGridExtensions});
                else
                    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - TNtMiscOptions{toGridExtensions});
                for (const Case &c : cases) {
                    const QString caseKey = u"%1 %2 %3 %4"_s.arg(columns).arg(grid).arg(int(c.mode)).arg(int(c.alignment));
                    SCOPED_TRACE(testing::Message() << (columns ? "column" : "no columns") << (grid ? ", grid" : "")
                                                    << ", mode " << int(c.mode) << ", alignment " << int(c.alignment)
                                                    << (application == Qt::RightToLeft ? ", application right to left" : ""));
                    tree.SetBiDiMode(c.mode);
                    // The text's near edge, next to the check box: where a text
                    // aligned towards the check box starts.
                    align(taLeftJustify);
                    const QRect nearText = tree.GetDisplayRect(rows[0], edited, true, true);
                    const int nearEdge = c.mode == bdLeftToRight ? nearText.left() : nearText.right();
                    align(c.alignment);
                    const QRect painted = tree.GetDisplayRect(rows[0], edited, true, true);
                    const QRect cell = tree.GetDisplayRect(rows[0], edited, false);
                    // the same focus and selection in both applications
                    tree.SetFocusedNode(rows[0]);
                    tree.ClearSelection();
                    const QImage shown = picture();
                    ASSERT_TRUE(tree.EditNode(rows[0], edited));
                    TNtEdit *e = activeEditor();
                    ASSERT_NE(e, nullptr);
                    if (application == Qt::LeftToRight) {
                        leftToRight.insert(caseKey, {shown, painted, e->geometry()});
                    } else {
                        const Seen &seenBefore = leftToRight[caseKey];
                        EXPECT_EQ(painted, seenBefore.painted);
                        EXPECT_EQ(e->geometry(), seenBefore.editor);
                        EXPECT_TRUE(shown == seenBefore.picture) << "the rows are painted elsewhere";
                    }
                    EXPECT_EQ(e->layoutDirection(), c.direction);
                    EXPECT_EQ(QStyle::visualAlignment(e->layoutDirection(), e->alignment())
                                  & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter),
                              c.seen);
                    const QRect before = e->geometry();
                    key(Qt::Key_End);
                    type(u"李四"_s);
                    const QRect after = e->geometry();
                    if (grid) {
                        // The cell's text area, the far edge cut at the window.
                        const int farEdge = c.mode == bdLeftToRight
                                                ? std::min(cell.right(), tree.viewport()->width() - 1)
                                                : std::max(cell.left(), 0);
                        EXPECT_EQ(before.left(), std::min(nearEdge, farEdge));
                        EXPECT_EQ(before.right(), std::max(nearEdge, farEdge));
                        EXPECT_EQ(before.top(), painted.top());
                        // The editor's text stands where the cell's is painted.
                        if (c.seen == Qt::AlignLeft)
                            EXPECT_EQ(before.left(), painted.left());
                        else if (c.seen == Qt::AlignRight)
                            EXPECT_EQ(before.right(), painted.right());
                        else
                            EXPECT_NEAR(before.center().x(), painted.center().x(), 1);
                        EXPECT_EQ(after, before);
                    } else if (c.seen == Qt::AlignRight) {
                        EXPECT_EQ(after.right(), before.right());
                        EXPECT_LT(after.left(), before.left());
                    } else {
                        EXPECT_EQ(after.left(), before.left());
                        EXPECT_GT(after.right(), before.right());
                    }
                    type(u"王五赵六钱七孙八周九吴十郑"_s);
                    const QRect wide = e->geometry();
                    if (grid)
                        EXPECT_EQ(wide, before);
                    else
                        EXPECT_GT(wide.width(), after.width());
                    if (c.mode == bdLeftToRight)
                        EXPECT_GE(wide.left(), nearEdge);
                    else
                        EXPECT_LE(wide.right(), nearEdge);
                    key(Qt::Key_Escape);
                    ASSERT_FALSE(tree.IsEditing());
                }
            }
        }
    }
}

// A cell the paint handler makes bold is edited in bold, and the editor is
// wide enough for the bold text.
TEST_F(EditTest, ABoldCellIsEditedInBold)
{
    tree.OnPaintText = [this](TCustomStringTree *, QPainter *p, PNode n, TColumnIndex, TVSTTextType) {
        if (n == rows[1]) {
            QFont f = p->font();
            f.setBold(true);
            p->setFont(f);
        }
    };
    show();
    ASSERT_TRUE(tree.EditNode(rows[1], NoColumn));
    TNtEdit *e = activeEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->font().bold());
    QFont bold = tree.Font();
    bold.setBold(true);
    EXPECT_GE(e->width(), QFontMetrics(bold).horizontalAdvance(u"Li Si"_s) + 2 * tree.TextMargin());
    key(Qt::Key_Escape);
    ASSERT_TRUE(tree.EditNode(rows[0], NoColumn));
    EXPECT_FALSE(activeEditor()->font().bold());
    key(Qt::Key_Escape);
}

// Any change of the text widens the editor, not only a key: here a paste
// from the editor's own context menu.
TEST_F(EditTest, APasteFromTheEditorsMenuWidensIt)
{
    show();
    ASSERT_TRUE(tree.EditNode(rows[0], NoColumn));
    TNtEdit *e = activeEditor();
    ASSERT_NE(e, nullptr);
    const int before = e->width();
    QGuiApplication::clipboard()->setText(u"13800000000"_s);
    key(Qt::Key_End);
    const std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
    // The menu's entries carry their shortcut after a tab.
    const QString pasteKey = u"\t"_s + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction *paste = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().endsWith(pasteKey))
            paste = a;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(e->text(), u"张三13800000000"_s);
    EXPECT_GT(e->width(), before);
    EXPECT_GE(e->width(), QFontMetrics(e->font()).horizontalAdvance(e->text()) + 2 * tree.TextMargin());
    key(Qt::Key_Escape);
}

} // namespace
