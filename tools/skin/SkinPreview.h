// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>

namespace vq::skin {
class TSkinData;

// A mock window drawn from the skin's main elements (frame, caption buttons,
// menu bar, tool bar, buttons, marks, tabs, list, scroll bars, combo, progress,
// menu, status bar), for judging how a skin looks without the window side.
QImage RenderSkinPreview(const TSkinData &skin, const QString &title, QSize size = QSize(640, 440));

} // namespace vq::skin
