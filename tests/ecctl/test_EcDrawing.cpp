// SPDX-License-Identifier: GPL-3.0-or-later
// Colour arithmetic, borders and gradients, checked on the pixels they paint.
#include "EcBorders.h"
#include "EcGrafx.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

using namespace vq::ec;

namespace {

// The alpha byte is FF because at() forces the same value on what it reads, and the two are
// compared directly.
constexpr QRgb canvasColor = 0xFF123456;

// A canvas of one known colour, so every pixel a routine touches shows.
struct Canvas {
    QImage img;
    explicit Canvas(int w = 20, int h = 20) : img(w, h, QImage::Format_RGB32) { img.fill(canvasColor); }
    // The painter lives just for this call. It has ended by the time paint() returns, so the image
    // can be read straight afterwards, and whatever the callback returns, often the inner
    // rectangle, is passed on.
    template <typename F>
    auto paint(F f)
    {
        QPainter p(&img);
        return f(p);
    }
    // Format_RGB32 does not use its alpha byte, so it is set to FF on both sides of a comparison,
    // here and in of().
    QRgb at(int x, int y) const { return img.pixel(x, y) | 0xFF000000; }
    QRgb of(TColor c) const { return toQColor(c).rgb() | 0xFF000000; }
    // Counts pixels that differ from the canvas colour. Something painted in exactly that colour
    // would go uncounted, so tests should draw in other colours.
    int touched() const
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += at(x, y) != canvasColor;
        return n;
    }
};

QSet<QRgb> colorsOf(const QImage &img)
{
    QSet<QRgb> s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            s.insert(img.pixel(x, y));
    return s;
}

} // namespace

TEST(EcColors, SplitAndJoinHsl)
{
    struct Case {
        TColor color;
        int h, s, l;
    };
    // Hue, saturation and luminance run on a scale of 240, not 255 or 360. Blue, two thirds round
    // the circle, has hue 160, and grey 128 has luminance 128 * 240 / 255, cut to 120.
    for (const Case &c : {Case{clWhite, 0, 0, 240}, Case{rgbColor(255, 0, 0), 0, 240, 120},
                          Case{rgbColor(0, 0, 255), 160, 240, 120}, Case{clBlack, 0, 0, 0},
                          Case{rgbColor(128, 128, 128), 0, 0, 120}}) {
        std::uint8_t h, s, l;
        SplitColorHsl(c.color, h, s, l);
        EXPECT_EQ(h, c.h) << std::hex << c.color;
        EXPECT_EQ(s, c.s) << std::hex << c.color;
        EXPECT_EQ(l, c.l) << std::hex << c.color;
    }
    // Joining is not an exact inverse of splitting. Blue splits to hue 160, but 160 / 239 * 6 is
    // about 4.017, and the 0.017 past pure blue times 255 gives the red of 4 expected below.
    EXPECT_EQ(JoinColorHsl(0, 0, 240), clWhite);
    // Hue is divided by 239: "blue" keeps a trace of red.
    EXPECT_EQ(JoinColorHsl(160, 240, 120), rgbColor(4, 0, 255));
    EXPECT_EQ(JoinColorHsl(0, 240, 120), rgbColor(255, 0, 0));
    EXPECT_EQ(JoinColorHsl(0, 0, 0), clBlack);
}

