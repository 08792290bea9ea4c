// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcBorders.h"

#include <QImage>

class QPainter;

// Two-colour gradients in ten directions, computed with 16.16 fixed-point
// colour steps into an off-screen image and drawn with one copy.
namespace vq::ec {

void PaintGradientArea(QPainter &p, TRect r, TGradientDirection direction, TColor start, TColor stop,
                       int granularity);
void PaintGradientBitmap(QPainter &p, TRect r, TGradientDirection direction, TColor start, TColor stop,
                         int granularity);
// The image PaintGradientBitmap draws; null for an empty rectangle.
QImage GradientImage(int width, int height, TGradientDirection direction, TColor start, TColor stop,
                     int granularity);

} // namespace vq::ec
