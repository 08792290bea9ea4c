// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SkinFile.h"

#include <QColor>
#include <QList>
#include <QString>

namespace vq::skin::art {

// The colours one skin is drawn in.
struct SkinPalette
{
    QString fileName;  // without ".skn"
    QString skinName;  // TitlebarSkin SkinName
    QColor titleTop, titleBottom, inactiveTop, inactiveBottom;
    QColor frame, frameOuter;
    QColor face, faceLight, faceDark, text;
    QColor accent, accentText, hot;
    QColor menu, titleText, titleTextInactive;
};

QList<SkinPalette> ShippedPalettes();
// The INI text and every bitmap of one skin, ready for the packer.
QList<TSkinEntry> DrawSkin(const SkinPalette &palette);

} // namespace vq::skin::art
