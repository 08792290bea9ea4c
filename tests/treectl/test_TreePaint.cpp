// SPDX-License-Identifier: GPL-3.0-or-later
// Painting through grab(): tree lines, selection colours, narrow cells,
// check boxes, fixed columns, the empty list; and the screenshots.
#include "TreeViewFixture.h"

#include "Screenshot.h"

#include <QPainter>

#include <algorithm>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// ---- painting ----------------------------------------------------------------------------

TEST_F(ViewTest, DottedLinesKeepTheirPhaseAcrossOddRows)
{
    tree.SetDefaultNodeHeight(17);
    tree.Colors().Set(clTreeLine, QColor(Qt::red));
    tree.SetColor(Qt::white);
    PNode parent = add(nullptr, u"p"_s);
    for (int i = 0; i < 4; ++i)
        add(parent, QString::number(i));
    tree.SetExpanded(parent, true);
    show();
    const QImage image = picture();
    // The children's vertical line runs at x = 18 + 9 through their rows;
    // its dots alternate without a break at the row borders.
    const int x = 27;
    int previous = -1;
    for (int y = 17; y < 4 * 17; ++y) {
        const bool red = image.pixelColor(x, y) == QColor(Qt::red);
        if (previous >= 0) {
            EXPECT_NE(red, previous == 1) << "y " << y;
        }
        previous = red ? 1 : 0;
    }
}

TEST_F(ViewTest, SelectedAndFocusedRowsTakeThePaletteColours)
{
    tree.TreeOptions().SetSelectionOptions({toFullRowSelect});
    QPalette pal = tree.palette();
    pal.setColor(QPalette::Highlight, QColor(10, 20, 200));
    pal.setColor(QPalette::Button, QColor(200, 200, 10));
    tree.setPalette(pal);
    add(nullptr, u"one"_s);
    add(nullptr, u"two"_s);
    show();
    tree.setFocus();
    tree.SetFocusedNode(rows[1]);
    tree.SetSelected(rows[1], true);
    QApplication::setActiveWindow(&tree);
    tree.setFocus();
    QImage image = picture();
    EXPECT_EQ(image.pixelColor(150, 18 + 9), QColor(10, 20, 200));
    EXPECT_EQ(image.pixelColor(150, 9), tree.Color());
    // Without the focus the selection shows in the unfocused colour.
    tree.clearFocus();
    ASSERT_FALSE(tree.hasFocus());
    image = picture();
    EXPECT_EQ(image.pixelColor(150, 18 + 9), QColor(200, 200, 10));
    // With toHideSelection an unfocused tree shows no selection at all.
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toHideSelection});
    EXPECT_EQ(picture().pixelColor(150, 18 + 9), tree.Color());
}

// The button of a 40-pixel row whose anchor is 10: from the top, from the
// bottom, or in proportion to the room left by the button.
TEST_F(ViewTest, NodeAlignmentPlacesTheButton)
{
    tree.SetDefaultNodeHeight(40);
    tree.Colors().Set(clTreeLine, QColor(Qt::red));
    tree.SetColor(Qt::white);
    PNode parent = add(nullptr, u"p"_s);
    add(parent, u"c"_s);
    parent->Align = 10;
    show();
    struct Case
    {
        TNtNodeAlignment alignment;
        int buttonTop; // the anchor less half the 9-pixel button
    };
    for (const Case &c : {Case{naFromTop, 10 - 4}, Case{naFromBottom, 40 - 10 - 4},
                          Case{naProportional, (40 - 9) * 10 / 100 + 4 - 4}}) {
        tree.SetNodeAlignment(c.alignment);
        const QImage image = picture();
        // x = 4 is the button's left edge: nothing else is drawn there.
        int top = -1;
        for (int y = 0; y < 40 && top < 0; ++y)
            if (image.pixelColor(4, y) == QColor(Qt::red))
                top = y;
        EXPECT_EQ(top, c.buttonTop) << int(c.alignment);
        EXPECT_EQ(image.pixelColor(4, c.buttonTop + 8), QColor(Qt::red)) << int(c.alignment);
    }
}