TEST(EcColors, LuminanceShifts)
{
    // Luminance 230 + 20 asks for 250, above the scale: white for a grey.
    const TColor light = JoinColorHsl(0, 0, 230);
    EXPECT_EQ(LightenByLum(light, 20), clWhite);
    // The luminance stops at 0 instead of wrapping round: this grey has far less than the 100
    // being taken away.
    EXPECT_EQ(DarkenByLum(rgbColor(10, 10, 10), 100), clBlack);
    // White is 240, less 120 leaves 120, and 120 / 240 * 255 = 127.5 is rounded up to 128.
    EXPECT_EQ(DarkenByLum(clWhite, 120), rgbColor(128, 128, 128));
    // Zero leaves even a system colour unresolved.
    EXPECT_EQ(ShiftLum(clBtnFace, 0), clBtnFace);
    // The sign picks the direction: a negative shift equals darkening by its absolute value, a
    // positive one equals lightening.
    EXPECT_EQ(ShiftLum(clWhite, -120), DarkenByLum(clWhite, 120));
    EXPECT_EQ(ShiftLum(clBlack, 120), LightenByLum(clBlack, 120));
    EXPECT_TRUE(ColorsNear(clBlack, rgbColor(20, 20, 20)));
    EXPECT_FALSE(ColorsNear(clBlack, clWhite));
    // Red and blue both have luminance 120, so nearness cannot be judged by luminance alone.
    EXPECT_FALSE(ColorsNear(rgbColor(255, 0, 0), rgbColor(0, 0, 255)));
}

TEST(EcColors, SchemeAndPlatformFacts)
{
    // The scheme name is matched without regard to case. The ordinary scheme and an empty name
    // both give 0.
    EXPECT_EQ(DetectXPScheme(QStringLiteral("metallic")), 2);
    EXPECT_EQ(DetectXPScheme(QStringLiteral("MeTaLlIc")), 2);
    EXPECT_EQ(DetectXPScheme(QStringLiteral("HomeStead")), 1);
    EXPECT_EQ(DetectXPScheme(QStringLiteral("NormalColor")), 0);
    EXPECT_EQ(DetectXPScheme(QString()), 0);
    // The first member separates the two Windows families, and the levels are not one rising
    // ladder across them. The last system fails level 1 yet passes level 2, while level 5 needs
    // 5.1 and refuses 5.0.
    const TPlatformVersion nt51{true, 5, 1}, nt50{true, 5, 0}, nt60{true, 6, 0}, win98{false, 4, 10};
    EXPECT_TRUE(WindowsLevelAtLeast(5, nt51));
    EXPECT_FALSE(WindowsLevelAtLeast(5, nt50));
    EXPECT_TRUE(WindowsLevelAtLeast(7, nt60));
    EXPECT_FALSE(WindowsLevelAtLeast(8, nt60));
    EXPECT_FALSE(WindowsLevelAtLeast(1, win98));
    EXPECT_TRUE(WindowsLevelAtLeast(2, win98));
    EXPECT_FALSE(WindowsLevelAtLeast(9, nt60));
    EXPECT_EQ(FirstNonBlankChar(QStringLiteral("   -5")), QLatin1Char('-'));
    // Text of blanks alone has no character to return, so the null character stands for "none".
    EXPECT_EQ(FirstNonBlankChar(QStringLiteral("   ")), QChar(0));
    EXPECT_EQ(LastChar(QStringLiteral("ab")), QLatin1Char('b'));
}

TEST(EcColors, TrueColorDisplayByDepth)
{
    // The limit lies between 8 and 15 bits, which agrees with the "more than 8" used for the real
    // screen below.
    for (const auto &[depth, full] : {std::pair{1, false}, {4, false}, {8, false}, {15, true}, {16, true},
                                      {24, true}, {32, true}})
        EXPECT_EQ(HasTrueColorDisplay(depth), full) << depth << " bits";
    // Asserted because the next line dereferences the screen.
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(HasTrueColorDisplay(), QGuiApplication::primaryScreen()->depth() > 8);
}

