// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeDataObject.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace vq::test {

// Stands in for the platform's drag loop: every drag the program starts
// (and every drag a test starts with Drag) enters the target widget at the
// first point of the path, moves along it and drops at the last point, as
// the loop delivers it. The offscreen platform has no drag loop of its own.
class DragSimulator
{
public:
    DragSimulator()
    {
        TDragLoop::Current() = [this](QObject *source, QMimeData *data, Qt::DropActions allowed,
                                      Qt::DropAction, const QPixmap &image, const QPoint &) {
            std::unique_ptr<QMimeData> owned(data);
            ++runs;
            lastImage = image;
            lastData = data;
            return Drag(source, data, allowed);
        };
    }
    ~DragSimulator()
    {
        TDragLoop::Current() = nullptr;
        TDragLoop::SimulatedSource() = nullptr;
    }

    // Delivers one drag; answers the effect the drop had (none when refused).
    Qt::DropAction Drag(QObject *source, const QMimeData *data, Qt::DropActions allowed)
    {
        TDragLoop::SimulatedSource() = source;
        struct Reset
        {
            ~Reset() { TDragLoop::SimulatedSource() = nullptr; }
        } reset;
        QDragEnterEvent enter(path.front(), allowed, data, buttons, modifiers);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        bool accepted = true;
        for (const QPoint &p : path) {
            QDragMoveEvent move(p, allowed, data, buttons, modifiers);
            QApplication::sendEvent(target, &move);
            accepted = move.isAccepted();
        }
        if (!accepted) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent drop(path.back(), allowed, data, buttons, modifiers);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    QWidget *target = nullptr;
    std::vector<QPoint> path;
    Qt::MouseButtons buttons = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
    int runs = 0;
    QPixmap lastImage;
    const QMimeData *lastData = nullptr; // valid only inside the drag
};

} // namespace vq::test