// The inside of a rectangle button for each fill mode, on a green row.
TEST_F(ViewTest, ButtonFillModesAndHotButtons)
{
    tree.Colors().Set(clTreeLine, QColor(Qt::red));
    tree.SetColor(Qt::white);
    QPalette pal = tree.palette();
    pal.setColor(QPalette::Base, QColor(250, 240, 200));
    tree.setPalette(pal);
    tree.OnBeforeItemErase = [](TBaseTree *, QPainter *, PNode, const QRect &, QColor &color,
                                TItemEraseAction &action) {
        color = Qt::green;
        action = eaColor;
    };
    PNode parent = add(nullptr, u"p"_s);
    add(parent, u"c"_s);
    show();
    // The button is 9 x 9 at (4, 5); (5, 6) lies inside, off both bars.
    const QPoint inside(5, 6);
    struct Case
    {
        TNtButtonFillMode mode;
        QColor fill;
    };
    for (const Case &c : {Case{fmTreeColor, Qt::white}, Case{fmWindowColor, QColor(250, 240, 200)},
                          Case{fmTransparent, Qt::green}}) {
        tree.SetButtonFillMode(c.mode);
        EXPECT_EQ(picture().pixelColor(inside), c.fill) << int(c.mode);
    }
    // Shaded: light at the top, darker at the bottom.
    tree.SetButtonFillMode(fmShaded);
    const QImage shaded = picture();
    EXPECT_NE(shaded.pixelColor(inside), shaded.pixelColor(5, 12));
    EXPECT_EQ(shaded.pixelColor(4, 5), QColor(Qt::red));
    // A hot button is a copy of the normal one (the whole row is hot with
    // full-row selection).
    tree.SetButtonFillMode(fmTreeColor);
    tree.TreeOptions().SetSelectionOptions({toFullRowSelect});
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toHotTrack});
    const QImage normal = picture().copy(4, 5, 9, 9);
    QWidget *vp = tree.viewport();
    const QPoint onButton(8, 9);
    QMouseEvent move(QEvent::MouseMove, onButton, vp->mapToGlobal(onButton), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    ASSERT_EQ(tree.HotNode(), parent);
    EXPECT_EQ(picture().copy(4, 5, 9, 9), normal);
}

// The rubber band mixes its colour in at the blend factor.
TEST_F(ViewTest, RubberBandBlendsAtTheSelectionBlendFactor)
{
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    tree.SetColor(Qt::white);
    tree.Colors().Set(clSelectionRectangleBlend, QColor(0, 0, 255));
    show();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(tree.viewport(), QPoint(120, 80));
    ASSERT_TRUE(tree.TreeStates().contains(tsDrawSelecting));
    for (const int factor : {64, 128, 255}) {
        tree.SetSelectionBlendFactor(factor);
        const QColor c = picture().pixelColor(60, 50);
        // White with blue at factor/256: red and green fall, blue stays.
        const int expected = (255 * (256 - factor)) >> 8;
        EXPECT_NEAR(c.red(), expected, 1) << factor;
        EXPECT_NEAR(c.green(), expected, 1) << factor;
        EXPECT_EQ(c.blue(), 255) << factor;
    }
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(120, 80));
}