TEST(EcFonts, RotatedFontKeepsTheStyle)
{
    struct Case {
        const char *what;
        QFont font;
        int angle;
    };
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(13);
    bold.setBold(true);
    QFont decorated(QStringLiteral("DejaVu Sans"));
    decorated.setPointSize(9);
    decorated.setItalic(true);
    decorated.setUnderline(true);
    decorated.setStrikeOut(true);
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setPixelSize(11);
    fixed.setFixedPitch(true);
    QFont semibold(QStringLiteral("DejaVu Sans"));
    semibold.setWeight(QFont::DemiBold); // neither bold nor normal: normal
    for (const Case &c : {Case{"bold, by pixels", bold, 90}, Case{"decorated, by points", decorated, -45},
                          Case{"fixed pitch", fixed, 0}, Case{"demi-bold", semibold, 270}}) {
        SCOPED_TRACE(c.what);
        const TRotatedFont r = CreateRotatedFont(c.font, c.angle);
        // The escapement is kept in tenths of a degree with its sign, so -45 becomes -450.
        EXPECT_EQ(r.escapement, c.angle * 10);
        EXPECT_EQ(r.font.family(), c.font.family());
        EXPECT_EQ(r.font.pixelSize(), c.font.pixelSize());
        // QFont reports a pixel size of -1 when the size was set in points, so the point size is
        // compared just in that case.
        if (c.font.pixelSize() <= 0) {
            EXPECT_EQ(r.font.pointSizeF(), c.font.pointSizeF());
        }
        // The weight comes out as one of two values, chosen by QFont::bold(). That is true for
        // weights above Medium, so the demi-bold case expects Bold.
        EXPECT_EQ(r.font.weight(), c.font.bold() ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(r.font.italic(), c.font.italic());
        EXPECT_EQ(r.font.underline(), c.font.underline());
        EXPECT_EQ(r.font.strikeOut(), c.font.strikeOut());
        EXPECT_EQ(r.font.fixedPitch(), c.font.fixedPitch());
    }
}

TEST(EcFonts, RotatedTextRunsUpwardsFromItsOrigin)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    Canvas c(60, 160);
    // Placed near the bottom of the tall canvas, because text turned by 90 degrees needs its room
    // above the origin.
    const QPoint origin(40, 150);
    c.paint([&](QPainter &p) {
        p.setPen(Qt::white);
        DrawRotatedText(p, CreateRotatedFont(font, 90), origin, QStringLiteral("WWWWWW"));
    });
    // Starts as a null rectangle and grows by one pixel at a time into the bounding box of the
    // ink. United with a null rectangle, the first pixel gives just itself.
    QRect ink;
    for (int y = 0; y < c.img.height(); ++y)
        for (int x = 0; x < c.img.width(); ++x)
            if (c.at(x, y) != canvasColor)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 3 * ink.width()); // a column, not a line
    EXPECT_LE(ink.bottom(), origin.y());      // starts at the origin, reads upwards
    EXPECT_LT(ink.top(), origin.y() - 60);
    EXPECT_LE(ink.right(), origin.x() + 1);   // the glyphs stand left of the baseline
    EXPECT_GE(ink.left(), origin.x() - 16);
}

TEST(EcBorders, EdgeLinesAndRings)
{
    Canvas c;
    // clNone suppresses the drawing but not the layout: no pixel changes, yet the returned
    // rectangle still shrinks by one on each side. A bevel of width 0, below, neither draws nor
    // shrinks.
    TRect inner = c.paint([](QPainter &p) { return PaintEdgeLines(p, {2, 2, 12, 10}, clNone, clNone, allSides); });
    EXPECT_EQ(c.touched(), 0);
    EXPECT_EQ(inner, (TRect{3, 3, 11, 9}));
    inner = c.paint([](QPainter &p) { return PaintBevelRings(p, {2, 2, 12, 10}, clWhite, clBlack, 0, allSides); });
    EXPECT_EQ(c.touched(), 0);
    EXPECT_EQ(inner, (TRect{2, 2, 12, 10}));

    // Lines leave out their end point: the right line is at R - 1 and the
    // lower-right colour wins the corners it shares.
    Canvas d;
    inner = d.paint([](QPainter &p) { return PaintEdgeLines(p, {2, 2, 12, 10}, clWhite, clBlack, allSides); });
    EXPECT_EQ(d.at(2, 2), d.of(clWhite));
    EXPECT_EQ(d.at(2, 9), d.of(clBlack));
    EXPECT_EQ(d.at(11, 2), d.of(clBlack));
    EXPECT_EQ(d.at(12, 2), canvasColor);
    EXPECT_EQ(d.at(2, 10), canvasColor);
    // The box is 10 wide and 8 high. Two rows of 10 and two columns of 8 make 36, less the four
    // corners counted twice: 32 pixels.
    EXPECT_EQ(d.touched(), 2 * 10 + 2 * 8 - 4);
    EXPECT_EQ(inner, (TRect{3, 3, 11, 9}));

    // Only the sides asked for move.
    Canvas e;
    // Sides are a bit set. Left moves from 0 to 1 and bottom from 10 to 9, while top and right
    // keep their place and stay unpainted.
    inner = e.paint([](QPainter &p) {
        return PaintEdgeLines(p, {0, 0, 10, 10}, clWhite, clBlack, sideBit(sdLeft) | sideBit(sdBottom));
    });
    EXPECT_EQ(inner, (TRect{1, 0, 10, 9}));
    EXPECT_EQ(e.at(5, 0), canvasColor);
}

