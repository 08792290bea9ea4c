// SPDX-License-Identifier: GPL-3.0-or-later
// The tree as a widget: geometry without pixels, the columns and header,
// painting through grab(), keys and clicks through QTest.
#include "TreeViewFixture.h"

#include <limits>

#include <QBuffer>
#include <QtEndian>
#include <QPainter>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// ---- pure geometry -------------------------------------------------------------------------

TEST(TreeGeometry, ButtonsSitInTheMiddleOfTheirIndentLevel)
{
    // With an 18-pixel indent and a 9-pixel button the free space is 9, so the button starts at
    // 4.5. Level 2 adds one more indent, and 22.5 again rounds to the even 22. With the last
    // argument true the level no longer counts: level 5 lands where level 1 does.
    EXPECT_EQ(treegeom::ButtonX(18, 9, 1, false), 4); // 4.5 rounds to the even 4
    EXPECT_EQ(treegeom::ButtonX(18, 9, 2, false), 22);
    EXPECT_EQ(treegeom::ButtonX(18, 9, 5, true), 4);
}

TEST(TreeGeometry, WheelDistances)
{
    // A full notch is 120 and moves three rows of 18 pixels, which is 54. A partial delta scales
    // and is cut toward zero: 70 * 54 / 120 = 31.5 gives 31, and -70 gives -31. By page, a notch
    // moves the client height of 150.
    struct Case { int delta; bool byPage; int expected; } cases[] = {
        {120, false, 54}, {120, true, 150}, {70, false, 31}, {-70, false, -31}, {-240, false, -108},
    };
    for (const Case &c : cases)
        EXPECT_EQ(treegeom::WheelDistance(c.delta, 150, 3, 18, c.byPage), c.expected) << c.delta;
    // One page per notch when the system says so.
    EXPECT_EQ(treegeom::WheelDistance(120, 150, 0, 18, false), 150);
}

TEST(TreeGeometry, OffsetsStayInsideTheRange)
{
    // An offset is where the top of the content sits relative to the viewport, so it runs from
    // client minus range up to 0. For a range of 500 in a client of 100 that is -400 to 0, and the
    // 10 falls back to 0.
    EXPECT_EQ(treegeom::ClampOffset(10, 500, 100), 0);
    EXPECT_EQ(treegeom::ClampOffset(-450, 500, 100), -400);
    EXPECT_EQ(treegeom::ClampOffset(-50, 80, 100), 0); // everything fits
    // Bringing rows into view: below, above, already shown, centred.
    EXPECT_EQ(treegeom::OffsetToShow(0, 180, 18, 100, false), -98);
    // A row above the view is aligned with the top edge, so the offset becomes minus its top. The
    // case before it aligns the bottom instead: 180 + 18 = 198, and 100 - 198 = -98.
    EXPECT_EQ(treegeom::OffsetToShow(-200, 36, 18, 100, false), -36);
    // At offset -20 the row from 40 to 58 shows at 20 to 38, inside the client of 100, so the
    // offset must not move.
    EXPECT_EQ(treegeom::OffsetToShow(-20, 40, 18, 100, false), -20);
    // Centring puts the middle of the row, 500 + 9 = 509, at the middle of the client, 50.
    EXPECT_EQ(treegeom::OffsetToShow(0, 500, 18, 100, true), 50 - 509);
}

TEST(TreeGeometry, EllipsisKeepsTheLongestPrefixThatFits)
{
    // Widths are measured with the same metrics the function receives, so the expected text does
    // not depend on which default font the machine has.
    const QFontMetrics fm{QFont()};
    const QString text = u"13800138000 张三"_s;
    const QString dots = u"..."_s;
    const int width = fm.horizontalAdvance(u"1380"_s) + fm.horizontalAdvance(dots);
    EXPECT_EQ(treegeom::EllipsizeText(fm, text, width), u"1380..."_s);
    // Room for the dots alone leaves no place for a character of the text, and the result is then
    // empty rather than bare dots.
    EXPECT_EQ(treegeom::EllipsizeText(fm, text, fm.horizontalAdvance(dots)), QString());
    EXPECT_EQ(treegeom::EllipsizeText(fm, QString(), 100), QString());
    EXPECT_EQ(treegeom::EllipsizeText(fm, text, 0), QString());
}

TEST(TreeGeometry, BlendMixesByTheConstantAlpha)
{
    // The first colour is the backdrop and the second is mixed into it, so the argument order
    // matters. Alpha 0 returns the backdrop; 128 out of 256 takes half of the second colour, 200
    // to 100 and 100 to 50.
    EXPECT_EQ(treegeom::BlendConstantAlphaAndColor(qRgb(0, 0, 0), qRgb(255, 255, 255), 0), qRgb(0, 0, 0));
    EXPECT_EQ(treegeom::BlendConstantAlphaAndColor(qRgb(0, 0, 0), qRgb(200, 100, 0), 128), qRgb(100, 50, 0));
}

