// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTextBoundaryFinder>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

class StringTreeTest : public ::testing::Test
{
protected:
    StringTreeTest()
    {
        tree.OnGetText = [this](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
            ++asked;
            if (n->Index < texts.size())
                t = texts[n->Index];
        };
        tree.SetRootNodeCount(3);
    }
    QStringList texts{u"张三"_s, u"Li Si"_s};
    int asked = 0;
    TStringTree tree;
};

TEST_F(StringTreeTest, TextsComeFromTheHandlerOrTheDefault)
{
    PNode last = tree.RootNode()->LastChild;
    EXPECT_EQ(tree.Text(tree.RootNode()->FirstChild), u"张三"_s);
    EXPECT_EQ(tree.Text(last), u"Node"_s); // the handler left it alone
    EXPECT_TRUE(last->States.contains(vsInitialized));
    EXPECT_THROW(tree.Text(nullptr), ETreeAssertion);
    QString stored;
    tree.OnNewText = [&](TCustomStringTree *, PNode, TColumnIndex, const QString &t) { stored = t; };
    tree.SetText(last, NoColumn, u"王五"_s);
    EXPECT_EQ(stored, u"王五"_s);
}

TEST_F(StringTreeTest, MainColumnWidthIsCachedUntilInvalidated)
{
    PNode first = tree.RootNode()->FirstChild;
    const int expected = 2 * tree.TextMargin() + QFontMetrics(tree.Font()).horizontalAdvance(u"张三"_s);
    tree.SetRangeX(200);
    THitInfo info;
    tree.GetHitTestInfoAt(40, 5, true, info); // measures through the hit test
    EXPECT_TRUE(info.HitPositions.contains(hiOnItemLabel));
    EXPECT_EQ(int(tree.CachedWidth(first)), expected);
    const int before = asked;
    tree.GetHitTestInfoAt(40, 5, true, info);
    EXPECT_EQ(asked, before); // no new measuring: the width is cached
    tree.InvalidateNode(first);
    EXPECT_EQ(tree.CachedWidth(first), 0u);
    EXPECT_EQ(tree.CachedWidth(tree.RootNode()), 0u);
}

// The "..." rule: the longest prefix that ends between two characters
// (never inside a surrogate pair or before a combining mark), leaves out at
// least the last character and, measured where it stands in the shaped text,
// fits together with the dots; nothing when not even the dots fit.
QString shortenedByRule(const QFontMetrics &fm, const QString &text, int width)
{
    const int dots = fm.horizontalAdvance(u"..."_s);
    if (text.isEmpty() || width <= dots)
        return {};
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0 && end < text.size(); end = characters.toNextBoundary()) {
        if (dots + fm.horizontalAdvance(text, int(end)) > width)
            break;
        fits = end;
    }
    return text.left(fits) + u"..."_s;
}

// Names are measured from a table of character advances or from one shaping
// of the text, and shortened from the same: the widths are those of shaping
// the text, the cuts those of the rule, also for fonts and texts where
// kerning, fallback fonts, surrogate pairs and combining marks come in, and
// with one measurer going from font to font (more fonts than it keeps).
TEST(TextWidths, MeasureAndShortenAsShapingDoes)
{
    const QStringList texts{u"张三丰 13800138000"_s, u"北京市朝阳区分公司（总部）１２３"_s, u"13800138000"_s,
                            u"AVATAR To Wa 张三"_s, u"Li Si"_s, u"王五 Zhang"_s, u""_s, u"𠀋𠀋 surrogates"_s,
                            // Tone marks that sit on the character before, half-width kana and
                            // Hangul beside other characters.
                            u"王〮五〯 1〪2"_s, u"张ｲｲ 1ｲ1、ｲ"_s, u"李ﾡﾢ 2ﾣ"_s,
                            // The receivers' "number(name)", long Latin and mixed names, spaces at the end.
                            u"13800000000(张三)"_s, u"Alexander James Worthington, Regional Sales Director"_s,
                            u"张伟 Zhang Wei (Beijing Vorqline Trading Co., Ltd.) 销售部"_s, u"Li Si  "_s,
                            u"Cafe\u0301 Ame\u0301lie"_s};
    QFont big;
    big.setPointSize(17);
    QFont hei(u"WenQuanYi Micro Hei"_s);
    hei.setPointSize(11);
    // Spacing and stretch that shaping adds to the glyphs' own advances.
    QFont spaced = hei, wordSpaced = hei, narrow = hei;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    wordSpaced.setWordSpacing(3);
    narrow.setStretch(QFont::Condensed);
    QFont bold = big;
    bold.setBold(true);
    TTextWidths widths;
    for (const QString &text : texts) {
        for (const QFont &font : {QFont(), big, hei, spaced, wordSpaced, narrow, bold}) {
            SCOPED_TRACE(text.toStdString() + " in " + font.toString().toStdString());
            const QFontMetrics fm(font);
            EXPECT_EQ(widths.Width(font, text), fm.horizontalAdvance(text));
            for (int width : {0, 5, 12, 20, 33, 47, 60, 90, 121, 160, 250, 400})
                EXPECT_EQ(widths.Ellipsize(font, text, width, 0), shortenedByRule(fm, text, width)) << width;
        }
    }
}

