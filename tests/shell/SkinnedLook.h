// SPDX-License-Identifier: GPL-3.0-or-later
// What skinning may change on the widgets of a window, to compare the window
// before skinning with the window after the skin is switched off.
#pragma once

#include "WinSkinAttach.h"

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include <map>

namespace vq::test {

// What skinning may change on a widget, to be found as it was afterwards.
struct Look {
    bool ownPalette, ownStyle, hover, fill;
    QStyle *style;
    QRgb window, button;
    bool operator==(const Look &) const = default;
};

inline std::map<QWidget *, Look> LooksOf(QWidget *root)
{
    std::map<QWidget *, Look> looks;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all)
        looks[w] = {w->testAttribute(Qt::WA_SetPalette), w->testAttribute(Qt::WA_SetStyle),
                    w->testAttribute(Qt::WA_Hover), w->autoFillBackground(), w->style(),
                    w->palette().color(QPalette::Window).rgb(), w->palette().color(QPalette::Button).rgb()};
    return looks;
}

inline int SkinnedControls(QWidget *root)
{
    int n = 0;
    for (QObject *o : root->findChildren<QObject *>())
        if (dynamic_cast<vq::skin::TSkinControl *>(o))
            ++n;
    return n;
}

inline void ShowActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    QApplication::processEvents();
}

} // namespace vq::test