TEST(TreeGeometry, BlendRectModes)
{
    // Format_ARGB32 is not premultiplied, so the colours given to fill come back from pixel
    // unchanged and can be compared exactly.
    QImage src(4, 2, QImage::Format_ARGB32), dst(4, 2, QImage::Format_ARGB32);
    src.fill(qRgba(200, 100, 0, 128));
    // BlendRect writes into its destination. Refilling it with opaque blue keeps the result of one
    // mode out of the numbers expected from the next.
    auto fresh = [&] {
        dst.fill(qRgba(0, 0, 200, 255));
        return dst;
    };
    fresh();
    treegeom::BlendRect(&src, dst, QRect(0, 0, 4, 2), QPoint(0, 0), treegeom::bmConstantAlpha, 0, 0);
    EXPECT_EQ(dst.pixel(1, 1), qRgba(0, 0, 200, 255)); // alpha 0 leaves the destination
    // The constant alpha counts up to 256, not 255. The copy includes the alpha channel, so the
    // opaque destination takes on the source's 128.
    treegeom::BlendRect(&src, dst, QRect(0, 0, 4, 2), QPoint(0, 0), treegeom::bmConstantAlpha, 256, 0);
    EXPECT_EQ(dst.pixel(1, 1), src.pixel(1, 1)); // alpha 256 copies the source
    fresh();
    treegeom::BlendRect(&src, dst, QRect(0, 0, 2, 1), QPoint(2, 1), treegeom::bmPerPixelAlpha, 0, 0);
    // The source alpha of 128 weighs both sides by a half: red 200 to 100, green 100 to 50, blue
    // 200 to 100. The alpha channel is mixed in the same way, (255 + 128) / 2 = 191.5, cut to 191.
    EXPECT_EQ(dst.pixel(3, 1), qRgba(100, 50, 100, 191));
    EXPECT_EQ(dst.pixel(0, 0), qRgba(0, 0, 200, 255)); // outside the target untouched
    fresh();
    treegeom::BlendRect(&src, dst, QRect(0, 0, 4, 2), QPoint(3, 0), treegeom::bmMasterAlpha, 128, 0);
    // The master alpha scales the pixel alpha: 128 * 128 / 256 = 64, a quarter. Red becomes 50,
    // green 25, blue 200 * 3 / 4 = 150, and alpha 255 - 127 / 4 = 223.25, cut to 223. The target
    // starts at x 3, so one column of the four lands in the image.
    EXPECT_EQ(dst.pixel(3, 0), qRgba(50, 25, 150, 223)); // only the part inside both images
    fresh();
    // The colour is given red first in the low byte: pure red moves only the red channel.
    treegeom::BlendRect(nullptr, dst, QRect(1, 0, 2, 2), QPoint(), treegeom::bmConstantAlphaAndColor, 128,
                        treegeom::ToRGBColor(QColor(255, 0, 0)));
    // Red is 255 * 128 / 256 = 127.5, cut to 127, and blue halves to 100. Unlike the modes with a
    // source image, this one leaves the alpha at 255. Without a source the rectangle itself names
    // the destination area, here columns 1 and 2.
    EXPECT_EQ(dst.pixel(1, 0), qRgba(127, 0, 100, 255));
    EXPECT_EQ(dst.pixel(2, 1), qRgba(127, 0, 100, 255));
    EXPECT_EQ(dst.pixel(0, 0), qRgba(0, 0, 200, 255));
    // A default QRect is empty, so there are no pixels to blend and the call has to return
    // normally.
    EXPECT_NO_FATAL_FAILURE(treegeom::BlendRect(&src, dst, QRect(), QPoint(), treegeom::bmConstantAlpha, 10, 0));
}

// ---- columns and header ---------------------------------------------------------------------

TEST_F(ViewTest, NewColumnsAndTheirEdges)
{
    TTreeColumns &columns = tree.Header().Columns();
    // A new column carries these defaults before anything is set on it, and with it in place the
    // main column is 0. Many position checks further down rely on the width of 50 and the margin
    // of 4.
    TTreeColumn *a = columns.Add();
    EXPECT_EQ(a->Width(), 50);
    EXPECT_EQ(a->MinWidth(), 10);
    EXPECT_EQ(a->MaxWidth(), 10000);
    EXPECT_EQ(a->Margin(), 4);
    EXPECT_EQ(a->Spacing(), 4);
    EXPECT_EQ(tree.MainColumn(), 0);
    TTreeColumn *b = columns.Add();
    TTreeColumn *c = columns.Add();
    b->SetWidth(60);
    c->SetWidth(70);
    // Left edges are running sums of the widths before them: 0, then 50, then 50 + 60 = 110. The
    // total adds the last 70.
    EXPECT_EQ(std::vector<int>({a->Left(), b->Left(), c->Left()}), std::vector<int>({0, 50, 110}));
    EXPECT_EQ(columns.TotalWidth(), 180);
    // A hidden column keeps its index but takes no room, so the column after it moves to the same
    // left edge and the total drops by 60.
    b->SetOptions(b->Options() - TNtColumnOptions{coVisible});
    EXPECT_EQ(std::vector<int>({a->Left(), b->Left(), c->Left()}), std::vector<int>({0, 50, 50}));
    EXPECT_EQ(columns.TotalWidth(), 120);
    EXPECT_EQ(columns.ColumnFromPosition(49, false), 0);
    // Positions 0 to 49 belong to column 0. Position 50 skips the hidden column 1 and finds column
    // 2, and 120 is already one past the last pixel.
    EXPECT_EQ(columns.ColumnFromPosition(50, false), 2);
    EXPECT_EQ(columns.ColumnFromPosition(120, false), InvalidColumn);
    // Limits hold for every width written.
    a->SetWidth(3);
    EXPECT_EQ(a->Width(), 10);
}

TEST_F(ViewTest, HeaderHeightKeepsItsMinimum)
{
    // The 5 is below the lower bound of 10 and is raised to it, not refused.
    tree.Header().SetHeight(5);
    EXPECT_EQ(tree.Header().Height(), 10);
    tree.Header().SetDefaultHeight(30); // height was changed before: only the default moves
    EXPECT_EQ(tree.Header().Height(), 10);
    EXPECT_EQ(tree.Header().DefaultHeight(), 30);
}

