// SPDX-License-Identifier: GPL-3.0-or-later
// The tree's display properties as a caller writes them: what repaints at
// once, image lists that go away while a tree points at them, the top and
// bottom node.
#include "TreeViewFixture.h"

#include <QPaintEvent>

#include <functional>
#include <memory>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

class PropertyTest : public ViewTest
{
protected:
    // Paints caused by write(), after every pending paint is done.
    int paintsOf(QWidget *w, const std::function<void()> &write)
    {
        QCoreApplication::processEvents();
        PaintCounter counter(w);
        write();
        QCoreApplication::processEvents();
        return counter.count;
    }
};

TEST_F(PropertyTest, DisplayWritersRepaintAtOnceAndOnlyOnAChange)
{
    add(nullptr, u"a"_s);
    show();
    struct Case {
        const char *name;
        std::function<void()> write;
        bool paints;
    };
    const Case cases[] = {
        {"Indent", [&] { tree.SetIndent(30); }, true},
        {"same Indent", [&] { tree.SetIndent(30); }, false},
        {"Margin", [&] { tree.SetMargin(9); }, true},
        {"same Margin", [&] { tree.SetMargin(9); }, false},
        {"TextMargin", [&] { tree.SetTextMargin(7); }, true},
        {"same TextMargin", [&] { tree.SetTextMargin(7); }, false},
        {"Alignment", [&] { tree.SetAlignment(taRightJustify); }, true},
        {"tree line colour", [&] { tree.Colors().Set(clTreeLine, QColor(Qt::red)); }, true},
        {"same tree line colour", [&] { tree.Colors().Set(clTreeLine, QColor(Qt::red)); }, false},
        {"selection colour role", [&] { tree.Colors().Set(clFocusedSelection, QPalette::Mid); }, true},
        {"all colours", [&] { tree.Colors() = TNtColors(); }, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paintsOf(tree.viewport(), c.write) > 0, c.paints) << c.name;
    EXPECT_EQ(tree.Indent(), 30);
    // Assigning colours keeps the tree listening.
    EXPECT_GT(paintsOf(tree.viewport(), [&] { tree.Colors().Set(clGridLine, QColor(Qt::blue)); }), 0);
}

TEST_F(PropertyTest, TheIndentWidensTheScrollRangeAtOnce)
{
    PNode parent = add(nullptr, u"parent"_s);
    add(parent, u"child"_s);
    tree.SetExpanded(parent, true);
    show();
    const int before = tree.RangeX();
    tree.SetIndent(tree.Indent() + 40);
    EXPECT_EQ(tree.RangeX(), before + 2 * 40); // the child's row has two levels of indent
}

// A list freed while trees point at it is dropped by them: nothing reads
// it afterwards (the sanitizer build would see it), and painting goes on.
TEST_F(PropertyTest, AFreedImageListIsDropped)
{
    add(nullptr, u"a"_s);
    auto list = std::make_unique<TImageList>();
    QPixmap p(16, 16);
    p.fill(Qt::green);
    list->Add(p);
    tree.OnGetImageIndex = [](TBaseTree *, PNode, TNtImageKind, TColumnIndex, bool &, int &index) { index = 0; };
    tree.SetImages(list.get());
    tree.SetStateImages(list.get());
    tree.SetCustomCheckImages(list.get());
    tree.Header().SetImages(list.get());
    show();
    const TImageList copy = *list; // a copy is not watched
    list.reset();
    EXPECT_EQ(tree.Images(), nullptr);
    EXPECT_EQ(tree.StateImages(), nullptr);
    EXPECT_EQ(tree.CustomCheckImages(), nullptr);
    EXPECT_EQ(tree.Header().Images(), nullptr);
    EXPECT_EQ(tree.ImagesWidth(), 0);
    (void)picture();
    EXPECT_EQ(copy.Count(), 1);
}

TEST(TreeImageLists, AListOutlivingItsTreeTellsNobody)
{
    TImageList list;
    {
        TStringTree tree;
        tree.SetImages(&list);
        tree.Header().SetImages(&list);
    }
    TStringTree other;
    other.SetImages(&list);
    other.SetImages(nullptr); // the former list no longer reports to it
}

TEST_F(PropertyTest, TopAndBottomNodeExpandTheAncestorsAndScroll)
{
    for (int i = 0; i < 30; ++i)
        add(nullptr, QString::number(i));
    PNode inner = add(rows[5], u"inner"_s);
    PNode deep = add(inner, u"deep"_s);
    PNode low = add(rows[25], u"low"_s);
    show();
    EXPECT_EQ(tree.TopNode(), rows[0]);
    const int rowsInView = (tree.viewport()->height() - 1) / 18;
    EXPECT_EQ(tree.BottomNode(), rows[rowsInView]);
    tree.SetTopNode(deep);
    EXPECT_TRUE(tree.Expanded(rows[5]));
    EXPECT_TRUE(tree.Expanded(inner));
    EXPECT_EQ(tree.TopNode(), deep);
    EXPECT_EQ(tree.GetDisplayRect(deep, NoColumn, false).top(), 0);
    tree.SetBottomNode(low);
    EXPECT_TRUE(tree.Expanded(rows[25]));
    EXPECT_EQ(tree.BottomNode(), low);
    EXPECT_EQ(tree.GetDisplayRect(low, NoColumn, false).bottom() + 1, tree.viewport()->height());
    tree.SetTopNode(nullptr); // nothing
    EXPECT_EQ(tree.BottomNode(), low);
}

} // namespace
