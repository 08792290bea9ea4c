// SPDX-License-Identifier: GPL-3.0-or-later
// The skinners of buttons, check boxes and radio buttons. Each paints the
// whole control from the skin's Button element (face strip, check strip,
// radio strip) while the widget keeps all of its own behaviour: clicks,
// toggles, menus and signals are the widget's, nothing is synthesised.
#pragma once

#include "SkinObjects.h"
#include "WinSkinAttach.h"

#include <QImage>
#include <QPixmap>

class QAbstractButton;

namespace vq::skin {

// Push buttons: the Button element, frame by state, the caption centred
// ("||" breaks the line). Tag 5555 or the transparent option lets the
// parent show around a keyed face.
class TSkinButton : public TSkinControl
{
public:
    TSkinButton(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);

protected:
    bool CanPaint() const override;
    void DrawControl(QPainter &p, const QRect &rect) override;
    // The face of frame f, over the parent's background or the skin colour.
    void DrawFace(QPainter &p, const QRect &rect, int frame) const;
    // The caption's colour in frame f; the normal one only where `normalAlways`.
    QColor TextColor(int frame, bool normalAlways = true) const;
    void DrawButtonCaption(QPainter &p, const QRect &rect, const QString &caption, QColor ink);
    bool Transparent() const;
    bool FocusFrames() const;
    QString Caption() const;
    QAbstractButton *Button() const;
};

// A glyph and a caption laid out as buttons with pictures lay them out.
struct TGlyphLayout
{
    QPoint glyph;
    QRect text;
};
// Layout 0 glyph left, 1 right, 2 top, 3 bottom; margin and spacing -1 are
// worked out; `centred` treats the margin as automatic.
TGlyphLayout CalcButtonLayout(const QRect &client, QSize glyph, QSize text, int layout, int margin, int spacing,
                              bool centred);

// Push buttons with a picture (the "Glyph" strip of "NumGlyphs" columns, or
// the button's icon): frames as the push button, glyph column 3 pressed and
// 2 disabled (a one-picture strip is pressed in).
class TSkinBitButton : public TSkinButton
{
public:
    TSkinBitButton(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);

protected:
    void DrawControl(QPainter &p, const QRect &rect) override;
    // The picture and how many columns it holds; keyed pictures use the
    // bottom-left colour as see-through.
    QImage Glyph(int *numGlyphs, bool *keyed) const;
    void DrawPictureButton(QPainter &p, const QRect &rect, int frame, int column);
};

// Buttons that drop a menu: glyph, caption and a small down arrow; the hot
// frame also shows the focus.
class TSkinMenuButton : public TSkinBitButton
{
public:
    using TSkinBitButton::TSkinBitButton;

protected:
    void DrawControl(QPainter &p, const QRect &rect) override;
};

// Tool buttons: a flat one shows the face only when hot or pressed; a
// latched ("Down"/checked) one shows the pressed frame and glyph column 4.
class TSkinSpeedButton : public TSkinBitButton
{
public:
    using TSkinBitButton::TSkinBitButton;
    int SpeedFrame() const;

protected:
    void DrawControl(QPainter &p, const QRect &rect) override;
};

// Check boxes and radio buttons: the mark from the check or radio strip
// and the caption beside it (the mark on the right for right-to-left).
class TSkinCheckBox : public TSkinControl
{
public:
    TSkinCheckBox(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    // The frame of the strip the control shows now; 0 without a strip.
    int MarkFrame() const;

protected:
    bool CanPaint() const override;
    void DrawControl(QPainter &p, const QRect &rect) override;
    virtual const QImage &Strip() const;
    virtual int StripFrames() const;
    bool radio = false;
};

class TSkinRadioButton : public TSkinCheckBox
{
public:
    TSkinRadioButton(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);

protected:
    const QImage &Strip() const override;
    int StripFrames() const override;
};

} // namespace vq::skin
