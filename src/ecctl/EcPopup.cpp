// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcPopup.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace vq::ec {

// Shows a panel's children in a temporary top-level window next to a control and waits in a nested
// event loop until that showing ends. TEcPopupPanel::Popup creates a TEcPopup, which borrows the
// children, places itself with PopupPosition, runs the loop and hands the children back. The
// answer travels in FCancel, which starts true and is cleared only by RequestClose(true). Handlers
// run inside the loop and may free either object, so both Popup methods check a QPointer before
// they touch members again.
QPoint PopupPosition(const TRect &anchor, QSize size, TAlignment alignment, int x, int y, const TRect &workArea)
{
    const int w = size.width(), h = size.height();
    int left, top;
    if (x == -1 && y == -1) {
        top = anchor.Bottom;
        switch (alignment) {
        case taRightJustify: left = anchor.Right - w; break;
        // With an anchor from 100 to 180 and a width of 100, centring gives (100 + 180 - 100) / 2
        // = 90; right-justifying gives 80.
        case taCenter: left = (anchor.Left + anchor.Right - w) / 2; break;
        default: left = anchor.Left; break;
        }
    } else {
        left = anchor.Left + x;
        top = anchor.Top + y;
    }
    if (left + w > workArea.Right)
        left = workArea.Right - w;
    if (top + h > workArea.Bottom)
        top = anchor.Top - h;
    // The left and top checks come last, so a pop-up larger than the work area keeps its top-left
    // corner in view and runs over at the right or bottom.
    if (left < workArea.Left)
        left = workArea.Left;
    if (top < workArea.Top)
        top = workArea.Top;
    return {left, top};
}

// --- TEcCustomPopup --------------------------------------------------------------

TEcCustomPopup::TEcCustomPopup(QWidget *parent) : TEcCustomPanel(parent)
{
    setBorderWidth(2);
    setBorderOuter(fsPopup);
    setFlatColorAdjustment(0);
    setVisible(false);
}

// --- TEcPopupPanel ---------------------------------------------------------------

TEcPopupPanel::TEcPopupPanel(QWidget *parent) : TEcCustomPopup(parent)
{
    FAlignment = taRightJustify;
    FColor = clBtnFace;
    resize(100, 100);
}

// The pop-up is a child of the panel's window, not of the panel, so Qt would not free it along
// with the panel.
TEcPopupPanel::~TEcPopupPanel()
{
    // Gone while shown (its window closed under the pop-up): the showing
    // ends without a choice.
    if (FPopup)
        delete FPopup;
}

bool TEcPopupPanel::Popup(QWidget *popupControl, int x, int y)
{
    if (FPopup)
        return false;
    FPopupControl = popupControl;
    QPointer<QWidget> activeControl = QApplication::focusWidget();
    // FPopup is not set yet, so Active() is still false in these handlers and the children are
    // still in the panel.
    Q_EMIT OnPopup();
    auto *popup = new TEcPopup(this);
    FPopup = popup;
    popup->setBorderOuter(FBorderOuter);
    popup->setFlatColor(FFlatColor);
    // Handlers run inside the showing may free this panel or its window.
    QPointer<TEcPopupPanel> self(this);
    QPointer<TEcPopup> showing(popup);
    const bool result = popup->Popup(popupControl, FAlignment, x, y);
    if (showing)
        showing->deleteLater();
    if (!self)
        return false;
    // Cleared before the signal: OnClose handlers find Active() false, while PopupControl() still
    // names the control.
    FPopup = nullptr;
    Q_EMIT OnClose();
    // When the showing ended because the application lost activation, the focus is left alone.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && activeControl)
        activeControl->setFocus(Qt::PopupFocusReason);
    FPopupControl = nullptr;
    return showing ? result : false;
}

// Counts as a choice. The showing is still running when this returns, since the loop is only asked
// to quit; with no showing, nothing happens.
void TEcPopupPanel::Close()
{
    if (FPopup)
        FPopup->RequestClose(true);
}

// --- TEcPopup --------------------------------------------------------------------

TEcPopup::TEcPopup(TEcPopupPanel *panel) : TEcCustomPopup(panel->window()), FPopupPanel(panel)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // A click outside closes the pop-up and goes nowhere else.
    setAttribute(Qt::WA_NoMouseReplay);
    setColor(panel->Color());
    setFont(panel->font());
    setToolTip(panel->toolTip());
    setBorderWidth(panel->BorderWidth());
    setVisible(false);
}

// Wakes the loop in Popup, which then finds its QPointer null and returns without using a member.
TEcPopup::~TEcPopup()
{
    if (m_loop)
        m_loop->quit();
}

