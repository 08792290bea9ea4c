// SPDX-License-Identifier: GPL-3.0-or-later
// What every control skinner shares: reading and writing a widget's
// properties by name (so that one skinner serves many widget classes and a
// property the class lacks is simply skipped), and the small drawing routines
// (frames of a skin strip, captions with and without a picture, focus frames,
// arrows, disabled glyphs).
#pragma once

#include "ImgUtil.h"
#include "SkinDraw.h"

#include <QColor>
#include <algorithm>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

class QObject;
class QPainter;
class QWidget;

namespace vq::skin {

class TDataSkinObject;
class TSkinData;

// Property access by name. A name is first looked for as written, then
// without regard to case (the widget's "checked" answers "Checked"), then
// among a few long-standing names for the same thing ("Caption" is a
// button's "text" and a group box's "title", "Glyph" its "icon", "Flat" a
// tool button's "autoRaise"); dynamic properties count too. A null object or
// an absent property gives the empty value and a write to it does nothing.
//
// An integer property's value; -1 when absent or not an integer (a
// Boolean or enumeration property gives -1 as well).
int GetOrdPropByName(const QObject *instance, const char *name);
// An enumeration property's identifier ("True"/"False" for a Boolean);
// empty when absent or of another kind.
QString GetEnumPropByName(const QObject *instance, const char *name);
// A text property; empty when absent or not a text.
QString GetStrPropByName(const QObject *instance, const char *name);
// The object a property holds when it inherits className, else null.
QObject *GetObjectPropByName(const QObject *instance, const char *name, const char *className);
// Enumerations (and Booleans) take the identifier, integers the number in
// text, texts the text; other kinds and absent properties are left alone.
void SetPropByName(QObject *instance, const char *name, const QString &text);
// A picture property declared by the object's class (QPixmap or QImage)
// takes image, a null image clearing it; nothing for any other property.
void SetPicturePropByName(QObject *instance, const char *name, const QImage &image);

// The skin's colour number n (the order of the colour table) as a QColor.
QColor SkinColor(const TSkinData &sd, int n);
enum TSkinColorIndex {
    scWindowText = 0, scTitleTextActive = 1, scTitleTextNoActive = 2, scButtonFace = 3, scButtonText = 4,
    scButtonHilight = 5, scButtonlight = 6, scButtonShadow = 7, scButtonDkShadow = 8, scHilightText = 11,
    scHilight = 12, scMenubar = 13, scMenuBarText = 14, scMenuText = 15, scMenu = 16, scScrollbar = 18
};
// Frame `frame` of an element's strip of `count` frames, kept within it.
inline int FrameWithin(int frame, int count) { return std::clamp(frame, 1, std::max(1, count)); }
// The disabled-text colour of the system scheme.
QColor BtnShadowColor();

// Frame i of n of an element's strip built at rect's size with its margins
// and tile mode; colour-keyed when the element says so. Nothing for an
// inverted rectangle or an element without a bitmap.
void DrawSkinMap(QPainter &p, const QRect &rect, int n, int i, const TDataSkinObject &element);
// Frame i of n of a bare strip stretched to rect, the key colour left out.
void DrawSkinMap2(QPainter &p, const QRect &rect, int n, int i, const QImage &bitmap);

// Text placed as the captions of the skinned controls are: measured in rect,
// centred vertically one pixel high; centred horizontally for centre
// alignment, otherwise over the whole width. Greyed when not enabled.
// `align` is Qt::AlignLeft, AlignRight or AlignHCenter. With `mnemonic` an
// "&" marks the next character (underlined) and is not drawn itself.
void DrawCaption(QPainter &p, const QRect &rect, Qt::Alignment align, bool enabled, const QString &text,
                 Qt::LayoutDirection dir = Qt::LeftToRight, bool mnemonic = false);
// An optional picture followed by text, both centred vertically: start 3
// pixels in for left alignment, centred or 2 pixels from the right edge
// otherwise; the text ends in an ellipsis when it does not fit.
void DrawImgCaption(QPainter &p, const QRect &rect, Qt::Alignment align, const QString &text, const QPixmap &image,
                    bool enabled, Qt::LayoutDirection dir = Qt::LeftToRight);
// A single line centred both ways.
void DrawCenteredText(QPainter &p, const QRect &rect, const QString &text, Qt::Alignment align, bool enabled);
// The dotted focus frame around text as DrawCaption would place it with
// these flags: measured, inflated by (2, 1), clipped to rect.
void DrawFocusText(QPainter &p, const QString &text, int flags, const QRect &rect);
// The first "||" of a caption is its line break.
QString CaptionLines(QString text);

// The picture pressed into the face: the glyph's shape in the highlight
// colour one pixel down and right, then in the shadow colour on top.
QImage CreateDisabledBitmap(const QImage &glyph);
// Column index (from 1) of a strip of numGlyphs pictures drawn at pos; an
// index past the strip is 1; the disabled column of a one-picture strip is
// the pressed-in picture. The bottom-left pixel's colour is see-through.
void DrawGlyph(QPainter &p, QPoint pos, int numGlyphs, int index, const QImage &glyph);
// Small arrows in the painter's pen: 0 up, 1 down (solid heads 9 wide,
// 5 high), 2 left, 3 right (triangle outlines).
void DrawArrowLines(QPainter &p, int x, int y, int kind);

// Whether a widget is a pop-up (menu, drop-down list, tool tip): the widget
// itself is asked.
bool IsPopupWindow(const QWidget *w);

} // namespace vq::skin