// Without theme awareness the dotted mode draws the band as a frame of
// white dots on black with nothing over the rows inside; the blended mode,
// or theme awareness, blends it.
TEST_F(ViewTest, RubberBandIsDottedOrBlendedByTheMode)
{
    EXPECT_EQ(tree.DrawSelectionMode(), smDottedRectangle);
    tree.SetColor(Qt::white);
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    show();
    const QPoint from(20, 20), to(120, 80);
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(tree.viewport(), to);
    ASSERT_TRUE(tree.TreeStates().contains(tsDrawSelecting));
    struct Case {
        TNtDrawSelectionMode mode;
        bool themeAware;
        bool dotted;
    };
    const Case cases[] = {
        {smDottedRectangle, false, true},
        {smBlendedRectangle, false, false},
        {smDottedRectangle, true, false},
    };
    for (const Case &c : cases) {
        tree.SetDrawSelectionMode(c.mode);
        TNtPaintOptions options = tree.PaintOptions();
        if (c.themeAware)
            options.include(toThemeAware);
        else
            options.exclude(toThemeAware);
        tree.TreeOptions().SetPaintOptions(options);
        const QImage image = picture();
        EXPECT_EQ(image.pixelColor(60, 50) == QColor(Qt::white), c.dotted) << int(c.mode) << c.themeAware;
        // Some row along the top edge alternates black and white.
        bool dots = false;
        for (int y = 18; y <= 22 && !dots; ++y) {
            int black = 0, white = 0;
            for (int x = 30; x < 60; ++x) {
                black += image.pixelColor(x, y) == QColor(Qt::black);
                white += image.pixelColor(x, y) == QColor(Qt::white);
            }
            dots = black >= 10 && white >= 10;
        }
        EXPECT_EQ(dots, c.dotted) << int(c.mode) << c.themeAware;
    }
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, to);
}

// A static background stays at its offset in the window while the rows
// scroll, over rows and the space below them alike; a tiled one covers all.
TEST_F(ViewTest, StaticBackgroundStaysInTheWindow)
{
    for (int i = 0; i < 40; ++i)
        add(nullptr, u"n"_s);
    tree.SetColor(Qt::white);
    QPixmap picture10(10, 10);
    picture10.fill(Qt::red);
    tree.SetBackground(picture10);
    tree.SetBackgroundOffset(100, 20);
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toShowBackground, toStaticBackground});
    show();
    auto check = [&](const char *where) {
        const QImage image = picture();
        EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::red)) << where;
        EXPECT_EQ(image.pixelColor(109, 29), QColor(Qt::red)) << where;
        EXPECT_EQ(image.pixelColor(110, 25), QColor(Qt::white)) << where;
        EXPECT_EQ(image.pixelColor(105, 30), QColor(Qt::white)) << where;
        EXPECT_EQ(image.pixelColor(99, 25), QColor(Qt::white)) << where;
    };
    check("top");
    tree.SetOffsetY(-5 * 18 - 7);
    check("scrolled");
    tree.Clear();
    check("below the rows");
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - TNtPaintOptions{toStaticBackground});
    EXPECT_EQ(picture().pixelColor(5, 5), QColor(Qt::red));
}

