// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The look the shell's small fixed dialogs share: a fixed border and client
// size, "宋体" at a pixel size, and a plain background colour.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPalette>

namespace vq::shell {

inline void SetFixedDialogLook(QDialog *dialog, int width, int height, int fontPixels, QColor color,
                               Qt::WindowFlags extra = {})
{
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | extra);
    dialog->setFixedSize(width, height);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(fontPixels);
    dialog->setFont(font);
    dialog->setAutoFillBackground(true);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, color);
    dialog->setPalette(pal);
}

} // namespace vq::shell
