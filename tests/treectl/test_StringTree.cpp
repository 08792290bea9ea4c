// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <QFontMetrics>
#include <QStringList>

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

// Names are measured and shortened from a table of character advances;
// the results are those of shaping the text, also for fonts and texts
// where kerning or fallback fonts come in.
TEST(TextWidths, MeasureAndShortenAsShapingDoes)
{
    const QStringList texts{u"张三丰 13800138000"_s, u"北京市朝阳区分公司（总部）１２３"_s, u"13800138000"_s,
                            u"AVATAR To Wa 张三"_s, u"Li Si"_s, u"王五 Zhang"_s, u""_s, u"𠀋𠀋 surrogates"_s,
                            // Tone marks that sit on the character before, half-width kana and
                            // Hangul beside other characters.
                            u"王〮五〯 1〪2"_s, u"张ｲｲ 1ｲ1、ｲ"_s, u"李ﾡﾢ 2ﾣ"_s};
    QFont big;
    big.setPointSize(17);
    QFont hei(u"WenQuanYi Micro Hei"_s);
    hei.setPointSize(11);
    // Spacing and stretch that shaping adds to the glyphs' own advances.
    QFont spaced = hei, wordSpaced = hei, narrow = hei;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    wordSpaced.setWordSpacing(3);
    narrow.setStretch(QFont::Condensed);
    for (const QFont &font : {QFont(), big, hei, spaced, wordSpaced, narrow}) {
        TTextWidths widths;
        const QFontMetrics fm(font);
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString() + " in " + font.toString().toStdString());
            EXPECT_EQ(widths.Width(font, text), fm.horizontalAdvance(text));
            for (int width : {0, 5, 12, 20, 33, 47, 60, 90, 121, 160, 400})
                EXPECT_EQ(widths.Ellipsize(font, text, width, 0), treegeom::EllipsizeText(fm, text, width)) << width;
        }
    }
}

TEST_F(StringTreeTest, IncrementalSearchMatchesTheBeginningInTheSameCase)
{
    PNode second = tree.RootNode()->FirstChild->NextSibling;
    EXPECT_EQ(tree.DoIncrementalSearch(second, u"Li"_s), 0);
    EXPECT_EQ(tree.DoIncrementalSearch(second, u"li"_s), 1);
    EXPECT_EQ(tree.DoIncrementalSearch(second, u"Si"_s), 1);
}

} // namespace