TEST(EcBorders, EtchedLeftAndBottomOnly)
{
    Canvas c;
    const TColor ul = rgbColor(200, 0, 0), lr = rgbColor(0, 0, 200);
    const TSides sides = sideBit(sdLeft) | sideBit(sdBottom);
    const TRect inner = c.paint([&](QPainter &p) { return PaintEtchedBorder(p, {0, 0, 10, 10}, ul, lr, sides); });
    // An etched side is two lines thick, so left goes to 2 and bottom to 8. The sides left out
    // cost no space.
    EXPECT_EQ(inner, (TRect{2, 0, 10, 8}));
    // The corner pixels that close the open ends.
    EXPECT_EQ(c.at(1, 0), c.of(lr));
    EXPECT_EQ(c.at(9, 8), c.of(ul));
    // The etch itself: the upper-left line outside, the lower-right one inside.
    EXPECT_EQ(c.at(0, 5), c.of(ul));
    EXPECT_EQ(c.at(1, 5), c.of(lr));
    // At the bottom the order is turned round: the outer row 9 has the lower-right colour and the
    // inner row 8 the upper-left one.
    EXPECT_EQ(c.at(5, 9), c.of(lr));
    EXPECT_EQ(c.at(5, 8), c.of(ul));
    EXPECT_EQ(c.at(5, 0), canvasColor);
    EXPECT_EQ(c.at(9, 5), canvasColor);
    // Styled groove and bump take the system colours in opposite order.
    Canvas g, b;
    g.paint([](QPainter &p) { return PaintStyledBox(p, {0, 0, 10, 10}, fsGroove); });
    b.paint([](QPainter &p) { return PaintStyledBox(p, {0, 0, 10, 10}, fsBump); });
    EXPECT_EQ(g.at(0, 5), g.of(clBtnShadow));
    EXPECT_EQ(g.at(1, 5), g.of(clBtnHighlight));
    EXPECT_EQ(b.at(0, 5), b.of(clBtnHighlight));
    EXPECT_EQ(b.at(1, 5), b.of(clBtnShadow));
}

TEST(EcBorders, StyledBoxesReturnTheirInside)
{
    struct Case {
        TFrameStyleEx style;
        int inset;
    };
    // The inset is the frame's thickness on each side, and callers place their content by it.
    // fsLowered with 2, for instance, turns {0, 0, 20, 20} into {2, 2, 18, 18}.
    for (const Case &k : {Case{fsNone, 0}, Case{fsFlat, 1}, Case{fsGroove, 2}, Case{fsBump, 2}, Case{fsLowered, 2},
                          Case{fsButtonDown, 2}, Case{fsRaised, 2}, Case{fsButtonUp, 2}, Case{fsStatus, 1},
                          Case{fsPopup, 1}, Case{fsFlatBold, 2}}) {
        Canvas c;
        const TRect r = c.paint([&](QPainter &p) { return PaintStyledBox(p, {0, 0, 20, 20}, k.style); });
        EXPECT_EQ(r, (TRect{k.inset, k.inset, 20 - k.inset, 20 - k.inset})) << int(k.style);
        Canvas t;
        // Tinting may change the colours but not the geometry, so the same style must return the
        // same rectangle from both routines.
        const TRect rt = t.paint(
            [&](QPainter &p) { return PaintTintedStyledBox(p, {0, 0, 20, 20}, rgbColor(200, 100, 50), k.style); });
        EXPECT_EQ(rt, r) << int(k.style);
    }
    Canvas raised;
    // Passing false gives the raised look: the outer ring runs from cl3DLight to cl3DDkShadow, and
    // the inner one from clBtnHighlight to clBtnShadow.
    raised.paint([](QPainter &p) { return Paint3DBox(p, {0, 0, 10, 10}, false); });
    EXPECT_EQ(raised.at(0, 0), raised.of(cl3DLight));
    EXPECT_EQ(raised.at(9, 9), raised.of(cl3DDkShadow));
    EXPECT_EQ(raised.at(1, 1), raised.of(clBtnHighlight));
    EXPECT_EQ(raised.at(8, 8), raised.of(clBtnShadow));
}

