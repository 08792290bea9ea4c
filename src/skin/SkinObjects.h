// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SkinDraw.h"
#include "ImgUtil.h"

#include <QImage>
#include <QString>

namespace vq::skin {

// One skinnable element: its bitmap with frame count, unstretched margins and
// state colours, as the skin's INI text describes it.
class TDataSkinObject
{
public:
    explicit TDataSkinObject(QString name) : IDName(std::move(name)) {}
    virtual ~TDataSkinObject() = default;

    // The frame geometry of Map for this element's frame count.
    QRect FrameRect(int index, bool vertical = false) const
    {
        return vq::skin::FrameRect(Map, vertical, frame, index);
    }

    TSkinRect r;
    QImage Map;
    int32_t trans = 0;
    int32_t Tile = 0;
    QString IDName;
    int32_t frame = 1;
    int32_t style = 0;
    int32_t Normalcolor = -1, Overcolor = -1, Downcolor = -1;
    TColor Normalcolor2 = clNone, Overcolor2 = clNone, Downcolor2 = clNone;
};

class TDataSkinBorder : public TDataSkinObject
{
public:
    using TDataSkinObject::TDataSkinObject;
    QImage MaskMap;
};

class TDataSkinTitle : public TDataSkinObject
{
public:
    using TDataSkinObject::TDataSkinObject;
    // The caption font's height is read within 1 and this.
    static constexpr int32_t MaxFontHeight = 96;
    int32_t Aligment = 0, BackGround = 0, FontHeight = 14, backleft = 0, backright = 0;
    TColor activetext = clNone, inactivetext = clNone;
};

class TDataSkinButton : public TDataSkinObject
{
public:
    using TDataSkinObject::TDataSkinObject;
    QImage CheckMap, RadioMap;
    int32_t radioframe = 0, checkframe = 0;
    bool newnormal = false, newover = false, newdown = false;
};

class TDataSkinSysButton : public TDataSkinObject
{
public:
    using TDataSkinObject::TDataSkinObject;
    int32_t Action = 0, Align = 0, XCoord = 0, YCoord = 0, CombineOp = -1, Visibility = 0, Visibility1 = 0;
};

class TDataSkinBoxLabel : public TDataSkinObject
{
public:
    using TDataSkinObject::TDataSkinObject;
    int32_t LeftShift = 0, RightShift = 0, Alignment = 0;
};

// The check strip's frame for a check value (1 unchecked, 2 checked,
// 3 indeterminate) on a strip of `frames` frames.
int CheckFrame(int value, bool enabled, int frames);
// The radio strip's frame.
int RadioFrame(bool checked, bool enabled, int frames);

// A colour text: runs of digits give red, green and blue ("255,128,0",
// "255 128 0", "(255;128;0)"); an empty text gives def.
TColor ParseColor(const QString &text, TColor def);

} // namespace vq::skin