// Band mode draws, in the grid colour, a band left of each level that
// closes under the last child; an expanded node bands every level.
TEST(TreePaint, BandImagesFollowTheLineImage)
{
    struct Case
    {
        TLineImage lines;
        bool expanded;
        TLineImage bands;
    };
    const std::vector<Case> cases{
        {{ltNone, ltTopDownRight}, false, {ltLeft, ltLeftBottom}},         // a middle child
        {{ltNone, ltTopRight}, false, {ltLeftBottom, ltLeftBottom}},       // the last child closes both
        {{ltTopDown, ltNone, ltTopRight}, false, {ltLeftBottom, ltLeftBottom, ltLeftBottom}},
        {{ltTopDown, ltTopDownRight}, false, {ltLeft, ltLeftBottom}},
        {{ltTopDownRight}, true, {ltLeft}},                                // expanded
        {{ltNone, ltTopRight}, true, {ltLeft, ltLeft}},
        {{ltTopDown}, false, {ltLeft}},                                    // nothing to its right
        {{ltLeft, ltLeftBottom}, false, {ltNone, ltNone}},
        {{}, false, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(treegeom::BandImage(c.lines, c.expanded), c.bands) << c.lines.size();
}

TEST_F(ViewTest, BandModePaintsInTheGridColour)
{
    tree.SetColor(Qt::white);
    tree.SetLineStyle(lsSolid);
    tree.Colors().Set(clTreeLine, QColor(Qt::red));
    tree.Colors().Set(clGridLine, QColor(Qt::blue));
    PNode parent = add(nullptr, u"p"_s);
    add(parent, u"a"_s);
    add(parent, u"b"_s);
    tree.SetExpanded(parent, true);
    tree.SetLineMode(lmBands);
    show();
    const QImage image = picture();
    const QColor blue(Qt::blue);
    EXPECT_EQ(image.pixelColor(0, 2), blue);       // the expanded parent's band
    EXPECT_EQ(image.pixelColor(0, 18 + 2), blue);  // the first child: level 0 band...
    EXPECT_EQ(image.pixelColor(18, 18 + 2), blue); // ...and its own
    EXPECT_EQ(image.pixelColor(27, 18 + 17), blue); // closed under it
    EXPECT_NE(image.pixelColor(9, 18 + 17), blue);  // level 0 stays open
    EXPECT_EQ(image.pixelColor(9, 36 + 17), blue);  // the last child closes both
    EXPECT_EQ(image.pixelColor(27, 36 + 17), blue);
    EXPECT_NE(image.pixelColor(27, 18 + 9), QColor(Qt::red)); // no tree lines
    tree.SetLineMode(lmNormal);
    EXPECT_EQ(picture().pixelColor(27, 18 + 2), QColor(Qt::red));
}

// A column stretched to the window's edge by hoAutoResize draws no
// vertical grid line there, in the rows or below them.
TEST_F(ViewTest, AutoResizedLastColumnDrawsNoGridLine)
{
    tree.SetColor(Qt::white);
    tree.Colors().Set(clGridLine, QColor(Qt::blue));
    tree.Header().Columns().Add()->SetWidth(80);
    tree.Header().Columns().Add()->SetWidth(100);
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toShowVertGridLines, toFullVertGridLines});
    tree.Header().SetAutoSizeIndex(1);
    add(nullptr, u"a"_s);
    show();
    for (const bool autoResize : {false, true}) {
        TNtHeaderOptions options = tree.Header().Options();
        if (autoResize)
            options.include(hoAutoResize);
        else
            options.exclude(hoAutoResize);
        tree.Header().SetOptions(options);
        const int lastRight = tree.Header().Columns()[1].Left() + tree.Header().Columns()[1].Width() - 1;
        const QImage image = picture();
        EXPECT_EQ(image.pixelColor(79, 9), QColor(Qt::blue)) << autoResize;
        EXPECT_EQ(image.pixelColor(79, 60), QColor(Qt::blue)) << autoResize;
        EXPECT_EQ(image.pixelColor(lastRight, 9) == QColor(Qt::blue), !autoResize) << autoResize;
        EXPECT_EQ(image.pixelColor(lastRight, 60) == QColor(Qt::blue), !autoResize) << autoResize;
    }
}

TEST_F(ViewTest, FormsFindTheTreeByItsName)
{
    QWidget form;
    auto *rcvtree = new TStringTree(&form);
    rcvtree->setObjectName(u"rcvtree"_s);
    EXPECT_EQ(form.findChild<TStringTree *>(u"rcvtree"_s), rcvtree);
    EXPECT_EQ(form.findChild<TBaseTree *>(u"rcvtree"_s), rcvtree);
    EXPECT_EQ(qobject_cast<TStringTree *>(static_cast<QObject *>(&tree)), &tree);
    QAbstractScrollArea plain;
    EXPECT_EQ(qobject_cast<TBaseTree *>(&plain), nullptr);
}