TEST_F(ViewTest, ResizeColumnsSpreadsPixelsAndRotatesTheBonus)
{
    TTreeColumns &columns = tree.Header().Columns();
    for (int i = 0; i < 3; ++i)
        columns.Add();
    // Seven pixels over three columns give 2 to each column and leave 1 over, which goes to the
    // first. The return value is the number of pixels really handed out.
    EXPECT_EQ(tree.Header().ResizeColumns(7, 0, 2, {coVisible}), 7);
    EXPECT_EQ(std::vector<int>({columns[0].Width(), columns[1].Width(), columns[2].Width()}),
              std::vector<int>({53, 52, 52}));
    // The second call gives the leftover pixel to the next column, so repeated small resizes do
    // not keep favouring the first: 53 + 2, 52 + 3, 52 + 2.
    EXPECT_EQ(tree.Header().ResizeColumns(7, 0, 2, {coVisible}), 7);
    EXPECT_EQ(std::vector<int>({columns[0].Width(), columns[1].Width(), columns[2].Width()}),
              std::vector<int>({55, 55, 54}));
    // Only the room up to the maximum is given.
    for (int i = 0; i < 3; ++i)
        columns[i].SetMaxWidth(60);
    // The widths are 55, 55 and 54 with a maximum of 60, so 5 + 5 + 6 = 16 of the 100 pixels find
    // room.
    EXPECT_EQ(tree.Header().ResizeColumns(100, 0, 2, {coVisible}), 16);
}

TEST_F(ViewTest, DraggedColumnsLandBeforeOrAfterTheTarget)
{
    TTreeColumns &columns = tree.Header().Columns();
    for (int i = 0; i < 4; ++i)
        columns.Add();
    // The result is the position after the dragged column has left its old place. Taking column 0
    // out of 0 1 2 3 moves column 3 to position 2, so dropping before it gives 2 and dropping
    // after it gives 3. A drag to the left needs no such shift.
    EXPECT_EQ(columns.DropPosition(0, 3, true), 2u);
    EXPECT_EQ(columns.DropPosition(0, 3, false), 3u);
    EXPECT_EQ(columns.DropPosition(3, 0, true), 0u);
    columns[0].SetPosition(columns.DropPosition(0, 3, true));
    EXPECT_EQ(columns.PositionToIndex(), std::vector<TColumnIndex>({1, 2, 0, 3}));
    // Columns 1 and 2 now stand in front, 50 pixels each.
    EXPECT_EQ(columns[0].Left(), 100);
}

TEST_F(ViewTest, AutoSizeAndSpringColumnsFollowTheWidth)
{
    TTreeColumns &columns = tree.Header().Columns();
    for (int i = 0; i < 3; ++i)
        columns.Add();
    // The tree is shown first because the expected widths are computed from the real viewport
    // width.
    show();
    const int client = tree.viewport()->width();
    tree.Header().SetAutoSizeIndex(1);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoAutoResize});
    // The other two columns hold 50 each, and the auto-size column takes what is left of the
    // client width.
    EXPECT_EQ(columns[1].Width(), client - 100);
    EXPECT_EQ(columns.TotalWidth(), client);
    columns[0].SetWidth(80); // the auto-size column gives way
    EXPECT_EQ(columns[1].Width(), client - 130);
    // Auto-resize is switched off before springs are tested; otherwise column 1 would take up the
    // extra width itself.
    tree.Header().SetOptions(tree.Header().Options() - TNtHeaderOptions{hoAutoResize}
                             + TNtHeaderOptions{hoAutoSpring});
    columns[0].SetOptions(columns[0].Options() + TNtColumnOptions{coAutoSpring});
    columns[2].SetOptions(columns[2].Options() + TNtColumnOptions{coAutoSpring});
    tree.Header().UpdateSpringColumns(); // remembers the width
    const int before0 = columns[0].Width(), before2 = columns[2].Width();
    tree.resize(tree.width() + 40, tree.height());
    QApplication::processEvents();
    // The 40 new pixels are shared by the two spring columns, 20 each. Column 1 has no
    // coAutoSpring and takes no part. Pending events run first, so the widths are read after the
    // tree has dealt with its new size.
    EXPECT_EQ(columns[0].Width() + columns[2].Width(), before0 + before2 + 40);
    EXPECT_EQ(columns[0].Width(), before0 + 20);
}

TEST_F(ViewTest, WidthPercentagesHoldWithoutAHeightPercentage)
{
    TTreeColumns &columns = tree.Header().Columns();
    // The column is fixed and starts at the default width of 50, so a width of half the viewport
    // can come only from the percentage.
    columns.Add()->SetOptions(DefaultColumnOptions + TNtColumnOptions{coFixed});
    columns.Add()->SetWidth(80);
    tree.Header().SetMinWidthPercent(50);
    show();
    const int half = tree.viewport()->width() / 2;
    // One pixel of tolerance covers the rounding of the percentage to whole pixels.
    EXPECT_NEAR(columns[0].Width(), half, 1);
    EXPECT_EQ(columns[1].Width(), 80);
    // The minimum is dropped first, since 50 percent could not hold together with a maximum of 20.
    tree.Header().SetMinWidthPercent(0);
    tree.Header().SetMaxWidthPercent(20);
    columns[0].SetWidth(250);
    tree.resize(tree.width() + 10, tree.height());
    QApplication::processEvents();
    EXPECT_LE(columns[0].Width(), tree.viewport()->width() / 5);
    // The lower bound uses the viewport as it was before it grew by 10, so a width limited to a
    // fifth of either size passes.
    EXPECT_GE(columns[0].Width(), (tree.viewport()->width() - 10) / 5);
}

