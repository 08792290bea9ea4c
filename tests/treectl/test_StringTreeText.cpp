// SPDX-License-Identifier: GPL-3.0-or-later
// A string tree's text hooks: measuring in the font OnPaintText sets, the
// measuring and drawing events, the text information of hints.
#include "TreeViewFixture.h"

#include <QPainter>

#include <map>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Checks that the font, colour, size and text which handlers give a string tree reach every place
// that uses them: measuring, cutting to the column, painting, hints, hit tests and exports. The
// tests add nodes through the fixture, install lambdas on the tree's events, and then make calls
// that run those lambdas. Results are read from return values, from what the lambdas recorded, or
// from the pixels of a grabbed picture. Order matters in several tests: a reference width or
// picture has to be taken before the handler that changes it is installed.
TEST_F(ViewTest, WidthsAreMeasuredInTheFontThePaintHandlerSets)
{
    PNode n = add(nullptr, u"13800138000 张三"_s);
    const int plain = tree.CalculateTextWidth(n, texts[0], NoColumn);
    tree.OnPaintText = [](TCustomStringTree *, QPainter *p, PNode, TColumnIndex, TVSTTextType) {
        QFont f = p->font();
        // QFont::pointSize() is -1 for a font sized in pixels, so doubling relies on the tree's
        // font being sized in points.
        f.setPointSize(f.pointSize() * 2);
        p->setFont(f);
    };
    EXPECT_GT(tree.CalculateTextWidth(n, texts[0], NoColumn), plain + 20);
    // The measuring events have the last word on the extent.
    std::vector<PNode> measured;
    // The larger font's handler stays installed, so an exact 100 below also shows that the event's
    // value replaces the measured one instead of being added to it.
    tree.OnMeasureTextWidth = [&](TCustomStringTree *, QPainter *, PNode node, TColumnIndex, const QString &,
                                  int &extent) {
        measured.push_back(node);
        extent = 100;
    };
    tree.OnMeasureTextHeight = [](TCustomStringTree *, QPainter *, PNode, TColumnIndex, const QString &,
                                  int &extent) { extent = 33; };
    // CalculateTextWidth adds the text margin on both sides of the extent, while MeasureText
    // returns the bare extents, here 100 by 33.
    EXPECT_EQ(tree.CalculateTextWidth(n, texts[0], NoColumn), 2 * tree.TextMargin() + 100);
    EXPECT_EQ(tree.MeasureText(n, NoColumn, texts[0]), QSize(100, 33));
    // One entry comes from CalculateTextWidth and one from MeasureText; a repeated or skipped call
    // to the event changes the list.
    EXPECT_EQ(measured, (std::vector<PNode>{n, n}));
}

// A cell paint asks OnPaintText once; the font and colour it sets measure,
// cut and draw the cell's text.
TEST_F(ViewTest, ThePaintHandlerIsAskedOncePerCellAndItsFontAndColourHold)
{
    // At 90 pixels both columns are too narrow for the text, so each cell has to be cut and the
    // cut lengths can be compared.
    tree.Header().Columns().Add()->SetWidth(90);
    tree.Header().Columns().Add()->SetWidth(90);
    for (int i = 0; i < 3; ++i)
        add(nullptr, u"13800138000 Zhang San 张三"_s);
    std::map<std::pair<int, TColumnIndex>, int> asked;
    tree.OnPaintText = [&](TCustomStringTree *, QPainter *p, PNode n, TColumnIndex c, TVSTTextType type) {
        const int row = int(rows.indexOf(n));
        // Other text types may ask for the same cell too; only the normal text counts towards the
        // one call per cell.
        if (type == ttNormal)
            ++asked[{row, c}];
        // Row 1 changes only the colour, so its cut must equal that of row 0; row 2 changes only
        // the font, so its cut must differ.
        if (row == 1)
            p->setPen(Qt::red);
        if (row == 2) {
            QFont f = p->font();
            f.setBold(true);
            f.setPointSize(f.pointSize() + 4);
            p->setFont(f);
        }
    };
    std::map<std::pair<int, TColumnIndex>, QString> drawn;
    // The text arriving here is already cut. The bool is left untouched, so the tree still draws
    // the text itself, which the search for red pixels needs.
    tree.OnDrawText = [&](TCustomStringTree *, QPainter *, PNode n, TColumnIndex c, const QString &text, const QRect &,
                          bool &) { drawn[{int(rows.indexOf(n)), c}] = text; };
    show();
    // Showing the window may have painted already; clearing leaves only the calls made for the
    // picture taken next.
    asked.clear();
    const QImage image = picture();
    // A cell that was never drawn yields an empty string here, which fails the check for the dots
    // instead of passing unnoticed.
    auto shown = [&](int row, TColumnIndex c) { return drawn[std::pair(row, c)]; };
    for (int row = 0; row < 3; ++row)
        for (TColumnIndex c : {0, 1})
            EXPECT_EQ(asked[std::pair(row, c)], 1) << row << " " << c;
    // The larger font cuts the same text shorter.
    for (TColumnIndex c : {0, 1}) {
        EXPECT_TRUE(shown(0, c).endsWith(u"..."_s));
        EXPECT_EQ(shown(0, c), shown(1, c));
        EXPECT_LT(shown(2, c).size(), shown(0, c).size());
    }
    auto reddish = [&](PNode n) {
        const QRect r = tree.GetDisplayRect(n, 0, false);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pure red (255, 0, 0) passes, black fails on red and white fails on green; the
                // margins leave room for the blended edges of smoothed glyphs.
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                    return true;
            }
        return false;
    };
    EXPECT_FALSE(reddish(rows[0]));
    EXPECT_TRUE(reddish(rows[1]));
}

