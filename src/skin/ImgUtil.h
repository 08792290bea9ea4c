// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

namespace vq::skin {

// Colours are 0x00BBGGRR; 0xFF0000nn names the system colour nn (resolved
// when drawn); clNone means "no colour given".
using TColor = uint32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clFuchsia = 0x00FF00FF; // the key colour of skin bitmaps
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;
constexpr TColor SysColor(int index) { return 0xFF000000u | uint32_t(index & 0xFF); }
constexpr bool IsSysColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }
constexpr TColor RGBColor(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

// The system colours start as the classic desktop scheme; the window side may
// replace them with the running style's.
TColor GetSysColorValue(int index);
void SetSysColorValue(int index, TColor value);
// A system colour reference resolved to its value; plain colours unchanged.
TColor ColorToRGB(TColor c);
QRgb ToQRgb(TColor c);
TColor FromQRgb(QRgb rgb);

// Skin bitmaps are held as QImage::Format_RGB32 (B, G, R, unused in memory).
QImage ToSkinFormat(const QImage &image);
// A BMP file's bytes as a skin bitmap; null when they are no image or
// claim more than these bounds.
constexpr int MaxBitmapSide = 8192;
constexpr qint64 MaxBitmapPixels = 4 * 1024 * 1024;
QImage LoadBmp(const QByteArray &bytes);

void ReplaceKeyColor(QImage &bitmap, TColor color);
void MirrorHorz(QImage &bitmap);
void FlipVert(QImage &bitmap);
// A quarter turn counter-clockwise: (x, y) lands at (y, width - 1 - x).
void RotateLeft(QImage &bitmap);
// A quarter turn clockwise: (x, y) lands at (height - 1 - y, x).
void RotateRight(QImage &bitmap);

// weight below 100 is a percentage of a, from 100 on a per-mille value.
TColor BlendColor(TColor a, TColor b, int weight);
int ColorSaturation(TColor c);

// The cached ramp of count colours from 'from' to 'to' (slot index), made
// when not cached; -1 for a count below 1.
int GetRamp(int count, TColor from, TColor to);
const std::vector<TColor> &RampColors(int slot);
// Every row (vertical) or column of rect in its colour of the whole ramp;
// only what lies in the painter's clip is filled.
void FillGradient(QPainter &painter, const QRect &rect, TColor from, bool vertical, TColor to);

} // namespace vq::skin