TEST(EcBorders, RoundedLineBoxAndControlFrame)
{
    Canvas c;
    const TColor m = rgbColor(0, 90, 0);
    const TRect r = c.paint([&](QPainter &p) { return PaintRoundedLineBox(p, {0, 0, 10, 10}, m, allSides); });
    // The side lines are one pixel wide, but the inside starts at 2, because the rounding puts a
    // pixel at (1, 1) and its mirror image at (8, 8). The outermost corner pixels stay blank.
    EXPECT_EQ(r, (TRect{2, 2, 8, 8}));
    EXPECT_EQ(c.at(0, 0), canvasColor);
    EXPECT_EQ(c.at(1, 0), canvasColor);
    EXPECT_EQ(c.at(1, 1), c.of(m));
    EXPECT_EQ(c.at(0, 2), c.of(m));
    EXPECT_EQ(c.at(8, 8), c.of(m));
    EXPECT_EQ(c.at(9, 9), canvasColor);

    // A coloured edit gets shades of its own colour, not the system's.
    const TColor face = rgbColor(255, 255, 160);
    Canvas tinted;
    tinted.paint([&](QPainter &p) {
        PaintControlFrame(p, 20, 20, fsLowered, face, clBlack, allSides, false);
        return 0;
    });
    // Column 0 is the outer ring and column 1 the inner one. On the left the inner shade is the
    // darker of the two, 100 against 50, and the right edge is lightened instead.
    EXPECT_EQ(tinted.at(0, 5), tinted.of(DarkenByLum(face, 50)));
    EXPECT_EQ(tinted.at(19, 5), tinted.of(LightenByLum(face, 100)));
    EXPECT_EQ(tinted.at(1, 5), tinted.of(DarkenByLum(face, 100)));
    Canvas flat;
    flat.paint([&](QPainter &p) {
        PaintControlFrame(p, 20, 20, fsFlat, face, rgbColor(0, 0, 255), allSides, false);
        return 0;
    });
    // The frame takes two pixels even in a one-pixel style. Column 0 gets the frame colour and
    // column 1 is filled with the face colour, so nothing of the background shows between frame
    // and content.
    EXPECT_EQ(flat.at(0, 5), flat.of(rgbColor(0, 0, 255)));
    EXPECT_EQ(flat.at(1, 5), flat.of(face)); // the rest of the standard border
}

TEST(EcBorders, PanelBordersStack)
{
    TPanelBorders b;
    b.outer = fsFlat;
    b.borderWidth = 2;
    b.inner = fsFlatBold;
    b.flatColor = rgbColor(0, 0, 200);
    // With no adjustment the flat colour is painted as given, so the pixels can be compared with
    // b.flatColor itself.
    b.flatAdjustment = 0;
    b.borderColor = rgbColor(0, 200, 0);
    Canvas c(30, 30);
    const TRect r = c.paint([&](QPainter &p) { return PaintPanelBorders(p, {0, 0, 30, 30}, b); });
    // The layers add up from the outside in: 1 for the flat border, 2 for the border width and 2
    // for the bold one make 5, and the far edges end at 30 - 5 = 25.
    EXPECT_EQ(r, (TRect{5, 5, 25, 25}));
    EXPECT_EQ(c.at(0, 10), c.of(b.flatColor));
    EXPECT_EQ(c.at(1, 10), c.of(b.borderColor));
    EXPECT_EQ(c.at(2, 10), c.of(b.borderColor));
    EXPECT_EQ(c.at(3, 10), c.of(b.flatColor));
    EXPECT_EQ(c.at(4, 10), c.of(b.flatColor));
    EXPECT_EQ(c.at(5, 10), canvasColor);
}