TEST_F(ViewTest, FixedColumnsStayWhileTheRestScrolls)
{
    TTreeColumns &columns = tree.Header().Columns();
    TTreeColumn *fixed = columns.Add();
    fixed->SetWidth(100);
    fixed->SetOptions(fixed->Options() + TNtColumnOptions{coFixed});
    fixed->SetColor(QColor(Qt::red));
    TTreeColumn *wide = columns.Add();
    wide->SetWidth(600);
    wide->SetColor(QColor(Qt::green));
    for (int i = 0; i < 3; ++i)
        add(nullptr, QString());
    show();
    tree.SetOffsetX(-200);
    EXPECT_EQ(tree.OffsetX(), -200);
    const QImage image = picture();
    EXPECT_EQ(image.pixelColor(60, 9), QColor(Qt::red));    // the fixed column in its place
    EXPECT_EQ(image.pixelColor(150, 9), QColor(Qt::green)); // the scrolled one beside it
    EXPECT_EQ(image.pixelColor(60, 100), QColor(Qt::red));  // below the rows too
    THitInfo hit;
    tree.GetHitTestInfoAt(60, 9, true, hit);
    EXPECT_EQ(hit.HitColumn, 0);
    tree.GetHitTestInfoAt(150, 9, true, hit);
    EXPECT_EQ(hit.HitColumn, 1);
}

// A fixed column that is not the first: only its own strip stays, the
// scrolling column before it moves with the rest; each point shows the
// column the hit test finds there.
TEST_F(ViewTest, ANonFirstFixedColumnKeepsOnlyItsOwnStrip)
{
    TTreeColumns &columns = tree.Header().Columns();
    const QColor colours[] = {QColor(Qt::green), QColor(Qt::red), QColor(Qt::blue)};
    for (int c = 0; c < 3; ++c) {
        TTreeColumn *column = columns.Add();
        column->SetWidth(c == 2 ? 600 : 100);
        column->SetColor(colours[c]);
    }
    columns[1].SetOptions(columns[1].Options() + TNtColumnOptions{coFixed});
    for (int i = 0; i < 3; ++i)
        add(nullptr, QString());
    show();
    tree.SetOffsetX(-40);
    ASSERT_EQ(tree.OffsetX(), -40);
    const QImage image = picture();
    EXPECT_EQ(image.pixelColor(150, 9), colours[1]); // the fixed column in its place
    EXPECT_EQ(image.pixelColor(30, 9), colours[0]);  // the first column, scrolled
    for (int x : {5, 30, 58, 70, 95, 105, 150, 195, 205, 250}) {
        THitInfo hit;
        tree.GetHitTestInfoAt(x, 9, true, hit);
        ASSERT_GE(hit.HitColumn, 0) << x;
        EXPECT_EQ(image.pixelColor(x, 9), colours[hit.HitColumn]) << "x " << x << ", column " << hit.HitColumn;
    }
}

// Records what the narrow cell really showed.
class RecordingTree : public TStringTree
{
public:
    QStringList shown;

protected:
    QString DoShortenString(QPainter &p, PNode node, TColumnIndex column, const QString &text,
                            int width) override
    {
        shown << TStringTree::DoShortenString(p, node, column, text, width);
        return shown.last();
    }
};

TEST(TreePaint, NarrowCellsShowAPrefixAndThreeDots)
{
    RecordingTree tree;
    tree.OnGetText = [](TCustomStringTree *, PNode, TColumnIndex, TVSTTextType, QString &t) {
        t = u"13800138000 张三"_s;
    };
    tree.Header().Columns().Add()->SetWidth(80);
    tree.Header().Columns().Add()->SetWidth(80);
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - TNtPaintOptions{toShowRoot});
    tree.AddChild(nullptr);
    tree.resize(300, 100);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.viewport()->grab();
    ASSERT_FALSE(tree.shown.isEmpty());
    for (const QString &s : tree.shown) {
        EXPECT_TRUE(s.endsWith(u"..."_s)) << s.toStdString();
        EXPECT_TRUE(u"13800138000 张三"_s.startsWith(s.chopped(3))) << s.toStdString();
    }
    // Without columns nothing is shortened: the tree scrolls instead.
    tree.Header().Columns().Clear();
    tree.resize(80, 100);
    tree.shown.clear();
    tree.viewport()->grab();
    EXPECT_TRUE(tree.shown.isEmpty());
    EXPECT_GT(tree.RangeX(), tree.viewport()->width());
}

