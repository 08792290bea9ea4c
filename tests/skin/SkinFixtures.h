// SPDX-License-Identifier: GPL-3.0-or-later
// Skin files for the tests, made with the same packer as tools/skin: every
// frame of a strip has a colour of its own, so one pixel tells frame and slice.
#pragma once

#include "ImgUtil.h"
#include "SkinFile.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QString>

namespace vq::skin::test {

// Colour of frame f (from 1) of strip s: red carries the strip, green the
// frame, blue 7 so no colour is ever the key.
inline QRgb frameColour(int strip, int f) { return qRgb(16 * strip % 256, 40 * f % 256, 7); }

// count frames side by side, each fw x fh, frame f filled with frameColour.
// With margins, the fixed border of each frame is a darker shade (blue 99).
inline QImage frameStrip(int strip, int count, int fw, int fh, int margin = 0)
{
    QImage image(fw * count, fh, QImage::Format_RGB32);
    for (int f = 1; f <= count; ++f)
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const bool edge = x < margin || y < margin || x >= fw - margin || y >= fh - margin;
                const QRgb c = frameColour(strip, f);
                image.setPixel(fw * (f - 1) + x, y, edge ? qRgb(qRed(c), qGreen(c), 99) : c);
            }
    return image;
}

// Frames stacked one above the other, frame f in frameColour(strip, f).
inline QImage stackedStrip(int strip, int count, int fw, int fh)
{
    QImage image(fw, fh * count, QImage::Format_RGB32);
    for (int f = 1; f <= count; ++f)
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                image.setPixel(x, fh * (f - 1) + y, frameColour(strip, f));
    return image;
}

inline QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

struct SkinBuilder
{
    QString ini;
    QList<TSkinEntry> bitmaps;
    QString iniName = QStringLiteral("skin.ini");

    SkinBuilder &text(const QString &lines)
    {
        ini += lines;
        return *this;
    }
    SkinBuilder &bitmap(const QString &name, const QImage &image)
    {
        bitmaps.append({name, bmpBytes(image)});
        return *this;
    }
    // A close box at the title's right end: without one a skin gives no
    // usable caption and windows keep the system frame.
    SkinBuilder &closeButton(int strip = 9)
    {
        text(QStringLiteral("[ButtonClose]\nAction=0\nAlign=1\nXcoord=14\nYcoord=3\nVisibility=0\nframe=4\n"
                            "ButtonImage=close.bmp\n"));
        return bitmap(QStringLiteral("close.bmp"), frameStrip(strip, 4, 10, 10));
    }
    QByteArray build(int32_t version = 20000) const
    {
        QList<TSkinEntry> entries{{iniName, WideToAnsi(ini)}};
        entries += bitmaps;
        return BuildSkinContainer(entries, version);
    }
};

} // namespace vq::skin::test