TEST_F(ViewTest, ColumnStreamsRoundTripAndRefuseLies)
{
    TTreeColumns &columns = tree.Header().Columns();
    columns.Add()->SetText(u"号码"_s);
    columns.Add()->SetText(u"姓名"_s);
    columns[1].SetWidth(120);
    // Moving column 1 to the front makes positions differ from indexes, so the round trip shows
    // that texts and widths stay with the index while the order is restored separately.
    columns[1].SetPosition(0);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    tree.Header().SaveToStream(buffer);
    const QByteArray saved = buffer.data();

    TStringTree other;
    QBuffer in;
    in.setData(saved);
    in.open(QIODevice::ReadOnly);
    other.Header().LoadFromStream(in);
    ASSERT_EQ(other.Header().Columns().Count(), 2);
    EXPECT_EQ(other.Header().Columns()[0].Text(), u"号码"_s);
    EXPECT_EQ(other.Header().Columns()[1].Width(), 120);
    EXPECT_EQ(other.Header().Columns().PositionToIndex(), std::vector<TColumnIndex>({1, 0}));

    // A text length far beyond the stream, and every truncation, are refused.
    QByteArray hostile = saved;
    hostile[12] = char(0xFF);
    hostile[13] = char(0xFF);
    hostile[14] = char(0xFF);
    hostile[15] = char(0x0F);
    for (int cut = 0; cut <= saved.size(); cut += 7) {
        QBuffer bad;
        bad.setData(cut == saved.size() ? hostile : saved.left(cut));
        bad.open(QIODevice::ReadOnly);
        // A new tree for each attempt keeps the remains of a load that broke off from influencing
        // the next one.
        TStringTree victim;
        EXPECT_THROW(victim.Header().LoadFromStream(bad), EStreamReadError) << cut;
    }
}

// The header's font comes back from its stream at the size it had, counted
// in pixels or in points; a point size is written as before, a pixel size
// negated; the -1 a pixel font was once written with reads as the default
// size.
TEST_F(ViewTest, TheHeaderFontKeepsItsPixelOrPointSizeThroughTheStream)
{
    struct Case
    {
        // One of the two sizes is non-zero in each case, and a zero in pixels selects the point
        // size.
        int pixels, points;
        bool bold;
        qint32 written;
    };
    const Case cases[] = {{11, 0, false, -11}, {20, 0, true, -20}, {0, 9, false, 9}, {0, 14, true, 14}};
    // The height follows the marker, the version, the empty column list and
    // six header values.
    constexpr int heightAt = 40;
    // Declared outside the loop because the stream of the last case is patched and read again
    // afterwards.
    QByteArray saved;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixels " << c.pixels << " points " << c.points);
        QFont font(u"DejaVu Sans"_s);
        if (c.pixels)
            font.setPixelSize(c.pixels);
        else
            font.setPointSize(c.points);
        font.setBold(c.bold);
        tree.Header().SetFont(font);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        tree.Header().SaveToStream(buffer);
        saved = buffer.data();
        // The height is read straight from the bytes, so the sign convention itself is checked and
        // not just that saving and loading agree.
        EXPECT_EQ(qFromLittleEndian<qint32>(saved.constData() + heightAt), c.written);
        QBuffer in(&saved);
        in.open(QIODevice::ReadOnly);
        TStringTree other;
        other.Header().LoadFromStream(in);
        const QFont loaded = other.Header().Font();
        // QFont::family returns the name that was asked for, so this holds even where the font is
        // not installed.
        EXPECT_EQ(loaded.family(), font.family());
        // QFont reports -1 for the unit that was not used to set the size, which shows that the
        // loaded font kept its unit as well as its number.
        EXPECT_EQ(loaded.pixelSize(), c.pixels ? c.pixels : -1);
        EXPECT_EQ(loaded.pointSize(), c.pixels ? -1 : c.points);
        EXPECT_EQ(loaded.bold(), c.bold);
    }
    // By the rule of negated pixel sizes a -1 would mean a font one pixel high. Here it has to
    // read as no size at all, leaving the default point size of the family.
    qToLittleEndian<qint32>(-1, saved.data() + heightAt);
    QBuffer old(&saved);
    old.open(QIODevice::ReadOnly);
    TStringTree other;
    other.Header().LoadFromStream(old);
    EXPECT_EQ(other.Header().Font().pixelSize(), -1);
    EXPECT_EQ(other.Header().Font().pointSize(), QFont(u"DejaVu Sans"_s).pointSize());
}

