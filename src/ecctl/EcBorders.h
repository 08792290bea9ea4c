// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCommon.h"

#include <QRect>

class QPainter;
class QWidget;

// Lines, bevels and styled borders. Each routine paints onto the painter and
// returns the rectangle left inside what it drew, so borders stack.
namespace vq::ec {

// A rectangle by its edges; Right and Bottom are one past the last pixel,
// which keeps the border arithmetic free of +1/-1 corrections.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    bool isEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect of(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    TRect inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    bool operator==(const TRect &) const = default;
};

TRect PaintEdgeLines(QPainter &p, TRect r, TColor ul, TColor lr, TSides sides);
TRect PaintBevelRings(QPainter &p, TRect r, TColor ul, TColor lr, int width, TSides sides);
TRect Paint3DBoxSides(QPainter &p, TRect r, bool lowered, TSides sides);
TRect Paint3DBox(QPainter &p, TRect r, bool lowered);
TRect PaintButtonBoxSides(QPainter &p, TRect r, bool down, TSides sides);
TRect PaintButtonBox(QPainter &p, TRect r, bool down);
TRect PaintTintedButtonBoxSides(QPainter &p, TRect r, TColor face, TSides sides, bool down);
TRect PaintTintedButtonBox(QPainter &p, TRect r, TColor face, bool down);
TRect PaintStyledBoxSides(QPainter &p, TRect r, TFrameStyleEx style, TSides sides);
TRect PaintStyledBox(QPainter &p, TRect r, TFrameStyleEx style);
TRect PaintTintedStyledBoxSides(QPainter &p, TRect r, TColor face, TFrameStyleEx style, TSides sides);
TRect PaintTintedStyledBox(QPainter &p, TRect r, TColor face, TFrameStyleEx style);
TRect PaintLineBox(QPainter &p, TRect r, TColor color);
TRect PaintRoundedLineBox(QPainter &p, TRect r, TColor color, TSides sides);
TRect PaintEtchedBorder(QPainter &p, TRect r, TColor ul, TColor lr, TSides sides);
void PaintControlFrame(QPainter &p, int width, int height, TFrameStyle style, TColor controlColor, TColor frameColor,
                       TSides sides, bool skipErase);

struct TPanelBorders {
    TFrameStyleEx outer = fsRaised;
    TFrameStyleEx inner = fsNone;
    int borderWidth = 0;
    TSides sides = allSides;
    int bevelWidth = 1;
    TColor borderColor = clBtnFace;
    TColor highlight = clBtnHighlight;
    TColor shadow = clBtnShadow;
    TColor flatColor = clBtnShadow;
    int flatAdjustment = 30;
    TColor controlColor = clBtnFace;
    TColor parentColor = clBtnFace;
    bool transparent = false;
    bool cutCorner = false;
};
TRect PaintPanelBorders(QPainter &p, TRect r, const TPanelBorders &b);

// style: 0 classic, 1 themed; on a current platform the classic arrow takes
// the newer shape. The brush colour is the arrow colour's base.
void PaintDropArrow(QPainter &p, TRect r, int style, bool pressed, bool enabled, TColor brushColor = clBtnFace);

// Repaints every child of the widget whose "Transparent" property is true:
// they show the widget's painting, which has changed.
void RepaintTransparentChildren(QWidget *parent);

// The width one border style takes on a side (bevel width for the status
// and pop-up lines).
int FrameStyleWidth(TFrameStyleEx style, int bevelWidth);

} // namespace vq::ec