// Inside a ligature a prefix ends where the caret stands, a share of the
// ligature's width: the cut keeps at least what the rule keeps (which counts
// the whole ligature), and what it keeps fits when drawn on its own.
TEST(TextWidths, LigaturesAreCutAtTheCaret)
{
    const QString text = u"office affluent fjord fifty"_s;
    const QFont font;
    const QFontMetrics fm(font);
    TTextWidths widths;
    const int dots = fm.horizontalAdvance(u"..."_s);
    int insideLigatures = 0;
    for (int width = dots + 1; width < fm.horizontalAdvance(text); ++width) {
        SCOPED_TRACE(width);
        const QString cut = widths.Ellipsize(font, text, width, 0);
        ASSERT_TRUE(cut.endsWith(u"..."_s));
        const QString kept = cut.chopped(3);
        EXPECT_TRUE(text.startsWith(kept));
        const qsizetype byRule = shortenedByRule(fm, text, width).size() - 3;
        EXPECT_GE(kept.size(), byRule);
        insideLigatures += kept.size() > byRule;
        EXPECT_LE(dots + fm.horizontalAdvance(kept), width + 1);
    }
    // The font joins "ffi", "ffl", "fj" and "fi": some cuts fall inside them.
    EXPECT_GT(insideLigatures, 0);
}

// Right-to-left scripts, tabs and line breaks are cut by shaping each
// prefix (the caret positions of one layout are no prefix widths there).
TEST(TextWidths, RightToLeftAndControlTextsAreShapedPerPrefix)
{
    const QFont font;
    const QFontMetrics fm(font);
    TTextWidths widths;
    for (const QString &text : {u"שלום עולם Li Si"_s, u"مرحبا بالعالم"_s, u"Li\tSi Wang Wu"_s, u"Li Si\nWang Wu"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(widths.Width(font, text), fm.horizontalAdvance(text));
        for (int width : {12, 33, 60, 90})
            EXPECT_EQ(widths.Ellipsize(font, text, width, 0), treegeom::EllipsizeText(fm, text, width)) << width;
    }
}

// A painted text is drawn from the layout its measuring or its cut made:
// the same pixels as drawText of what is shown (the text or its prefix and
// "..."), in every alignment, with kerning before the dots, fallback fonts
// and a text that overhangs its rectangle.
TEST(TextWidths, DrawingFromTheLayoutPutsThePixelsDrawTextDoes)
{
    const QStringList texts{u"Alexander James Worthington, Regional Sales Director"_s, u"AVATAR To Wa Ty. Yo"_s,
                            u"张伟 Zhang Wei (Beijing Vorqline Trading Co., Ltd.) 销售部"_s,
                            u"北京市朝阳区 Jianguo Road No. 12, 国贸大厦 Tower B"_s, u"13800000000(张三)"_s,
                            u"office affluent fjord fifty"_s, u"Li Si  "_s};
    QFont bold;
    bold.setBold(true);
    QFont hei(u"WenQuanYi Micro Hei"_s);
    hei.setPointSize(11);
    const std::pair<int, const char *> aligns[] = {
        {Qt::AlignLeft, "left"}, {Qt::AlignRight, "right"}, {Qt::AlignHCenter, "centre"}};
    TTextWidths widths;
    QImage reused(420, 24, QImage::Format_RGB32), direct(reused.size(), QImage::Format_RGB32);
    int cutReused = 0;
    for (const QString &text : texts)
        for (const QFont &font : {QFont(), bold, hei})
            for (int room : {40, 75, 130, 400})
                for (const auto &[align, alignName] : aligns)
                    // 14 pixels high: a line of the bigger fonts overhangs it.
                    for (int height : {20, 14}) {
                        SCOPED_TRACE(text.toStdString() + " in " + font.toString().toStdString() + ", room "
                                     + std::to_string(room) + ", " + alignName + ", height " + std::to_string(height));
                        const QRect r(7, 2, room, height);
                        const int flags = align | Qt::AlignVCenter | Qt::TextSingleLine;
                        // As a painted cell: measured, cut when wider than its room, drawn.
                        const bool cut = widths.Width(font, text, room) > room;
                        const QString shown = cut ? widths.Ellipsize(font, text, room, 0) : text;
                        if (shown.isEmpty())
                            continue;
                        reused.fill(Qt::white);
                        direct.fill(Qt::white);
                        QPainter p(&reused);
                        p.setFont(font);
                        const bool drawn = widths.Draw(p, r, flags, text, cut ? shown.size() - 3 : -1);
                        // Every uncut text is drawn from its layout; a cut one
                        // unless it goes through a ligature.
                        if (!cut) {
                            EXPECT_TRUE(drawn);
                        }
                        cutReused += cut && drawn;
                        if (!drawn)
                            continue;
                        p.end();
                        QPainter q(&direct);
                        q.setFont(font);
                        q.drawText(r, flags, shown);
                        q.end();
                        EXPECT_EQ(reused, direct) << shown.toStdString();
                    }
    EXPECT_GT(cutReused, 200);
    // Nothing is drawn for a text that was not laid out, nor in a right-to-left painter.
    QPainter p(&reused);
    EXPECT_FALSE(widths.Draw(p, reused.rect(), Qt::AlignVCenter | Qt::TextSingleLine, u"Not laid out"_s));
    widths.Width(p.font(), texts[0], 100);
    p.setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(widths.Draw(p, reused.rect(), Qt::AlignVCenter | Qt::TextSingleLine, texts[0]));
}

TEST_F(StringTreeTest, IncrementalSearchMatchesTheBeginningInTheSameCase)
{
    PNode second = tree.RootNode()->FirstChild->NextSibling;
    EXPECT_EQ(tree.DoIncrementalSearch(second, u"Li"_s), 0);
    EXPECT_EQ(tree.DoIncrementalSearch(second, u"li"_s), 1);
    EXPECT_EQ(tree.DoIncrementalSearch(second, u"Si"_s), 1);
}

} // namespace
