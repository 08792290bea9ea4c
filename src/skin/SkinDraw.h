// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImgUtil.h"

#include <QImage>
#include <QRect>
#include <QRegion>

class QPainter;

namespace vq::skin {

// Widths of the fixed left column, top row, right column and bottom row of
// an element frame (kept as four numbers, not as a rectangle).
struct TSkinRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TSkinRect &, const TSkinRect &) = default;
};

// Where frame index (from 1) of count frames lies in bitmap: side by side, or
// stacked when vertical. A count below 1 counts as 1.
QRect FrameRect(const QImage &bitmap, bool vertical, int count, int index);
// Whether a strip of count frames has anything to draw: a bitmap whose frames
// are at least one pixel wide and high. One narrower than its frame count has
// none, and drawing it would leave the target unpainted.
bool FramesDrawable(const QImage &bitmap, bool vertical, int count);
// The least width and height of a check or radio mark's frame: a mark
// needs a dot with an edge around it.
constexpr int MinMarkSide = 3;
// Whether a strip of count mark frames (side by side) shows the choice: its
// frames are at least MinMarkSide pixels each way, and the chosen frame
// differs from the unchosen one in at least MinMarkSide x MinMarkSide pixels.
bool MarksShowChoice(const QImage &bitmap, int count, int offFrame, int onFrame);

// Every stretched copy in the skin engine samples nearest-neighbour at pixel
// centres: destination pixel d of a piece dw wide takes source pixel
// floor((2d + 1) * sw / (2 * dw)) of a piece sw wide (same for rows). So a
// piece of the same size is copied 1:1 and every source pixel of a shrunken
// piece comes from inside it.
void StretchCopy(QImage &dst, const QRect &to, const QImage &src, const QRect &from);
// Copies of the source piece from to's top-left, column by column; the last
// row and column are whole and may pass to's right and bottom edges.
void TileCopy(QImage &dst, const QRect &to, const QImage &src, const QRect &from);

QImage BuildNineSlice(const QRect &dest, const QImage &bitmap, TSkinRect margins, bool vertical, bool tile,
                      int count, int index);
void DrawSkinElement(QPainter &painter, const QRect &dest, const QImage &bitmap, bool vertical, bool tile,
                     bool transparent, int count, int index, TSkinRect margins);
void DrawThreeSlice(QPainter &painter, const QRect &dest, const QImage &bitmap, bool vertical,
                    bool transparent, int count, int index, TSkinRect margins);
void DrawThreeSliceDirect(QPainter &painter, const QRect &dest, const QImage &bitmap, bool vertical, int count,
                          int index, TSkinRect margins);
void DrawFrame(QPainter &painter, const QRect &dest, const QImage &bitmap, bool transparent, int count,
               int index);
void DrawFrameCentred(QPainter &painter, const QRect &dest, const QImage &bitmap, bool transparent, int count,
                      int index);
void TileBitmap(QPainter &painter, const QRect &dest, const QImage &bitmap, const QRect &source);
// The top-left dest-sized part of bitmap, leaving the destination alone under
// every pixel of the key colour. No stretching.
void DrawTransparent(QPainter &painter, const QRect &dest, const QImage &bitmap, TColor key = clFuchsia);
// The pixels not of the key colour (within the tolerances), moved by (x0, y0).
QRegion BitmapToRegion(const QImage &bitmap, int x0, int y0, int tb, int tg, int tr, TColor key = clFuchsia);
// Sink for the skin manager's debug lines.
inline void DebugOut(const QString &) {}

} // namespace vq::skin