TEST(EcBorders, DropArrowIsDrawnInTheMiddle)
{
    Canvas c(17, 21);
    c.paint([](QPainter &p) {
        PaintDropArrow(p, {0, 0, 17, 21}, 0, false, true, clBtnFace);
        return 0;
    });
    EXPECT_GT(c.touched(), 4);
    // An untouched corner shows that the call draws the arrow without filling the rectangle behind
    // it.
    EXPECT_EQ(c.at(0, 0), canvasColor);
    EXPECT_EQ(c.at(9, 10), 0xFF000000u); // black on a light face
}

TEST(EcGradient, EmptyAndSingleColour)
{
    // A zero width or height gives a null image in place of an error.
    EXPECT_TRUE(GradientImage(0, 10, gdHorizontalEnd, clWhite, clBlack, 1).isNull());
    EXPECT_TRUE(GradientImage(10, 0, gdDiagonalUp, clWhite, clBlack, 1).isNull());
    // Steps through the directions by number, so the enumerators must stay contiguous from
    // gdDiagonalUp to gdBigSquareBox. With equal end colours, a stray second colour would mean a
    // rounding slip or an unpainted pixel.
    for (int d = gdDiagonalUp; d <= gdBigSquareBox; ++d) {
        const QImage img = GradientImage(23, 17, TGradientDirection(d), rgbColor(10, 20, 30), rgbColor(10, 20, 30), 1);
        EXPECT_EQ(colorsOf(img), QSet<QRgb>{qRgb(10, 20, 30)}) << d;
    }
}