// The tree draws a cell's text from the layout its measuring and its cut
// made: the pixels drawText of the shown text gives, for Latin, mixed and
// receiver names, cut and whole, in each alignment.
TEST_F(ViewTest, CellTextsDrawnFromTheirLayoutMatchDrawText)
{
    const QStringList names{u"Alexander James Worthington, Regional Sales Director"_s,
                            u"张伟 Zhang Wei (Beijing Vorqline Trading Co., Ltd.) 销售部"_s, u"13800000000(张三)"_s,
                            u"AVATAR To Wa Ty. Yo"_s};
    tree.OnGetText = [&](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
        t = names[int(n->Index) % names.size()];
    };
    TTreeColumns &columns = tree.Header().Columns();
    columns.Add()->SetWidth(160);
    columns.Add()->SetWidth(160);
    tree.SetRootNodeCount(uint32_t(names.size()));
    tree.resize(420, 200);
    show();
    QStringList drawn;
    for (TTreeAlignment align : {taLeftJustify, taRightJustify, taCenter})
        for (int width : {70, 130, 400}) {
            SCOPED_TRACE(std::to_string(int(align)) + ", column width " + std::to_string(width));
            for (TColumnIndex c : {0, 1})
                columns[c].SetAlignment(align);
            columns[1].SetWidth(width);
            tree.OnDrawText = nullptr;
            const QImage reused = picture();
            // The same cells drawn by drawText, with the flags the tree gives.
            tree.OnDrawText = [&](TCustomStringTree *, QPainter *p, PNode n, TColumnIndex, const QString &text,
                                  const QRect &r, bool &defaultDraw) {
                const bool cut = text != names[int(n->Index) % names.size()];
                const TTreeAlignment placed = cut && align != taRightJustify ? taLeftJustify : align;
                const int flags = placed == taRightJustify ? Qt::AlignRight
                                  : placed == taCenter     ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
                p->drawText(r, flags | Qt::AlignVCenter | Qt::TextSingleLine, text);
                drawn << text;
                defaultDraw = false;
            };
            EXPECT_EQ(reused, picture());
        }
    // Cut and whole texts were among them.
    EXPECT_TRUE(drawn.contains(u"13800000000(张三)"_s));
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const QString &t) { return t.endsWith(u"..."_s); }));
}

// One checked check box on a white tree, shown.
class CheckBoxTest : public ViewTest
{
protected:
    PNode showCheckedBox()
    {
        tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
        tree.SetColor(Qt::white);
        PNode n = add(nullptr, u"checked"_s);
        tree.SetCheckType(n, ctCheckBox);
        tree.SetCheckState(n, csCheckedNormal);
        show();
        return n;
    }
};

TEST_F(CheckBoxTest, CheckBoxesAreDrawnWhereTheHitTestFindsThem)
{
    showCheckedBox();
    const QImage image = picture();
    // The box starts after the indent and the margin: its frame is ink, not background.
    const int left = 18 + 4;
    THitInfo hit;
    tree.GetHitTestInfoAt(left + 1, 9, true, hit);
    EXPECT_TRUE(hit.HitPositions.contains(hiOnItemCheckbox));
    int ink = 0;
    for (int x = left; x < left + 16; ++x)
        for (int y = 1; y < 17; ++y)
            ink += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(ink, 30);
    for (int y = 1; y < 17; ++y)
        EXPECT_EQ(image.pixelColor(left + 20, y), QColor(Qt::white)) << y;
}