TEST_F(ViewTest, ColumnStreamsBoundWidthsAndMargins)
{
    TTreeColumns &columns = tree.Header().Columns();
    for (int i = 0; i < 2; ++i) {
        TTreeColumn *c = columns.Add();
        // The maximum has to be raised before the width is set, or the width would be held at the
        // default maximum of 10000.
        c->SetMaxWidth(std::numeric_limits<int>::max());
        c->SetWidth(std::numeric_limits<int>::max());
        c->SetMargin(std::numeric_limits<int>::max());
        c->SetSpacing(std::numeric_limits<int>::min());
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    tree.Header().SaveToStream(buffer);
    QBuffer in;
    in.setData(buffer.data());
    in.open(QIODevice::ReadOnly);
    TStringTree other;
    other.Header().LoadFromStream(in);
    const TTreeColumns &loaded = other.Header().Columns();
    ASSERT_EQ(loaded.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // Extreme values come out of the stream bounded: widths at 65536, margin and spacing at
        // 1000 in either direction.
        EXPECT_EQ(loaded[i].Width(), 1 << 16) << i;
        EXPECT_EQ(loaded[i].Margin(), 1000) << i;
        EXPECT_EQ(loaded[i].Spacing(), -1000) << i;
    }
    // Two widths near the largest int could not be added without overflow; the bound keeps the
    // total at 131072.
    EXPECT_EQ(loaded.TotalWidth(), 2 << 16);
}

TEST_F(ViewTest, ACaptionClaimingMoreThanTheStreamHoldsIsRefused)
{
    add(nullptr, u"张三"_s);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    tree.SaveToStream(out);
    QByteArray stream = out.data();
    // The caption chunk: type 3, then its size (two bytes per character).
    const QByteArray header = QByteArray::fromHex("0300000004000000");
    // The two characters of the caption take four bytes, which is why the searched header carries
    // a size of 4.
    const qsizetype at = stream.indexOf(header);
    ASSERT_GE(at, 0);
    // Skipping the four bytes of the type leaves the size. The bytes are little-endian, so 00 00
    // 00 40 reads as 0x40000000.
    stream.replace(at + 4, 4, QByteArray::fromHex("00000040")); // 1 GiB
    QBuffer in;
    in.setData(stream);
    in.open(QIODevice::ReadOnly);
    TStringTree other;
    EXPECT_THROW(other.LoadFromStream(in), std::runtime_error); // refused, nothing allocated for it
}

// ---- hit test --------------------------------------------------------------------------------

TEST_F(ViewTest, HitTestTellsEveryPartOfTheRow)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    tree.SetCheckImageKind(ckSystemDefault);
    PNode top = add(nullptr, u"张三"_s);
    // The child gives the top node a button to hit, and later a row whose indentation can be
    // tested.
    add(top, u"child"_s);
    tree.SetCheckType(top, ctCheckBox);
    show();
    TImageList images;
    images.Add(QPixmap(16, 16));
    tree.SetImages(&images);
    // The handler answers index 0 for whatever node and column it is asked about, so the second
    // column added below shows an icon too.
    tree.OnGetImageIndex = [](TBaseTree *, PNode, TNtImageKind, TColumnIndex, bool &, int &i) { i = 0; };
    const int textWidth = tree.CalculateTextWidth(top, u"张三"_s, NoColumn);
    // Indent 18, margin 4, check box 16 with a gap of 2, then icon 16 with a gap of 2: the label
    // starts at 58.
    const int labelStart = 18 + 4 + 16 + 2 + 16 + 2;
    struct Case { int x; THitPositions expected; } cases[] = {
        {2, {hiOnItem, hiOnItemButton}},
        {10, {hiOnItem, hiOnItemButton, hiOnItemButtonExact}},
        {19, {hiOnItem, hiOnItemButton, hiOnItemButtonExact}},
        {24, {hiOnItem, hiOnItemCheckbox}},
        {18 + 4 + 18 + 3, {hiOnItem, hiOnNormalIcon}},
        {labelStart + 1, {hiOnItem, hiOnItemLabel}},
        {labelStart + textWidth + 5, {hiOnItem, hiOnItemRight}},
    };
    for (const Case &c : cases) {
        THitInfo hit;
        tree.GetHitTestInfoAt(c.x, 5, true, hit);
        EXPECT_EQ(hit.HitNode, top) << c.x;
        EXPECT_EQ(hit.HitPositions, c.expected) << c.x;
        EXPECT_EQ(hit.HitColumn, NoColumn);
    }
    // Left of a child's button lies only indentation.
    tree.SetExpanded(top, true);
    THitInfo indent;
    // The second row starts at 18, and a child's own button level starts at x 18 as well, so x 10
    // falls in its parent's level.
    tree.GetHitTestInfoAt(10, 18 + 5, true, indent);
    EXPECT_EQ(indent.HitNode, top->FirstChild);
    EXPECT_EQ(indent.HitPositions, THitPositions(hiOnItem));
    THitInfo below;
    tree.GetHitTestInfoAt(10, 150, true, below);
    EXPECT_EQ(below.HitNode, nullptr);
    EXPECT_TRUE(below.HitPositions.contains(hiNowhere));

    // With columns the hit names the column and measures inside it.
    tree.Header().Columns().Add();
    tree.Header().Columns().Add()->SetWidth(100);
    THitInfo second;
    tree.GetHitTestInfoAt(60, 5, true, second); // margin and image of column 1, no indent there
    EXPECT_EQ(second.HitColumn, 1);
    EXPECT_EQ(second.HitPositions, (THitPositions{hiOnItem, hiOnNormalIcon}));
    // Column 1 starts at 50, so 80 lies 30 pixels inside it, past margin 4, icon 16 and gap 2. The
    // earlier 60 lies 10 inside, on the icon. The columns end at 150, which puts 200 outside.
    tree.GetHitTestInfoAt(80, 5, true, second);
    EXPECT_EQ(second.HitPositions, (THitPositions{hiOnItem, hiOnItemLabel}));
    THitInfo outside;
    tree.GetHitTestInfoAt(200, 5, true, outside);
    EXPECT_EQ(outside.HitColumn, InvalidColumn);
    EXPECT_TRUE(outside.HitPositions.contains(hiNowhere));
}

// ---- display rectangles ------------------------------------------------------------------

