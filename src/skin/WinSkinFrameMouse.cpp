// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse on the frame: the cursor over the edges, moving and sizing
// through the window system (or by hand where it does not take the drag),
// presses, clicks and double clicks on the caption and its buttons.
#include "WinSkinForm.h"

#include <QMouseEvent>
#include <QWindow>

namespace vq::skin {

namespace {

// Codes that size nothing, such as HTCAPTION, HTMENU and HTBORDER, give an empty set. MouseEvent
// relies on this: a non-empty result is its test for a sizing drag.
Qt::Edges EdgesOf(int hit)
{
    switch (hit) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

// The geometry g of a window dragged by d on the part hit: the caption moves
// it, an edge or corner sizes it, never below minimum.
QRect Dragged(int hit, QRect g, QPoint d, QSize minimum)
{
    if (hit == HTCAPTION)
        return g.translated(d);
    const Qt::Edges e = EdgesOf(hit);
    // QRect::right() is left + width - 1, hence the + 1 and - 1 in the limits. With left 100,
    // width 300 and a minimum width of 200, right is 399 and the left edge stops at 399 - 200 + 1
    // = 200, which leaves exactly 200. Only the dragged edge is limited, so the opposite one stays
    // where it is.
    if (e & Qt::LeftEdge)
        g.setLeft(qMin(g.left() + d.x(), g.right() - minimum.width() + 1));
    if (e & Qt::RightEdge)
        g.setRight(qMax(g.right() + d.x(), g.left() + minimum.width() - 1));
    if (e & Qt::TopEdge)
        g.setTop(qMin(g.top() + d.y(), g.bottom() - minimum.height() + 1));
    if (e & Qt::BottomEdge)
        g.setBottom(qMax(g.bottom() + d.y(), g.top() + minimum.height() - 1));
    return g;
}

} // namespace

void TSkinForm::SetFrameCursor(int hit)
{
    switch (hit) {
    case HTLEFT: case HTRIGHT: FForm->setCursor(Qt::SizeHorCursor); break;
    case HTTOP: case HTBOTTOM: FForm->setCursor(Qt::SizeVerCursor); break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: FForm->setCursor(Qt::SizeFDiagCursor); break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: FForm->setCursor(Qt::SizeBDiagCursor); break;
    default: FForm->unsetCursor(); break;
    }
}

// Returns true when the frame has used up the event. HitTest answers HTCLIENT for a window whose
// frame is not skinned, so moves, presses and double clicks there return false early, unless a
// drag by hand is running.
bool TSkinForm::MouseEvent(QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint p = me->position().toPoint();
    const int hit = HitTest(p);
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Each move is worked out from the geometry and mouse position saved at the press, not
        // from the previous move, so a drag held at the minimum size picks up again where the
        // mouse comes back. An invalid minimumSizeHint (-1, -1) loses to minimumSize in
        // expandedTo.
        if (dragHit != HTNOWHERE && (me->buttons() & Qt::LeftButton)) {
            // the window system did not take the drag: follow the mouse
            FForm->setGeometry(Dragged(dragHit, dragGeometry, me->globalPosition().toPoint() - dragStart,
                                       FForm->minimumSizeHint().expandedTo(FForm->minimumSize())));
            return true;
        }
        if (hit == HTCLIENT)
            return false;
        SetFrameCursor(hit);
        if (!FWindowActive)
            return false;
        if (TWinSysButton *b = SysButtonAt(p)) {
            if (!(me->buttons() & Qt::LeftButton))
                b->MouseEnter();
            return true;
        }
        // While the left button is held ActiveBtn stays set, because the release needs it to find
        // the button that was pressed.
        if (ActiveBtn && !(me->buttons() & Qt::LeftButton)) {
            ActiveBtn->MouseLeave();
            ActiveBtn = nullptr;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        if (hit == HTCLIENT)
            return false;
        HideHint();
        if (me->button() == Qt::RightButton) {
            // an MDI child has no system menu of its own
            if (hit == HTCAPTION && FormStyle != sfsMDIChild) {
                PopupSysMenu(me->globalPosition().toPoint());
                return true;
            }
            return false;
        }
        if (me->button() != Qt::LeftButton)
            return false;
        // Asked before the hit code is used: HitTest knows nothing of buttons and reports caption
        // or an edge under them, and a press there must not start a move or resize.
        if (TWinSysButton *b = SysButtonAt(p)) {
            if (!FWindowActive)
                FForm->activateWindow();
            b->MouseDown();
            return true;
        }
        int code = hit;
        if (code == HTCAPTION && Windowstate() == swsMax)
            return true; // a maximised window cannot be dragged by its title
        if (code == HTCAPTION || EdgesOf(code)) {
            QWindow *handle = FForm->windowHandle();
            const bool system = handle && (code == HTCAPTION ? handle->startSystemMove()
                                                             : handle->startSystemResize(EdgesOf(code)));
            // Also reached without a window handle. From here dragHit marks the drag by hand as
            // running, and the move and release branches test it against HTNOWHERE.
            if (!system) {
                dragHit = code;
                dragStart = me->globalPosition().toPoint();
                dragGeometry = FForm->geometry();
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // Stands before the button check, so the release of any mouse button ends a drag by hand.
        if (dragHit != HTNOWHERE) {
            dragHit = HTNOWHERE;
            return true;
        }
        if (me->button() != Qt::LeftButton)
            return false;
        HideHint();
        auto *active = dynamic_cast<TWinSysButton *>(ActiveBtn);
        TWinSysButton *b = SysButtonAt(p);
        // The action runs only if the release is still over the same button; sliding off before
        // letting go cancels it.
        if (active && active->state == 2) {
            active->MouseUp();
            if (b == active)
                DoAction(active);
            else
                active->MouseLeave();
            return true;
        }
        return hit != HTCLIENT && b;
    }
    case QEvent::MouseButtonDblClick: {
        if (hit == HTCLIENT || me->button() != Qt::LeftButton)
            return false;
        if (TWinSysButton *b = SysButtonAt(p)) {
            if (b->data->Action == 3 || b->data->Action == 11) {
                TrackHover(false);
                FForm->close();
            }
            // Double clicks on the other buttons end here, so they do not reach the caption's
            // maximise and restore below.
            return true;
        }
        if (hit == HTCAPTION) {
            if (Windowstate() != swsNormal)
                Restore();
            else if (FormIcons & sbiMax)
                Maximize();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace vq::skin