// Each kind of check image paints from its own strip of 25 images; no two
// kinds look alike.
TEST_F(CheckBoxTest, EachCheckImageKindPaintsFromItsStrip)
{
    const PNode n = showCheckedBox();
    const std::vector<TCheckImageKind> kinds{ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick,     ckFlat,
                                             ckXP,         ckSystemFlat, ckSystemDefault};
    std::vector<QImage> checked;
    for (TCheckImageKind kind : kinds) {
        const TImageList *strip = CheckImageListFor(kind);
        ASSERT_NE(strip, nullptr) << int(kind);
        ASSERT_EQ(strip->Count(), 25) << int(kind);
        EXPECT_EQ(strip->Images[13].size(), QSize(16, 16)) << int(kind);
        EXPECT_EQ(CheckImageListFor(kind), strip) << int(kind); // built once
        tree.SetCheckImageKind(kind);
        const int index = tree.GetCheckImage(n);
        ASSERT_TRUE(strip->Valid(index));
        QImage expected(16, 16, QImage::Format_ARGB32);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.drawPixmap(0, 0, strip->Images[std::size_t(index)]);
        }
        // The box starts after the indent and the margin.
        const QImage image = picture().convertToFormat(QImage::Format_ARGB32);
        bool found = false;
        for (int y = 0; y <= 2 && !found; ++y)
            found = image.copy(18 + 4, y, 16, 16) == expected;
        EXPECT_TRUE(found) << int(kind);
        for (const QImage &other : checked)
            EXPECT_NE(other, expected) << int(kind);
        checked.push_back(expected);
    }
    EXPECT_EQ(CheckImageListFor(ckCustom), nullptr);
}

TEST_F(ViewTest, EmptyTreeShowsItsMessageAndEmptyBackgroundsDoNotDivideByZero)
{
    tree.SetEmptyListMessage(u"没有接收人"_s);
    tree.SetColor(Qt::white);
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toShowBackground});
    tree.SetBackground(QPixmap());
    show();
    const QImage image = picture();
    int grey = 0;
    for (int x = 3; x < 60; ++x)
        for (int y = 2; y < 18; ++y)
            grey += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(grey, 10);
}

} // namespace

// ---- screenshot ----------------------------------------------------------------------------

namespace {

TEST_F(ViewTest, OnlyTheRowsOfTheUpdateRegionArePainted)
{
    for (int i = 0; i < 10; ++i)
        add(nullptr, QString::number(i));
    show();
    QList<PNode> painted;
    tree.OnBeforeItemPaint = [&](TBaseTree *, QPainter *, PNode node, const QRect &, bool &) { painted << node; };
    auto row = [&](int i) {
        const QRect r = tree.GetDisplayRect(rows[i], NoColumn, false);
        return QRect(0, r.top(), tree.viewport()->width(), r.height());
    };
    QImage image(tree.viewport()->size(), QImage::Format_RGB32);
    tree.viewport()->render(&image, row(1).topLeft(), QRegion(row(1)) + row(8));
    EXPECT_EQ(painted, (QList<PNode>{rows[1], rows[8]}));
}

TEST_F(ViewTest, AnEmptyTreeRepaintedInPartsShowsItsMessageOnce)
{
    tree.SetEmptyListMessage(u"没有接收人"_s);
    tree.SetColor(Qt::white);
    show();
    QImage image(tree.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRect strip(0, 100, 200, 40);
    tree.viewport()->render(&image, strip.topLeft(), QRegion(strip));
    int marked = 0;
    for (int x = strip.left(); x <= strip.right(); ++x)
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            marked += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_EQ(marked, 0);
}

TEST(Screenshot, TreeDemo)
{
    TStringTree tree;
    struct Row { QString number, name; int parent; bool checked; };
    const QList<Row> data = {
        {u"通讯录"_s, QString(), -1, true},   {u"13800138000"_s, u"张三"_s, 0, true},
        {u"13912345678"_s, u"李四"_s, 0, true}, {u"13698765432"_s, u"王五（北京分公司市场部）"_s, 0, false},
        {u"客户"_s, QString(), -1, false},     {u"18600001111"_s, u"赵六"_s, 4, false},
        {u"18700002222"_s, u"孙七"_s, 4, true}, {u"手工输入"_s, QString(), -1, false},
    };
    QList<PNode> nodes;
    tree.OnGetText = [&](TCustomStringTree *, PNode n, TColumnIndex c, TVSTTextType, QString &t) {
        const qsizetype i = nodes.indexOf(n);
        if (i >= 0)
            t = c <= 0 ? data[i].number : data[i].name;
    };
    tree.Header().Columns().Add()->SetText(u"号码"_s);
    tree.Header().Columns().Add()->SetText(u"姓名"_s);
    tree.Header().Columns()[0].SetWidth(170);
    tree.Header().Columns()[1].SetWidth(150);
    tree.Header().Columns()[0].SetCheckBox(true);
    tree.Header().Columns()[0].SetCheckState(csMixedNormal);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible, hoHotTrack, hoShowImages});
    tree.Header().SetSortColumn(1);
    tree.Header().SetHeight(22);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    tree.TreeOptions().SetSelectionOptions({toFullRowSelect});
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toShowVertGridLines});
    tree.SetDefaultNodeHeight(20);
    for (const Row &r : data) {
        PNode n = tree.AddChild(r.parent < 0 ? nullptr : nodes[r.parent]);
        nodes << n;
        tree.SetCheckType(n, r.parent < 0 ? ctTriStateCheckBox : ctCheckBox);
    }
    for (int i = 0; i < data.size(); ++i)
        if (data[i].parent >= 0)
            tree.SetCheckState(nodes[i], data[i].checked ? csCheckedNormal : csUncheckedNormal);
    tree.FullExpand();
    tree.resize(360, 240);
    tree.SetFocusedNode(nodes[2]);
    tree.SetSelected(nodes[2], true);
    tree.show();
    tree.activateWindow();
    tree.setFocus();
    vq::test::screenshot(&tree, u"tree-demo"_s);
    EXPECT_TRUE(tree.isVisible());
}

} // namespace