TEST_F(ViewTest, DisplayRectanglesFollowScrollingAndCollapsing)
{
    PNode a = add(nullptr, u"a"_s);
    PNode child = add(a, u"child"_s);
    for (int i = 0; i < 20; ++i)
        add(nullptr, QString::number(i));
    show();
    // The rows list follows the order of adding, so rows[2] is the node after the child. While the
    // parent is collapsed it is the second visible row, at y 18.
    EXPECT_EQ(tree.GetDisplayRect(rows[2], NoColumn, false), QRect(0, 18, tree.viewport()->width(), 18));
    EXPECT_FALSE(tree.GetDisplayRect(child, NoColumn, false).isValid()); // collapsed parent
    tree.SetExpanded(a, true);
    const QRect text = tree.GetDisplayRect(child, NoColumn, true);
    // A child stands two indents in, plus the margin: 36 + 4 = 40.
    EXPECT_EQ(text.left(), 2 * 18 + 4);
    EXPECT_EQ(text.width(), tree.CalculateTextWidth(child, u"child"_s, NoColumn));
    tree.SetOffsetY(-30);
    EXPECT_EQ(tree.OffsetY(), -30);
    EXPECT_EQ(tree.GetDisplayRect(child, NoColumn, false).top(), 18 - 30);
    // At -30 the first row covers -30 to -12 and lies wholly above the view, so the child, from
    // -12 to 6, is the topmost node still showing.
    EXPECT_EQ(tree.TopNode(), child);
    tree.SetOffsetY(-100000);
    // An offset far beyond the end stops where the last row meets the bottom edge.
    EXPECT_EQ(tree.OffsetY(), tree.viewport()->height() - tree.RangeY());
    tree.ScrollIntoView(a, false);
    EXPECT_EQ(tree.OffsetY(), 0);
}

TEST_F(ViewTest, DisplayRectangleCases)
{
    PNode first = add(nullptr, u"first"_s);
    PNode hidden = add(first, u"hidden"_s);
    for (int i = 0; i < 30; ++i)
        add(nullptr, QString::number(i));
    show();
    tree.SetOffsetY(-40);
    // A row scrolled out of view still has a rectangle, with a negative top. The node under the
    // collapsed parent below gets a null one instead.
    EXPECT_EQ(tree.GetDisplayRect(first, NoColumn, false).top(), -40);
    const int textWidth = tree.CalculateTextWidth(first, u"first"_s, NoColumn);
    const QRect clipped = tree.GetDisplayRect(first, NoColumn, true);
    const QRect unclipped = tree.GetDisplayRect(first, NoColumn, true, true);
    EXPECT_EQ(clipped.left(), 22);
    EXPECT_EQ(clipped.width(), textWidth);
    EXPECT_EQ(unclipped.left(), 22);
    // Both text rectangles start at indent 18 plus margin 4, but the unclipped one comes out a
    // pixel narrower than the measured text.
    EXPECT_EQ(unclipped.width(), textWidth - 1);
    EXPECT_TRUE(tree.GetDisplayRect(hidden, NoColumn, false).isNull());
    EXPECT_THROW(tree.GetDisplayRect(nullptr, NoColumn, false), ETreeAssertion);
    EXPECT_THROW(tree.GetDisplayRect(tree.RootNode(), NoColumn, false), ETreeAssertion);
    // A content margin from the handler shrinks the text rectangle.
    tree.OnBeforeCellPaint = [](TBaseTree *, QPainter *, PNode, TColumnIndex, TNtCellPaintMode mode,
                                const QRect &, QRect &content) {
        // The same handler can be called in other paint modes, so it changes the rectangle just
        // for the margin query. Its 10 pixels move the left edge from 22 to 32.
        if (mode == cpmGetContentMargin)
            content.adjust(10, 0, 0, 0);
    };
    EXPECT_EQ(tree.GetDisplayRect(first, NoColumn, true, false, true).left(), 32);
    // In a column the cell bounds hold, one pixel short of the right edge.
    tree.Header().Columns().Add()->SetWidth(100);
    tree.Header().Columns().Add()->SetWidth(80);
    const QRect cell = tree.GetDisplayRect(first, 1, false);
    EXPECT_EQ(cell.left(), 100);
    // The column spans 100 to 180. QRect::right is the last pixel inside, so adding 1 gives the
    // outer edge, 179.
    EXPECT_EQ(cell.right() + 1, 179);
    EXPECT_EQ(tree.GetDisplayRect(first, 1, true).left(), 104); // no indent outside the main column
}

// ---- keyboard and mouse ----------------------------------------------------------------------

TEST_F(ViewTest, ShiftDownExtendsTheRangeAndShiftUpShrinksIt)
{
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    for (int i = 0; i < 5; ++i)
        add(nullptr, QString::number(i));
    show();
    // The focus and the selection both start on rows[1], which becomes the fixed end of the range;
    // the Shift keys move the other end.
    tree.SetFocusedNode(rows[1]);
    tree.SetSelected(rows[1], true);
    QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(tree.SelectedCount(), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(tree.Selected(rows[i])) << i;
    EXPECT_EQ(tree.FocusedNode(), rows[3]);
    // Going back up moves the free end to rows[2] and drops rows[3] from the selection. The plain
    // Down that follows starts there, so it selects rows[3] alone.
    QTest::keyClick(&tree, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(tree.SelectedCount(), 2);
    EXPECT_FALSE(tree.Selected(rows[3]));
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.SelectedCount(), 1);
    EXPECT_TRUE(tree.Selected(rows[3]));
}

TEST_F(ViewTest, LeftCollapsesThenMovesToTheParentAndRightExpands)
{
    PNode parent = add(nullptr, u"p"_s);
    PNode child = add(parent, u"c"_s);
    // The grandchild makes the child expandable; without it Right and the first Left would have
    // nothing to open or close.
    add(child, u"g"_s);
    show();
    tree.SetExpanded(parent, true);
    tree.SetFocusedNode(child);
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_TRUE(tree.Expanded(child));
    QTest::keyClick(&tree, Qt::Key_Left);
    EXPECT_FALSE(tree.Expanded(child));
    EXPECT_EQ(tree.FocusedNode(), child);
    QTest::keyClick(&tree, Qt::Key_Left);
    EXPECT_EQ(tree.FocusedNode(), parent);
    EXPECT_TRUE(tree.Selected(parent));
    // Down on the last visible node keeps the focus.
    QTest::keyClick(&tree, Qt::Key_End);
    PNode last = tree.FocusedNode();
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.FocusedNode(), last);
}