TEST_F(ViewTest, TheDrawTextHandlerMayDrawTheTextItself)
{
    add(nullptr, u"张三"_s);
    add(nullptr, u"李四"_s);
    show();
    // Taken before the handler exists, as the reference for the row that the handler leaves to the
    // tree.
    const QImage before = picture();
    QStringList drawn;
    tree.OnDrawText = [&](TCustomStringTree *, QPainter *p, PNode node, TColumnIndex, const QString &text,
                          const QRect &r, bool &defaultDraw) {
        drawn << text;
        if (node == rows[1]) {
            p->fillRect(r, Qt::red); // its own drawing instead
            defaultDraw = false;
        }
    };
    tree.viewport()->update();
    const QImage after = picture();
    EXPECT_TRUE(drawn.contains(u"张三"_s));
    EXPECT_TRUE(drawn.contains(u"李四"_s));
    const QRect second = tree.GetDisplayRect(rows[1], NoColumn, true);
    // The centre of the text rectangle lies inside the area the handler filled, so red there shows
    // that its drawing took the place of the text.
    EXPECT_EQ(after.pixelColor(second.center()), QColor(Qt::red));
    const QRect first = tree.GetDisplayRect(rows[0], NoColumn, true);
    EXPECT_EQ(after.copy(first), before.copy(first));
}

TEST_F(ViewTest, TextInfoGivesTheCellsFontTextAndCentredRectangle)
{
    PNode n = add(nullptr, u"张三"_s);
    PNode tall = add(nullptr, u"李四"_s);
    // In a row much taller than a line of text, a rectangle that merely copied the row would fail
    // the height check below.
    tree.SetNodeHeight(tall, 40);
    show();
    QFont font;
    QRect r;
    QString text;
    tree.GetTextInfo(n, NoColumn, font, r, text);
    EXPECT_EQ(text, u"张三"_s);
    EXPECT_EQ(font, tree.Font());
    tree.OnPaintText = [](TCustomStringTree *, QPainter *p, PNode, TColumnIndex, TVSTTextType) {
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
    };
    tree.GetTextInfo(tall, NoColumn, font, r, text);
    EXPECT_TRUE(font.bold());
    const QRect row = tree.GetDisplayRect(tall, NoColumn, true);
    EXPECT_EQ(r.height(), QFontMetrics(font).height());
    // An odd remainder cannot be halved: a 17 pixel line in a 40 pixel row leaves 23, split into
    // 11 and 12, so the centres may differ by one.
    EXPECT_LE(std::abs(r.center().y() - row.center().y()), 1);
}