bool TEcPopup::Popup(QWidget *control, TAlignment alignment, int x, int y)
{
    FPopupControl = control;
    // Without a control the anchor is an empty rectangle at the screen origin, and x and y count
    // from there.
    TRect anchor{};
    if (control) {
        const QPoint g = control->mapToGlobal(QPoint(0, 0));
        anchor = {g.x(), g.y(), g.x() + control->width(), g.y() + control->height()};
    }
    // The panel's children move into the pop-up for the showing.
    const QList<QWidget *> kids = FPopupPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Walking backwards while prepending leaves m_children in the panel's order: A, B, C move as
    // C, B, A but are listed A, B, C. The focus search and the return in endShowing follow that
    // list.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        QWidget *child = *it;
        if (child == this || child->isWindow())
            continue;
        // Read before setParent, which hides the widget. isHidden is used because a child of an
        // unshown panel is not visible even when nobody hid it.
        const bool shown = !child->isHidden();
        const QRect geometry = child->geometry();
        child->setParent(this);
        child->setGeometry(geometry);
        child->setVisible(shown);
        m_children.prepend(child);
    }
    FTarget = nullptr;
    // The first direct child that is enabled, not hidden and takes focus gets it; without one the
    // focus is not set here.
    for (const QPointer<QWidget> &child : std::as_const(m_children))
        if (child && child->isEnabled() && !child->isHidden() && child->focusPolicy() != Qt::NoFocus) {
            FTarget = child;
            break;
        }
    const QSize size = FPopupPanel->size();
    QScreen *screen = QGuiApplication::screenAt(QPoint(anchor.Left, anchor.Bottom));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const TRect work = screen ? TRect::of(screen->availableGeometry()) : TRect{0, 0, 1 << 20, 1 << 20};
    const QPoint at = PopupPosition(anchor, size, alignment, x, y, work);
    setGeometry(QRect(at, size));
    show();
    if (FTarget)
        FTarget->setFocus(Qt::PopupFocusReason);
    FCancel = true;
    // Installed on the application, so the filter also sees events of the borrowed children and of
    // other windows.
    qApp->installEventFilter(this);
    QEventLoop loop;
    m_loop = &loop;
    QPointer<TEcPopup> self(this);
    loop.exec();
    if (!self)
        return false; // freed inside the showing, with its window
    m_loop = nullptr;
    qApp->removeEventFilter(this);
    endShowing();
    return !FCancel;
}

// A false request never takes back an earlier choice: once FCancel is cleared, a following Escape
// still lets Popup answer true.
void TEcPopup::RequestClose(bool chosen)
{
    if (chosen)
        FCancel = false;
    // The request is seen by the showing's loop once the handler that asked
    // for it has returned.
    QMetaObject::invokeMethod(
        this, [this] { if (m_loop) m_loop->quit(); }, Qt::QueuedConnection);
}

bool TEcPopup::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w)) && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            RequestClose(false);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: {
        // A press anywhere but in the pop-up ends the showing and goes
        // nowhere else.
        auto *w = qobject_cast<QWidget *>(watched);
        // Events for a QWindow or another non-widget pass through; the press is judged when it
        // reaches a widget.
        if (!w)
            break;
        const auto *me = static_cast<QMouseEvent *>(e);
        // The widget test alone is not enough: an open Qt::Popup window also receives presses made
        // outside its rectangle.
        const bool inside = (w == this || isAncestorOf(w)) &&
                            rect().contains(mapFromGlobal(me->globalPosition().toPoint()));
        if (!inside) {
            RequestClose(false);
            return true;
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        RequestClose(false);
        break;
    default: break;
    }
    return TEcCustomPopup::eventFilter(watched, e);
}

void TEcPopup::hideEvent(QHideEvent *e)
{
    // Closed by the toolkit: a click outside or the window losing focus.
    TEcCustomPopup::hideEvent(e);
    // Popup clears m_loop before endShowing hides the window, so that later hide quits nothing.
    if (m_loop)
        m_loop->quit();
}

void TEcPopup::endShowing()
{
    hide();
    // With the panel gone the children stay in the pop-up and are destroyed with it.
    if (!FPopupPanel) {
        m_children.clear();
        return;
    }
    for (const QPointer<QWidget> &child : std::as_const(m_children)) {
        if (!child)
            continue;
        // Taken afresh rather than restored, so a child moved or hidden during the showing stays
        // that way in the panel.
        const bool shown = !child->isHidden();
        const QRect geometry = child->geometry();
        child->setParent(FPopupPanel);
        child->setGeometry(geometry);
        child->setVisible(shown);
    }
    m_children.clear();
}

} // namespace vq::ec
