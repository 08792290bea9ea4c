// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skinned menu bar and pop-up menus: real QMenuBar and QMenu widgets (so
// the keyboard, accelerators and accessibility stay the toolkit's) painted
// and measured through a proxy style from the skin's menu elements.

#include "SkinData.h"

#include <QProxyStyle>

namespace vq::skin {

class TSkinMenuStyle : public QProxyStyle
{
public:
    explicit TSkinMenuStyle(TSkinData *data);

    // Height of the menu band (the system menu-bar height).
    static int BandHeight(const QWidget *widget);
    // x of the first menu-bar item: right of the bar element's left margin.
    int FirstItemLeft() const;
    // The skin changed: the cached band and panel are built again.
    void Invalidate()
    {
        barCache = {};
        panelCache = {};
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    TSkinData *fsd;

private:
    QImage BarImage(const QWidget *bar) const;
    QImage PanelImage(QSize size) const;
    void DrawBarItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void DrawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;

    // The last band and panel built: every item of a paint draws from them.
    mutable QImage barCache, panelCache;
    mutable bool barCacheActive = false;
    mutable const TDataSkinObject *barCacheElement = nullptr, *panelCacheElement = nullptr;
};

// Menu panel border the items keep clear of (the system menu's frame).
constexpr int MenuPanelBorder = 3;

} // namespace vq::skin