TEST(EcGradient, LinearDirections)
{
    const TColor start = rgbColor(0, 0, 0), stop = rgbColor(200, 100, 0);
    // "Horizontal" describes the bands, not the way the colour moves: here it changes from top to
    // bottom, and with gdVerticalEnd from left to right. The first and last lines must hit the two
    // end colours exactly.
    const QImage h = GradientImage(8, 40, gdHorizontalEnd, start, stop, 1);
    EXPECT_EQ(h.pixel(3, 0), qRgb(0, 0, 0));
    EXPECT_EQ(h.pixel(3, 39), qRgb(200, 100, 0));
    EXPECT_EQ(h.pixel(0, 20), h.pixel(7, 20)); // bands run across
    const QImage v = GradientImage(40, 8, gdVerticalEnd, start, stop, 1);
    EXPECT_EQ(v.pixel(0, 3), qRgb(0, 0, 0));
    EXPECT_EQ(v.pixel(39, 3), qRgb(200, 100, 0));
    // Colour order: never going back.
    for (int y = 1; y < 40; ++y)
        EXPECT_GE(qRed(h.pixel(0, y)), qRed(h.pixel(0, y - 1)));

    // The odd length of 41 gives one true middle line, 20, where the stop colour is reached. Both
    // outer edges have the start colour.
    const QImage c = GradientImage(10, 41, gdHorizontalCenter, start, stop, 1);
    EXPECT_EQ(c.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(c.pixel(0, 40), qRgb(0, 0, 0));
    EXPECT_EQ(c.pixel(0, 20), qRgb(200, 100, 0));
    const QImage vc = GradientImage(41, 10, gdVerticalCenter, start, stop, 1);
    EXPECT_EQ(vc.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(vc.pixel(40, 0), qRgb(0, 0, 0));
    EXPECT_EQ(vc.pixel(20, 0), qRgb(200, 100, 0));
}

TEST(EcGradient, OneStepApartGivesTwoBands)
{
    const QImage img = GradientImage(4, 30, gdHorizontalEnd, rgbColor(100, 100, 100), rgbColor(101, 100, 100), 1);
    EXPECT_EQ(colorsOf(img).size(), 2);
    // Two colours could still alternate, so the changes down one column are counted: a single
    // change means two solid bands.
    int changes = 0;
    for (int y = 1; y < 30; ++y)
        changes += img.pixel(0, y) != img.pixel(0, y - 1);
    EXPECT_EQ(changes, 1);
}

TEST(EcGradient, GranularityMergesBands)
{
    const QImage fine = GradientImage(4, 100, gdHorizontalEnd, clBlack, clWhite, 1);
    const QImage coarse = GradientImage(4, 100, gdHorizontalEnd, clBlack, clWhite, 8);
    EXPECT_GT(colorsOf(fine).size(), colorsOf(coarse).size());
    // Bands at least 8 rows high fit 100 / 8 = 12 times into the image, and a shorter remainder
    // may add one more: at most 13 colours.
    EXPECT_LE(colorsOf(coarse).size(), 100 / 8 + 1);
}

TEST(EcGradient, BoxAndDiagonalCorners)
{
    const TColor start = rgbColor(255, 255, 255), stop = rgbColor(0, 0, 128);
    for (TGradientDirection d : {gdSquareBox, gdHorizontalBox, gdVerticalBox, gdBigSquareBox}) {
        // Odd sides give an exact centre pixel at (20, 15). A point mirrors to (40 - x, 30 - y),
        // so (5, 7) pairs with (35, 23).
        const QImage img = GradientImage(41, 31, d, start, stop, 1);
        EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255)) << int(d);
        EXPECT_EQ(img.pixel(40, 30), qRgb(255, 255, 255)) << int(d);
        EXPECT_EQ(img.pixel(20, 15), qRgb(0, 0, 128)) << int(d);
        // Mirrored: the quadrants agree.
        EXPECT_EQ(img.pixel(5, 7), img.pixel(35, 23)) << int(d);
    }
    // Too small for a box: one colour.
    EXPECT_EQ(colorsOf(GradientImage(4, 20, gdSquareBox, start, stop, 1)).size(), 1);

    // "Up" runs from the bottom left corner to the top right one, and "down" from the top left to
    // the bottom right.
    const QImage up = GradientImage(30, 20, gdDiagonalUp, start, stop, 1);
    EXPECT_EQ(up.pixel(0, 19), qRgb(255, 255, 255));
    EXPECT_EQ(up.pixel(29, 0), qRgb(0, 0, 128));
    const QImage down = GradientImage(30, 20, gdDiagonalDown, start, stop, 1);
    EXPECT_EQ(down.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(down.pixel(29, 19), qRgb(0, 0, 128));
}

// Run by hand: --gtest_also_run_disabled_tests --gtest_filter=*Benchmark*
TEST(EcGradient, DISABLED_Benchmark)
{
    // Indexed by the direction's own number, so the names must keep the order of the enumerators,
    // with gdDiagonalUp as 0.
    const char *names[] = {"DiagonalUp", "DiagonalDown", "HorizontalEnd", "HorizontalCenter", "HorizontalBox",
                           "VerticalEnd", "VerticalCenter", "VerticalBox", "SquareBox", "BigSquareBox"};
    for (int d = gdDiagonalUp; d <= gdBigSquareBox; ++d) {
        QElapsedTimer t;
        t.start();
        const int rounds = 20;
        for (int i = 0; i < rounds; ++i)
            GradientImage(1280, 800, TGradientDirection(d), clWhite, rgbColor(20, 60, 140), 1);
        // Nanoseconds divided by 1e6 give milliseconds, and dividing by the rounds gives the mean
        // for one image: 40,000,000 ns over 20 rounds prints 2.00.
        std::printf("%-18s 1280x800: %.2f ms\n", names[d], double(t.nsecsElapsed()) / 1e6 / rounds);
    }
}