// The exports write the fonts the paint handler gives the cells, the
// header's own font, and announce each header column.
TEST_F(ViewTest, ExportsCarryCellAndHeaderFonts)
{
    tree.Header().Columns().Add()->SetText(u"号码"_s);
    tree.Header().Columns().Add()->SetText(u"备注"_s);
    QFont headerFont(u"DejaVu Serif"_s, 15);
    tree.Header().SetFont(headerFont);
    PNode plain = add(nullptr, u"plain"_s);
    PNode bold = add(nullptr, u"bold"_s);
    tree.OnPaintText = [&](TCustomStringTree *, QPainter *p, PNode n, TColumnIndex, TVSTTextType) {
        if (n == bold) {
            QFont f = p->font();
            f.setBold(true);
            p->setFont(f);
        }
    };
    std::vector<std::pair<TNtExportType, TColumnIndex>> columns;
    // The three handlers write to one list and mark their phase by an offset: column 1 is recorded
    // as 1 before, 21 during and 11 after its export.
    tree.OnBeforeColumnExport = [&](TBaseTree *, TNtExportType t, const TTreeColumn &c) {
        columns.emplace_back(t, c.Index());
    };
    tree.OnColumnExport = [&](TBaseTree *, TNtExportType t, const TTreeColumn &c) {
        columns.emplace_back(t, 20 + c.Index());
    };
    tree.OnAfterColumnExport = [&](TBaseTree *, TNtExportType t, const TTreeColumn &c) {
        columns.emplace_back(t, 10 + c.Index());
    };
    const QByteArray html = tree.ContentToHTML(tstAll);
    EXPECT_TRUE(html.contains(".header{font-family: 'DejaVu Serif'; font-size: 15pt;")) << html.toStdString();
    // Only the bold row's cells carry a style of their own.
    EXPECT_EQ(html.count("font-weight: bold"), 2) << html.toStdString();
    const int boldRow = int(html.indexOf("bold</td>"));
    // Searches backwards from the end of the first bold cell to the nearest style. Lying behind
    // the plain text, that style belongs to the bold row; a missing one gives -1 and fails the
    // comparison.
    const int styled = int(html.lastIndexOf("style=\"font-family", boldRow));
    EXPECT_GT(styled, int(html.indexOf("plain</td>")));
    const QByteArray rtf = tree.ContentToRTF(tstAll);
    // RTF counts font sizes in half points, so 15pt is written as 30.
    EXPECT_TRUE(rtf.contains("\\fs30")) << rtf.toStdString(); // the header font
    // The control word that switches bold off again, so that the weight does not run on into what
    // follows.
    EXPECT_TRUE(rtf.contains("\\b0")) << rtf.toStdString();
    using P = std::pair<TNtExportType, TColumnIndex>;
    // Before, during and after each column, in display order, for each format.
    EXPECT_EQ(columns, (std::vector<P>{{etHTML, 0}, {etHTML, 20}, {etHTML, 10}, {etHTML, 1}, {etHTML, 21},
                                       {etHTML, 11}, {etRTF, 0}, {etRTF, 20}, {etRTF, 10}, {etRTF, 1},
                                       {etRTF, 21}, {etRTF, 11}}));
    (void)plain;
}

// A cell of several lines is wrapped into its column, so it is as wide as
// the column: its text rectangle reaches the column's edge and a click
// anywhere right of the short text is on its label.
TEST_F(ViewTest, AMultiLineCellIsAsWideAsItsColumn)
{
    TTreeColumns &columns = tree.Header().Columns();
    columns.Add()->SetWidth(120);
    columns.Add()->SetWidth(150);
    PNode single = add(nullptr, u"a"_s);
    PNode multi = add(nullptr, u"a"_s);
    // Both nodes have the same text and differ only in this flag, so any difference in width comes
    // from it.
    multi->States.include(vsMultiline);
    show();
    for (TColumnIndex c : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "column " << c);
        // With false as last argument the rectangle is the whole cell, with true only its text.
        const QRect cell = tree.GetDisplayRect(multi, c, false);
        EXPECT_EQ(tree.GetDisplayRect(multi, c, true).right(), cell.right());
        EXPECT_LT(tree.GetDisplayRect(single, c, true).right(), cell.right() - 50);
        for (PNode n : {single, multi}) {
            THitInfo hit;
            // Both rows are probed at the same x, two pixels inside the cell's right edge, far
            // from the single letter. Only the multi-line cell may count that as its label.
            tree.GetHitTestInfoAt(cell.right() - 2, tree.GetDisplayRect(n, c, false).center().y(), true, hit);
            EXPECT_EQ(hit.HitColumn, c);
            EXPECT_EQ(hit.HitPositions.contains(hiOnItemLabel), n == multi);
        }
    }
}

} // namespace
