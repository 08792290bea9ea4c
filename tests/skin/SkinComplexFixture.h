// SPDX-License-Identifier: GPL-3.0-or-later
// The skin the complex-control tests share: every element a strip with one
// colour per frame (see SkinFixtures.h), the face and shadow colours set,
// and a control list that skins a window as the form skinner does.
#pragma once

#include "SkinData.h"
#include "SkinFixtures.h"
#include "SkinObjects.h"
#include "WinSkinAttach.h"

#include <QApplication>
#include <QHoverEvent>
#include <QScrollBar>
#include <QStyleOption>

#include <gtest/gtest.h>

namespace vq::skin::test {

using namespace Qt::StringLiterals;

// Strip numbers of the fixture elements.
enum { sArrow = 1, sHBar, sVBar, sSlider, sSpin, sCombo, sComboArrow, sTab, sPane, sHeader, sCheck, sHSpin, sBorder, sButton };

// The fixture puts this value in colour slot 3 of the skin and also hands it to each skinner's
// Init, so both sources of a background colour agree.
constexpr QRgb Face = qRgb(200, 190, 180);
constexpr QRgb Shadow = qRgb(90, 80, 70);

// The frames argument must be the count the strip was drawn with, because the frame width follows
// from it: 23 frames of 16 pixels make a map 368 wide.
template <class T> std::unique_ptr<T> Element(const char *name, const QImage &map, int frames)
{
    auto e = std::make_unique<T>(QString::fromLatin1(name));
    e->Map = map;
    e->frame = frames;
    return e;
}

class SkinComplex : public ::testing::Test
{
protected:
    SkinComplex()
    {
        sd.Colors[3] = FromQRgb(Face);
        sd.Colors[7] = FromQRgb(Shadow);
        // Arrow frames stay distinguishable although their green value wraps at 256: frame 7 gives
        // 280 - 256 = 24, and none of the 23 values repeats.
        sd.SArrow = Element<TDataSkinObject>("SArrow", frameStrip(sArrow, 23, 16, 16), 23);
        sd.HBar = Element<TDataSkinObject>("HBar", frameStrip(sHBar, 4, 8, 16), 4);
        sd.VBar = Element<TDataSkinObject>("VBar", frameStrip(sVBar, 4, 16, 8), 4);
        // Both sliders are drawn with the same strip number, so equal frames have equal colours
        // and only the shape, 10 x 16 or 16 x 10, tells them apart.
        sd.HSlider = Element<TDataSkinObject>("HSlider", frameStrip(sSlider, 3, 10, 16), 3);
        sd.VSlider = Element<TDataSkinObject>("VSlider", frameStrip(sSlider, 3, 16, 10), 3);
        sd.VSpin = Element<TDataSkinBorder>("VSpin", frameStrip(sSpin, 8, 16, 10), 8);
        sd.combox = Element<TDataSkinBorder>("combox", frameStrip(sCombo, 4, 50, 21), 4);
        sd.combox->style = 2;
        sd.combox->r = {2, 2, 18, 2};
        sd.comboxarrow = Element<TDataSkinObject>("comboxarrow", frameStrip(sComboArrow, 4, 17, 17), 4);
        sd.tab = Element<TDataSkinBorder>("tab", frameStrip(sTab, 5, 20, 20), 5);
        // The tab element carries a second picture with a strip number of its own: red is 16 * 8 =
        // 128 in the tabs and 16 * 9 = 144 here.
        sd.tab->MaskMap = frameStrip(sPane, 1, 20, 20);
        sd.Header = Element<TDataSkinObject>("Header", frameStrip(sHeader, 5, 20, 18), 5);
        sd.Button = std::make_unique<TDataSkinButton>(u"Button"_s);
        sd.Button->CheckMap = frameStrip(sCheck, 4, 13, 13);
        sd.Button->checkframe = 4;
        sd.Button->Map = frameStrip(sButton, 5, 20, 20);
        sd.Button->frame = 5;
        sd.HSpin = Element<TDataSkinBorder>("HSpin", frameStrip(sHSpin, 8, 10, 16), 8);
        sd.Comboxborder = Element<TDataSkinObject>("Comboxborder", frameStrip(sBorder, 4, 50, 21), 4);
        // The first and third values are the reverse of those in combox, although both elements
        // have 50 x 21 frames.
        sd.Comboxborder->r = {18, 2, 2, 2};
    }

    // Skins every control below root as the form skinner does.
    void Skin(QWidget &root)
    {
        // This must come first: it fills the list that the loop then walks, and a control added
        // later stays without Init until Skin runs again.
        list.InitControls(&root);
        for (TSkinControl *c : list.Controllist())
            c->Init(QColor(Face), nullptr);
    }
    TSkinControl *SkinnerOf(const QWidget *w) { return list.SkinnerOf(w); }

    TSkinData sd;
    // Declared after sd, whose address it holds, so it is destroyed first and the skin outlives
    // it.
    TSkinControlList list{&sd};
};

// Rebuilds the option from the bar's public getters, since QScrollBar keeps its own
// initStyleOption protected. initFrom fills in only the general part such as the rectangle and
// state, so the slider fields are copied one by one.
inline QStyleOptionSlider BarOption(const QScrollBar &bar)
{
    QStyleOptionSlider o;
    o.initFrom(&bar);
    o.subControls = QStyle::SC_All;
    o.orientation = bar.orientation();
    o.minimum = bar.minimum();
    o.maximum = bar.maximum();
    o.sliderPosition = bar.sliderPosition();
    o.sliderValue = bar.value();
    o.singleStep = bar.singleStep();
    o.pageStep = bar.pageStep();
    o.upsideDown = bar.invertedAppearance();
    return o;
}

// The result is in the bar's own coordinates and can go straight into Pixel or Hover.
inline QRect BarPart(const QScrollBar &bar, QStyle::SubControl sc)
{
    const QStyleOptionSlider o = BarOption(bar);
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &o, sc, &bar);
}

// Renders the widget afresh on each call, so no pending repaint has to be awaited. The point
// addresses image pixels, which match widget coordinates at a device pixel ratio of 1.
inline QRgb Pixel(QWidget *w, QPoint at) { return w->grab().toImage().pixel(at); }

inline void Hover(QWidget *w, QPoint at)
{
    // All three positions are the same widget point, so the global one is no real screen position.
    // The event is delivered before Hover returns and the real pointer does not move.
    QHoverEvent move(QEvent::HoverMove, QPointF(at), QPointF(at), QPointF(at));
    QApplication::sendEvent(w, &move);
}

} // namespace vq::skin::test