TEST_F(ViewTest, SpaceChecksOnReleaseOnlyWhenTheFocusStayed)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    PNode a = add(nullptr, u"a"_s);
    PNode b = add(nullptr, u"b"_s);
    tree.SetCheckType(a, ctCheckBox);
    tree.SetCheckType(b, ctCheckBox);
    show();
    tree.SetFocusedNode(a);
    // Press and release are sent apart because the press just marks the box as pressed, and the
    // state changes on release.
    QTest::keyPress(&tree, Qt::Key_Space);
    EXPECT_EQ(a->CheckState, csUncheckedPressed);
    QTest::keyRelease(&tree, Qt::Key_Space);
    EXPECT_EQ(a->CheckState, csCheckedNormal);
    // Moving away before the release drops the pending check.
    QTest::keyPress(&tree, Qt::Key_Space);
    // Down arrives while Space is still held. The old node returns to its state before the press,
    // and the release must not check the newly focused node either.
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyRelease(&tree, Qt::Key_Space);
    EXPECT_EQ(a->CheckState, csCheckedNormal);
    EXPECT_EQ(b->CheckState, csUncheckedNormal);
}

TEST_F(ViewTest, IncrementalSearchNarrowsWithARepeatedLetter)
{
    tree.SetIncrementalSearch(isAll);
    for (const QString &t : {u"ba"_s, u"bb"_s, u"bc"_s})
        add(nullptr, t);
    show();
    tree.SetFocusedNode(rows[0]);
    QTest::keyClicks(&tree, u"b"_s);
    // The first letter moves on from the focused "ba" to the next match. With the second letter
    // the buffer is "bb", which the focused row already matches, so the focus stays.
    EXPECT_EQ(tree.FocusedNode(), rows[1]);
    QTest::keyClicks(&tree, u"b"_s);
    EXPECT_EQ(tree.FocusedNode(), rows[1]);
    EXPECT_EQ(tree.SearchBuffer(), u"bb"_s);
    EXPECT_TRUE(tree.TreeStates().contains(tsIncrementalSearching));
    // Backspace shortens the buffer and searches backwards from there.
    QTest::keyClicks(&tree, u"c"_s);
    EXPECT_EQ(tree.SearchBuffer(), u"bb"_s); // "bbc" matches nothing: the buffer stays
    QTest::keyClick(&tree, Qt::Key_Backspace);
    EXPECT_EQ(tree.SearchBuffer(), u"b"_s);
    EXPECT_EQ(tree.FocusedNode(), rows[0]); // backwards from bb, the first with "b"
    // The time-out ends the search and empties the buffer.
    tree.SetIncrementalSearchTimeout(10);
    QTest::keyClicks(&tree, u"c"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.TreeStates().contains(tsIncrementalSearching); }));
    EXPECT_TRUE(tree.SearchBuffer().isEmpty());
}

TEST_F(ViewTest, ClicksSelectOnTheLabelButNotInTheIndent)
{
    PNode parent = add(nullptr, u"parent"_s);
    PNode child = add(parent, u"child"_s);
    show();
    tree.SetExpanded(parent, true);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(10, 18 + 9)); // indent of the child
    EXPECT_EQ(tree.SelectedCount(), 0);
    // Two indents and the margin reach x 40, so this click falls 6 pixels into the child's label,
    // at half the height of the second row.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(2 * 18 + 4 + 6, 18 + 9));
    EXPECT_TRUE(tree.Selected(child));
    EXPECT_EQ(tree.FocusedNode(), child);
    // A press on the button toggles without moving the focus.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(8, 9));
    EXPECT_FALSE(tree.Expanded(parent));
    int clicks = 0;
    tree.OnNodeClick = [&](TBaseTree *, const THitInfo &) { ++clicks; };
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(40, 9));
    EXPECT_EQ(clicks, 1);
}

// The right and middle buttons click a row only when the options let them
// select; otherwise their release does nothing to the rows.
TEST_F(ViewTest, RightAndMiddleReleasesClickOnlyWhenTheySelect)
{
    add(nullptr, u"a"_s);
    show();
    struct Case {
        Qt::MouseButton button;
        TNtSelectionOptions options;
        int clicks;
    };
    const Case cases[] = {
        {Qt::RightButton, {}, 0},
        {Qt::RightButton, {toRightClickSelect}, 1},
        {Qt::MiddleButton, {}, 0},
        {Qt::MiddleButton, {toMiddleClickSelect}, 1},
        {Qt::MiddleButton, {toRightClickSelect}, 0},
    };
    for (const Case &c : cases) {
        // The whole option set is replaced, so nothing carries over from the case before. The
        // counter and the handler are made anew too, since the handler refers to this round's
        // counter.
        tree.TreeOptions().SetSelectionOptions(c.options);
        int clicks = 0;
        tree.OnNodeClick = [&](TBaseTree *, const THitInfo &) { ++clicks; };
        QTest::mouseClick(tree.viewport(), c.button, {}, QPoint(40, 9));
        EXPECT_EQ(clicks, c.clicks) << int(c.button) << ' ' << c.options.value();
    }
}

