// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcBorders.h"

#include <QPainter>
#include <QPolygon>
#include <QWidget>

namespace vq::ec {

namespace {

// The line and ring painters below draw through here, so a colour of clNone and an empty or
// negative span are dropped in this one place. Callers rely on it: PaintRoundedLineBox on a
// rectangle 3 wide asks for a top line of -1 pixels and gets nothing.
void fill(QPainter &p, int x, int y, int w, int h, TColor c)
{
    if (c == clNone || w <= 0 || h <= 0)
        return;
    p.fillRect(QRect(x, y, w, h), toQColor(c));
}

void pixel(QPainter &p, int x, int y, TColor c) { fill(p, x, y, 1, 1, c); }

// The shift is narrowed to 8 bits, so n has to stay within 0 to 255; a larger value would wrap to
// a small one.
TColor Dk(TColor face, int n) { return DarkenByLum(face, std::uint8_t(n)); }
TColor Lt(TColor face, int n) { return LightenByLum(face, std::uint8_t(n)); }

// The second ring goes into the rectangle the first one returned, so a side that is not in `sides`
// is neither drawn nor moved inwards by either ring.
TRect twoRings(QPainter &p, TRect r, TColor ul1, TColor lr1, TColor ul2, TColor lr2, TSides sides)
{
    r = PaintBevelRings(p, r, ul1, lr1, 1, sides);
    return PaintBevelRings(p, r, ul2, lr2, 1, sides);
}

struct StyleColors {
    TColor ul, lr;
};

// Gives colours only for the styles drawn with a single upper-left/lower-right pair. The default
// pair is a filler: PaintStyledBoxSides does not read it for the styles that end up there.
StyleColors styleColors(TFrameStyleEx style)
{
    switch (style) {
    case fsFlat: return {cl3DDkShadow, cl3DDkShadow};
    case fsGroove: return {clBtnShadow, clBtnHighlight};
    case fsBump: return {clBtnHighlight, clBtnShadow};
    case fsStatus: return {clBtnShadow, clBtnHighlight};
    case fsPopup: return {clBtnHighlight, clBtnShadow};
    case fsFlatBold: return {clBtnShadow, clBtnShadow};
    default: return {clWindow, clWindow};
    }
}

} // namespace

// The lower-right lines come second and run the full length, so they own the two shared corners.
// With {0,0,10,10} and all sides, `ul` covers x = 0 and y = 0, then `lr` takes (9,0) and (0,9);
// the result is {1,1,9,9}.
TRect PaintEdgeLines(QPainter &p, TRect r, TColor ul, TColor lr, TSides sides)
{
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    if (ul != clNone) {
        if (hasSide(sides, sdLeft))
            fill(p, L, T, 1, B - T, ul);
        if (hasSide(sides, sdTop))
            fill(p, L, T, R - L, 1, ul);
    }
    if (lr != clNone) {
        if (hasSide(sides, sdRight))
            fill(p, R - 1, T, 1, B - T, lr);
        if (hasSide(sides, sdBottom))
            fill(p, L, B - 1, R - L, 1, lr);
    }
    // The rectangle shrinks by the sides asked for, not by what was painted: a line of colour
    // clNone still takes up its pixel, which keeps the layout independent of the colours.
    if (hasSide(sides, sdLeft))
        ++r.Left;
    if (hasSide(sides, sdTop))
        ++r.Top;
    if (hasSide(sides, sdRight))
        --r.Right;
    if (hasSide(sides, sdBottom))
        --r.Bottom;
    return r;
}

// A width of 0 or less gives the rectangle back untouched. The result is not clamped: {0,0,3,3}
// with width 2 becomes {2,2,1,1}, which isEmpty reports and fill ignores.
TRect PaintBevelRings(QPainter &p, TRect r, TColor ul, TColor lr, int width, TSides sides)
{
    for (int i = 0; i < width; ++i)
        r = PaintEdgeLines(p, r, ul, lr, sides);
    return r;
}

TRect Paint3DBoxSides(QPainter &p, TRect r, bool lowered, TSides sides)
{
    if (lowered)
        return twoRings(p, r, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight, sides);
    return twoRings(p, r, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow, sides);
}

TRect Paint3DBox(QPainter &p, TRect r, bool lowered) { return Paint3DBoxSides(p, r, lowered, allSides); }

TRect PaintButtonBoxSides(QPainter &p, TRect r, bool down, TSides sides)
{
    if (down)
        return twoRings(p, r, clBtnText, clBtnText, clBtnShadow, clBtnShadow, sides);
    return twoRings(p, r, clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow, sides);
}

TRect PaintButtonBox(QPainter &p, TRect r, bool down) { return PaintButtonBoxSides(p, r, down, allSides); }

// The tinted counterpart of PaintButtonBoxSides: the shades are derived from `face` instead of the
// system colours, with the larger shift on the outer ring and the smaller on the inner one.
TRect PaintTintedButtonBoxSides(QPainter &p, TRect r, TColor face, TSides sides, bool down)
{
    if (down)
        return twoRings(p, r, Dk(face, 100), Dk(face, 100), Dk(face, 50), Dk(face, 50), sides);
    return twoRings(p, r, Lt(face, 100), Dk(face, 100), Lt(face, 40), Dk(face, 50), sides);
}

TRect PaintTintedButtonBox(QPainter &p, TRect r, TColor face, bool down)
{
    return PaintTintedButtonBoxSides(p, r, face, allSides, down);
}

// Builds the etch from two one-colour frames, offset from each other by one pixel diagonally. The
// frames' own return values are of no use here, since each counts one pixel a side while the pair
// takes two.
TRect PaintEtchedBorder(QPainter &p, TRect r, TColor ul, TColor lr, TSides sides)
{
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    const bool left = hasSide(sides, sdLeft), top = hasSide(sides, sdTop), right = hasSide(sides, sdRight),
               bottom = hasSide(sides, sdBottom);
    // The single pixels close the corners where one of the two lines meeting
    // there is missing, so the etch does not end in a notch.
    if (right)
        pixel(p, R - 1, T, lr);
    if (top && !right)
        pixel(p, R - 1, T, ul);
    if (bottom)
        pixel(p, L, B - 1, lr);
    if (left && !bottom)
        pixel(p, L, B - 1, ul);
    if (top && !left)
        pixel(p, L, T + 1, lr);
    if (left && !top)
        pixel(p, L + 1, T, lr);
    if (bottom && !right)
        pixel(p, R - 1, B - 2, ul);
    if (right && !bottom)
        pixel(p, R - 2, B - 1, ul);
    // The `lr` frame has to come first: the two cross near the corners and `ul` must win there. In
    // {0,0,10,10} the pixel (8,1) lies on the top line of the first and the right line of the
    // second.
    PaintEdgeLines(p, {L + 1, T + 1, R, B}, lr, lr, sides);
    PaintEdgeLines(p, {L, T, R - 1, B - 1}, ul, ul, sides);
    return {left ? L + 2 : L, top ? T + 2 : T, right ? R - 2 : R, bottom ? B - 2 : B};
}

// The status and pop-up lines are one pixel wide here; PaintPanelBorders handles these two itself
// because there they follow its bevel width.
TRect PaintStyledBoxSides(QPainter &p, TRect r, TFrameStyleEx style, TSides sides)
{
    const StyleColors c = styleColors(style);
    switch (style) {
    case fsNone: return r;
    case fsFlat:
    case fsStatus:
    case fsPopup: return PaintEdgeLines(p, r, c.ul, c.lr, sides);
    case fsLowered: return Paint3DBoxSides(p, r, true, sides);
    case fsRaised: return Paint3DBoxSides(p, r, false, sides);
    case fsButtonDown: return PaintButtonBoxSides(p, r, true, sides);
    case fsButtonUp: return PaintButtonBoxSides(p, r, false, sides);
    case fsFlatBold: return PaintBevelRings(p, r, c.ul, c.lr, 2, sides);
    case fsGroove:
    case fsBump: return PaintEtchedBorder(p, r, c.ul, c.lr, sides);
    // fsFlatRounded ends here and paints nothing, as its corners need background colours this
    // routine is not given; PaintPanelBorders draws that style.
    default: return r;
    }
}

TRect PaintStyledBox(QPainter &p, TRect r, TFrameStyleEx style) { return PaintStyledBoxSides(p, r, style, allSides); }

TRect PaintTintedStyledBoxSides(QPainter &p, TRect r, TColor face, TFrameStyleEx style, TSides sides)
{
    switch (style) {
    case fsNone: return r;
    case fsFlat: return PaintEdgeLines(p, r, Dk(face, 50), Dk(face, 50), sides);
    case fsGroove: return PaintEtchedBorder(p, r, Dk(face, 50), Lt(face, 100), sides);
    case fsLowered: return twoRings(p, r, Dk(face, 50), Lt(face, 100), Dk(face, 100), Lt(face, 50), sides);
    case fsRaised: return twoRings(p, r, Lt(face, 50), Dk(face, 100), Lt(face, 100), Dk(face, 50), sides);
    case fsButtonDown: return PaintTintedButtonBoxSides(p, r, face, sides, true);
    case fsButtonUp: return PaintTintedButtonBoxSides(p, r, face, sides, false);
    case fsStatus: return PaintEdgeLines(p, r, Dk(face, 50), Lt(face, 100), sides);
    case fsPopup: return PaintEdgeLines(p, r, Lt(face, 100), Dk(face, 50), sides);
    case fsFlatBold: return PaintBevelRings(p, r, Dk(face, 50), Dk(face, 50), 2, sides);
    // Takes fsBump, the groove with its two shades exchanged, and also whatever style has no case
    // above, so unlike PaintStyledBoxSides the fallback does paint.
    default: return PaintEtchedBorder(p, r, Lt(face, 100), Dk(face, 50), sides);
    }
}

TRect PaintTintedStyledBox(QPainter &p, TRect r, TColor face, TFrameStyleEx style)
{
    return PaintTintedStyledBoxSides(p, r, face, style, allSides);
}

TRect PaintLineBox(QPainter &p, TRect r, TColor color) { return PaintEdgeLines(p, r, color, color, allSides); }

// Each line stops two pixels short of a corner where another drawn side meets it, and one diagonal
// pixel joins the two. In {0,0,10,10} the left line covers y = 2 to 7, the top line x = 2 to 7,
// and (1,1) links them. Where the neighbouring side is absent the line runs to the edge.
TRect PaintRoundedLineBox(QPainter &p, TRect r, TColor color, TSides sides)
{
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    const bool left = hasSide(sides, sdLeft), top = hasSide(sides, sdTop), right = hasSide(sides, sdRight),
               bottom = hasSide(sides, sdBottom);
    const int y0 = top ? T + 2 : T, y1 = bottom ? B - 2 : B;
    const int x0 = left ? L + 2 : L, x1 = right ? R - 2 : R;
    if (left)
        fill(p, L, y0, 1, y1 - y0, color);
    if (top)
        fill(p, x0, T, x1 - x0, 1, color);
    if (right)
        fill(p, R - 1, y0, 1, y1 - y0, color);
    if (bottom)
        fill(p, x0, B - 1, x1 - x0, 1, color);
    if (left && top)
        pixel(p, L + 1, T + 1, color);
    if (right && top)
        pixel(p, R - 2, T + 1, color);
    if (right && bottom)
        pixel(p, R - 2, B - 2, color);
    if (left && bottom)
        pixel(p, L + 1, B - 2, color);
    // Two pixels go on each drawn side although the line is one wide, because the joining pixels
    // lie in the second ring.
    return {x0, y0, x1, y1};
}

void PaintControlFrame(QPainter &p, int width, int height, TFrameStyle style, TColor controlColor, TColor frameColor,
                       TSides sides, bool skipErase)
{
    const TRect r{0, 0, width, height};
    // The erase covers two pixels on all four sides, whatever `sides` says, so that a wider or
    // fuller frame painted earlier leaves no remains beside a narrower one.
    if (!skipErase)
        PaintBevelRings(p, r, controlColor, controlColor, 2, allSides);
    switch (style) {
    case fsFlat: PaintEdgeLines(p, r, frameColor, frameColor, sides); break;
    case fsFlatBold: PaintBevelRings(p, r, frameColor, frameColor, 2, sides); break;
    default:
        // Only the exact value clWindow selects the system colours; any other control colour has
        // its frame shades derived from it.
        if (controlColor == clWindow)
            PaintStyledBoxSides(p, r, style, sides);
        else
            PaintTintedStyledBoxSides(p, r, controlColor, style, sides);
        break;
    }
}

// Looks at direct children only. A child without the property yields an invalid variant, which
// reads as false, so it is passed over; update() queues the repaint instead of painting at once.
void RepaintTransparentChildren(QWidget *parent)
{
    if (!parent)
        return;
    const QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        if (child->property("Transparent").toBool())
            child->update();
}

// Has to agree with what PaintPanelBorders takes off a side for the same style; the default of 2
// stands for the two-ring, etched and rounded styles.
int FrameStyleWidth(TFrameStyleEx style, int bevelWidth)
{
    switch (style) {
    case fsNone: return 0;
    case fsFlat: return 1;
    case fsStatus:
    case fsPopup: return bevelWidth;
    default: return 2;
    }
}

// Works from the outside in: outer style, then the plain band of borderWidth, then inner style,
// each starting from the rectangle the one before left.
TRect PaintPanelBorders(QPainter &p, TRect r, const TPanelBorders &b)
{
    const TColor m = ShiftLum(b.flatColor, b.flatAdjustment);
    // Tells whether the band or an inner border touches the outer one, which decides the colour
    // showing just inside a rounded outer line.
    const bool followed = b.borderWidth > 0 || b.inner != fsNone;
    switch (b.outer) {
    case fsFlat: r = PaintBevelRings(p, r, m, m, 1, b.sides); break;
    case fsFlatBold: r = PaintBevelRings(p, r, m, m, 2, b.sides); break;
    case fsFlatRounded: {
        // The corners left outside the rounded line show what lies behind.
        const TRect outerRect = r;
        // The backing rings must be painted before the rounded line, which covers only part of
        // them: the outermost shows the parent at the cut corners, the next one whatever comes
        // further in. A transparent panel leaves out the parent ring so that the existing pixels
        // stay.
        if (!b.transparent) {
            TRect in = PaintBevelRings(p, r, b.parentColor, b.parentColor, 1, b.sides);
            const TColor ring = followed ? b.borderColor : b.controlColor;
            PaintBevelRings(p, in, ring, ring, 1, b.sides);
        } else if (followed) {
            TRect in = r;
            in.Left += 1; in.Top += 1; in.Right -= 1; in.Bottom -= 1;
            PaintBevelRings(p, in, b.borderColor, b.borderColor, 1, b.sides);
        }
        r = PaintRoundedLineBox(p, outerRect, m, b.sides);
        break;
    }
    case fsStatus: r = PaintBevelRings(p, r, b.shadow, b.highlight, b.bevelWidth, b.sides); break;
    case fsPopup: r = PaintBevelRings(p, r, b.highlight, b.shadow, b.bevelWidth, b.sides); break;
    default: r = PaintStyledBoxSides(p, r, b.outer, b.sides); break;
    }
    // The band goes round all four sides even when `sides` leaves some out, so the inner border is
    // inset there too.
    if (b.borderWidth > 0)
        r = PaintBevelRings(p, r, b.borderColor, b.borderColor, b.borderWidth, allSides);
    switch (b.inner) {
    case fsFlat:
        if (b.cutCorner) {
            // Each line leaves out its end pixels, so the four corners keep what was painted
            // before: for {0,0,10,10} the top line covers x = 1 to 8. This variant draws and
            // insets all four sides regardless of `sides`.
            fill(p, r.Left, r.Top + 1, 1, r.height() - 2, m);
            fill(p, r.Left + 1, r.Top, r.width() - 2, 1, m);
            fill(p, r.Right - 1, r.Top + 1, 1, r.height() - 2, m);
            fill(p, r.Left + 1, r.Bottom - 1, r.width() - 2, 1, m);
            r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        } else {
            r = PaintBevelRings(p, r, m, m, 1, b.sides);
        }
        break;
    case fsFlatBold: r = PaintBevelRings(p, r, m, m, 2, b.sides); break;
    case fsFlatRounded: {
        const TRect outerRect = r;
        if (!b.transparent) {
            // The cut corners of an inner line border on the band, hence borderColor here where
            // the outer line uses parentColor.
            TRect in = PaintBevelRings(p, r, b.borderColor, b.borderColor, 1, b.sides);
            PaintBevelRings(p, in, b.controlColor, b.controlColor, 1, b.sides);
        }
        r = PaintRoundedLineBox(p, outerRect, m, b.sides);
        break;
    }
    case fsStatus: r = PaintBevelRings(p, r, b.shadow, b.highlight, b.bevelWidth, b.sides); break;
    case fsPopup: r = PaintBevelRings(p, r, b.highlight, b.shadow, b.bevelWidth, b.sides); break;
    default: r = PaintStyledBoxSides(p, r, b.inner, b.sides); break;
    }
    return r;
}

void PaintDropArrow(QPainter &p, TRect r, int style, bool pressed, bool enabled, TColor brushColor)
{
    Q_UNUSED(pressed);
    // Done before the colour and shape are chosen, so both follow the replaced style.
    if (style == 0 && WindowsLevelAtLeast(7))
        style = 2;
    TColor color;
    // A colour too near its likely background is exchanged for cl3DDkShadow: style 1 draws in the
    // brush colour and compares it with the window colour, the others draw in black and compare
    // the brush with black.
    if (!enabled)
        color = clBtnShadow;
    else if (style == 1)
        color = ColorsNear(brushColor, clWindow) ? cl3DDkShadow : brushColor;
    else
        color = ColorsNear(brushColor, clBlack) ? cl3DDkShadow : clBlack;
    const int cx = r.Left + (r.Right - r.Left) / 2;
    int cy = r.Top + (r.Bottom - r.Top) / 2;
    // An even height has no middle row, so the upper of the two is used: heights 17 and 18 from
    // Top 0 both give cy = 8.
    if ((r.Bottom - r.Top) % 2 == 0)
        cy -= 1;
    QPolygon poly;
    switch (style) {
    case 1:
        poly << QPoint(cx, cy + 4) << QPoint(cx - 4, cy - 1) << QPoint(cx - 3, cy - 3) << QPoint(cx, cy + 1)
             << QPoint(cx + 3, cy - 3) << QPoint(cx + 5, cy - 1);
        break;
    case 2: poly << QPoint(cx + 1, cy + 3) << QPoint(cx - 2, cy - 1) << QPoint(cx + 5, cy - 1); break;
    // The points are edges between pixels, so the base from cx - 3 to cx + 4 spans seven columns
    // centred on column cx; making the numbers symmetrical would push the arrow off centre.
    default: poly << QPoint(cx, cy + 2) << QPoint(cx - 3, cy - 2) << QPoint(cx + 4, cy - 2); break;
    }
    // Pen, brush and render hint belong to the caller's painter and are put back afterwards.
    // Without a pen the outline cannot widen the small shape, and without antialiasing its edges
    // stay sharp.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(color));
    p.drawPolygon(poly);
    p.restore();
}

} // namespace vq::ec