namespace {

// The receiver list as a sending page shows it while it loads: no columns,
// check boxes, a contact image, the notice over the rows.
TEST(Screenshot, TreeReceivers)
{
    TStringTree tree;
    TImageList images;
    QPixmap person(16, 16);
    person.fill(Qt::transparent);
    {
        QPainter p(&person);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x7b, 0xd5));
        p.drawEllipse(QRectF(5, 1, 6, 6));
        p.drawRoundedRect(QRectF(2, 8, 12, 7), 3, 3);
    }
    images.Add(person);
    tree.SetImages(&images);
    const QStringList names = {u"张三 13800138000"_s, u"李四 13912345678"_s, u"王五 13698765432"_s,
                               u"赵六 18600001111"_s, u"孙七 18700002222"_s, u"周八 15011112222"_s};
    QList<PNode> nodes;
    tree.OnGetText = [&](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
        const qsizetype i = nodes.indexOf(n);
        t = i == 0 ? u"全部接收人"_s : names.value(i - 1);
    };
    tree.OnGetImageIndex = [&](TBaseTree *, PNode n, TNtImageKind kind, TColumnIndex, bool &, int &i) {
        if (n->Parent != tree.RootNode() && (kind == ikNormal || kind == ikSelected))
            i = 0;
    };
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    PNode all = tree.AddChild(nullptr);
    nodes << all;
    tree.SetCheckType(all, ctTriStateCheckBox);
    for (int i = 0; i < names.size(); ++i) {
        PNode n = tree.AddChild(all);
        nodes << n;
        tree.SetCheckType(n, ctCheckBox);
        tree.SetCheckState(n, i % 3 == 2 ? csUncheckedNormal : csCheckedNormal);
    }
    tree.FullExpand();
    tree.resize(260, 200);
    tree.SetOverlayNotice(u"正在处理中,请稍等..."_s);
    vq::test::screenshot(&tree, u"tree-receivers"_s);
    EXPECT_FALSE(tree.HeaderWidget()->isVisible());
}

} // namespace