TEST_F(ViewTest, CheckClickNeedsTheReleaseOnTheSameRow)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    PNode a = add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    tree.SetCheckType(a, ctCheckBox);
    show();
    // The check box of a top-level row starts after indent 18 and margin 4; 5 more pixels lie well
    // inside it.
    const QPoint box(18 + 4 + 5, 9);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(a->CheckState, csCheckedNormal);
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, box);
    // The release keeps the same x but falls on the second row. The box was checked by the click
    // before, so an unwanted toggle would show as unchecked.
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(box.x(), 18 + 9));
    EXPECT_EQ(a->CheckState, csCheckedNormal);
}

TEST_F(ViewTest, WheelScrollsByLinesOrPages)
{
    for (int i = 0; i < 100; ++i)
        add(nullptr, QString::number(i));
    show();
    // The event carries an angle delta and no pixel delta, and sendEvent delivers it at once, so
    // the offset can be read right after the call.
    auto wheel = [&](int delta, Qt::KeyboardModifiers m) {
        QWheelEvent e(QPointF(50, 50), tree.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, m, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree.viewport(), &e);
    };
    wheel(-120, {});
    EXPECT_EQ(tree.OffsetY(), -54);
    wheel(-70, {});
    EXPECT_EQ(tree.OffsetY(), -54 - 31);
    // With Ctrl a notch moves by a page. The view stands 85 pixels down, less than a page, so the
    // offset stops at 0.
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(tree.OffsetY(), 0);
}

TEST_F(ViewTest, HeaderClickSortsAndShowsTheMark)
{
    tree.Header().Columns().Add()->SetText(u"号码"_s);
    tree.Header().Columns().Add()->SetText(u"姓名"_s);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible, hoHeaderClickAutoSort});
    show();
    QWidget *header = tree.HeaderWidget();
    ASSERT_TRUE(header->isVisible());
    EXPECT_EQ(header->height(), 17);
    // With default widths of 50, x 70 falls on the second column. A first click makes it the sort
    // column, ascending; a further click on the same column turns the direction round.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(70, 8));
    EXPECT_EQ(tree.Header().SortColumn(), 1);
    EXPECT_EQ(tree.Header().SortDirection(), sdAscending);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(70, 8));
    EXPECT_EQ(tree.Header().SortDirection(), sdDescending);
}

TEST_F(ViewTest, WithAutoSortTheSortColumnSortsTheTree)
{
    tree.Header().Columns().Add();
    tree.Header().Columns().Add();
    for (const QString &t : {u"b"_s, u"c"_s, u"a"_s})
        add(nullptr, t);
    // Sorting moves the nodes but not the entries of rows and texts, so looking a node up in rows
    // still finds its text.
    tree.OnCompareNodes = [this](TBaseTree *, PNode a, PNode b, TColumnIndex, int &r) {
        r = texts[rows.indexOf(a)].compare(texts[rows.indexOf(b)]);
    };
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + TNtAutoOptions{toAutoSort});
    // No sort is asked for explicitly: with toAutoSort, setting the sort column or its direction
    // reorders the tree at once.
    tree.Header().SetSortColumn(1);
    EXPECT_EQ(tree.Text(tree.RootNode()->FirstChild), u"a"_s);
    tree.Header().SetSortDirection(sdDescending);
    EXPECT_EQ(tree.Text(tree.RootNode()->FirstChild), u"c"_s);
    tree.Header().SetSortColumn(7); // beyond the columns: the last one
    EXPECT_EQ(tree.Header().SortColumn(), 1);
}

// ---- exports --------------------------------------------------------------------------------

TEST_F(ViewTest, ExportsKeepNodeTextAsText)
{
    tree.Header().Columns().Add()->SetText(u"号码"_s);
    tree.Header().Columns().Add()->SetText(u"备注"_s);
    // The text holds markup characters, quotes and a tab, so it would break each format that
    // passed it through unescaped.
    add(nullptr, u"<b>&\"x\"\t"_s);
    const QByteArray html = tree.ContentToHTML(tstAll);
    EXPECT_TRUE(html.contains("&lt;b&gt;&amp;&quot;x&quot;")) << html.toStdString();
    EXPECT_FALSE(html.contains("<b>&"));
    const QByteArray rtf = tree.ContentToRTF(tstAll);
    // The character is U+53F7, 21495 in decimal, and the question mark after it, written as hex
    // 3f, is what readers without Unicode support show. Escapes like this keep the whole output in
    // seven bits, as the loop checks.
    EXPECT_TRUE(rtf.contains("\\u21495\\'3f")); // 号
    for (char c : rtf)
        EXPECT_LT(uchar(c), 128u);
    const QString unicode = tree.ContentToUnicode(tstAll, u"\t"_s);
    // The tab inside the text is also the separator, so the field is put in quotes and its own
    // quotes are doubled.
    EXPECT_TRUE(unicode.contains(u"\"<b>&\"\"x\"\"\t\""_s)) << unicode.toStdString();
    const QString text = tree.ContentToText(tstAll, u","_s);
    EXPECT_TRUE(text.startsWith(u"号码,备注\r\n"_s)) << text.toStdString();
}

TEST_F(ViewTest, PlainTextIndentsByLevel)
{
    PNode top = add(nullptr, u"top"_s);
    PNode mid = add(top, u"mid"_s);
    add(mid, u"leaf"_s);
    // Each level adds one tab, so the leaf on the third level gets two. No node has been expanded,
    // yet tstAll still brings the children along.
    EXPECT_EQ(tree.ContentToText(tstAll, u"\t"_s), u"top\r\n\tmid\r\n\t\tleaf\r\n"_s);
}

} // namespace
