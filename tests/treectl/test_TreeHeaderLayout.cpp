// SPDX-License-Identifier: GPL-3.0-or-later
// The header button's layout, caption wrapping, colour values, and the
// header's own look (font, style, background, menu) as a caller sets it.
#include "TreeViewFixture.h"

#include <QBuffer>
#include <QMenu>

using namespace vq;
using namespace vq::test;
using namespace vq::treegeom;
using namespace Qt::StringLiterals;

namespace {

// One row of the layout table: the input for ComputeHeaderLayout and the places expected back.
// glyph and sort say whether that part exists, and its position is compared only if it does; an
// empty text rectangle means a header without a caption.
struct LayoutCase {
    const char *name;
    QSize client;
    TTreeAlignment alignment;
    TNtHeaderColumnLayout layout;
    bool glyph, sort, rtl;
    QPoint glyphPos, sortPos;
    QRect text;
};

// A 16-pixel glyph, a 30 × 14 caption and an 8-pixel sort glyph, margin
// and spacing 4.
TEST(HeaderLayout, PartsGoWhereAlignmentLayoutAndReadingOrderPutThem)
{
    // At a height of 20 each part is centred vertically on its own: glyph (20 - 16) / 2 = 2,
    // caption (20 - 14) / 2 = 3, sort glyph (20 - 8) / 2 = 6. From the left, the glyph starts at
    // 4, the caption at 4 + 16 + 4 = 24 and the sort glyph at 24 + 30 + 4 = 58.
    const QSize wide(100, 20);
    // Right alignment counts back from 100 - 4 = 96: sort glyph 88, caption 54, glyph 34. Right to
    // left moves the block to the right and the sort glyph to its left end, 96 - 62 = 34, but the
    // glyph stays left of the caption. With the glyph on top the stack is 16 + 4 + 14 = 34 high
    // and starts at (40 - 34) / 2 = 3. A lone sort glyph is centred, (100 - 8) / 2 = 46, even when
    // left justified. In the narrow header 40 - 4 - 24 = 12 pixels remain for the caption.
    const LayoutCase cases[] = {
        {"glyph left", wide, taLeftJustify, blGlyphLeft, true, false, false, {4, 2}, {}, {24, 3, 30, 14}},
        {"glyph right", wide, taLeftJustify, blGlyphRight, true, false, false, {38, 2}, {}, {4, 3, 30, 14}},
        {"sort right after the caption", wide, taLeftJustify, blGlyphLeft, true, true, false, {4, 2}, {58, 6},
         {24, 3, 30, 14}},
        {"right aligned", wide, taRightJustify, blGlyphLeft, true, true, false, {34, 2}, {88, 6},
         {54, 3, 30, 14}},
        {"centred", wide, taCenter, blGlyphLeft, true, false, false, {25, 2}, {}, {45, 3, 30, 14}},
        {"glyph on top", QSize(100, 40), taLeftJustify, blGlyphTop, true, false, false, {42, 3}, {},
         {4, 23, 30, 14}},
        {"glyph below", QSize(100, 40), taLeftJustify, blGlyphBottom, true, false, false, {42, 21}, {},
         {4, 3, 30, 14}},
        {"right to left mirrors", wide, taLeftJustify, blGlyphLeft, true, true, true, {46, 2}, {34, 6},
         {66, 3, 30, 14}},
        {"only a sort glyph", wide, taLeftJustify, blGlyphLeft, false, true, false, {}, {46, 6}, {}},
        {"narrow: the caption is cut at the margin", QSize(40, 20), taLeftJustify, blGlyphLeft, true, false,
         false, {4, 2}, {}, {24, 3, 12, 14}},
    };
    for (const LayoutCase &c : cases) {
        THeaderLayoutInput in;
        in.Client = c.client;
        in.Alignment = c.alignment;
        in.Layout = c.layout;
        in.RightToLeft = c.rtl;
        if (c.glyph)
            in.Glyph = QSize(16, 16);
        if (c.sort)
            in.SortGlyph = QSize(8, 8);
        // The full caption size goes in even where a narrower rectangle is expected, so it is the
        // layout that has to cut 30 down to 12.
        if (!c.text.isEmpty())
            in.Text = QSize(30, 14);
        const THeaderLayout out = ComputeHeaderLayout(in);
        if (c.glyph) {
            EXPECT_EQ(out.GlyphPos, c.glyphPos) << c.name;
        }
        if (c.sort) {
            EXPECT_EQ(out.SortGlyphPos, c.sortPos) << c.name;
        }
        // Compared in each case: without a caption the bounds must equal a default QRect.
        EXPECT_EQ(out.TextBounds, c.text) << c.name;
    }
}

TEST(HeaderLayout, WrapTextLinesFillsLinesAndCutsLongWords)
{
    QFont font;
    font.setFamily(u"DejaVu Sans Mono"_s);
    font.setPixelSize(10);
    const QFontMetrics fm(font);
    const int ch = fm.horizontalAdvance(u'x');
    // Widths are passed as chars * ch, so the expected breaks hold only if advances add up. With a
    // proportional font the test stops here instead of reporting wrong breaks.
    ASSERT_EQ(fm.horizontalAdvance(u"xxxx"_s), 4 * ch); // a fixed pitch
    struct Case {
        QString text;
        int chars;
        bool rtl;
        QString lines;
    };
    // Left to right fills lines from the start, right to left from the end: five characters hold
    // "aa bb" in the first case and "bb cc" in the second. Long words are cut the same way, so
    // eight letters at three a line leave the short piece first when read right to left.
    const Case cases[] = {
        {u"aa bb cc"_s, 5, false, u"aa bb\ncc"_s},
        {u"aa bb cc"_s, 5, true, u"aa\nbb cc"_s},
        {u"  aa  "_s, 5, false, u"aa"_s},
        {u"abcdefgh ij"_s, 3, false, u"abc\ndef\ngh\nij"_s},
        {u"abcdefgh"_s, 3, true, u"ab\ncde\nfgh"_s},
        {u"abcde"_s, 0, false, u"a\nb\nc\nde"_s}, // a character a line at the least
        {u"ab"_s, 0, false, u"ab"_s},       // two characters are never cut
        {QString(), 5, false, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WrapTextLines(fm, c.text, c.chars * ch, c.rtl), c.lines)
            << c.text.toStdString() << ' ' << c.chars << (c.rtl ? " rtl" : "");
}

TEST(HeaderLayout, ColourValuesAreBgr)
{
    // Red, 0x12, ends up in the lowest byte and blue, 0x56, in the highest of the three. An
    // invalid QColor gives -1, which no packed 24-bit value can equal.
    EXPECT_EQ(ToRGBColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(ToRGBColor(QColor()), -1);
    EXPECT_EQ(ToRGBColor(QColor(Qt::white)), 0xFFFFFF);
}

class HeaderLookTest : public ViewTest
{
protected:
    TVTHeader &header() { return tree.Header(); }
};

TEST_F(HeaderLookTest, FontStyleAndBackgroundTravelInTheStream)
{
    header().Columns().Add()->SetText(u"号码"_s);
    EXPECT_FALSE(header().ParentFont());
    EXPECT_EQ(header().Style(), hsThickButtons);
    QFont font(u"DejaVu Serif"_s);
    font.setPointSize(13);
    font.setBold(true);
    header().SetFont(font);
    header().SetFontColor(QColor(0x10, 0x20, 0x30));
    // The style moves off hsThickButtons, checked above as the starting value, so hsPlates in the
    // copy has to come from the stream.
    header().SetStyle(hsPlates);
    header().SetBackground(QColor(Qt::darkCyan));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    header().SaveToStream(buffer);
    // Saving leaves the buffer's position behind the last byte written; loading has to start at
    // the first.
    buffer.seek(0);
    TStringTree other;
    other.Header().LoadFromStream(buffer);
    const TVTHeader &copy = other.Header();
    EXPECT_EQ(copy.Style(), hsPlates);
    EXPECT_EQ(copy.Background(), QColor(Qt::darkCyan));
    EXPECT_EQ(copy.FontColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(copy.Font().family(), font.family());
    EXPECT_EQ(copy.Font().pointSize(), 13);
    EXPECT_TRUE(copy.Font().bold());
    EXPECT_FALSE(copy.ParentFont());
    // Following the tree's font again.
    header().SetParentFont(true);
    // With ParentFont on, a later change of the tree's font reaches the header by itself: 21
    // points replace 13.
    tree.setFont(QFont(u"DejaVu Sans"_s, 21));
    EXPECT_EQ(header().Font().pointSize(), 21);
    // Giving the header its own font ends the following, with no call to SetParentFont(false).
    header().SetFont(font);
    EXPECT_FALSE(header().ParentFont());
}

TEST_F(HeaderLookTest, AssignCopiesTheHeaderButNotTheHeightLimits)
{
    header().Columns().Add()->SetText(u"a"_s);
    header().Columns().Add()->SetText(u"b"_s);
    header().SetStyle(hsFlatButtons);
    header().SetBackground(QColor(Qt::red));
    header().SetSortColumn(1);
    header().SetOptions(header().Options() + TNtHeaderOptions{hoVisible, hoHotTrack});
    // Set on the source only: the target still reports 10000 at the end.
    header().SetMaxHeight(50);
    // The two headers share this menu by pointer. As a local it dies before the fixture's tree, so
    // that tree's header has to let go of it by itself.
    QMenu menu;
    header().SetPopupMenu(&menu);
    TStringTree other;
    other.Header().Assign(header());
    EXPECT_TRUE(other.Header().Columns().Equals(header().Columns()));
    EXPECT_EQ(other.Header().Style(), hsFlatButtons);
    EXPECT_EQ(other.Header().Background(), QColor(Qt::red));
    EXPECT_EQ(other.Header().SortColumn(), 1);
    EXPECT_EQ(other.Header().Options(), header().Options());
    EXPECT_EQ(other.Header().PopupMenu(), &menu);
    EXPECT_EQ(other.Header().MaxHeight(), 10000);
}

TEST_F(HeaderLookTest, TheHeadersMenuComesFirstAndGoesWithItsWidget)
{
    header().Columns().Add();
    header().SetOptions(header().Options() + TNtHeaderOptions{hoVisible});
    int asked = 0;
    tree.OnGetPopupMenu = [&](TBaseTree *, PNode, TColumnIndex, const QPoint &, bool &, QMenu *&) { ++asked; };
    auto menu = std::make_unique<QMenu>();
    header().SetPopupMenu(menu.get());
    EXPECT_EQ(header().PopupMenu(), menu.get());
    // The header does not own the menu, so it has to notice the menu's end; otherwise PopupMenu
    // would return a dangling pointer.
    menu.reset();
    EXPECT_EQ(header().PopupMenu(), nullptr);
    show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), tree.HeaderWidget()->mapToGlobal(QPoint(10, 5)));
    // sendEvent delivers before it returns, so the counter can be read without running an event
    // loop.
    QCoreApplication::sendEvent(tree.HeaderWidget(), &event);
    EXPECT_EQ(asked, 1); // without a menu of its own the handler is asked
}

// Each style paints its buttons differently; a wrapped caption keeps its
// lines in CaptionText.
TEST_F(HeaderLookTest, StylesPaintDifferentlyAndWrappedCaptionsKeepTheirLines)
{
    TTreeColumn *c = header().Columns().Add();
    // Too narrow for the caption on one line, which forces the ellipsis checked below; the height
    // of 40 set further down leaves room for wrapped lines.
    c->SetWidth(80);
    c->SetText(u"one two three four"_s);
    header().SetOptions(header().Options() + TNtHeaderOptions{hoVisible});
    header().SetHeight(40);
    show();
    QList<QImage> pictures;
    for (TNtHeaderStyle s : {hsThickButtons, hsFlatButtons, hsPlates}) {
        header().SetStyle(s);
        // grab renders the widget at once, so each picture shows the style just set.
        pictures << tree.HeaderWidget()->grab().toImage();
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_TRUE(c->CaptionText().endsWith(u"..."_s));
    c->SetOptions(c->Options() + TNtColumnOptions{coWrapCaption});
    // Painted once more, so that CaptionText is read after the new option has taken effect.
    tree.HeaderWidget()->grab();
    EXPECT_TRUE(c->CaptionText().contains(u'\n'));
    // Joining the lines with spaces gives the caption back, so it was broken only at spaces and
    // nothing was dropped.
    EXPECT_EQ(c->CaptionText().split(u'\n').join(u' '), c->Text());
}

} // namespace
